// What the share dialog and its logic need of the application, given by the dialog's host:
// the channel to the dialog's player, closing and resizing the dialog, the stored YouTube
// login, help pages and error texts. User-interface thread only.
#pragma once

#include "IQVSocialShareCallerSupport.h"

class QVTNSSCaller;

class QVTNSSCallerSupport : public IQVSocialShareCallerSupport {
 public:
  explicit QVTNSSCallerSupport(QVTNSSCaller& caller) : m_caller(caller) {}

  QVString CallEI(const QVString& xml) override;
  // Without a dialog window: "kQVErrorInternal".
  void CloseDialog() override;
  void SendDataToUI() override;
  void StoreYtLogin(const QVSSYtShareData& data) override;
  // 1153 and 2017 open the YouTube and Vimeo sections; any other id the help's base address.
  void OpenHelp(int helpId) override;
  // Sizes are truncated; the window is centred again over its owner. Without a dialog
  // window: "kQVErrorInternal".
  void ResizeWindow(float width, float height) override;
  QVString GetErrorText(QVString key) override;

 private:
  QVTNSSCaller& m_caller;
};
