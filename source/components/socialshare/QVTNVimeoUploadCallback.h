// The Vimeo uploader's reports, turned into the share logic's state and messages to the
// dialog. Runs on the user-interface thread, from the uploader's timers.
#pragma once

#include "IQVVimeoUploaderCallback.h"

class QVSocialShare;

class QVTNVimeoUploadCallback final : public IQVVimeoUploaderCallback {
 public:
  explicit QVTNVimeoUploadCallback(QVSocialShare* share) : m_share(share) {}

  void OnAuthorized(const QVString& userName, const QVString& token,
                    const QVString& secret) override;
  void OnAuthorizationNeeded(const QVString& address) override;
  void OnUploadProgress(int percent) override;
  void OnUploadFinished(const QVString& pageAddress, const QVString& title) override;
  void OnUploadCancelled() override;
  void OnUploadFailed(const QVTNException& exception) override;

 private:
  QVSocialShare* m_share;
};
