// The window-manager functions of the Windows user-interface layer: window classes,
// windows as message targets, per-thread message queues, loops and timers. Every thread
// gets its queue on its first call; loops may nest.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

// Threads.
QVWIN32_EXPORT DWORD GetCurrentThreadId();

// Window classes: one table per process; registering a name again returns 0.
QVWIN32_EXPORT ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails while windows of the class exist.
QVWIN32_EXPORT BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The registered class's record (the instance is not compared) and its atom; FALSE for an
// unknown name. Menu names and extra bytes are not kept: they read as 0.
QVWIN32_EXPORT BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className,
                                    WNDCLASSEXW* windowClass);

// Windows. CreateWindowExW sends WM_CREATE, with lpCreateParams carrying `param`,
// before it returns; a procedure that answers -1 refuses the creation.
QVWIN32_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                    DWORD style, int x, int y, int width, int height,
                                    HWND parent, HMENU menu, HINSTANCE instance,
                                    LPVOID param);
QVWIN32_EXPORT BOOL DestroyWindow(HWND hwnd);
QVWIN32_EXPORT BOOL IsWindow(HWND hwnd);
QVWIN32_EXPORT LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QVWIN32_EXPORT LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
QVWIN32_EXPORT LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Runs the window's procedure at once; only for windows of the calling thread.
QVWIN32_EXPORT LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Message queues. Posting is safe from any thread.
QVWIN32_EXPORT BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QVWIN32_EXPORT BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                       LPARAM lParam);
QVWIN32_EXPORT void PostQuitMessage(int exitCode);
// Blocks until a message is there; 0 for WM_QUIT, -1 for an invalid window filter.
QVWIN32_EXPORT BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Never blocks.
QVWIN32_EXPORT BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax,
                                 UINT removeFlags);
QVWIN32_EXPORT BOOL TranslateMessage(const MSG* msg);
QVWIN32_EXPORT LRESULT DispatchMessageW(const MSG* msg);

// Timers of a window. Unlike Windows, they may be set and killed from any thread; the
// WM_TIMER messages always go to the window's own thread.
QVWIN32_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMS, TIMERPROC timerProc);
QVWIN32_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Geometry. MoveWindow changes the position and size only; no message is sent. Positions
// are the parent's client coordinates for a child window, screen coordinates otherwise;
// GetWindowRect answers screen coordinates for both (a child's parents' positions added).
QVWIN32_EXPORT BOOL GetClientRect(HWND hwnd, RECT* rect);
QVWIN32_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
QVWIN32_EXPORT BOOL GetWindowRect(HWND hwnd, RECT* rect);
// The model has no minimised or maximised positions: the normal position is the window's
// rectangle, showCmd SW_SHOWNORMAL or SW_HIDE. Both need `length` set to the record's size;
// SetWindowPlacement moves the window to rcNormalPosition and applies showCmd.
QVWIN32_EXPORT BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
QVWIN32_EXPORT BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
// Nothing is painted in the model, so there is never an update region to paint: TRUE for
// a window, FALSE for an invalid handle.
QVWIN32_EXPORT BOOL UpdateWindow(HWND hwnd);

// Layered windows: FALSE for a window without WS_EX_LAYERED, as in Windows. The attributes
// are kept for GetLayeredWindowAttributes.
QVWIN32_EXPORT BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF colorKey, BYTE alpha,
                                               DWORD flags);
QVWIN32_EXPORT BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* colorKey, BYTE* alpha,
                                               DWORD* flags);

// The first top-level window, in creation order, of the class (case-insensitive) and with
// the title (exact); a null name matches any. Windows of every thread are searched.
QVWIN32_EXPORT HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// A child window's parent; a WS_POPUP window's owner; null otherwise.
QVWIN32_EXPORT HWND GetParent(HWND hwnd);

// Window text: a window's title, given at creation. GetWindowTextW copies at most
// maxCount - 1 units and a terminating 0 and returns the number copied; 0 for an invalid
// window or one without text. Only the layer's own windows take a new text.
QVWIN32_EXPORT int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
QVWIN32_EXPORT BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// GA_PARENT: the parent of a child window (null for a top-level one: there is no desktop
// window); GA_ROOT: the top-level window above a child, a top-level window itself;
// GA_ROOTOWNER: further up through owners. Null for an invalid handle.
QVWIN32_EXPORT HWND GetAncestor(HWND hwnd, UINT flags);

// The foreground window: the one SetForegroundWindow chose, while it lives; otherwise, when
// DISPLAY names an X display that opens, the display's active window (_NET_ACTIVE_WINDOW)
// under a handle of the layer (its own root, its text the X title, kept until the reset);
// otherwise null. Safe from any thread.
QVWIN32_EXPORT HWND GetForegroundWindow();
// TRUE for a window of the layer, whose top-level window becomes the foreground; FALSE for
// an invalid handle or a window of the display.
QVWIN32_EXPORT BOOL SetForegroundWindow(HWND hwnd);

// Visibility: ShowWindow sets or clears WS_VISIBLE (every command but SW_HIDE shows) and
// answers whether the window was visible before; IsWindowVisible also needs every parent of
// a child window visible. No message is sent.
QVWIN32_EXPORT BOOL ShowWindow(HWND hwnd, int command);
QVWIN32_EXPORT BOOL IsWindowVisible(HWND hwnd);

// Icons, cursors and stock objects: opaque handles, never drawn. A null instance gives the
// system's own (IDI_..., IDC_...); a module's instance gives a handle for any resource
// number, the same one each time, since the layer reads no resources. Named resources and
// unknown system ones give NULL.
QVWIN32_EXPORT HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
QVWIN32_EXPORT HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
QVWIN32_EXPORT HGDIOBJ GetStockObject(int object);
