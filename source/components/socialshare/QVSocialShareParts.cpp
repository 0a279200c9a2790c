/*
 * Puts the concrete YouTube, Twitter and Vimeo classes behind the interfaces QVSocialShare works
 * with, so that tests can replace them. Each wrapper owns its concrete object and forwards calls
 * unchanged, adding no state, checks or error handling. QVSocialShare::Init asks Get for the
 * factory and receives the real one unless SetForTesting has installed another.
 */
#include "QVSocialShareParts.h"

#include "QVVideoPublisherTw.h"
#include "QVVideoPublisherYt.h"
#include "QVVimeoUploader.h"

#include <atomic>

namespace {

// Exceptions from m_real pass straight through, and QVSocialShare relies on that: its tick
// handlers turn a QVTNException into a failure message.
class RealYoutubePublisher final : public IQVSSYoutubePublisher {
 public:
  // Constructing the wrapper constructs the Java-backed publisher at once, so a failure there
  // surfaces from the factory call in Init.
  RealYoutubePublisher(const QVString& appName, const QVString& appVersion)
      : m_real(appName, appVersion) {}
  void DownloadCategoriesAsynch() override { m_real.DownloadCategoriesAsynch(); }
  void AuthenticateAsynch(const QVString& userName, const QVString& password) override {
    m_real.AuthenticateAsynch(userName, password);
  }
  void UploadAsynch(const QVString& videoPath, bool isPrivate, int value, const QVString& title,
                    const QVString& description, const QVString& category,
                    const std::vector<QVString>& tags) override {
    m_real.UploadAsynch(videoPath, isPrivate, value, title, description, category, tags);
  }
  void CancelAsynchOperation() override { m_real.CancelAsynchOperation(); }
  QVString GetState() override { return m_real.GetState(); }
  QVString GetAsynchError() override { return m_real.GetAsynchError(); }
  void GetCategories(std::vector<QVString>& categories) override {
    m_real.GetCategories(categories);
  }
  int GetUploadProgressPercent() override { return m_real.GetUploadProgressPercent(); }
  QVString GetUploadedViewURL() override { return m_real.GetUploadedViewURL(); }

 private:
  QVVideoPublisherYt m_real;
};

// Twitter counterpart of the YouTube wrapper. Its error getter is called GetError rather than
// GetAsynchError, which is why the tick handlers for the two services cannot share that call.
class RealTwitterPublisher final : public IQVSSTwitterPublisher {
 public:
  RealTwitterPublisher(const QVString& appName, const QVString& appVersion)
      : m_real(appName, appVersion) {}
  void GetAuthorizationURLAsynch() override { m_real.GetAuthorizationURLAsynch(); }
  void SetAccessPinAsynch(const QVString& pin) override { m_real.SetAccessPinAsynch(pin); }
  void UpdateStatusAsynch(const QVString& status) override { m_real.UpdateStatusAsynch(status); }
  QVString GetState() override { return m_real.GetState(); }
  QVString GetError() override { return m_real.GetError(); }
  QVString GetAuthorizationURL() override { return m_real.GetAuthorizationURL(); }
  QVString GetScreenName() override { return m_real.GetScreenName(); }

 private:
  QVVideoPublisherTw m_real;
};

class RealVimeoUploader final : public IQVSSVimeoUploader {
 public:
  // Passes whatever it is given to the QVVimeoUploader constructor, so a change to that parameter
  // list shows up as a compile error in MakeVimeoUploader, not here.
  template <typename... Args>
  explicit RealVimeoUploader(Args&&... args) : m_real(std::forward<Args>(args)...) {}
  void Authorize() override { m_real.Authorize(); }
  void SetVerifier(const QVString& verifier) override { m_real.SetVerifier(verifier); }
  void Upload(const QVString& title, const QVString& description, bool isPrivate,
              const std::vector<QVString>& tags) override {
    m_real.Upload(title, description, isPrivate, tags);
  }
  void CancelUpload() override { m_real.CancelUpload(); }
  void Logout() override { m_real.Logout(); }

 private:
  QVVimeoUploader m_real;
};

// Holds no data, so one shared instance can serve every share session. Ownership of each part
// passes to the caller through the unique_ptr.
class RealPartsFactory final : public IQVSocialSharePartsFactory {
 public:
  std::unique_ptr<IQVSSTwitterPublisher> MakeTwitterPublisher(
      const QVString& appName, const QVString& appVersion) override {
    return std::make_unique<RealTwitterPublisher>(appName, appVersion);
  }
  std::unique_ptr<IQVSSYoutubePublisher> MakeYoutubePublisher(
      const QVString& appName, const QVString& appVersion) override {
    return std::make_unique<RealYoutubePublisher>(appName, appVersion);
  }
  std::unique_ptr<IQVSSVimeoUploader> MakeVimeoUploader(
      IQVVimeoUploaderCallback* callback, IQVCustomExceptionHandler* exceptionHandler,
      const bool* useDebugProxy, const QVPath& videoPath, const QVString& accessToken,
      const QVString& accessTokenSecret, const bool* hd) override {
    // The callback, exception handler and the two flags travel as plain pointers and are not owned
    // by the wrapper; QVSocialShare keeps the callback until the uploader is gone.
    return std::make_unique<RealVimeoUploader>(callback, exceptionHandler, useDebugProxy,
                                               videoPath, accessToken, accessTokenSecret, hd);
  }
};

RealPartsFactory gRealParts;
// Null means that the real factory is in use. Being atomic covers the pointer alone, not the
// lifetime of the factory it points to.
std::atomic<IQVSocialSharePartsFactory*> gTestParts{nullptr};

}  // namespace

IQVSocialSharePartsFactory& IQVSocialSharePartsFactory::Get() {
  // Loaded once into a local, so the test and the dereference see the same pointer even if
  // SetForTesting runs in between.
  IQVSocialSharePartsFactory* test = gTestParts.load();
  return test ? *test : gRealParts;
}

// Takes no ownership: the factory must stay alive until it is replaced, and passing null brings
// the real one back. It has to be set before QVSocialShare::Init, as parts already made are not
// exchanged.
void IQVSocialSharePartsFactory::SetForTesting(IQVSocialSharePartsFactory* factory) {
  gTestParts.store(factory);
}
