// Seams of the Windows user-interface layer for tests and for other stand-ins that act as
// the outside world (a scripted movie, a simulated device): a settable clock, code run
// inside a thread's loop, failure switches and the call log. The system never calls them.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Monitors.h"
#include "QVWin32Types.h"
#include "guiddef.h"
#include "shellapi.h"
#include "winerror.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The clock behind timers and MSG::time. Real (monotonic) by default; a manual clock moves
// only when told to, and advancing it wakes every loop that waits for a timer. Switch the
// clock before creating timers: their due times are kept in the clock they were made in.
QVWIN32_EXPORT void QVWin32UseManualClockForTesting(uint64_t startMS);
QVWIN32_EXPORT void QVWin32AdvanceClockForTesting(uint64_t deltaMS);
// With auto-advance on, a loop that would wait for a timer jumps the manual clock to the
// timer's due time instead, so long periods pass at once. Loops that peek never advance it.
QVWIN32_EXPORT void QVWin32SetClockAutoAdvanceForTesting(bool enabled);
QVWIN32_EXPORT uint64_t QVWin32NowMSForTesting();

// Runs `closure` on the thread that owns `hwnd` (or on thread `threadId`) from inside
// whatever loop dispatches there, in order with the messages posted to that thread.
QVWIN32_EXPORT BOOL QVWin32PostClosure(HWND hwnd, std::function<void()> closure);
QVWIN32_EXPORT BOOL QVWin32PostThreadClosure(DWORD threadId, std::function<void()> closure);

// How many threads are blocked in GetMessageW right now, so that a test can wait, without
// sleeping, until a loop really waits before it wakes it.
QVWIN32_EXPORT int QVWin32BlockedThreadCountForTesting();

// The next `count` calls of the named function fail as Windows reports it (0, NULL, FALSE
// or DISP_CHANGE_FAILED): "RegisterClassExW", "CreateWindowExW", "PostMessageW",
// "PostThreadMessageW", "SetTimer", "GlobalAddAtomW", "RegisterHotKey", "Shell_NotifyIconW",
// "LoadLibraryW", "EnumDisplayDevicesW", "EnumDisplaySettingsW", "EnumDisplaySettingsExW",
// "ChangeDisplaySettingsExW", "CreatePopupMenu", "RegisterDeviceNotificationW"; the registry's "RegOpenKeyExW" and "RegQueryValueExW"
// (ERROR_FILE_NOT_FOUND), "RegCreateKeyExW" and "RegSetValueExW" (ERROR_ACCESS_DENIED).
QVWIN32_EXPORT void QVWin32FailNextCallsForTesting(const std::string& function, int count);

// Calls of the class, window, quit, visibility, foreground, atom, hot-key, tray-icon,
// display-change, library and launcher functions, one line each, e.g.
// "CreateWindowExW(QVTNUIWindowClass) -> 0x10002", "ShowWindow(SW_SHOW)",
// "UnregisterHotKey(0xc000) -> 1"; the registry's opens and writes with their result, e.g.
// "RegOpenKeyExW(HKLM\SOFTWARE\Orvane) -> 2".
QVWIN32_EXPORT std::vector<std::string> QVWin32CallLogForTesting();

// Adds a line to the call log: for the stand-ins of outside libraries outside this layer
// (the XML library's and the image library's start entries) that record their calls here.
QVWIN32_EXPORT void QVWin32LogCall(const std::string& line);

// CoInitialize and OleInitialize answer RPC_E_CHANGED_MODE (a thread another library set up
// in the other mode) and count nothing, until turned off or reset.
QVWIN32_EXPORT void QVWin32RefuseComForTesting(bool refuse);
// The calling thread's COM and OLE counts go back to 0 and COM stops refusing.
QVWIN32_EXPORT void QVWin32ResetComForTesting();
// BindleStartup gives no lookup function, as when the binding library is missing.
QVWIN32_EXPORT void QVWin32SetBindleMissingForTesting(bool missing);

// The display. By default one primary device, "\\.\DISPLAY1" at (0, 0), whose current
// mode is the X screen's while DISPLAY names a display that opens, else the virtual one.
// The size of the default device's virtual mode (1280 x 720 until the reset):
QVWIN32_EXPORT void QVWin32SetVirtualDisplaySizeForTesting(int width, int height);
// A mode as a test describes it, with what ChangeDisplaySettingsExW answers for it.
struct QVWin32TestDisplayMode {
  DWORD width = 1280;
  DWORD height = 720;
  DWORD bitsPerPixel = 32;
  DWORD frequency = 60;
  DWORD displayFlags = 0;
  LONG testResult = DISP_CHANGE_SUCCESSFUL;    // with CDS_TEST
  LONG changeResult = DISP_CHANGE_SUCCESSFUL;  // with flags 0
};
struct QVWin32TestDisplayDevice {
  std::u16string name = u"\\\\.\\DISPLAY1";
  bool primary = true;
  POINTL position{0, 0};
  QVWin32TestDisplayMode current;
  // What EnumDisplaySettingsExW lists, in order, duplicates kept; empty: the current mode.
  std::vector<QVWin32TestDisplayMode> modes;
  RECT workArea{0, 0, 0, 0};  // all 0: the whole monitor
};
// Replaces the devices; from now on the X display is not asked.
QVWIN32_EXPORT void QVWin32SetDisplayDevicesForTesting(std::vector<QVWin32TestDisplayDevice> devices);

// Hot keys: marks a combination as held by another application, and presses one (posts
// WM_HOTKEY to the window that registered it; FALSE when no window of the layer has it).
QVWIN32_EXPORT void QVWin32SetHotKeyTakenForTesting(UINT modifiers, UINT virtualKey);
QVWIN32_EXPORT BOOL QVWin32PressHotKeyForTesting(UINT modifiers, UINT virtualKey);

// The notification-area icons, in order of addition; a click sends the icon's callback
// message (wParam the id, lParam the mouse message) to its window, which must belong to
// the calling thread. FALSE without such an icon.
QVWIN32_EXPORT std::vector<NOTIFYICONDATAW> QVWin32TrayIconsForTesting();
QVWIN32_EXPORT BOOL QVWin32ClickTrayIconForTesting(UINT id, UINT mouseMessage);

// A program of the test's in place of a launcher ("xdg-open", "xdg-email"); a path that
// does not exist stands for a missing launcher. Waiting returns once every started launcher
// has ended.
QVWIN32_EXPORT void QVWin32SetLauncherForTesting(const std::string& name, const std::string& program);
QVWIN32_EXPORT void QVWin32WaitForLaunchersForTesting();

// The program's path as GetModuleFileNameW and the built-in process-status module give it.
QVWIN32_EXPORT void QVWin32SetExecutablePathForTesting(const std::string& path);

// Popup menus: the commands the next TrackPopupMenu calls answer, in order (0: the user
// dismissed the menu; none scripted: 0), and what the last tracked menu held.
struct QVWin32TestMenuItem {
  UINT_PTR id = 0;
  UINT flags = 0;
  bool separator = false;
  std::u16string text;
};
struct QVWin32TestPopupMenu {
  std::vector<QVWin32TestMenuItem> items;
  int64_t defaultId = -1;  // the default item's command, -1 for none
  UINT flags = 0;
  int x = 0;
  int y = 0;
  HWND owner = nullptr;
};
QVWIN32_EXPORT void QVWin32ScriptPopupMenuAnswerForTesting(UINT command);
QVWIN32_EXPORT bool QVWin32LastPopupMenuForTesting(QVWin32TestPopupMenu* menu);
// Menus made and not yet destroyed.
QVWIN32_EXPORT int QVWin32OpenMenuCountForTesting();
QVWIN32_EXPORT void QVWin32SetCursorPosForTesting(int x, int y);

// A device of the class arrives (DBT_DEVICEARRIVAL) or goes (DBT_DEVICEREMOVECOMPLETE):
// WM_DEVICECHANGE reaches each window registered for the class, from its thread's loop,
// with lParam pointing at a device-interface record of `deviceType`. Another type reaches
// every registered window. Answers how many windows it was sent to.
QVWIN32_EXPORT int QVWin32SimulateDeviceForTesting(const GUID& classGuid, WPARAM event,
                                                   DWORD deviceType = 5);
// Points the device watcher at other folders than /dev and /dev/snd (from now on, for
// every registration): a "video*" file made or removed in the first, a "pcmC*D*c" in the
// second, is a camera or microphone arriving or going.
QVWIN32_EXPORT void QVWin32WatchDeviceFoldersForTesting(const std::string& videoFolder,
                                                        const std::string& soundFolder);

// What DwmIsCompositionEnabled answers (S_OK and TRUE until the reset).
QVWIN32_EXPORT void QVWin32SetCompositionForTesting(HRESULT result, BOOL enabled);

// Forgets every class, window, timer, posted message and closure, the foreground and the
// handles of the display's windows, atoms, hot keys and taken combinations, tray icons,
// icon handles, menus and the scripted answers, device registrations, the libraries still
// loaded and the launchers' replacements (after waiting for started launchers), the
// registry's open keys and the models read from its files, and restores the default
// display, the real clock, the failure switches, the call log, the calling thread's COM
// count, desktop composition, the cursor, the GDI+ tokens and the binding library.
QVWIN32_EXPORT void QVWin32ResetForTesting();
