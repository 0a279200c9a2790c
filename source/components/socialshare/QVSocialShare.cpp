/*
 * Runs one share session as a state machine whose slow Java work is polled. A starting method
 * checks the state with Require, enters a polled state, starts the asynchronous call and arms the
 * single timer; if that throws, it falls back to a resting state and rethrows. Timer hands each
 * tick to OnTick, which picks a handler by state; once the work has ended, the handler settles the
 * state, stops the timer and tells the dialog the outcome through m_eventHandler. Vimeo uploads
 * bypass this cycle and go straight to m_vimeoUploader. Init has to succeed first, since it makes
 * the event handler, publishers and uploader.
 */
#include "QVSocialShare.h"

#include "IQVSocialShareCallerSupport.h"
#include "QVSSCommonJNI.h"
#include "QVSocialShareParts.h"
#include "QVSocialShareSWFExtIntCallable.h"
#include "QVSocialShareStrings.h"
#include "QVSocialShareUIEventHandler.h"
#include "QVTNVimeoUploadCallback.h"

#include "QVAssert.h"
#include "QVSendMail.h"
#include "QVTNException.h"
#include "QVUITimer.h"

#include <string>

namespace {

constexpr uint32_t kPollPeriodMS = 1000;
constexpr const char* kNoError = "NO_ERROR";
// The Vimeo uploader never goes through the debugging proxy here.
const bool kNoDebugProxy = false;

// Whether a Java operation has ended: the state name is read, and read once more for the
// second name when the first does not match.
template <typename Publisher>
bool HasEnded(Publisher& publisher, const char* first, const char* second = nullptr) {
  // Ended does not mean succeeded: the tick handlers ask for the error name next. Without
  // `second`, only `first` ends the wait.
  if (publisher.GetState() == first) {
    return true;
  }
  return second && publisher.GetState() == second;
}

}  // namespace

// Makes no publisher or uploader yet; that is left to Init, which can throw. The dictionary and
// exception handler are held by reference and the support object by pointer, so they must outlive
// this object.
QVSocialShare::QVSocialShare(const QVString& appName, const QVString& appVersion,
                             IQVStringDictionary& dictionary,
                             IQVSocialShareCallerSupport* support,
                             IQVCustomExceptionHandler& exceptionHandler,
                             const QVFile& videoFile, const QVSSService* service,
                             const QVString& oauthToken, const QVString& oauthSecret,
                             const bool* hd)
    : m_dictionary(dictionary),
      m_support(support),
      m_videoFile(videoFile),
      m_exceptionHandler(exceptionHandler),
      m_service(service),
      m_hd(hd),
      m_appName(appName),
      m_appVersion(appVersion),
      m_stringResource(dictionary),
      m_oauthToken(oauthToken),
      m_oauthSecret(oauthSecret) {}

QVSocialShare::~QVSocialShare() {
  // The timer goes first because its callback holds a raw pointer to this object.
  StopTimer();
  // The uploader was given a raw pointer to the callback, so it is destroyed before the callback.
  m_vimeoUploader.reset();
  m_vimeoCallback.reset();
  m_pYt.reset();
  m_pTw.reset();
  m_eventHandler.reset();
  m_pEICallable.reset();
}

void QVSocialShare::Init() {
  if (!m_support) {
    QV_ASSERT_FAILED("QVSocialShare::Init without caller support");
    QVTN_THROW("kQVErrorInternal");
  }
  IQVSocialSharePartsFactory& parts = IQVSocialSharePartsFactory::Get();
  // Order matters here: the dialog receiver is built on the event handler, and both exist before
  // the publishers, so GetEICallable still works when making a publisher throws.
  m_eventHandler = std::make_unique<QVSocialShareUIEventHandler>(*m_support, *m_support,
                                                                 m_uiInterface, m_uploadInfo,
                                                                 m_userInfo);
  m_pEICallable = std::make_unique<QVSocialShareSWFExtIntCallable>(*m_eventHandler);
  m_pTw = parts.MakeTwitterPublisher(m_appName, m_appVersion);
  m_pYt = parts.MakeYoutubePublisher(m_appName, m_appVersion);
  m_uploadInfo.m_videoPath = m_videoFile.GetPathString();
  // The callback must exist before the uploader that is given its address. kNoDebugProxy is also
  // passed by address, which stays valid because it is a namespace-scope constant.
  m_vimeoCallback = std::make_unique<QVTNVimeoUploadCallback>(this);
  m_vimeoUploader =
      parts.MakeVimeoUploader(m_vimeoCallback.get(), &m_exceptionHandler, &kNoDebugProxy,
                              m_videoFile.GetPath(), m_oauthToken, m_oauthSecret, m_hd);
}

IQVExtInterfaceCallable* QVSocialShare::GetEICallable() {
  if (!m_pEICallable) {
    QV_ASSERT_FAILED("! m_pEICallable");
    QVTN_THROW("kQVErrorInternal");
  }
  return m_pEICallable.get();
}

// The file and line defaults in the declaration are evaluated at the call, so a refused state is
// reported with the position of the calling operation, not of this method.
void QVSocialShare::Require(std::initializer_list<int> states, const char* file, int line) {
  if (!m_state.Validate(states, file, line)) {
    QVTN_THROW("kQVSSErrorInvaidState");
  }
}

IQVSSYoutubePublisher& QVSocialShare::Yt() {
  if (!m_pYt) {
    QV_ASSERT_FAILED("m_pYt=NULL()");
    QVTN_THROW("kQVErrorInternal");
  }
  return *m_pYt;
}

// `tickHandler` only names the caller in the assertion text; the operations that start Twitter
// work pass their own names too.
IQVSSTwitterPublisher& QVSocialShare::Tw(const char* tickHandler) {
  if (!m_pTw) {
    QV_ASSERT_FAILED(std::string("m_pTw=NULL in ") + tickHandler + "()");
    QVTN_THROW("kQVErrorInternal");
  }
  return *m_pTw;
}

// One timer serves every polled state, so a second call while it is armed does nothing. Callers
// start the Java operation first and rely on their catch block to reset the state if this throws.
void QVSocialShare::StartTimer() {
  if (m_timerArmed) {
    return;
  }
  if (!QVCreateUITimer(kPollPeriodMS, &m_timerID, &QVSocialShare::Timer, this)) {
    // Nothing would ever poll the operation: refuse it instead of waiting for ever.
    QV_ASSERT_FAILED("QVSocialShare: poll timer not created");
    QVTN_THROW("kQVErrorInternal");
  }
  m_timerArmed = true;
}

// Harmless when no timer is armed. The tick handlers depend on that: a success path may already
// have stopped the timer when a later call throws and the catch block stops it again.
void QVSocialShare::StopTimer() {
  if (!m_timerArmed) {
    return;
  }
  QVKillUITimer(m_timerID);
  m_timerID = 0;
  m_timerArmed = false;
}

// --- the dialog's operations ---

void QVSocialShare::ReadyAfterInitialization() {
  Require({0});
  try {
    if (IsYoutube()) {
      // Only YouTube has categories to fetch, so only it enters polled state 1; a Vimeo session
      // stays in 0.
      m_state.Set(1);
    }
    RegisterSocialShareStrings(m_dictionary, &m_stringResource);
    m_eventHandler->SendInitializeResource(m_stringResource.GetResourceXMLString());
    if (*m_service == kQVSSServiceVimeo) {
      m_vimeoUploader->Authorize();
    }
    m_eventHandler->SendInitializeUI(IsYoutube() ? 0 : 1);
    m_support->SendDataToUI();
    if (IsYoutube()) {
      Yt().DownloadCategoriesAsynch();
      StartTimer();
    }
  } catch (...) {
    // Back to 0, the one state this method accepts, so that initialisation can be tried again.
    m_state.Set(0);
    throw;
  }
}

void QVSocialShare::CancelPendingOperation() {
  // Vimeo is cancelled without a state check, because StartUpload does not move the state for it
  // either.
  if (!IsYoutube()) {
    m_vimeoUploader->CancelUpload();
    return;
  }
  Require({5});
  StopTimer();
  Yt().CancelAsynchOperation();
  // Cancelling keeps the login: from 4 StartUpload is accepted again at once.
  m_state.Set(4);
}

void QVSocialShare::StartYtLogin() {
  // State 4 is accepted as well, so the user can log in again after a successful login.
  Require({2, 4});
  m_state.Set(3);
  try {
    Yt().AuthenticateAsynch(m_userInfo.m_userName, m_userInfo.m_password);
    StartTimer();
  } catch (...) {
    // The fallback is 2 even when the call came from 4, so StartUpload is refused until a login
    // succeeds.
    m_state.Set(2);
    throw;
  }
}

void QVSocialShare::StartUpload() {
  if (!IsYoutube()) {
    // The uploader received the video path in Init, so only the texts, privacy and tags are
    // passed; the category is not sent to Vimeo. No poll timer is started on this path.
    m_vimeoUploader->Upload(m_uploadInfo.m_title, m_uploadInfo.m_description,
                            m_uploadInfo.m_private, m_uploadInfo.m_tags);
    return;
  }
  Require({4});
  m_state.Set(5);
  try {
    const QVSSYtUploadInfo& info = m_uploadInfo;
    Yt().UploadAsynch(info.m_videoPath, info.m_private, info.m_fixedInteger, info.m_title,
                      info.m_description, info.m_category, info.m_tags);
    StartTimer();
  } catch (...) {
    m_state.Set(4);
    throw;
  }
}

void QVSocialShare::GetAuthUrl() {
  // 0 allows a start without a YouTube upload and a retry after a failure, 6 follows an upload,
  // and 8, 9 and 11 let the user ask for a new address.
  Require({0, 6, 8, 9, 11});
  m_state.Set(7);
  try {
    Tw("GetAuthUrl").GetAuthorizationURLAsynch();
    StartTimer();
  } catch (...) {
    // An earlier accepted PIN is given up here: a call from 9 that fails to start ends in 0, where
    // UpdateStatus is refused.
    m_state.Set(0);
    throw;
  }
}

void QVSocialShare::SetAccessPin(const QVString& pin) {
  Require({8});
  m_state.Set(10);
  try {
    Tw("SetAccessPin").SetAccessPinAsynch(pin);
    StartTimer();
  } catch (...) {
    // Staying in 8 lets another PIN be entered without asking for a new address.
    m_state.Set(8);
    throw;
  }
}

void QVSocialShare::UpdateStatus(const QVString& status) {
  // 11 is accepted so that further statuses can follow the first without another PIN.
  Require({9, 11});
  m_state.Set(12);
  try {
    Tw("UpdateStatus").UpdateStatusAsynch(status);
    StartTimer();
  } catch (...) {
    m_state.Set(9);
    throw;
  }
}

// Accepts any state. The body is the start text, the view address and the end text joined in that
// order; until an address has been stored, the middle part is empty.
void QVSocialShare::LaunchEmailClient() {
  const std::unique_ptr<QVSendMail> mail = QVSendMail::GetSendMailHandler(m_dictionary);
  if (!mail) {
    QV_ASSERT_FAILED("QVSendMail::GetSendMailHandler() == NULL");
    QVTN_THROW("kQVErrorInternal");
  }
  QVString subject = m_dictionary.GetKeyValue("kQVSSEmailSubject");
  subject += m_uploadInfo.m_title;
  QVString body = m_dictionary.GetKeyValue("kQVSSEmailBodyStart");
  body += m_viewAddress;
  body += m_dictionary.GetKeyValue("kQVSSEmailBodyEnd");
  mail->SetSubject(subject);
  mail->SetBody(body);
  if (mail->Send() != 0) {
    QVTN_THROW("kQVSSErrorMail");
  }
}

// --- the poll timer ---

void QVSocialShare::Timer(uint64_t /*timerID*/, void* userData) {
  if (!userData) {
    QV_ASSERT_FAILED("QVSocialShare::Timer userdata is NULL");
    return;
  }
  // The cast is valid because StartTimer registers `this` as the user data.
  static_cast<QVSocialShare*>(userData)->OnTick();
}

void QVSocialShare::OnTick() {
  switch (m_state.Get()) {
    case 1: WhileDownloadingYtCategories(); break;
    case 3: WhileYtLoggingIn(); break;
    case 5: WhileYtUploading(); break;
    case 7: WhileGettingTwAuthURL(); break;
    case 10: WhileSettingTwAccessPin(); break;
    case 12: WhileUpdatingTwStatus(); break;
    // A tick in a resting state, such as 2 or 4, does nothing.
    default: break;
  }
}

// Each tick handler: not ended, a progress message; ended without error, the success row;
// an error name or a raised key, the failure row with the key's text.

void QVSocialShare::WhileDownloadingYtCategories() {
  try {
    IQVSSYoutubePublisher& yt = Yt();
    if (!HasEnded(yt, "CAT_DWNLD_COMPLETE", "INIT_COMPLETE")) {
      // -1 stands in for a percentage, as this operation has none to report.
      m_eventHandler->SendUploadProgress(-1);
      return;
    }
    const QVString error = yt.GetAsynchError();
    if (error != kNoError) {
      // The throw lands in the catch below, so a Java error name and an exception raised by the
      // publisher share one failure path. "NETWORK_ERROR", for example, reaches the dialog as
      // "kQVSSErrorNetworkError".
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    // State and timer are settled before the dialog is told, so an operation it starts in reply
    // meets the new state and its timer is not stopped here. If GetCategories throws, the catch
    // block takes the state from 2 back to 0.
    m_state.Set(2);
    StopTimer();
    m_categories.clear();
    yt.GetCategories(m_categories);
    m_eventHandler->SendCategoryDownloadSuccess(m_categories);
  } catch (const QVTNException& e) {
    m_state.Set(0);
    StopTimer();
    m_eventHandler->SendCategoryDownloadFailure(e.GetReason());
  }
}

void QVSocialShare::WhileYtLoggingIn() {
  try {
    IQVSSYoutubePublisher& yt = Yt();
    if (!HasEnded(yt, "AUTH_COMPLETE", "CAT_DWNLD_COMPLETE")) {
      m_eventHandler->SendUploadProgress(-1);
      return;
    }
    const QVString error = yt.GetAsynchError();
    // A refused login has its own message key and does not go through MapJavaErrorCode. Like the
    // other failures it returns to 2, from which StartYtLogin can run again.
    if (error == "AUTH_ERROR") {
      m_state.Set(2);
      StopTimer();
      m_eventHandler->SendLoginFailure("kQVSSErrorLogin");
      return;
    }
    if (error != kNoError) {
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    m_state.Set(4);
    StopTimer();
    m_eventHandler->SendLoginSuccess();
  } catch (const QVTNException& e) {
    m_state.Set(2);
    StopTimer();
    m_eventHandler->SendLoginFailure(e.GetReason());
  }
}

void QVSocialShare::WhileYtUploading() {
  try {
    IQVSSYoutubePublisher& yt = Yt();
    // Uploading has a single end state, and unlike the other polled operations it reports a real
    // percentage.
    if (!HasEnded(yt, "UPLOAD_COMPLETE")) {
      m_eventHandler->SendUploadProgress(yt.GetUploadProgressPercent());
      return;
    }
    const QVString error = yt.GetAsynchError();
    if (error != kNoError) {
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    m_state.Set(6);
    StopTimer();
    // Kept in a member because LaunchEmailClient puts it in the mail body later.
    m_viewAddress = yt.GetUploadedViewURL();
    m_eventHandler->SendUploadSuccess(m_viewAddress, QVString());
    // The login is kept only once an upload has succeeded with it.
    m_support->StoreYtLogin(QVSSYtShareData{m_uploadInfo, m_userInfo});
  } catch (const QVTNException& e) {
    // The login survives a failed upload, so returning to 4 allows another try without logging in
    // again.
    m_state.Set(4);
    StopTimer();
    m_eventHandler->SendUploadFailure(e.GetReason());
  }
}

void QVSocialShare::WhileGettingTwAuthURL() {
  try {
    IQVSSTwitterPublisher& tw = Tw("WhileGettingTwAuthURL");
    if (!HasEnded(tw, "GET_AUTHORIZATION_URL_COMPLETE", "INIT_COMPLETE")) {
      m_eventHandler->SendUploadProgress(-1);
      return;
    }
    const QVString error = tw.GetError();
    if (error != kNoError) {
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    // If reading the address throws after this, the catch block replaces 8 with 0, so the dialog
    // is not left waiting for a PIN without an address.
    m_state.Set(8);
    StopTimer();
    m_eventHandler->SendGetAuthUrlSuccess(tw.GetAuthorizationURL());
  } catch (const QVTNException& e) {
    m_state.Set(0);
    StopTimer();
    m_eventHandler->SendGetAuthUrlFailure(e.GetReason());
  }
}

void QVSocialShare::WhileSettingTwAccessPin() {
  try {
    IQVSSTwitterPublisher& tw = Tw("WhileSettingTwAccessPin");
    if (!HasEnded(tw, "SET_ACCESS_PIN_COMPLETE", "INIT_COMPLETE")) {
      m_eventHandler->SendUploadProgress(-1);
      return;
    }
    const QVString error = tw.GetError();
    if (error != kNoError) {
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    m_state.Set(9);
    StopTimer();
    m_eventHandler->SendSetAccessPinSuccess(tw.GetScreenName());
  } catch (const QVTNException& e) {
    // A rejected PIN leads back to 8, where SetAccessPin accepts another one.
    m_state.Set(8);
    StopTimer();
    m_eventHandler->SendSetAccessPinFailure(e.GetReason());
  }
}

void QVSocialShare::WhileUpdatingTwStatus() {
  try {
    IQVSSTwitterPublisher& tw = Tw("WhileUpdatingTwStatus");
    if (!HasEnded(tw, "STATUS_UPDATE_COMPLETE", "INIT_COMPLETE")) {
      m_eventHandler->SendUploadProgress(-1);
      return;
    }
    const QVString error = tw.GetError();
    if (error != kNoError) {
      QVTN_THROW(QVSSCommonJNI::MapJavaErrorCode(error));
    }
    m_state.Set(11);
    StopTimer();
    m_eventHandler->SendUpdateStatusSuccess();
  } catch (const QVTNException& e) {
    // Failure returns to 9 and success goes to 11; UpdateStatus accepts both, so a failed status
    // can be sent again with the same authorisation.
    m_state.Set(9);
    StopTimer();
    m_eventHandler->SendUpdateStatusFailure(e.GetReason());
  }
}
