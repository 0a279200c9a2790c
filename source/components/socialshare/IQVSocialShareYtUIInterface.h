// The share logic as the dialog reaches it: one operation per call of the dialog that the
// logic handles. User-interface thread only.
#pragma once

#include "QVString.h"

class IQVSocialShareYtUIInterface {
 public:
  virtual void ReadyAfterInitialization() = 0;
  virtual void CancelPendingOperation() = 0;
  virtual void StartYtLogin() = 0;
  virtual void StartUpload() = 0;
  virtual void CloseDialog() = 0;
  virtual void SetRememberMe(bool rememberMe) = 0;
  virtual void GetAuthUrl() = 0;
  virtual void SetAccessPin(QVString pin) = 0;
  virtual void UpdateStatus(QVString status) = 0;
  virtual void LaunchEmailClient() = 0;
  virtual void ResizeWindow(float width, float height) = 0;
  virtual void OnVimeoAuthorized(QVString verifier) = 0;
  virtual void OnVimeoLogout() = 0;

 protected:
  ~IQVSocialShareYtUIInterface() = default;
};
