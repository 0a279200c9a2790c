// The logic behind one run of the share dialog: shares the published video to YouTube
// (through the Java publisher) or Vimeo (through its uploader), then posts a Twitter status
// or prepares a share mail. Java operations are started and then polled every 1000 ms on
// the user-interface thread until they end. Made and deleted by the dialog's host.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVSSYtShareData.h"
#include "QVSocialShareUIInterfaceImpl.h"

#include "tenareccore/model/records/QVSSUserInfo.h"

#include "QVFile.h"
#include "QVIntRect.h"
#include "QVStateMachine.h"
#include "QVString.h"
#include "QVStringResourceXML.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class IQVCustomExceptionHandler;
class IQVExtInterfaceCallable;
class IQVSSTwitterPublisher;
class IQVSSVimeoUploader;
class IQVSSYoutubePublisher;
class IQVSocialShareCallerSupport;
class IQVStringDictionary;
class QVSocialShareSWFExtIntCallable;
class QVSocialShareUIEventHandler;
class QVTNVimeoUploadCallback;

class TENARECUICORE_EXPORT QVSocialShare {
 public:
  // States: 0 ready, 1 downloading the YouTube categories, 2 categories downloaded,
  // 3 logging in, 4 logged in, 5 uploading, 6 uploaded (YouTube or Vimeo), 7 asking for the
  // Twitter authorisation address, 8 waiting for the PIN, 9 PIN accepted, 10 sending the
  // PIN, 11 status updated, 12 updating the status. The poll timer runs in 1, 3, 5, 7, 10, 12.
  // The host's service and HD flag are read through the pointers while the object lives.
  QVSocialShare(const QVString& appName, const QVString& appVersion,
                IQVStringDictionary& dictionary, IQVSocialShareCallerSupport* support,
                IQVCustomExceptionHandler& exceptionHandler, const QVFile& videoFile,
                const QVSSService* service, const QVString& oauthToken,
                const QVString& oauthSecret, const bool* hd);
  // Stops the poll timer; a Java operation still running is left alone and never reported.
  virtual ~QVSocialShare();
  QVSocialShare(const QVSocialShare&) = delete;
  QVSocialShare& operator=(const QVSocialShare&) = delete;

  // Makes the event handler, the dialog receiver, the publishers and the Vimeo uploader.
  // Without Java this throws "kQVSSErrorInsufficientHeap"; what was made stays owned.
  void Init();
  // Before Init: an assertion and "kQVErrorInternal".
  IQVExtInterfaceCallable* GetEICallable();
  const QVString& GetSWFName() const { return m_swfName; }
  const QVString& GetOAuthToken() const { return m_oauthToken; }
  const QVString& GetOAuthSecret() const { return m_oauthSecret; }
  const QVIntRect& GetDialogRect() const { return m_dialogRect; }
  int GetStateForTesting() const { return m_state.Get(); }

  // The poll timer's callback; `userData` is the object.
  static void Timer(uint64_t timerID, void* userData);

 private:
  friend class QVSocialShareUIInterfaceImpl;
  friend class QVTNVimeoUploadCallback;

  bool IsYoutube() const { return *m_service == kQVSSServiceYouTube; }
  // A state the operation does not accept: reported, then "kQVSSErrorInvaidState".
  void Require(std::initializer_list<int> states, const char* file = __builtin_FILE(),
               int line = __builtin_LINE());
  IQVSSYoutubePublisher& Yt();
  IQVSSTwitterPublisher& Tw(const char* tickHandler);
  void StartTimer();
  void StopTimer();

  // The dialog's operations.
  void ReadyAfterInitialization();
  void CancelPendingOperation();
  void StartYtLogin();
  void StartUpload();
  void GetAuthUrl();
  void SetAccessPin(const QVString& pin);
  void UpdateStatus(const QVString& status);
  void LaunchEmailClient();

  // The tick handlers of the polled states.
  void OnTick();
  void WhileDownloadingYtCategories();
  void WhileYtLoggingIn();
  void WhileYtUploading();
  void WhileGettingTwAuthURL();
  void WhileSettingTwAccessPin();
  void WhileUpdatingTwStatus();

  QVStateMachine m_state{0};
  IQVStringDictionary& m_dictionary;
  QVSocialShareUIInterfaceImpl m_uiInterface{this};
  QVIntRect m_dialogRect{0, 0, 435, 431};
  std::unique_ptr<QVSocialShareSWFExtIntCallable> m_pEICallable;
  QVString m_swfName{"SocialUpload"};
  IQVSocialShareCallerSupport* m_support;
  QVFile m_videoFile;
  IQVCustomExceptionHandler& m_exceptionHandler;
  const QVSSService* m_service;
  const bool* m_hd;
  std::unique_ptr<QVSocialShareUIEventHandler> m_eventHandler;
  std::unique_ptr<QVTNVimeoUploadCallback> m_vimeoCallback;
  std::unique_ptr<IQVSSVimeoUploader> m_vimeoUploader;
  std::unique_ptr<IQVSSTwitterPublisher> m_pTw;
  std::unique_ptr<IQVSSYoutubePublisher> m_pYt;
  QVSSYtUploadInfo m_uploadInfo;
  QVString m_viewAddress;
  QVSSUserInfo m_userInfo;
  std::vector<QVString> m_categories;
  QVString m_appName;
  QVString m_appVersion;
  bool m_timerArmed = false;
  uint64_t m_timerID = 0;
  QVStringResourceXML m_stringResource;
  QVString m_oauthToken;
  QVString m_oauthSecret;
};
