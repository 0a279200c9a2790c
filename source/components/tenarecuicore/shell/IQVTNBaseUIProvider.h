// The UI core's one way to its user interface: it hands the provider every outgoing
// invoke message, asks it where the graphics window goes and tells it when the UI window
// is shown, moved, bound to a new project context or destroyed. The main entry owns the
// provider and deletes it through this interface after the UI core is gone.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVRect.h"
#include "QVString.h"
#include "QVWin32Types.h"

class IQVExtInterfaceCallable;
class IQVTNContext;
class QVTNDOMHostObjectCommunicator;

class TENARECUICORE_EXPORT IQVTNBaseUIProvider {
 public:
  // Delivers one invoke message to the interface and gives the interface's reply.
  virtual QVString OnCallUI(const QVString& invokeText) = 0;
  virtual void OnDestroyUI() = 0;
  // The UI window, whether logging is on, the host objects and the receiver of the
  // interface's calls into the core; none of them is owned.
  virtual void OnInitalizeUI(HWND window, bool logging,
                             QVTNDOMHostObjectCommunicator& communicator,
                             IQVExtInterfaceCallable& receiver) = 0;
  // Null makes the UI window itself the graphics window's parent.
  virtual HWND GetGraphicsParentWindow() { return nullptr; }
  virtual void OnShowUI() {}
  // Whether the interface is there to answer the core (a web page: its browser tab is
  // connected); a close request without it closes as the interface's Close does.
  virtual bool IsUISeen() { return true; }
  // Shows the interface to the user again: a second start of the application asks for it.
  virtual void OnShowUIAgain() {}
  virtual void OnMoveUI(const QVRect&) {}
  virtual void OnInitialized(IQVTNContext&) {}
  virtual void OnContextChange(IQVTNContext&) {}
  virtual ~IQVTNBaseUIProvider();
};
