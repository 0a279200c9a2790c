// What the Vimeo uploader reports, always on the user-interface thread, from its timers.
#pragma once

class QVString;
class QVTNException;

class IQVVimeoUploaderCallback {
 public:
  virtual void OnAuthorized(const QVString& userDisplayName, const QVString& accessToken,
                            const QVString& accessTokenSecret) = 0;
  // `authorizeURL` is the signed address of the service's authorisation page the user opens
  // to get a PIN; empty when none could be made.
  virtual void OnAuthorizationNeeded(const QVString& authorizeURL) = 0;
  virtual void OnUploadProgress(int percent) = 0;
  virtual void OnUploadFinished(const QVString& videoURL, const QVString& title) = 0;
  virtual void OnUploadCancelled() = 0;
  virtual void OnUploadFailed(const QVTNException& exception) = 0;

 protected:
  ~IQVVimeoUploaderCallback() = default;
};
