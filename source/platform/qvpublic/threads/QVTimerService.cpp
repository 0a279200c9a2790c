// The UI timers sit on window timers of the Windows layer: one hidden window of the
// user-interface thread receives WM_TIMER with the UI timer's id and calls its callback.
// Window timers give the loop order (ticks after posted messages and WM_QUIT) and the
// coalescing (at most one pending tick). This file runs the service and its window;
// QVUITimer.cpp adds and removes the timers in the shared id -> callback table and the
// window timer id -> id table.
#include "QVTimerService.h"

#include "detail/QVTimerServiceData.h"

#include "windows.h"

#include <mutex>

#include <unistd.h>

namespace {

constexpr WCHAR kServiceClassName[] = u"QVUITimerServiceWindow";

LRESULT ServiceWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    return 0;  // only QVDestroyTimerService ends the service
  }
  if (message != WM_TIMER) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  uint64_t id = 0;
  QVUITimerEntry timer{};
  {
    QVTimerServiceData& service = QVTimerServiceState();
    std::lock_guard<std::mutex> lock(service.mutex);
    // A tick taken off the queue just before its timer was killed is dropped here.
    const auto mapped = service.idsByWindowTimer.find(wParam);
    if (hwnd != service.window || mapped == service.idsByWindowTimer.end()) {
      return 0;
    }
    id = mapped->second;
    timer = service.timers.at(id);
  }
  // An exception from the callback leaves through DispatchMessageW to the loop's owner;
  // the timer stays armed.
  timer.callback(id, timer.userData);
  return 0;
}

}  // namespace

bool QVCreateTimerService() {
  QVTimerServiceData& service = QVTimerServiceState();
  std::lock_guard<std::mutex> lock(service.mutex);
  const DWORD thread = GetCurrentThreadId();
  if (service.starts > 0) {
    if (service.uiThread != thread) {
      return false;
    }
    ++service.starts;
    return true;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ServiceWindowProc;
  windowClass.lpszClassName = kServiceClassName;
  // Classes are never unregistered, so after an earlier start this answers 0 and the
  // class of that start serves again.
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, kServiceClassName, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) {
    return false;
  }
  service.window = window;
  service.uiThread = thread;
  service.starts = 1;
  return true;
}

void QVDestroyTimerService() {
  QVTimerServiceData& service = QVTimerServiceState();
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.starts == 0 || --service.starts > 0) {
      return;
    }
    window = service.window;
    for (const auto& entry : service.timers) {
      KillTimer(window, entry.second.windowTimerID);
    }
    service.timers.clear();
    service.idsByWindowTimer.clear();
    service.window = nullptr;
    service.uiThread = 0;
  }
  // Succeeds on the user-interface thread; elsewhere the window stays until its thread
  // ends, without timers, and its procedure ignores it.
  DestroyWindow(window);
}

void QVStopTimerServiceForTesting() {
  {
    QVTimerServiceData& service = QVTimerServiceState();
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.starts > 1) {
      service.starts = 1;
    }
  }
  QVDestroyTimerService();
}

bool QVIsUIThread() {
  QVTimerServiceData& service = QVTimerServiceState();
  std::lock_guard<std::mutex> lock(service.mutex);
  const DWORD thread = GetCurrentThreadId();
  return service.starts > 0 ? thread == service.uiThread
                            : thread == static_cast<DWORD>(getpid());
}


QVTimerServiceData& QVTimerServiceState() {
  static QVTimerServiceData* service = new QVTimerServiceData;
  return *service;
}
