#include "QVUITimer.h"

#include "detail/QVTimerServiceData.h"

#include "windows.h"

#include <mutex>

static_assert(sizeof(UINT_PTR) >= sizeof(uint64_t), "UI timer ids travel as window timer ids");

bool QVCreateUITimer(uint32_t periodMS, uint64_t* timerID, QVUITimerCallback callback,
                     void* userData) {
  if (!timerID) {
    return false;
  }
  QVTimerServiceData& service = QVTimerServiceState();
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
  service.timers.emplace(id, QVUITimerEntry{callback, userData});
  if (SetTimer(service.window, id, periodMS, nullptr) == 0) {
    service.timers.erase(id);
    *timerID = 0;
    return false;
  }
  return true;
}

void QVKillUITimer(uint64_t timerID) {
  QVTimerServiceData& service = QVTimerServiceState();
  std::lock_guard<std::mutex> lock(service.mutex);
  if (!service.window || service.timers.erase(timerID) == 0) {
    return;
  }
  KillTimer(service.window, timerID);
}
