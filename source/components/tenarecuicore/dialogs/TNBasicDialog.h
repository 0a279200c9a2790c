// A top-level window (or, for the share dialog, a bordered child) that hosts one movie and
// runs a modal message loop until the movie or the code ends it. The window and its player
// exist from construction; user-interface thread only.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVIntRect.h"
#include "QVString.h"
#include "QVWin32Types.h"

class IQVExtInterfaceCallable;
class QVSWFPlayerWrapper;

// 0: topmost layered tool popup (countdown); 1: plain; 2: bordered child (share); any other
// value makes no window.
enum TNDialogType { kTNDialogTypeCountdown = 0, kTNDialogTypePlain = 1, kTNDialogTypeChild = 2 };

// An optional hook that sees every message of the dialog window before default processing.
class TENARECUICORE_EXPORT IQVTNModalHandler {
 public:
  virtual ~IQVTNModalHandler();
  virtual void OnModalMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class TENARECUICORE_EXPORT TNBasicDialog {
 public:
  // `movieName` is relative to the installation's "swf_components" folder; `bounds` are in
  // the parent's coordinates for a child window, else screen coordinates.
  TNBasicDialog(const QVString& movieName, const QVString& title, TNDialogType type, HWND parent,
                const QVIntRect& bounds, HINSTANCE instance, IQVTNModalHandler* modalHandler);
  virtual ~TNBasicDialog();
  TNBasicDialog(const TNBasicDialog&) = delete;
  TNBasicDialog& operator=(const TNBasicDialog&) = delete;

  // Shows the window, loads the movie, registers the receiver and runs the loop until
  // EndModal or a quit message (which is posted again, with its code, for the loop outside).
  // Throws "kQVErrorInternal" when the player cannot show, load or register.
  virtual bool DoModal();
  // Ends the loop once the current message has been handled.
  void EndModal();
  // Only a receiver set before DoModal is registered.
  void SetEICallable(IQVExtInterfaceCallable* receiver) { m_receiver = receiver; }
  // Moves the window (not the player); "kQVErrorInternal" without a window.
  void SetBounds(const QVIntRect& bounds);
  HWND GetWindow() const { return m_window; }
  QVSWFPlayerWrapper& GetSWFPlayer() { return *m_player; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  QVString m_movieName;
  QVString m_title;
  QVIntRect m_bounds;
  HWND m_window = nullptr;
  // What the dialog was made with, kept for its life as the dialog record has them.
  [[maybe_unused]] HWND m_parent = nullptr;
  [[maybe_unused]] TNDialogType m_type;
  QVSWFPlayerWrapper* m_player = nullptr;
  bool m_ended = false;
  IQVTNModalHandler* m_modalHandler = nullptr;
  IQVExtInterfaceCallable* m_receiver = nullptr;
  [[maybe_unused]] HINSTANCE m_instance = nullptr;
};
