#include "QVUITimer.h"

#include "detail/QVTimerServiceData.h"

#include "windows.h"

#include <mutex>

namespace {

// The window timer id of a new timer: ids advance like the UI ids, past 0 and, should a
// 32-bit counter ever wrap, past ids still in use.
UINT_PTR NextWindowTimerID(QVTimerServiceData& service) {
  do {
    ++service.lastWindowTimerID;
  } while (service.lastWindowTimerID == 0 ||
           service.idsByWindowTimer.count(service.lastWindowTimerID) != 0);
  return service.lastWindowTimerID;
}

}  // namespace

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
  const UINT_PTR windowTimerID = NextWindowTimerID(service);
  service.timers.emplace(id, QVUITimerEntry{callback, userData, windowTimerID});
  service.idsByWindowTimer.emplace(windowTimerID, id);
  if (SetTimer(service.window, windowTimerID, periodMS, nullptr) == 0) {
    service.timers.erase(id);
    service.idsByWindowTimer.erase(windowTimerID);
    *timerID = 0;
    return false;
  }
  return true;
}

void QVKillUITimer(uint64_t timerID) {
  QVTimerServiceData& service = QVTimerServiceState();
  std::lock_guard<std::mutex> lock(service.mutex);
  const auto it = service.timers.find(timerID);
  if (!service.window || it == service.timers.end()) {
    return;
  }
  const UINT_PTR windowTimerID = it->second.windowTimerID;
  service.timers.erase(it);
  service.idsByWindowTimer.erase(windowTimerID);
  KillTimer(service.window, windowTimerID);
}

void QVSetNextUITimerIDForTesting(uint64_t id) {
  QVTimerServiceData& service = QVTimerServiceState();
  std::lock_guard<std::mutex> lock(service.mutex);
  service.lastID = id - 1;
}
