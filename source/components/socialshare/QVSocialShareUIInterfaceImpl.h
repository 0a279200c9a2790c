// The share logic's operations as the dialog's event handler reaches them; each one is
// carried out by its QVSocialShare.
#pragma once

#include "IQVSocialShareYtUIInterface.h"

class QVSocialShare;

class QVSocialShareUIInterfaceImpl : public IQVSocialShareYtUIInterface {
 public:
  explicit QVSocialShareUIInterfaceImpl(QVSocialShare* share) : m_share(share) {}
  virtual ~QVSocialShareUIInterfaceImpl() = default;

  void ReadyAfterInitialization() override;
  void CancelPendingOperation() override;
  void StartYtLogin() override;
  void StartUpload() override;
  void CloseDialog() override;
  void SetRememberMe(bool rememberMe) override;
  void GetAuthUrl() override;
  void SetAccessPin(QVString pin) override;
  void UpdateStatus(QVString status) override;
  void LaunchEmailClient() override;
  void ResizeWindow(float width, float height) override;
  void OnVimeoAuthorized(QVString verifier) override;
  void OnVimeoLogout() override;

 private:
  QVSocialShare* m_share;
};
