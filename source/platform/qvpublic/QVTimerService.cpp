// The UI timers sit on window timers of the Windows layer: one hidden window of the
// user-interface thread receives WM_TIMER with the UI timer's id and calls its callback.
// Window timers give the loop order (ticks after posted messages and WM_QUIT) and the
// coalescing (at most one pending tick); this file keeps the id -> callback table.
#include "QVTimerService.h"

#include "QVSystemUtils.h"
#include "QVUITimer.h"

#include "windows.h"

#include <mutex>
#include <unordered_map>

#include <unistd.h>

static_assert(sizeof(UINT_PTR) >= sizeof(uint64_t), "UI timer ids travel as window timer ids");

namespace {

constexpr WCHAR kServiceClassName[] = u"QVUITimerServiceWindow";

struct UITimer {
  QVUITimerCallback callback;
  void* userData;
};

struct TimerService {
  // Guards everything below. Taken before any lock of the Windows layer; never held
  // while a callback runs.
  std::mutex mutex;
  int starts = 0;
  HWND window = nullptr;
  DWORD uiThread = 0;
  uint64_t lastID = 0;  // ids are never reused, so a stale id can never kill a new timer
  std::unordered_map<uint64_t, UITimer> timers;
};

TimerService& Service() {
  static TimerService* service = new TimerService;
  return *service;
}

LRESULT ServiceWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    return 0;  // only QVDestroyTimerService ends the service
  }
  if (message != WM_TIMER) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  const uint64_t id = wParam;
  UITimer timer{};
  {
    TimerService& service = Service();
    std::lock_guard<std::mutex> lock(service.mutex);
    const auto it = service.timers.find(id);
    // A tick taken off the queue just before its timer was killed is dropped here.
    if (hwnd != service.window || it == service.timers.end()) {
      return 0;
    }
    timer = it->second;
  }
  // An exception from the callback leaves through DispatchMessageW to the loop's owner;
  // the timer stays armed.
  timer.callback(id, timer.userData);
  return 0;
}

}  // namespace

bool QVCreateTimerService() {
  TimerService& service = Service();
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
  TimerService& service = Service();
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.starts == 0 || --service.starts > 0) {
      return;
    }
    window = service.window;
    for (const auto& entry : service.timers) {
      KillTimer(window, entry.first);
    }
    service.timers.clear();
    service.window = nullptr;
    service.uiThread = 0;
  }
  // Succeeds on the user-interface thread; elsewhere the window stays until its thread
  // ends, without timers, and its procedure ignores it.
  DestroyWindow(window);
}

void QVStopTimerServiceForTesting() {
  {
    TimerService& service = Service();
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.starts > 1) {
      service.starts = 1;
    }
  }
  QVDestroyTimerService();
}

bool QVIsUIThread() {
  TimerService& service = Service();
  std::lock_guard<std::mutex> lock(service.mutex);
  const DWORD thread = GetCurrentThreadId();
  return service.starts > 0 ? thread == service.uiThread
                            : thread == static_cast<DWORD>(getpid());
}

bool QVSystemUtils::IsMainThread() { return QVIsUIThread(); }

bool QVCreateUITimer(uint32_t periodMS, uint64_t* timerID, QVUITimerCallback callback,
                     void* userData) {
  if (!timerID) {
    return false;
  }
  TimerService& service = Service();
  std::lock_guard<std::mutex> lock(service.mutex);
  if (!callback || !service.window) {
    *timerID = 0;
    return false;
  }
  const uint64_t id = ++service.lastID;
  // Written before the window timer exists: the tick on the user-interface thread is
  // ordered after this store, so a callback comparing its id with the caller's variable
  // always sees the new value.
  *timerID = id;
  service.timers.emplace(id, UITimer{callback, userData});
  if (SetTimer(service.window, id, periodMS, nullptr) == 0) {
    service.timers.erase(id);
    *timerID = 0;
    return false;
  }
  return true;
}

void QVKillUITimer(uint64_t timerID) {
  TimerService& service = Service();
  std::lock_guard<std::mutex> lock(service.mutex);
  if (!service.window || service.timers.erase(timerID) == 0) {
    return;
  }
  KillTimer(service.window, timerID);
}
