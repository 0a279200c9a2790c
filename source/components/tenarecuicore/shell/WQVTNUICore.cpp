/*
 * Runs the UI core on Win32: it creates the UI window and the graphics window, pumps messages and
 * turns them into calls of the core's On... handlers. Both windows receive `this` as their
 * creation parameter; CoreOfWindow stores it at WM_CREATE, and UIWindowProc fetches it for later
 * messages and passes them to HandleUIMessage. The visibility flags and the graphics rectangle are
 * only read here, then applied to the windows. Closing goes in steps: DestroyUIWindow posts
 * WM_DESTROY, which leads to OnAppDestroy, QuitMessageLoop ends the loop, and ReleaseWindows
 * destroys the windows.
 */
#include "WQVTNUICore.h"

#include "QVTNUICoreUtils.h"
#include "TenarecUICoreInitTerminate.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVOSVersion.h"
#include "QVTNException.h"

#include "dbt.h"
#include "dwmapi.h"
#include "windows.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// Device-interface classes of video and audio capture devices.
constexpr GUID kVideoCaptureClass = {0x6994AD05, 0x93EF, 0x11D0,
                                     {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kAudioCaptureClass = {0x6994AD04, 0x93EF, 0x11D0,
                                     {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

constexpr WORD kApplicationIcon = 101;

BOOL TakeFirstMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  *reinterpret_cast<HMONITOR*>(data) = monitor;
  // FALSE stops the enumeration, so the first monitor reported is the one that stays in `data`.
  return FALSE;
}

RECT WorkArea() {
  // Zeroed so that a failed query yields an empty area. The system answers for the primary
  // monitor, without the taskbar.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The UI core a window was created for, kept in its user data from WM_CREATE on.
WQVTNUICore* CoreOfWindow(HWND hwnd, UINT message, LPARAM lParam) {
  // Some messages, such as WM_NCCREATE, arrive before WM_CREATE. They find no core yet, and
  // UIWindowProc leaves them to the default handling.
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<WQVTNUICore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void LogDeviceBroadcast(WPARAM event, LPARAM lParam) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  // The header may be absent, and only the device-interface type has the longer layout with a
  // class GUID, so both are tested before the cast below.
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      !gQVLogger.IsLogEnabled()) {
    return;
  }
  const GUID& guid = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_classguid;
  gQVLogger.Log("device %s event: {%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                event == DBT_DEVICEARRIVAL ? "arrival" : "removal", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// Destroys the tray menu however its command ends.
class PopupMenuHolder {
 public:
  // Takes ownership of the menu. Copying is deleted because two holders would destroy the same
  // menu twice.
  explicit PopupMenuHolder(HMENU menu) : m_menu(menu) {}
  ~PopupMenuHolder() { DestroyMenu(m_menu); }
  PopupMenuHolder(const PopupMenuHolder&) = delete;
  PopupMenuHolder& operator=(const PopupMenuHolder&) = delete;
  HMENU Get() const { return m_menu; }

 private:
  HMENU m_menu;
};

}  // namespace

WQVTNUICore::WQVTNUICore(IQVTNBaseUIProvider& provider, const QVTNCmdOptions& options,
                         const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType)
    : QVTNUICore(provider, options, languageID, appMode, appType) {
  // Both window classes, their icons and the windows are made with this handle, so it is set
  // before Initialize runs.
  m_hInstance = GetUICoreModuleInstance();
  Initialize();
}

// A loop that ended without the destroy left the UI up, a publish perhaps still running on
// the renderer: it goes now, while the controller and these windows are still there.
WQVTNUICore::~WQVTNUICore() { TearDownUIIfLeftUp(); }

int WQVTNUICore::MsgLoopUntilQuit() {
  m_state.Validate(1);
  MSG msg{};
  BOOL result = 0;
  for (;;) {
    // The try block sits inside the loop, so an exception from a message handler is reported
    // through OnError and the loop goes on with the next message.
    try {
      // WM_QUIT makes GetMessageW answer 0, the only way to the break, so a normal return is 0
      // whatever exit code was posted.
      result = GetMessageW(&msg, nullptr, 0, 0);
      if (result == 0) {
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } catch (const QVTNException& exception) {
      QVAssertFailed("QVCustomException in MsgLoopUntilQuit", __FILE__, __LINE__);
      OnError(exception);
    } catch (...) {
      QVAssertFailed("Exception in MsgLoopUntilQuit", __FILE__, __LINE__);
      OnError(QVString("kQVErrorInternal"));
    }
  }
  return result;
}

void WQVTNUICore::CreateUIWindow() {
  if (!m_uiClassRegistered) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DROPSHADOW;
    windowClass.lpfnWndProc = &WQVTNUICore::UIWindowProc;
    windowClass.hInstance = m_hInstance;
    windowClass.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(kApplicationIcon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = m_uiWndClassName.GetUTF16String().c_str();
    windowClass.hIconSm = LoadIconW(m_hInstance, MAKEINTRESOURCEW(kApplicationIcon));
    // A second run in the same process finds the class registered, which is fine.
    RegisterClassExW(&windowClass);
    m_uiClassRegistered = true;
  }

  HMONITOR monitor = nullptr;
  EnumDisplayMonitors(nullptr, nullptr, &TakeFirstMonitor, reinterpret_cast<LPARAM>(&monitor));
  // Stays all zero when no monitor was found, which centres the window on the origin.
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor != nullptr) {
    GetMonitorInfoW(monitor, &info);
  }
  const RECT& screen = info.rcMonitor;
  // Adding both edges makes this work for a monitor that does not start at 0: for a window 800
  // wide, edges 0 and 1920 give 560, edges 1920 and 3840 give 2480, again 560 from the left edge.
  const int x = (screen.left + screen.right - kUIWindowWidth) / 2;
  const int y = (screen.top + screen.bottom - kUIWindowHeight) / 2;

  // `this` comes back in CoreOfWindow at WM_CREATE. Messages sent during creation already reach
  // HandleUIMessage while m_uiWnd is not yet assigned, so handlers for them cannot count on it.
  m_uiWnd = CreateWindowExW(0, m_uiWndClassName.GetUTF16String().c_str(),
                            QVTNUICoreUtils::GetApplicationName().GetUTF16String().c_str(),
                            WS_POPUP | WS_CLIPCHILDREN, x, y, kUIWindowWidth, kUIWindowHeight,
                            nullptr, nullptr, m_hInstance, this);
  if (m_uiWnd == nullptr) {
    QVAssertFailed("CreateWindowEx", __FILE__, __LINE__);
    QVTN_THROW("kQVErrorInternal");
  }
}

void WQVTNUICore::CreateGraphicsWindow() {
  if (!m_graphicsClassRegistered) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_SAVEBITS | CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &WQVTNUICore::GraphicsWindowProc;
    windowClass.hInstance = m_hInstance;
    windowClass.hIcon = LoadIconW(m_hInstance, MAKEINTRESOURCEW(kApplicationIcon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = m_graphicsWndClassName.GetUTF16String().c_str();
    windowClass.hIconSm = LoadIconW(m_hInstance, MAKEINTRESOURCEW(kApplicationIcon));
    RegisterClassExW(&windowClass);
    m_graphicsClassRegistered = true;
  }
  // A child window needs its parent, so m_graphicsParentWnd has to be set by now. Being disabled,
  // it lets mouse input go to the parent, and it stays hidden until ShowGraphicsWindow.
  m_graphicsWnd = CreateWindowExW(
      WS_EX_TOOLWINDOW, m_graphicsWndClassName.GetUTF16String().c_str(),
      QVTNUICoreUtils::GetApplicationName().GetUTF16String().c_str(), WS_CHILD | WS_DISABLED,
      m_graphicsRect.left, m_graphicsRect.top, m_graphicsRect.Width(), m_graphicsRect.Height(),
      m_graphicsParentWnd, nullptr, m_hInstance, this);
  if (m_graphicsWnd == nullptr) {
    QVAssertFailed("CreateWindowEx", __FILE__, __LINE__);
    QVTN_THROW("kQVErrorInternal");
  }
}

void WQVTNUICore::MoveGraphicsWindow() {
  // Nothing moves while hidden, and ShowGraphicsWindow does not apply the rectangle either. One
  // that changed in the meantime takes effect only through a call made once m_graphicsVisible is
  // true.
  if (m_graphicsVisible) {
    MoveWindow(m_graphicsWnd, m_graphicsRect.left, m_graphicsRect.top, m_graphicsRect.Width(),
               m_graphicsRect.Height(), TRUE);
  }
}

void WQVTNUICore::ShowGraphicsWindow() {
  ShowWindow(m_graphicsWnd, m_graphicsVisible ? SW_SHOW : SW_HIDE);
  if (m_graphicsVisible) {
    // Paints at once instead of waiting for the queue to run empty.
    UpdateWindow(m_graphicsWnd);
    return;
  }
  // Without desktop composition the UI window would keep the hidden window's last picture
  // until it repaints, so it is hidden and shown again.
  BOOL composition = FALSE;
  // The version is tested first so that the composition query is not made on older systems. If the
  // query fails, the UI window is left alone.
  if (QVOSVersion::GetOSVersion() >= kQVOSVersionDesktopComposition &&
      DwmIsCompositionEnabled(&composition) == S_OK && !composition) {
    ShowWindow(m_uiWnd, SW_HIDE);
    ShowWindow(m_uiWnd, SW_SHOW);
  }
}

void WQVTNUICore::ShowUIWindow() { ShowWindow(m_uiWnd, m_uiVisible ? SW_SHOW : SW_HIDE); }

// Posting does not destroy anything: the message waits until the current handler has returned,
// then makes HandleUIMessage call OnAppDestroy. The window itself lives on until ReleaseWindows.
void WQVTNUICore::DestroyUIWindow() { PostMessageW(m_uiWnd, WM_DESTROY, 0, 0); }

void WQVTNUICore::QuitMessageLoop() { PostQuitMessage(0); }

void WQVTNUICore::ReleaseWindows() {
  // The windows forget their core first: destroying them sends WM_DESTROY, which must not
  // come back as another OnAppDestroy.
  for (HWND window : {m_graphicsWnd, m_uiWnd}) {
    if (window == nullptr) continue;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

void WQVTNUICore::ValidateMonitorCount() {
  // Two or more monitors end in an error unless the marker file below exists; its contents are not
  // read.
  if (GetSystemMetrics(SM_CMONITORS) <= 1) {
    return;
  }
  if (!QVFileUtil::Exists(QVPath("C:\\qvzthackmm.txt"))) {
    QVTN_THROW("kQVErrorMultipleMonitor");
  }
}

void WQVTNUICore::GetWorkAreaSize(int& width, int& height) {
  const RECT area = WorkArea();
  width = area.right - area.left;
  height = area.bottom - area.top;
}

bool WQVTNUICore::IsUIWindowMaximized() {
  WINDOWPLACEMENT placement{};
  // Windows requires the length to be filled in before the call.
  placement.length = sizeof(placement);
  GetWindowPlacement(m_uiWnd, &placement);
  return placement.showCmd == SW_SHOWMAXIMIZED;
}

QVIntRect WQVTNUICore::GetUIWindowRect() {
  RECT rect{};
  GetWindowRect(m_uiWnd, &rect);
  return QVIntRect(rect.left, rect.top, rect.right, rect.bottom);
}

void WQVTNUICore::RegisterDeviceNotifications() {
  for (const GUID& deviceClass : {kVideoCaptureClass, kAudioCaptureClass}) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = deviceClass;
    // Arrivals and removals then reach the UI window as WM_DEVICECHANGE, so that window must exist
    // first. A failure is only reported, and the other device class is still tried.
    if (RegisterDeviceNotificationW(m_uiWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) == nullptr) {
      QVAssertFailed("Failed to register for device notification", __FILE__, __LINE__);
    }
  }
}

void WQVTNUICore::SetUIWindowLayered() {
  const LONG_PTR exStyle = GetWindowLongPtrW(m_uiWnd, GWL_EXSTYLE);
  if (m_graphicsVisible) {
    SetWindowLongPtrW(m_uiWnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    return;
  }
  SetWindowLongPtrW(m_uiWnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  // A window that has just become layered is not drawn until its attributes are set; alpha 255
  // keeps it fully opaque.
  SetLayeredWindowAttributes(m_uiWnd, 0, 255, LWA_ALPHA);
}

LRESULT WQVTNUICore::UIWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WQVTNUICore* core = CoreOfWindow(hwnd, message, lParam);
  if (core == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  core->HandleUIMessage(message, wParam, lParam);
  // The default handling of WM_CLOSE would destroy the window. Every other message still gets its
  // default handling after the core has seen it.
  if (message == WM_CLOSE) {
    // The interface decides whether the application closes; the window stays until then.
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WQVTNUICore::HandleUIMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      OnAppDestroy();
      break;
    case WM_SIZE:
      // The low half is the width and the high half the height: 0x02580320 gives 800 by 600. The
      // halves are read as signed 16-bit numbers, so one above 32767 would turn negative.
      OnUIWindowSizeChanged(static_cast<int16_t>(LOWORD(static_cast<ULONG_PTR>(lParam))),
                            static_cast<int16_t>(HIWORD(static_cast<ULONG_PTR>(lParam))));
      break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
      // 1 is WA_ACTIVE for WM_ACTIVATE and TRUE for WM_ACTIVATEAPP. Activation by a click sends 2
      // with WM_ACTIVATE and is not counted there, while a switch by keyboard from another
      // application can send 1 with both, so OnAppActivated must bear being called twice.
      if (wParam == 1) {
        OnAppActivated();
      }
      break;
    case WM_CLOSE:
      OnAppCloseMessage();
      break;
    case WM_GETMINMAXINFO: {
      // A popup window without a frame would otherwise maximise over the whole monitor, taskbar
      // included.
      const RECT area = WorkArea();
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMaxSize = POINT{area.right - area.left, area.bottom - area.top};
      limits->ptMaxPosition = POINT{area.left, area.top};
      break;
    }
    case WM_DEVICECHANGE:
      // Other device events, such as a general change of the device tree, are ignored.
      if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) {
        LogDeviceBroadcast(wParam, lParam);
        OnDevicesChanged();
      }
      break;
    case WM_HOTKEY:
      // wParam is the id given at registration, which for a TNHotKey is its atom.
      OnHotKey(static_cast<int>(wParam));
      break;
    case kShowUIAgainMessage:
      OnShowUIAgain();
      break;
    case kTrayIconMessage:
      // In the tray icon's callback, lParam carries the mouse message itself.
      if (static_cast<UINT>(lParam) == WM_LBUTTONUP) {
        OnTrayIconClick();
      } else if (static_cast<UINT>(lParam) == WM_RBUTTONUP) {
        ShowTrayMenu();
      }
      break;
    default:
      break;
  }
}

LRESULT WQVTNUICore::GraphicsWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
  // Called only to store the core at WM_CREATE; the graphics window handles no message of its own.
  CoreOfWindow(hwnd, message, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WQVTNUICore::ShowTrayMenu() {
  HMENU created = CreatePopupMenu();
  if (created == nullptr) {
    return;
  }
  const PopupMenuHolder menu(created);
  // Position 0xFFFFFFFF appends at the end, so pause stands above end.
  InsertMenuW(menu.Get(), 0xFFFFFFFF, MF_BYPOSITION | MF_STRING, kTrayCommandPauseRecording,
              QVTNUtils::GetStringDictionaryValue("kQVTNPauseRecording").GetUTF16String().c_str());
  InsertMenuW(menu.Get(), 0xFFFFFFFF, MF_BYPOSITION | MF_STRING, kTrayCommandEndRecording,
              QVTNUtils::GetStringDictionaryValue("kQVTNEndRecording").GetUTF16String().c_str());
  SetMenuDefaultItem(menu.Get(), kTrayCommandEndRecording, FALSE);

  POINT cursor{};
  GetCursorPos(&cursor);
  // The owner has to be in the foreground while the menu is open, or a click elsewhere would not
  // close it.
  SetForegroundWindow(m_uiWnd);
  // TPM_RETURNCMD hands back the chosen command, or 0 when the menu is dismissed, and TPM_NONOTIFY
  // keeps notifications from the window. That is why HandleUIMessage has no WM_COMMAND case.
  const BOOL command = TrackPopupMenu(menu.Get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                      cursor.x, cursor.y, 0, m_uiWnd, nullptr);
  // Lets the menu close when the user clicks elsewhere.
  PostMessageW(m_uiWnd, WM_NULL, 0, 0);
  // Ending from the menu takes the same path as a left click on the icon.
  if (command == static_cast<BOOL>(kTrayCommandEndRecording)) {
    OnTrayIconClick();
  } else if (command == static_cast<BOOL>(kTrayCommandPauseRecording)) {
    OnTrayMenuPauseCapture();
  }
}

namespace {
std::atomic<bool> gFailNextCreate{false};
}  // namespace

void QVTNUICoreFailNextCreateForTesting() { gFailNextCreate.store(true); }

QVTNUICore* QVTNUICoreCreate(IQVTNBaseUIProvider& provider, const QVTNCmdOptions& options,
                             const QVString& languageID, QVTNAppMode appMode,
                             QVTNAppType appType) {
  // Reading and clearing the flag in one step makes exactly one creation fail for each request.
  if (gFailNextCreate.exchange(false)) {
    return nullptr;
  }
  // Null is returned only when memory runs out; an exception from the constructor, which runs
  // Initialize, still reaches the caller. The caller owns the new core.
  return new (std::nothrow) WQVTNUICore(provider, options, languageID, appMode, appType);
}
