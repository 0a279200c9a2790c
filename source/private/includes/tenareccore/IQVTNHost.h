// What the recording controller reports to the application that hosts it. The UI core's
// callback object implements it and lends it to the controller for the controller's life.
#pragma once

class QVString;
class QVTNException;

class IQVTNHost {
 public:
  virtual void OnUnknownException() = 0;
  virtual void OnException(const QVTNException& exception) = 0;
  // Not supported by the host; kept so the operation order stays that of the host.
  virtual void ShowMsg(const QVString& message) = 0;
  // The recent-projects list changed; the host sends the new list to the UI.
  virtual void OnUpdateRecentProjectsList() = 0;
  virtual void OnProjectPreparationError() = 0;

 protected:
  // Never deleted through the interface: the host owns the object.
  ~IQVTNHost() = default;
};
