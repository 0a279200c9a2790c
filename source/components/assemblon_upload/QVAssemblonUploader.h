// Uploads a published video into the user's content library on the web-conferencing
// server through its XML API: a worker thread logs in, finds or makes the videos folder,
// creates a uniquely named item and streams the file into it; a 500 ms timer on the
// user-interface thread reports progress and the one outcome to the listener.
// Made, started, cancelled and deleted on the user-interface thread.
#pragma once

#include "QVTNCurlResponse.h"
#include "TenarecUICoreExport.h"

#include "QVPath.h"
#include "QVStateMachine.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class IQVAssemblonUploadProgressListener;
class IQVCustomExceptionHandler;
class QVTNAssemblonUploadThreadCallbackReceiver;
class QVTNException;
class QVTNWorkerThread;
struct QVAssemblonTransfer;

class TENARECUICORE_EXPORT QVAssemblonUploader {
 public:
  // `debugFlag` (the context's "debug the upload" switch) is read when each upload starts.
  QVAssemblonUploader(IQVAssemblonUploadProgressListener* listener,
                      IQVCustomExceptionHandler* exceptionHandler, const bool* debugFlag);
  // Cancels and joins an upload still running and stops the poll timer.
  virtual ~QVAssemblonUploader();
  QVAssemblonUploader(const QVAssemblonUploader&) = delete;
  QVAssemblonUploader& operator=(const QVAssemblonUploader&) = delete;

  // `makePublic` non-zero gives the item public view access. Requires an idle uploader.
  void StartUpload(const QVString& serverURL, const QVString& login, const QVString& password,
                   int makePublic, const QVPath& filePath);
  // Takes effect during the file transfer; steps before it run to their end.
  void CancelUpload();
  // Whether an upload was started and its thread has not yet ended.
  bool IsUploading() const;

  // The poll on the user-interface thread (every 500 ms while an upload runs).
  void TimerTick();

 private:
  friend class QVTNAssemblonUploadThreadCallbackReceiver;
  friend struct QVAssemblonTransfer;

  // The thread body and its steps (worker thread).
  void Run();
  void Login(bool schemeAdded);
  void SendRequest(const QVString& action, const QVString& base = QVString());
  void ParseReply();
  void CheckStatus(bool login);
  QVString GetMyContentFolder();
  QVString FindVideosFolder(const QVString& myContentId);
  QVString CreateSco(bool folder, const QVString& name, const QVString& parentId);
  QVString MakeUniqueName(const QVString& folderId, const QVString& baseName);
  void UploadFile();
  void DeleteContent();
  void MakePublic();
  QVString EscapeValue(const QVString& value) const;
  void StopTimer();

  IQVCustomExceptionHandler* m_exceptionHandler;
  std::unique_ptr<QVTNAssemblonUploadThreadCallbackReceiver> m_receiver;
  std::unique_ptr<QVTNWorkerThread> m_thread;
  // The libcurl handle, its form and the last parsed reply of one upload; null outside the
  // thread body.
  std::unique_ptr<QVAssemblonTransfer> m_transfer;
  QVStateMachine m_state{0};  // 0 idle, 1 uploading
  QVTNCurlResponse m_response;
  IQVAssemblonUploadProgressListener* m_listener;
  QVString m_serverURL;
  QVString m_login;
  QVString m_password;
  bool m_makePublic = false;
  QVPath m_filePath;
  QVString m_contentURL;
  QVString m_contentName;
  std::atomic<bool> m_abortRequested{false};
  std::atomic<int> m_progress{0};
  std::atomic<bool> m_finished{false};
  std::unique_ptr<QVTNException> m_pendingError;
  QVString m_contentScoId;
  bool m_httpGiven = false;
  const bool* m_debugFlag;
  uint64_t m_timerID = 0;
};
