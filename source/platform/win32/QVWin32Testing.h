// Seams of the Windows user-interface layer for tests and for other stand-ins that act as
// the outside world (a scripted movie, a simulated device): a settable clock, code run
// inside a thread's loop, failure switches and the call log. The system never calls them.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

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

// The next `count` calls of the named function fail as Windows reports it (0, NULL or
// FALSE): "RegisterClassExW", "CreateWindowExW", "PostMessageW", "PostThreadMessageW",
// "SetTimer"; the registry's "RegOpenKeyExW" and "RegQueryValueExW" (ERROR_FILE_NOT_FOUND),
// "RegCreateKeyExW" and "RegSetValueExW" (ERROR_ACCESS_DENIED).
QVWIN32_EXPORT void QVWin32FailNextCallsForTesting(const std::string& function, int count);

// Calls of the class, window and quit functions, one line each, e.g.
// "CreateWindowExW(QVTNUIWindowClass) -> ok"; the registry's opens and writes with their
// result, e.g. "RegOpenKeyExW(HKLM\SOFTWARE\Orvane) -> 2".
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

// The size EnumDisplaySettingsW reports when there is no X display (1280 x 720 until the
// reset puts it back).
QVWIN32_EXPORT void QVWin32SetVirtualDisplaySizeForTesting(int width, int height);

// Forgets every class, window, timer, posted message and closure, the foreground and the
// handles of the display's windows, the registry's open keys and the models read from its
// files, and restores the virtual display's size, the real clock, the failure switches, the
// call log, the calling thread's COM count, the GDI+ tokens and the binding library.
QVWIN32_EXPORT void QVWin32ResetForTesting();
