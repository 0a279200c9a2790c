/*
 * Records and answers the messages of the test windows. The class's procedure adds each message to
 * one shared log, keeps the creation parameter on WM_CREATE, then lets the hook answer or falls
 * back to DefWindowProcW. RegisterTestClass belongs at the start of a test, because it also
 * empties the log and drops the last test's hook.
 */
#include "QVWin32TestWindow.h"

namespace qvwin32test {
namespace {

Hook gHook;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Received{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  // Like the system's procedures: keep the creation parameter as the window's user data.
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  LRESULT result = 0;
  // Logging comes first, so a message is on record even if the hook answers it or throws.
  if (gHook && gHook(hwnd, message, wParam, lParam, result)) {
    return result;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

void SetHook(Hook hook) { gHook = std::move(hook); }

void RegisterTestClass() {
  Log().clear();
  gHook = nullptr;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = TestWindowProc;
  windowClass.lpszClassName = kClassName;
  // The result is ignored: a name that is already registered answers 0, and its class still
  // serves.
  RegisterClassExW(&windowClass);
}

HWND CreateTestWindow(HWND parent, LPVOID param, DWORD style) {
  return CreateWindowExW(0, kClassName, u"test", style, 10, 20, 300, 200, parent, nullptr,
                         nullptr, param);
}

}  // namespace qvwin32test
