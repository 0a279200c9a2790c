// Authorises the application with a user's Vimeo account (OAuth 1.0a) and uploads the
// published video with its title, description, privacy and tags. The front object lives on
// the user-interface thread; its own thread does the network work and 200 ms timers bring
// each result back to the callback.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVPath.h"
#include "QVStateMachine.h"
#include "QVString.h"

#include <cstdint>
#include <memory>
#include <vector>

class IQVCustomExceptionHandler;
class IQVVimeoUploaderCallback;
class QVVimeoUploaderImpl;

class TENARECUICORE_EXPORT QVVimeoUploader {
 public:
  // `useDebugProxy` and `hd` are read once, here. The access token and secret may be empty
  // (no stored authorisation).
  QVVimeoUploader(IQVVimeoUploaderCallback* callback, IQVCustomExceptionHandler* exceptionHandler,
                  const bool* useDebugProxy, const QVPath& videoPath, const QVString& accessToken,
                  const QVString& accessTokenSecret, const bool* hd);
  // Cancels a running upload, ends and joins the thread, stops every timer.
  virtual ~QVVimeoUploader();
  QVVimeoUploader(const QVVimeoUploader&) = delete;
  QVVimeoUploader& operator=(const QVVimeoUploader&) = delete;

  // Ends in OnAuthorized (the stored token is good) or OnAuthorizationNeeded.
  void Authorize();
  // The PIN the user copied from the authorisation page; ends in OnAuthorized, or in
  // OnAuthorizationNeeded with a fresh address.
  void SetVerifier(const QVString& pin);
  // Ends in OnUploadFinished, OnUploadCancelled or OnUploadFailed, after progress reports.
  void Upload(const QVString& title, const QVString& description, bool isPrivate,
              const std::vector<QVString>& tags);
  // Honoured until the video's transfer has ended.
  void CancelUpload();
  // Forgets the access token and asks for a new authorisation.
  void Logout();

 private:
  static void TimerCallback(uint64_t timerID, void* userData);
  // With the thread's result ready: takes it, stops the timer and makes the front idle.
  bool CollectResult(int frontState, uint64_t& timerID);
  void AuthorizationTick();
  void VerifierTick();
  void UploadTick();
  void StartTimer(uint64_t& timerID);
  void StopTimer(uint64_t& timerID);

  QVStateMachine m_state{0};  // 0 idle, 1 authorising, 2 exchanging the PIN, 3 uploading
  IQVVimeoUploaderCallback* m_callback;
  std::unique_ptr<QVVimeoUploaderImpl> m_impl;
  uint64_t m_authorizationTimer = 0;
  uint64_t m_verifierTimer = 0;
  uint64_t m_uploadTimer = 0;
};
