// The Windows side of the UI core: the UI window (a borderless popup the provider fills,
// which receives the application's messages) and the graphics child window the renderer
// draws in, their two window classes, the message loop, the tray icon's menu and the
// screen questions. QVTNUICoreCreate builds it. User-interface thread only.
#pragma once

#include "QVTNUICore.h"

#include "QVString.h"

class WQVTNUICore : public QVTNUICore {
 public:
  static constexpr int kUIWindowWidth = 640;
  static constexpr int kUIWindowHeight = 450;
  // The tray menu's commands.
  static constexpr UINT kTrayCommandEndRecording = 1;
  static constexpr UINT kTrayCommandPauseRecording = 2;
  // The tray icon's callback message.
  static constexpr UINT kTrayIconMessage = WM_USER + 1;
  // Posted to the UI window when a second start of the application asks this run to show
  // its interface again.
  static constexpr UINT kShowUIAgainMessage = WM_USER + 2;

  // Runs the UI core's checks and its whole initialisation; raises what they raise.
  WQVTNUICore(IQVTNBaseUIProvider& provider, const QVTNCmdOptions& options,
              const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType);
  // Windows and classes are left to the system.
  ~WQVTNUICore() override;

  // Dispatches until the quit message; an exception of one dispatch goes to OnError and the
  // loop goes on. Returns the last GetMessageW result (0).
  int MsgLoopUntilQuit() override;
  void CreateUIWindow() override;
  void CreateGraphicsWindow() override;
  void MoveGraphicsWindow() override;
  void ShowGraphicsWindow() override;
  void ShowUIWindow() override;
  void ReservedWindowOperation() override {}
  void DestroyUIWindow() override;
  void QuitMessageLoop() override;
  void ReleaseWindows() override;
  // More than one monitor: "kQVErrorMultipleMonitor", unless the marker file exists.
  void ValidateMonitorCount() override;
  void GetWorkAreaSize(int& width, int& height) override;
  bool IsUIWindowMaximized() override;
  QVIntRect GetUIWindowRect() override;
  // Video and audio capture arrivals and removals reach the UI window.
  void RegisterDeviceNotifications() override;
  // The UI window is layered while the graphics window is hidden.
  virtual void SetUIWindowLayered();

 private:
  static LRESULT UIWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT GraphicsWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void HandleUIMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ShowTrayMenu();

  bool m_uiClassRegistered = false;
  QVString m_uiWndClassName{"QVTNUIWindowClass"};
  bool m_graphicsClassRegistered = false;
  QVString m_graphicsWndClassName{"QVTNGraphicsWindowClass"};
};

// The next QVTNUICoreCreate yields nothing, as when the allocation fails.
TENARECUICORE_EXPORT void QVTNUICoreFailNextCreateForTesting();
