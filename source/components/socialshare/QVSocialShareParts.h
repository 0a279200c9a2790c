// The outside parts the share logic drives, as it uses them: the Twitter and YouTube Java
// publishers and the Vimeo uploader. The real ones are made unless a test put a factory of
// fakes in their place. User-interface thread only.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <memory>
#include <vector>

class IQVCustomExceptionHandler;
class IQVVimeoUploaderCallback;

class IQVSSYoutubePublisher {
 public:
  virtual ~IQVSSYoutubePublisher() = default;
  virtual void DownloadCategoriesAsynch() = 0;
  virtual void AuthenticateAsynch(const QVString& userName, const QVString& password) = 0;
  virtual void UploadAsynch(const QVString& videoPath, bool isPrivate, int value,
                            const QVString& title, const QVString& description,
                            const QVString& category, const std::vector<QVString>& tags) = 0;
  virtual void CancelAsynchOperation() = 0;
  virtual QVString GetState() = 0;
  virtual QVString GetAsynchError() = 0;
  virtual void GetCategories(std::vector<QVString>& categories) = 0;
  virtual int GetUploadProgressPercent() = 0;
  virtual QVString GetUploadedViewURL() = 0;
};

class IQVSSTwitterPublisher {
 public:
  virtual ~IQVSSTwitterPublisher() = default;
  virtual void GetAuthorizationURLAsynch() = 0;
  virtual void SetAccessPinAsynch(const QVString& pin) = 0;
  virtual void UpdateStatusAsynch(const QVString& status) = 0;
  virtual QVString GetState() = 0;
  virtual QVString GetError() = 0;
  virtual QVString GetAuthorizationURL() = 0;
  virtual QVString GetScreenName() = 0;
};

class IQVSSVimeoUploader {
 public:
  virtual ~IQVSSVimeoUploader() = default;
  virtual void Authorize() = 0;
  virtual void SetVerifier(const QVString& verifier) = 0;
  virtual void Upload(const QVString& title, const QVString& description, bool isPrivate,
                      const std::vector<QVString>& tags) = 0;
  virtual void CancelUpload() = 0;
  virtual void Logout() = 0;
};

class TENARECUICORE_EXPORT IQVSocialSharePartsFactory {
 public:
  // The publishers throw "kQVSSErrorInsufficientHeap" without a Java environment.
  virtual std::unique_ptr<IQVSSTwitterPublisher> MakeTwitterPublisher(
      const QVString& appName, const QVString& appVersion) = 0;
  virtual std::unique_ptr<IQVSSYoutubePublisher> MakeYoutubePublisher(
      const QVString& appName, const QVString& appVersion) = 0;
  virtual std::unique_ptr<IQVSSVimeoUploader> MakeVimeoUploader(
      IQVVimeoUploaderCallback* callback, IQVCustomExceptionHandler* exceptionHandler,
      const bool* useDebugProxy, const QVPath& videoPath, const QVString& accessToken,
      const QVString& accessTokenSecret, const bool* hd) = 0;

  // The factory in force: the test's, else the one that makes the real parts.
  static IQVSocialSharePartsFactory& Get();
  // Every share logic made from now on uses `factory`; null puts the real parts back.
  static void SetForTesting(IQVSocialSharePartsFactory* factory);

 protected:
  ~IQVSocialSharePartsFactory() = default;
};
