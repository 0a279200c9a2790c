/*
 * Authorises the application with Vimeo and uploads a video, keeping the network calls on a thread
 * of its own. A request checks that the front object is idle, stores its input, posts a message
 * and starts a timer; the thread works and marks itself done, and a timer tick collects the result
 * and calls the callback. Two state machines keep the sides apart: m_state names the operation in
 * progress, while the mutex-guarded thread state says when the shared fields may be touched. An
 * upload needs an access token, which comes from the constructor or from exchanging a verifier. A
 * failed exchange leads straight into a new authorisation.
 */
#include "QVVimeoUploader.h"

#include "IQVVimeoUploaderCallback.h"
#include "QVTNCurlHandleSetup.h"
#include "QVTNCurlInterface.h"
#include "QVVimeoReplies.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/model/context/QVTNInstallationSettings.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"
#include "QVThread.h"
#include "QVUITimer.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// liboauth's header needs size_t declared before it.
#include <stddef.h>

#include <curl/curl.h>
#include <oauth.h>

namespace {

// A finished result is noticed at the next tick, so it may wait about a fifth of a second.
constexpr uint32_t kTimerMS = 200;
constexpr QV_THREAD_MESSAGE kCheckAuthorization = 15;
constexpr QV_THREAD_MESSAGE kExchangeVerifier = 16;
constexpr QV_THREAD_MESSAGE kUploadVideo = 17;

// The service's addresses and the application's OAuth identity come from the installation;
// a build that names none reaches no service and asks no one to authorise it.
constexpr const char* kAPIBaseKey = "VIMEO_API_BASE";
constexpr const char* kCallbackPageKey = "VIMEO_CALLBACK_PAGE";
constexpr const char* kConsumerKeyKey = "VIMEO_CONSUMER_KEY";
constexpr const char* kConsumerSecretKey = "VIMEO_CONSUMER_SECRET";
constexpr const char* kDefaultAPIBase = "https://vimeo.invalid";
constexpr const char* kDefaultCallbackPage = "https://orvane.invalid/vimeo/callback";

// The request paths are appended directly to apiBase and begin with "/", so the base should not
// end with one.
struct OAuthIdentity {
  std::string apiBase;
  std::string callbackPage;
  std::string consumerKey;
  std::string consumerSecret;
};

OAuthIdentity ReadIdentity() {
  auto text = [](const char* key, const char* fallback) {
    return QVTNInstallationSettings::GetText(key, QVString(fallback)).GetUTF8String();
  };
  return {text(kAPIBaseKey, kDefaultAPIBase), text(kCallbackPageKey, kDefaultCallbackPage),
          text(kConsumerKeyKey, ""), text(kConsumerSecretKey, "")};
}

// Lets unique_ptr clean up the handle on each way out of Fetch; unique_ptr does not call it for a
// null handle.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

// What both threads touch, each access under the mutex.
class QVVimeoUploaderSynchronizedData {
 public:
  virtual ~QVVimeoUploaderSynchronizedData() = default;

  bool CancelRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelRequested;
  }
  void SetCancelRequested(bool value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelRequested = value;
  }
  int ThreadState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadState.Get();
  }
  // Sets the state without checking the old one. The thread uses it for busy to done and the
  // collecting timer for done to idle, steps in which the other side is not changing it.
  void SetThreadState(int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadState.Set(state);
  }
  // Validates the expected state before moving on, as every change of the thread state does.
  bool MoveThreadState(int from, int to) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_threadState.Validate(from)) return false;
    m_threadState.Set(to);
    return true;
  }
  int Progress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
  }
  void SetProgress(int percent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = percent;
  }

 private:
  // Mutable so that the const readers can lock it too.
  mutable std::mutex m_mutex;
  // Stays set after a cancelled upload, because UploadTick reads it to tell a cancellation from a
  // failure; the next upload clears it.
  bool m_cancelRequested = false;
  QVStateMachine m_threadState{0};  // 0 idle, 1 busy, 2 done and not yet collected
  // Set to 0 when an upload starts and then moved by the file transfer alone, so it stands still
  // during the requests before and after the transfer.
  int m_progress = 0;
};

// The uploader's own thread: every network call of authorisation and upload. Its fields
// other than `shared` are written by the user-interface thread only while it is idle and
// read there only after a timer collected the thread's result.
class QVVimeoUploaderImpl : public QVThread {
 public:
  QVVimeoUploaderImpl(IQVCustomExceptionHandler* exceptionHandler, bool useDebugProxy,
                      const QVPath& videoPath, const QVString& accessToken,
                      const QVString& accessTokenSecret, bool hd)
      : accessToken(accessToken),
        accessTokenSecret(accessTokenSecret),
        exceptionHandler(exceptionHandler),
        hd(hd),
        videoPath(videoPath),
        useDebugProxy(useDebugProxy) {}
  // Waits for the thread before the members below are destroyed, since a message still being
  // handled uses them.
  ~QVVimeoUploaderImpl() override { Join(); }

  QVString accessToken;
  QVString accessTokenSecret;
  // The request pair outlives the message that fetched it: the user grants access in between, and
  // ExchangeVerifier then signs with this same pair. A verifier therefore fits only the latest
  // authorisation address.
  QVString requestToken;
  QVString requestTokenSecret;
  QVString verifier;
  QVString authorizeURL;
  // True after the access token passed CheckAccessToken. It spares later authorisations the
  // network check until Logout clears it.
  bool authorized = false;
  IQVCustomExceptionHandler* exceptionHandler;
  bool hd;
  bool isPublic = true;
  QVPath videoPath;
  QVString videoURL;
  QVString title;
  QVString description;
  std::vector<QVString> tags;
  bool uploaded = false;
  // The upload's error, carried from the thread to the timer tick that reports it. Upload empties
  // it before posting, so an old error cannot be reported again.
  std::unique_ptr<QVTNException> pendingError;
  QVString videoId;
  QVString userDisplayName;
  bool useDebugProxy;
  QVVimeoUploaderSynchronizedData shared;

 protected:
  void HandleMessage(QV_THREAD_MESSAGE message) override {
    // A message that finds the thread busy, or its last result not yet collected, is dropped. The
    // front object's own state check keeps it from posting in that case.
    if (!shared.MoveThreadState(0, 1)) return;
    try {
      switch (message) {
        case kCheckAuthorization: CheckAuthorization(); break;
        case kExchangeVerifier: ExchangeVerifier(); break;
        case kUploadVideo: UploadVideo(); break;
        default: break;
      }
    } catch (const QVTNException& e) {
      if (exceptionHandler) exceptionHandler->OnException(e);
    } catch (...) {
      if (exceptionHandler) exceptionHandler->OnUnknownException();
    }
    // Reached after success and after failure alike; without it the timer would go on waiting for
    // a result.
    shared.SetThreadState(2);
  }

 private:
  std::string SignURL(const std::string& url, const QVString& token, const QVString& secret) {
    const std::string tokenText = token.GetUTF8String();
    const std::string secretText = secret.GetUTF8String();
    // Without post arguments and a method name liboauth signs a GET and returns the address with
    // the OAuth parameters in its query. An empty token or secret is passed as null, as when the
    // request token itself is asked for.
    char* signedURL = oauth_sign_url2(
        url.c_str(), nullptr, OA_HMAC, nullptr, m_identity.consumerKey.c_str(),
        m_identity.consumerSecret.c_str(), tokenText.empty() ? nullptr : tokenText.c_str(),
        secretText.empty() ? nullptr : secretText.c_str());
    if (!signedURL) {
      QVAssertFailed("oauth_sign_url2", __FILE__, __LINE__);
      QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    }
    // liboauth returns memory from malloc that the caller has to free, so the text is copied
    // first.
    std::string result(signedURL);
    std::free(signedURL);
    return result;
  }

  // A GET of the signed address on a verified handle; the body whatever the status, empty
  // when nothing came back, the response time-out passed or the reply was too large.
  std::string Fetch(const std::string& url) {
    const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    QVTNCurlResponse reply;
    if (!handle || !QVTNCurlSetupHandle(handle.get(), &reply, useDebugProxy) ||
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str()) != CURLE_OK) {
      QV_LOG("QVVimeoUploader: no request could be made for '%s'",
             QVTNCurlLoggableURL(url).c_str());
      // Failures come back as empty text, not as an exception: QVVimeoCheckReply throws on it, and
      // QVVimeoReadTokenPair turns it into an empty pair.
      return std::string();
    }
    const CURLcode result = curl_easy_perform(handle.get());
    if (result != CURLE_OK) {
      // The address without its query: that holds the tokens and the signature.
      QV_LOG("QVVimeoUploader: GET '%s' failed: %s (%d)", QVTNCurlLoggableURL(url).c_str(),
             curl_easy_strerror(result), static_cast<int>(result));
      return std::string();
    }
    QVTNCurlTakeResponse(reply);
    return reply.text.GetUTF8String();
  }

  // `parameters` has to start with "&" and be escaped already: "&ticket_id=T1" is simply put after
  // the method name.
  std::string RestURL(const std::string& method, const std::string& parameters) const {
    return m_identity.apiBase + "/api/rest/v2?format=xml&method=" + method + parameters;
  }

  // Signs with the access token, fetches and checks the reply; its document element.
  QVXMLElementNode RestCall(const std::string& method, const std::string& parameters = "") {
    const std::string reply = Fetch(SignURL(RestURL(method, parameters), accessToken,
                                            accessTokenSecret));
    // The document stays in m_reply until the next call replaces it; callers take what they need
    // from the root before calling again.
    return QVVimeoCheckReply(reply, m_reply);
  }

  void GetRequestToken() {
    const std::string url = SignURL(m_identity.apiBase + "/oauth/request_token?oauth_callback=" +
                                        m_identity.callbackPage,
                                    QVString(), QVString());
    // Both fields are overwritten even when the request fails, so the check below sees the new
    // reply and not an older pair.
    QVVimeoReadTokenPair(Fetch(url), requestToken, requestTokenSecret);
    if (requestToken.IsEmpty() || requestTokenSecret.IsEmpty()) {
      QVAssertFailed("Couldn't get/parse request token", __FILE__, __LINE__);
      QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    }
  }

  // Fetches a new request pair each time, then signs the authorisation address with it. That makes
  // addresses handed out earlier useless for ExchangeVerifier.
  QVString BuildAuthorizeURL() {
    GetRequestToken();
    return QVString(SignURL(m_identity.apiBase + "/oauth/authorize?permission=delete&oauth_callback=" +
                                m_identity.callbackPage,
                            requestToken, requestTokenSecret)
                        .c_str());
  }

  void CheckAccessToken() {
    // Throws before any request is made, which lets CheckAuthorization go on quickly to the
    // authorisation address when there is no token yet.
    if (accessToken.IsEmpty() || accessTokenSecret.IsEmpty()) QVTN_THROW("kQVErrorInternal");
    const QVXMLElementNode root = RestCall("vimeo.oauth.checkAccessToken");
    QVXMLElementNode permission;
    QVXMLElementNode user;
    QVString name;
    // The token is accepted only with the "delete" permission, the one BuildAuthorizeURL asks for;
    // change both together. The conditions run from left to right, so each element is read only
    // after it was found.
    if (!QVVimeoFirstElement(root, "permission", permission) ||
        permission.getTextContent().GetUTF8String() != "delete" || !QVVimeoFirstElement(root, "user", user) ||
        !QVVimeoAttribute(user, "display_name", name)) {
      QVTN_THROW("kQVErrorInternal");
    }
    userDisplayName = name;
  }

  void CheckAuthorization() {
    m_identity = ReadIdentity();
    // A token already confirmed is not checked again; the display name found then is still stored.
    if (authorized) return;
    // Cleared so that, if no new address can be had, the callback gets an empty one and not an
    // address from an earlier round.
    authorizeURL = QVString();
    if (m_identity.consumerKey.empty() || m_identity.consumerSecret.empty()) {
      QV_LOG("QVVimeoUploader: the installation names no Vimeo consumer key; no authorisation "
             "address");
      return;
    }
    try {
      // Any failure here, from a missing token to a refused one or a network error, only means
      // that the user has to authorise, so it is swallowed and an address is built.
      CheckAccessToken();
      authorized = true;
      return;
    } catch (...) {
    }
    try {
      authorizeURL = BuildAuthorizeURL();
    } catch (...) {
      // Not passed on: `authorized` is still false and the address empty, which AuthorizationTick
      // reports through OnAuthorizationNeeded.
      QV_LOG("QVVimeoUploader: no authorisation address could be had");
    }
  }

  void ExchangeVerifier() {
    m_identity = ReadIdentity();
    authorized = false;
    try {
      // Thrown inside the try block so that an empty verifier takes the same clean-up path as a
      // rejected one.
      if (verifier.IsEmpty()) QVTN_THROW("kQVErrorInternal");
      const std::string url =
          SignURL(m_identity.apiBase + "/oauth/access_token?oauth_verifier=" +
                      verifier.GetUTF8String(),
                  requestToken, requestTokenSecret);
      QVVimeoReadTokenPair(Fetch(url), accessToken, accessTokenSecret);
      // Having a pair is not enough: the exchange counts only once the service confirms the token
      // and its permission. The check also fills in the display name.
      CheckAccessToken();
      authorized = true;
    } catch (...) {
      // The unusable pair is cleared, so the Authorize call that VerifierTick makes next fails its
      // token check at once and moves on to a new address.
      verifier = QVString();
      accessToken = QVString();
      accessTokenSecret = QVString();
    }
  }

  // Called between the requests before the transfer; during the transfer the progress listener
  // takes over. After the transfer nothing asks any more, so a later request to cancel no longer
  // stops the upload.
  void ThrowIfCancelled() {
    if (shared.CancelRequested()) QVTN_THROW("kQVTNCurlErrorUploadAborted");
  }

  void UploadVideo() {
    m_identity = ReadIdentity();
    uploaded = false;
    shared.SetProgress(0);
    // Clears what an earlier cancelled upload left behind, which would otherwise stop this one at
    // the first check.
    shared.SetCancelRequested(false);
    // Certificates are verified on every handle; no process variable is set to switch that off.
    try {
      // The size is read once and used twice, for the quota and for the check of the stored range
      // after the transfer.
      const int64_t fileSize = static_cast<int64_t>(QVFileUtil::GetFileSize(videoPath));
      // The order matters: the ticket supplies the id and endpoint for the transfer, completing it
      // supplies the video id, and the information and metadata requests need that id.
      CheckQuota(fileSize);
      ThrowIfCancelled();
      GetTicket();
      ThrowIfCancelled();
      RestCall("vimeo.videos.upload.checkTicket", "&ticket_id=" + m_ticketId);
      ThrowIfCancelled();
      PutVideo();
      VerifyUpload(fileSize);
      CompleteUpload();
      GetVideoInfo();
      SetMetadata();
      // Set last, so a failure in any step, the metadata included, is reported as a failed upload.
      uploaded = true;
    } catch (const QVTNException& e) {
      // Kept for UploadTick to report. Exceptions of other types pass on to HandleMessage and end
      // in UploadTick's general failure.
      pendingError = std::make_unique<QVTNException>(e);
    }
  }

  void CheckQuota(int64_t fileSize) {
    const QVXMLElementNode root = RestCall("vimeo.videos.upload.getQuota");
    QVXMLElementNode space;
    if (QVVimeoFirstElement(root, "upload_space", space)) {
      // Both amounts have to cover the file: with 600 bytes to send, free="500" fails whatever
      // "max" says, while exactly 600 passes. An attribute that is missing is not checked.
      for (const char* name : {"free", "max"}) {
        QVString bytes;
        if (QVVimeoAttribute(space, name, bytes) &&
            std::atoll(bytes.GetUTF8String().c_str()) < fileSize) {
          QVTN_THROW("kQVSSErrorVimeoInsufficientQuota");
        }
      }
    }
    QVXMLElementNode quota;
    // A reply without the quota element for this quality sets no limit. An element without text is
    // a malformed reply and fails.
    if (!QVVimeoFirstElement(root, hd ? "hd_quota" : "sd_quota", quota)) return;
    const std::string text = quota.getTextContent().GetUTF8String();
    if (text.empty()) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    // The number of uploads left: "1" passes and "0" does not, and neither does text that is no
    // number, which atoi reads as 0.
    if (std::atoi(text.c_str()) < 1) {
      QVTN_THROW(hd ? "kQVSSErrorVimeoInsufficientHDQuota" : "kQVSSErrorVimeoInsufficientQuota");
    }
  }

  void GetTicket() {
    const QVXMLElementNode root =
        RestCall("vimeo.videos.upload.getTicket", "&upload_method=streaming");
    QVXMLElementNode ticket;
    QVString id;
    QVString endpoint;
    QVString maxSize;
    // The ticket has to carry all three attributes; a reply lacking one fails here, before a
    // transfer with an incomplete ticket could begin.
    if (!QVVimeoFirstElement(root, "ticket", ticket) || !QVVimeoAttribute(ticket, "id", id) ||
        !QVVimeoAttribute(ticket, "endpoint", endpoint) || !QVVimeoAttribute(ticket, "max_file_size", maxSize)) {
      QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    }
    m_ticketId = id.GetUTF8String();
    m_endpoint = endpoint;
  }

  // The endpoint comes from the service's reply; the handle speaks http and https only, so
  // a "file:" endpoint fails rather than overwriting a local file.
  void PutVideo() {
    QVTNCurlInterface curl(useDebugProxy);
    const std::vector<QVString> headers = {QVString("Content-Type: video/mp4;")};
    curl.Put(m_endpoint, videoPath.GetPathString(),
             [this](int percent) {
               // Called as the transfer moves on; false asks it to stop. UploadTick recognises the
               // cancellation by the shared flag, not by the error that ends the transfer.
               if (shared.CancelRequested()) return false;
               shared.SetProgress(percent);
               return true;
             },
             &headers, nullptr, false);
  }

  // The service holds the whole file: a 308 whose range runs from 0 to the last byte.
  void VerifyUpload(int64_t fileSize) {
    QVTNCurlInterface curl(useDebugProxy);
    const std::vector<QVString> headers = {QVString("Content-Range: bytes */*")};
    int status = 0;
    // Sent to the same endpoint as the video but with no file and no listener: it asks what has
    // arrived, and the returned text is searched for the range.
    const std::string text =
        curl.Put(m_endpoint, QVString(), QVTNCurlProgressListener(), &headers, &status, true)
            .GetUTF8String();
    if (status != 308) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    int64_t first = 0;
    int64_t last = 0;
    QVVimeoReadRange(text, first, last);
    // Positions count from 0, so a file of 1048576 bytes has to be reported as 0 to 1048575. A
    // shorter range means that part of the file is missing.
    if (first != 0 || last != fileSize - 1) QVTN_THROW("kQVErrorInternal");
  }

  void CompleteUpload() {
    const QVXMLElementNode root =
        RestCall("vimeo.videos.upload.complete", "&ticket_id=" + m_ticketId);
    QVXMLElementNode ticket;
    QVString id;
    // The id exists only from this step on; GetVideoInfo and SetMetadata put it into their
    // requests.
    if (!QVVimeoFirstElement(root, "ticket", ticket) || !QVVimeoAttribute(ticket, "video_id", id)) {
      QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    }
    videoId = id;
  }

  void GetVideoInfo() {
    const QVXMLElementNode root =
        RestCall("vimeo.videos.getInfo", "&video_id=" + videoId.GetUTF8String());
    QVXMLElementNode urls;
    QVXMLElementNode url;
    // Searches below "urls" rather than the root, so that a "url" elsewhere in the reply is not
    // taken. The first one with text becomes the address the user is shown.
    if (!QVVimeoFirstElement(root, "urls", urls) || !QVVimeoFirstElement(urls, "url", url) ||
        url.getTextContent().IsEmpty()) {
      QVTN_THROW("kQVSSErrorVimeoUploadFailed");
    }
    videoURL = url.getTextContent();
  }

  void SetMetadata() {
    const std::string video = "&video_id=" + videoId.GetUTF8String();
    auto escaped = [](const QVString& value) {
      return QVTNCurlInterface::Escape(value).GetUTF8String();
    };
    // An empty title or description sends no request. Privacy has no empty value and is sent for
    // each upload.
    if (!title.IsEmpty()) RestCall("vimeo.videos.setTitle", video + "&title=" + escaped(title));
    if (!description.IsEmpty()) {
      RestCall("vimeo.videos.setDescription", video + "&description=" + escaped(description));
    }
    RestCall("vimeo.videos.setPrivacy",
             video + "&privacy=" + (isPublic ? "anybody" : "nobody"));
    if (tags.empty()) return;
    // The tags are joined first and escaped as one value: "a" and "b" become "a,b", which goes out
    // as a single parameter.
    QVString joined;
    for (size_t i = 0; i < tags.size(); ++i) {
      if (i > 0) joined = joined + QVString(",");
      joined = joined + tags[i];
    }
    RestCall("vimeo.videos.addTags", video + "&tags=" + escaped(joined));
  }

  // Read anew at the start of each message on this thread, so the methods behind it work with one
  // set of values.
  OAuthIdentity m_identity;
  QVXMLDocumentNode m_reply;
  std::string m_ticketId;
  QVString m_endpoint;
};

QVVimeoUploader::QVVimeoUploader(IQVVimeoUploaderCallback* callback,
                                 IQVCustomExceptionHandler* exceptionHandler,
                                 const bool* useDebugProxy, const QVPath& videoPath,
                                 const QVString& accessToken, const QVString& accessTokenSecret,
                                 const bool* hd)
    : m_callback(callback),
      m_impl(std::make_unique<QVVimeoUploaderImpl>(
          exceptionHandler, useDebugProxy && *useDebugProxy, videoPath, accessToken,
          accessTokenSecret, hd && *hd)) {
  // The thread starts right away but has nothing to do until the first message is posted.
  m_impl->Start();
}

QVVimeoUploader::~QVVimeoUploader() {
  // Asked first, because destroying the implementation waits for its thread: a running transfer
  // then ends at its next progress report instead of going on to the last byte.
  if (m_impl->shared.ThreadState() == 1) m_impl->shared.SetCancelRequested(true);
  m_impl->Stop();
  m_impl.reset();
  // A tick after this object is gone would read freed memory.
  StopTimer(m_authorizationTimer);
  StopTimer(m_verifierTimer);
  StopTimer(m_uploadTimer);
}

void QVVimeoUploader::Authorize() {
  // One operation at a time: the state goes back to 0 only when a timer has collected the previous
  // result, which is also when the thread has stopped using its fields.
  if (!m_state.Validate(0)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  m_state.Set(1);
  m_impl->PostMessage(kCheckAuthorization);
  StartTimer(m_authorizationTimer);
}

void QVVimeoUploader::SetVerifier(const QVString& pin) {
  if (!m_state.Validate(0)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  m_state.Set(2);
  // Written before the message is posted, since the thread reads it without the mutex.
  m_impl->verifier = pin;
  m_impl->PostMessage(kExchangeVerifier);
  StartTimer(m_verifierTimer);
}

void QVVimeoUploader::Upload(const QVString& title, const QVString& description, bool isPrivate,
                             const std::vector<QVString>& tags) {
  if (!m_state.Validate(0)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  m_state.Set(3);
  // These fields are not guarded by the mutex. They may be written here because the idle state
  // means the thread is not using them, and they have to be complete before the message is posted.
  m_impl->title = title;
  m_impl->description = description;
  m_impl->isPublic = !isPrivate;
  m_impl->tags = tags;
  m_impl->pendingError.reset();
  m_impl->PostMessage(kUploadVideo);
  StartTimer(m_uploadTimer);
}

void QVVimeoUploader::CancelUpload() {
  // Cancelling without an upload does nothing and is no error. The state stays 3 until the thread
  // has really ended and UploadTick reports the outcome.
  if (!m_state.Validate(3)) return;
  if (m_impl->shared.ThreadState() == 1) m_impl->shared.SetCancelRequested(true);
}

void QVVimeoUploader::Logout() {
  if (!m_state.Validate(0)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  // With the tokens gone and `authorized` false, the authorisation below cannot be answered from
  // the old login and goes on to a new address.
  m_impl->accessToken = QVString();
  m_impl->accessTokenSecret = QVString();
  m_impl->authorized = false;
  Authorize();
}

void QVVimeoUploader::StartTimer(uint64_t& timerID) {
  // Stops a timer still stored there, whose number would otherwise be overwritten and could no
  // longer be used to stop it.
  StopTimer(timerID);
  QVCreateUITimer(kTimerMS, &timerID, &QVVimeoUploader::TimerCallback, this);
}

void QVVimeoUploader::StopTimer(uint64_t& timerID) {
  if (timerID != 0) QVKillUITimer(timerID);
  // 0 means no timer, so stopping twice is harmless and the destructor can do it for all three.
  timerID = 0;
}

void QVVimeoUploader::TimerCallback(uint64_t timerID, void* userData) {
  auto* uploader = static_cast<QVVimeoUploader*>(userData);
  if (!uploader) {
    QVAssertFailed("QVVimeoUploaderImpl::TimerTick userdata is Null", __FILE__, __LINE__);
    return;
  }
  // The one callback serves three timers and tells them apart by number. A number that matches
  // none of the stored ones is ignored.
  if (timerID == uploader->m_authorizationTimer) uploader->AuthorizationTick();
  else if (timerID == uploader->m_verifierTimer) uploader->VerifierTick();
  else if (timerID == uploader->m_uploadTimer) uploader->UploadTick();
}

bool QVVimeoUploader::CollectResult(int frontState, uint64_t& timerID) {
  if (!m_state.Validate(frontState)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  // False while the message is still waiting or being handled; the timer keeps running and asks
  // again at its next tick.
  if (m_impl->shared.ThreadState() != 2) return false;
  // Everything is back to idle before the caller reports the result, so that the next operation
  // can start from there, as VerifierTick does with Authorize.
  m_impl->shared.SetThreadState(0);
  StopTimer(timerID);
  m_state.Set(0);
  return true;
}

void QVVimeoUploader::AuthorizationTick() {
  if (!CollectResult(1, m_authorizationTimer)) return;
  if (m_impl->authorized) {
    m_callback->OnAuthorized(m_impl->userDisplayName, m_impl->accessToken,
                             m_impl->accessTokenSecret);
  } else {
    // Also the way a failed authorisation is reported; the address is then empty.
    m_callback->OnAuthorizationNeeded(m_impl->authorizeURL);
  }
}

void QVVimeoUploader::VerifierTick() {
  if (!CollectResult(2, m_verifierTimer)) return;
  if (m_impl->authorized) {
    m_callback->OnAuthorized(m_impl->userDisplayName, m_impl->accessToken,
                             m_impl->accessTokenSecret);
  } else {
    // A fresh request token and address, reported through OnAuthorizationNeeded.
    Authorize();
  }
}

void QVVimeoUploader::UploadTick() {
  if (!m_state.Validate(3)) QVTN_THROW("kQVSSErrorVimeoUploadFailed");
  // Busy means there is progress to report and nothing to collect. If the thread has not yet taken
  // up the message, CollectResult returns false and the tick passes without a report.
  if (m_impl->shared.ThreadState() == 1) {
    m_callback->OnUploadProgress(m_impl->shared.Progress());
    return;
  }
  if (!CollectResult(3, m_uploadTimer)) return;
  // Success is asked first: a request to cancel that came too late leaves the flag set although
  // the video was uploaded, and is then reported as finished.
  if (m_impl->uploaded) {
    m_callback->OnUploadFinished(m_impl->videoURL, m_impl->title);
  } else if (m_impl->shared.CancelRequested()) {
    m_callback->OnUploadCancelled();
  } else if (m_impl->pendingError) {
    m_callback->OnUploadFailed(*m_impl->pendingError);
  } else {
    // Neither uploaded, cancelled nor a stored error: the thread ended on an exception of another
    // type, and the user still gets a failure message.
    m_callback->OnUploadFailed(QVTNException("kQVSSErrorVimeoUploadFailed", __FILE__, __LINE__));
  }
}
