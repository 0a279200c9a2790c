// Window classes and windows as message targets: a per-process class table and a window
// table whose handles are small opaque numbers, never pointers to our records, so a stale
// handle is simply not found.
#include "QVWin32User.h"

#include "detail/QVWin32Display.h"
#include "detail/QVWin32State.h"

#include <algorithm>
#include <exception>

using qvwin32::GetState;
using qvwin32::State;
using qvwin32::Window;
using qvwin32::WindowClass;

namespace {

// Atoms are handed out upwards from this value, so a valid one is never 0. RegisterClassExW and
// GetClassInfoExW rely on that when they use 0 for failure.
constexpr ATOM kFirstClassAtom = 0xC000;

// A name below 0x10000 is a number in pointer form, not text to read: MAKEINTATOM(0xC000) arrives
// as the pointer value 0xC000. Null passes this test too, as atom 0, so callers that care must
// check for null first.
bool IsAtomName(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Folds the letters a to z alone: u'q' (0x71) becomes u'Q' (0x51), while accented letters stay as
// they are and so still compare by case.
WCHAR FoldCase(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// Class names compare without regard to case, as in Windows.
bool SameClassName(const std::u16string& a, LPCWSTR b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      return false;
    }
  }
  // Both names must end together: "Foo" against "FooBar" leaves the loop at i = 3, the end of a,
  // but b[3] is 'B', so they differ.
  return i == a.size() && b[i] == 0;
}

// The caller holds windowsMutex.
std::shared_ptr<const WindowClass> FindClassLocked(LPCWSTR name) {
  if (!name) {
    return nullptr;
  }
  // For a text name this cast keeps just the low 16 bits of an address. The value is meaningless
  // then, and the loop uses it only when IsAtomName holds.
  const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  for (const auto& windowClass : GetState().classes) {
    const bool match =
        IsAtomName(name) ? windowClass->atom == atom : SameClassName(windowClass->name, name);
    if (match) {
      return windowClass;
    }
  }
  return nullptr;
}

HWND ToHandle(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// The window's procedure when the window exists and belongs to the calling thread.
WNDPROC OwnWindowProc(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  // The procedure is returned, not called, because window procedures call back into functions that
  // take windowsMutex, and a std::mutex must not be locked twice by one thread. The caller runs it
  // after this lock is gone.
  return window && window->threadId == GetCurrentThreadId() ? window->proc : nullptr;
}

std::string Hex(uintptr_t value) { return qvwin32::HexForLog(value); }

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  const std::string name =
      windowClass ? qvwin32::ToUTF8ForLog(windowClass->lpszClassName) : "(null)";
  // Each exit goes through this helper so that refusals are logged as well as successes. Some
  // exits hold windowsMutex, so LogCall must not take that mutex.
  auto result = [&](ATOM atom) {
    qvwin32::LogCall("RegisterClassExW(" + name + ") -> " + (atom ? Hex(atom) : "0"));
    return atom;
  };
  // The null test on windowClass has to come before the reads of its fields. A class must be
  // registered under a text name, since an atom is what registration gives out, and an empty name
  // is refused.
  if (qvwin32::ShouldFail("RegisterClassExW") || !windowClass ||
      windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
      !windowClass->lpszClassName || IsAtomName(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == 0) {
    return result(0);
  }
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  // The size limit keeps the atom search below from running past 16 bits. The limit is 0xFFFF -
  // 0xC000 = 16383 classes, so at most 16382 atoms are taken when the search starts, and the
  // highest it can reach is 0xFFFE.
  if (FindClassLocked(windowClass->lpszClassName) ||
      state.classes.size() >= static_cast<size_t>(0xFFFF - kFirstClassAtom)) {
    return result(0);
  }
  // The lowest free atom, so that atoms of unregistered classes are used again.
  ATOM atom = kFirstClassAtom;
  while (std::any_of(state.classes.begin(), state.classes.end(),
                     [&](const auto& existing) { return existing->atom == atom; })) {
    // With 0xC000, 0xC001 and 0xC003 in use, the search stops at 0xC002. It starts again from the
    // first atom for each registration, so the order of the class list does not matter.
    ++atom;
  }
  auto entry = std::make_shared<WindowClass>();
  entry->name = windowClass->lpszClassName;
  entry->atom = atom;
  entry->style = windowClass->style;
  entry->proc = windowClass->lpfnWndProc;
  entry->instance = windowClass->hInstance;
  entry->icon = windowClass->hIcon;
  entry->iconSmall = windowClass->hIconSm;
  entry->cursor = windowClass->hCursor;
  entry->background = windowClass->hbrBackground;
  // The list shares ownership of the record with the windows made from it, and windows are matched
  // to their class by this pointer, not by name.
  state.classes.push_back(entry);
  return result(entry->atom);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  const std::string logName = "CreateWindowExW(" + qvwin32::ToUTF8ForLog(className) + ")";
  if (qvwin32::ShouldFail("CreateWindowExW")) {
    qvwin32::LogCall(logName + " -> injected failure");
    return nullptr;
  }
  // The window belongs to the calling thread, which needs its queue from now on.
  qvwin32::CurrentQueue();
  State& state = GetState();
  HWND hwnd = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto windowClass = FindClassLocked(className);
    if (!windowClass) {
      qvwin32::LogCall(logName + " -> unknown class");
      return nullptr;
    }
    // A non-null parent must be a window of the table whatever the style, while a null one is
    // refused only for WS_CHILD. Because a parent has to exist first, parent links always lead to
    // older windows and cannot form a loop.
    if ((parent && !qvwin32::FindWindowLocked(parent)) || ((style & WS_CHILD) && !parent)) {
      qvwin32::LogCall(logName + " -> invalid parent");
      return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->windowClass = windowClass;
    window->proc = windowClass->proc;
    window->threadId = GetCurrentThreadId();
    window->style = style;
    window->exStyle = exStyle;
    window->parent = parent;
    window->menu = menu;
    window->instance = instance;
    // A null name becomes an empty title, as a std::u16string must not be built from a null
    // pointer.
    window->title = windowName ? std::u16string(windowName) : std::u16string();
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    // The handle is drawn and the window entered under one lock, so no other thread can see the
    // handle without its window.
    hwnd = qvwin32::NewHandleLocked();
    state.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
    // Copied out so that WM_CREATE can be sent after the lock is released.
    proc = windowClass->proc;
  }
  qvwin32::LogCall(logName + " -> " + Hex(reinterpret_cast<uintptr_t>(hwnd)));

  // The record lists height before width and y before x, the reverse of this function's
  // parameters. A window at x 10, y 20, sized 640 x 480, is therefore filled as 480, 640, 20, 10.
  // The record lives on this stack frame, so a procedure must not keep the pointer it gets in
  // lParam.
  CREATESTRUCTW create{param,
                       instance,
                       menu,
                       parent,
                       height,
                       width,
                       y,
                       x,
                       static_cast<LONG>(style),
                       windowName,
                       className,
                       exStyle};
  LRESULT created = 0;
  try {
    // The window is already in the table here, so the procedure can use its handle with the other
    // functions, for example to store user data or create children.
    created = proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  } catch (...) {
    // The caller never learns the handle, so the window must not outlive the exception.
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    // This path takes the window out without sending WM_DESTROY, unlike a refusal with -1, which
    // goes through DestroyWindow.
    qvwin32::RemoveWindowLocked(hwnd);
    throw;
  }
  if (created == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed the window while handling WM_CREATE.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  qvwin32::LogCall("DestroyWindow(" + Hex(reinterpret_cast<uintptr_t>(hwnd)) + ")");
  State& state = GetState();
  // The window and its descendants, parents before children, as Windows sends WM_DESTROY.
  std::vector<std::pair<HWND, WNDPROC>> tree;
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto root = qvwin32::FindWindowLocked(hwnd);
    // The destroying test stops re-entry: a procedure that calls DestroyWindow on its own handle
    // while handling WM_DESTROY gets FALSE instead of a second round of messages.
    if (!root || root->destroying || root->threadId != GetCurrentThreadId()) {
      return FALSE;
    }
    tree.emplace_back(hwnd, root->proc);
    // One pass finds the whole tree as long as the table runs in creation order, because a parent
    // is always older than its children. With window 2 inside 1 and 3 inside 2, destroying 1 adds
    // 2 first, and 3 then matches 2. WS_CHILD is not checked, so owned windows go with their owner
    // too.
    for (const auto& [handle, window] : state.windows) {
      const auto parent = window->parent;
      const bool childOfTree =
          std::find_if(tree.begin(), tree.end(), [&](const auto& entry) {
            return entry.first == parent;
          }) != tree.end();
      if (childOfTree && !window->destroying) {
        tree.emplace_back(ToHandle(handle), window->proc);
      }
    }
    // The whole tree is marked under the same lock that collected it, before any procedure runs.
    // From then on FindWindowW skips these windows and a nested DestroyWindow on one of them is
    // refused.
    for (const auto& entry : tree) {
      qvwin32::FindWindowLocked(entry.first)->destroying = true;
    }
  }
  std::exception_ptr failure;
  // The procedures run without the lock, and the records stay in the table until the last one has
  // returned. A handler can therefore still read its user data, its parent or its title.
  for (const auto& [handle, proc] : tree) {
    try {
      proc(handle, WM_DESTROY, 0, 0);
    } catch (...) {
      // The windows go away regardless; the first exception is passed on afterwards.
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    for (const auto& entry : tree) {
      qvwin32::RemoveWindowLocked(entry.first);
    }
  }
  // Rethrown only after the removal, so that an exception from a procedure leaves no
  // half-destroyed windows in the table.
  if (failure) {
    std::rethrow_exception(failure);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  return qvwin32::FindWindowLocked(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // Closing destroys by default; everything else has no default effect here.
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
  }
  return 0;
}

// A result of 0 is ambiguous: it may be the stored value, an invalid handle or an index that is
// not kept.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA:
      return window->userData;
    case GWL_STYLE:
      // The cast to LONG makes the value sign-extend on x64: a style of 0x80000000 (WS_POPUP)
      // reads as 0xFFFFFFFF80000000. Casting the result to DWORD gives the style back.
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->exStyle);
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return 0;
  }
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = value;
      break;
    case GWL_STYLE:
      previous = static_cast<LONG>(window->style);
      // Keeps the low 32 bits and sends no message. The new style takes effect at once in the
      // functions that read WS_VISIBLE, WS_CHILD or WS_POPUP, such as IsWindowVisible and
      // GetAncestor.
      window->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      previous = static_cast<LONG>(window->exStyle);
      window->exStyle = static_cast<DWORD>(value);
      break;
    default:
      break;
  }
  return previous;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A send to another thread's window would have to wait for that thread's loop; no
  // caller does that, so it is refused (0) rather than run on the wrong thread.
  const WNDPROC proc = OwnWindowProc(hwnd);
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto windowClass = FindClassLocked(className);
  if (!windowClass) {
    return FALSE;
  }
  // Windows refuses while windows of the class still exist.
  for (const auto& entry : state.windows) {
    // Windows still being destroyed count as well, since they stay in the table until their
    // WM_DESTROY messages are done. A class cannot be unregistered from inside such a handler.
    if (entry.second->windowClass == windowClass) {
      return FALSE;
    }
  }
  auto& classes = state.classes;
  classes.erase(std::remove(classes.begin(), classes.end(), windowClass), classes.end());
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass) {
  if (!windowClass) {
    return FALSE;
  }
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto entry = FindClassLocked(className);
  if (!entry) {
    return FALSE;
  }
  *windowClass = WNDCLASSEXW{};
  windowClass->cbSize = sizeof(WNDCLASSEXW);
  windowClass->style = entry->style;
  windowClass->lpfnWndProc = entry->proc;
  windowClass->hInstance = entry->instance;
  windowClass->hIcon = entry->icon;
  windowClass->hCursor = entry->cursor;
  windowClass->hbrBackground = entry->background;
  // The name stays valid while the class is registered.
  windowClass->lpszClassName = entry->name.c_str();
  windowClass->hIconSm = entry->iconSmall;
  // The atom serves as the TRUE result, because registered atoms start at 0xC000 and are never 0.
  return entry->atom;
}

// The model has no frames or captions, so the client area is the whole window.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window || !rect) {
    return FALSE;
  }
  *rect = RECT{0, 0, std::max(window->width, 0), std::max(window->height, 0)};
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return FALSE;
  }
  // The values are stored as given, negative sizes included; GetClientRect and GetWindowRect clamp
  // the size when they read it.
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  return TRUE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  uint64_t displayWindow = 0;
  if (qvwin32::FindDisplayWindowLocked(hwnd, &displayWindow)) {
    // The display's windows are handed out as top-level windows only.
    return flags == GA_ROOT || flags == GA_ROOTOWNER ? hwnd : nullptr;
  }
  auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return nullptr;
  }
  // A parent without WS_CHILD is the owner: GA_ROOT stops there, GA_ROOTOWNER goes on.
  const auto hasParent = [&](const Window& w) {
    // Take a child C in a popup P that is owned by M. From C, GA_ROOT climbs to P and stops, as P
    // lacks WS_CHILD; GA_ROOTOWNER goes on to M.
    return w.parent && (flags == GA_ROOTOWNER || (w.style & WS_CHILD));
  };
  switch (flags) {
    case GA_PARENT:
      // Windows answers the desktop window for a top-level window; the model has none.
      return (window->style & WS_CHILD) ? window->parent : nullptr;
    case GA_ROOT:
    case GA_ROOTOWNER:
      while (hasParent(*window)) {
        hwnd = window->parent;
        window = qvwin32::FindWindowLocked(hwnd);
        if (!window) {
          // A thread's end takes its windows but not their children on other threads.
          return nullptr;
        }
      }
      return hwnd;
    default:
      return nullptr;
  }
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) {
    return 0;
  }
  // Terminated before any lookup, so the failing paths below leave an empty string in the buffer
  // and not its old contents.
  buffer[0] = 0;
  std::u16string text;
  uint64_t displayWindow = 0;
  bool onDisplay = false;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    if (const auto window = qvwin32::FindWindowLocked(hwnd)) {
      text = window->title;
    } else {
      onDisplay = qvwin32::FindDisplayWindowLocked(hwnd, &displayWindow);
      if (!onDisplay) {
        return 0;
      }
    }
  }
  // The display's title is asked for each time, without a lock: it may change any time.
  if (onDisplay && !qvwin32::GetDisplayWindowTitle(displayWindow, &text)) {
    return 0;
  }
  // One unit is kept back for the terminator: the title "Viewer" with maxCount 5 gives "View", a 0
  // and the result 4. With maxCount 1 just the terminator is written.
  const size_t count = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  // Only the layer's own windows: another program's title is not ours to change.
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return FALSE;
  }
  window->title = text ? std::u16string(text) : std::u16string();
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  // Indexed by the command's number, so the order must follow the SW_ constants from SW_HIDE = 0
  // to SW_SHOWDEFAULT = 10. Other numbers are logged as digits.
  static const char* const kNames[] = {"SW_HIDE",         "SW_SHOWNORMAL",      "SW_SHOWMINIMIZED",
                                       "SW_SHOWMAXIMIZED", "SW_SHOWNOACTIVATE",  "SW_SHOW",
                                       "SW_MINIMIZE",      "SW_SHOWMINNOACTIVE", "SW_SHOWNA",
                                       "SW_RESTORE",       "SW_SHOWDEFAULT"};
  qvwin32::LogCall(std::string("ShowWindow(") +
                   (command >= 0 && command <= SW_SHOWDEFAULT ? kNames[command]
                                                              : std::to_string(command)) +
                   ")");
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return FALSE;
  }
  const bool wasVisible = (window->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    window->style &= ~WS_VISIBLE;
  } else {
    window->style |= WS_VISIBLE;
  }
  // FALSE means either that the window was hidden before or that the handle is invalid.
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  auto window = qvwin32::FindWindowLocked(hwnd);
  while (window) {
    if (!(window->style & WS_VISIBLE)) {
      return FALSE;
    }
    if (!(window->style & WS_CHILD)) {
      return TRUE;
    }
    // If the parent is gone the loop ends and the child counts as not visible.
    window = qvwin32::FindWindowLocked(window->parent);
  }
  return FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window || !rect) {
    return FALSE;
  }
  // A stored size can be negative, for instance CW_USEDEFAULT, which is the lowest int and is kept
  // unchanged at creation. It counts as 0 here, so the rectangle is never inverted.
  const int width = std::max(window->width, 0);
  const int height = std::max(window->height, 0);
  int left = window->x;
  int top = window->y;
  // A child stands in its parent's client area, which is the parent's whole window here.
  while (window->style & WS_CHILD) {
    window = qvwin32::FindWindowLocked(window->parent);
    if (!window) {
      break;
    }
    // A child at (10, 20) in a parent at (100, 50) ends up at (110, 70). The size was taken from
    // the child before the loop, as `window` now points to a parent.
    left += window->x;
    top += window->y;
  }
  *rect = RECT{left, top, left + width, top + height};
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    return FALSE;
  }
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return FALSE;
  }
  placement->flags = 0;
  placement->showCmd = (window->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // These are the stored coordinates, relative to the parent for a child, unlike GetWindowRect's
  // screen coordinates. Handing the record to SetWindowPlacement therefore puts the window back
  // where it was.
  placement->rcNormalPosition =
      RECT{window->x, window->y, window->x + window->width, window->y + window->height};
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  // No lock may be held here, because IsWindow, MoveWindow and ShowWindow each take windowsMutex
  // themselves. Another thread can thus see the window moved but not yet shown or hidden.
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT) || !IsWindow(hwnd)) {
    return FALSE;
  }
  const RECT& normal = placement->rcNormalPosition;
  // The rectangle holds edges, while MoveWindow takes a size: edges 10, 20, 650, 500 become
  // position (10, 20) and size 640 x 480.
  MoveWindow(hwnd, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
             TRUE);
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  qvwin32::LogCall("UpdateWindow(" + Hex(reinterpret_cast<uintptr_t>(hwnd)) + ")");
  return IsWindow(hwnd);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF colorKey, BYTE alpha, DWORD flags) {
  std::string flagText = flags == 0 ? "0" : "";
  for (const auto& [bit, name] : {std::pair<DWORD, const char*>{LWA_COLORKEY, "LWA_COLORKEY"},
                                  std::pair<DWORD, const char*>{LWA_ALPHA, "LWA_ALPHA"}}) {
    if (flags & bit) {
      // The separator goes in only after a first name, so flags of 3 read "LWA_COLORKEY |
      // LWA_ALPHA". With flags 0 no bit matches and the text stays "0".
      flagText += (flagText.empty() ? "" : " | ") + std::string(name);
    }
  }
  qvwin32::LogCall("SetLayeredWindowAttributes(" + std::to_string(colorKey) + ", " +
                   std::to_string(alpha) + ", " + flagText + ")");
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window || !(window->exStyle & WS_EX_LAYERED)) {
    return FALSE;
  }
  // Records that a call succeeded, which GetLayeredWindowAttributes needs to tell attributes set
  // to 0 from ones never set.
  window->layeredSet = true;
  window->layeredColorKey = colorKey;
  window->layeredAlpha = alpha;
  window->layeredFlags = flags;
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* colorKey, BYTE* alpha, DWORD* flags) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  // Windows fails, too, for a layered window whose attributes were never set.
  if (!window || !(window->exStyle & WS_EX_LAYERED) || !window->layeredSet) {
    return FALSE;
  }
  // Each output pointer may be null when the caller does not want that value.
  if (colorKey) {
    *colorKey = window->layeredColorKey;
  }
  if (alpha) {
    *alpha = window->layeredAlpha;
  }
  if (flags) {
    *flags = window->layeredFlags;
  }
  return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto windowClass = className ? FindClassLocked(className) : nullptr;
  // Separates a name that is not registered, which can match no window, from a null name, which
  // matches any class.
  if (className && !windowClass) {
    return nullptr;
  }
  for (const auto& [handle, window] : state.windows) {
    const bool classMatches = !className || window->windowClass == windowClass;
    const bool nameMatches = !windowName || window->title == windowName;
    // The title is compared exactly, case included, and the first match in the table's order wins.
    // Windows already receiving WM_DESTROY are passed over, so a caller is not given one that is
    // about to vanish.
    if (!(window->style & WS_CHILD) && !window->destroying && classMatches && nameMatches) {
      return ToHandle(handle);
    }
  }
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  // An overlapped window created with an owner gives null here, although GetAncestor with
  // GA_ROOTOWNER still follows that link.
  if (!window || !(window->style & (WS_CHILD | WS_POPUP))) {
    return nullptr;
  }
  return window->parent;
}
