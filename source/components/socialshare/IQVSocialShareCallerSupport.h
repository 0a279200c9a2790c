// What the share logic needs of the application that hosts the dialog: the channel to the
// dialog's player (as IQVEICaller), the dialog window, the stored login, help pages and the
// texts of error keys. User-interface thread only.
#pragma once

#include "tenareccore/IQVEICaller.h"

#include "QVString.h"

struct QVSSYtShareData;

class IQVSocialShareCallerSupport : public IQVEICaller {
 public:
  // Ends the dialog's modal loop.
  virtual void CloseDialog() = 0;
  // Sends the dialog its start data (the YouTube login for YouTube).
  virtual void SendDataToUI() = 0;
  // Stores the login of a successful YouTube upload in the preferences.
  virtual void StoreYtLogin(const QVSSYtShareData& data) = 0;
  virtual void OpenHelp(int helpId) = 0;
  // Resizes the dialog and centres it again over its owner.
  virtual void ResizeWindow(float width, float height) = 0;
  virtual QVString GetErrorText(QVString key) = 0;
  virtual ~IQVSocialShareCallerSupport() = default;
};
