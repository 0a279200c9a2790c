// What the UI event handler asks of the application: the window, the renderer's life, a new
// controller, errors shown to the user. Implemented by the callback object, which forwards
// each call to the UI core. The slot order is fixed.
#pragma once

#include "tenareccore/model/records/QVSSUserInfo.h"

#include "QVString.h"

class QVTNException;

class IQVTNApplicationNotifier {
 public:
  virtual void OnAppClose() = 0;
  virtual void CloseRenderer() = 0;
  // Replaces the controller and rebinds the event handler to the new one.
  virtual void ReInitializeQVTN() = 0;
  virtual void OnError(const QVString& key) = 0;
  virtual void OnUnknownException() = 0;
  virtual void OnException(const QVTNException& exception) = 0;
  virtual void OnLaunchSocialShare(const QVSSService& service) = 0;
  virtual void OnCloseSocialShare() = 0;
  virtual void OnUIVisible() = 0;
  // Creates the renderer of the open project a little later, when none exists.
  virtual void CreateRendererConditional() = 0;
  virtual void ShowCameraDevicePropertiesDialog(const QVString& name) = 0;
  virtual void ShowAudioDevicePropertiesDialog(const QVString& name) = 0;
  virtual bool CanPublish() = 0;
  virtual bool InitiatePublish() = 0;
  virtual void OnChangingUIState(const QVString& state) = 0;
  virtual void ProcessClosedCaptionFile() = 0;
  virtual bool RequestHandShakeDone() = 0;

 protected:
  ~IQVTNApplicationNotifier() = default;
};
