// The foreground window: the layer's own choice while that window lives, else the X
// display's active window under a stand-in handle, else none.
#include "QVWin32User.h"

#include "detail/QVWin32Display.h"
#include "detail/QVWin32State.h"

using qvwin32::GetState;
using qvwin32::State;

HWND GetForegroundWindow() {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    // Handles are never reused, so a foreground that is no longer in the table was destroyed.
    if (state.foreground && qvwin32::FindWindowLocked(state.foreground)) {
      return state.foreground;
    }
    state.foreground = nullptr;
  }
  // No lock is held while the display answers.
  uint64_t windowId = 0;
  if (!qvwin32::GetDisplayActiveWindow(&windowId)) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto found = state.displayWindowHandles.find(windowId);
  if (found != state.displayWindowHandles.end()) {
    return found->second;
  }
  HWND hwnd = qvwin32::NewHandleLocked();
  state.displayWindowHandles.emplace(windowId, hwnd);
  state.displayWindowIds.emplace(reinterpret_cast<uintptr_t>(hwnd), windowId);
  return hwnd;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // The foreground is always a top-level window, so a child brings its root forward.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  State& state = GetState();
  BOOL result = FALSE;
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    // Neither a window of the layer nor one it may activate (the display's windows) is taken.
    if (root && qvwin32::FindWindowLocked(root)) {
      state.foreground = root;
      result = TRUE;
    }
  }
  qvwin32::LogCall("SetForegroundWindow(" + qvwin32::HexForLog(reinterpret_cast<uintptr_t>(hwnd)) +
                   ") -> " + std::to_string(result));
  return result;
}
