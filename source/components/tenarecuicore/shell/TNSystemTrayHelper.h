// The tray icon and the four global hot keys that stand in for the application window
// while a recording runs; owned by the UI core for its UI window. User-interface thread
// only.
#pragma once

#include "TenarecUICoreExport.h"

#include "windows.h"
#include "shellapi.h"

#include <memory>

class TNHotKey;

class TENARECUICORE_EXPORT TNSystemTrayHelper {
 public:
  TNSystemTrayHelper();
  // A copy takes over the hot keys of the helper it is made from (which keeps none) and
  // copies the rest; an assignment first destroys the hot keys it held.
  TNSystemTrayHelper(TNSystemTrayHelper& other);
  TNSystemTrayHelper& operator=(TNSystemTrayHelper& other);
  // Destroys the hot keys from the last position to the first, which unregisters them and
  // releases their atoms; leaves a shown icon in place.
  virtual ~TNSystemTrayHelper();

  // Every operation that answers bool answers false, and does nothing, without a window.
  // Keeps the window and fills the icon's description; shows nothing.
  bool Initialize(HWND window);
  bool ShowTrayIcon();
  bool HideTrayIcon();
  bool HideApplication();
  bool ShowApplication();
  // Makes the four hot keys anew, each replacing the one at its position.
  void RegisterHotKeys();
  // Unregisters every hot key there is; records and atoms stay.
  void UnregisterHotKeys();
  bool IsEndCaptureHotKey(int id) const;
  bool IsPauseCaptureHotKey(int id) const;
  // In the tray only: shows the window, removes the icon, unregisters the hot keys and
  // brings the window to the front.
  void BringOutOfTray();
  HWND GetWindow() const { return m_window; }

  // The icon's id and callback message, which the UI window answers.
  static constexpr UINT kTrayIconId = 100;
  static constexpr UINT kTrayIconMessage = WM_USER + 1;

 private:
  static constexpr int kHotKeyCount = 4;
  // The record at `first`, else the one at `second` (0-based positions).
  bool MatchesHotKey(int id, int first, int second) const;
  void DestroyHotKeys();

  HWND m_window;
  bool m_inTray;
  NOTIFYICONDATAW m_trayIcon;
  // End recording, pause recording, second end recording, second pause recording.
  std::unique_ptr<TNHotKey> m_hotKeys[kHotKeyCount];
};
