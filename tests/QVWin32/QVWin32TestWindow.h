// A window class for the layer's tests whose procedure records every message it gets and
// can be told to answer or throw, as the system's procedures do.
#pragma once

#include "windows.h"

#include <functional>
#include <vector>

namespace qvwin32test {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Messages received by windows of the test class, in order, on any thread the test joins
// before reading.
std::vector<Received>& Log();

// Runs for every message before the default handling; may throw. Returning true means the
// hook's `result` is the answer and DefWindowProcW is not called.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
void SetHook(Hook hook);

// Registers the class (once per test) and creates a window of it.
constexpr const WCHAR* kClassName = u"QVWin32TestWindow";
void RegisterTestClass();
HWND CreateTestWindow(HWND parent = nullptr, LPVOID param = nullptr, DWORD style = WS_POPUP);

}  // namespace qvwin32test
