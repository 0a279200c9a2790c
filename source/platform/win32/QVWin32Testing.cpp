/*
 * Gives tests control of the state the layer's functions share: the clock, scripted failures, the
 * call log and the COM and binding switches. Clock changes end by waking the queues, so that
 * blocked loops look at the time again. The reset empties the shared state under its mutexes, then
 * calls the resets of modules that keep their own tables, and wakes the loops last.
 */
#include "QVWin32Testing.h"

#include "detail/QVWin32Registry.h"
#include "detail/QVWin32State.h"

#include <unordered_map>

using qvwin32::GetState;
using qvwin32::State;

void QVWin32UseManualClockForTesting(uint64_t startMS) {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> lock(state.clockMutex);
    state.manualClock = true;
    state.manualNowMS = startMS;
  }
  qvwin32::WakeAllQueues();
}

void QVWin32AdvanceClockForTesting(uint64_t deltaMS) {
  // The step is relative to the current time: at 1000, a delta of 250 advances to 1250.
  qvwin32::AdvanceClockTo(QVWin32NowMSForTesting() + deltaMS);
}

void QVWin32SetClockAutoAdvanceForTesting(bool enabled) {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> lock(state.clockMutex);
    state.autoAdvance = enabled;
  }
  qvwin32::WakeAllQueues();
}

uint64_t QVWin32NowMSForTesting() { return qvwin32::NowMS(); }

int QVWin32BlockedThreadCountForTesting() { return GetState().blockedThreads.load(); }

void QVWin32FailNextCallsForTesting(const std::string& function, int count) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.testMutex);
  // Replaces the count left from an earlier call and doesn't add to it: 3 followed by 1 leaves 1.
  state.failures[function] = count;
}

std::vector<std::string> QVWin32CallLogForTesting() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.testMutex);
  return state.callLog;
}

void QVWin32LogCall(const std::string& line) { qvwin32::LogCall(line); }

void QVWin32RefuseComForTesting(bool refuse) { GetState().comRefused = refuse; }

void QVWin32ResetComForTesting() {
  GetState().comRefused = false;
  qvwin32::ResetComOfThisThread();
}

void QVWin32SetBindleMissingForTesting(bool missing) { GetState().bindleMissing = missing; }

void QVWin32ResetForTesting() {
  State& state = GetState();
  std::vector<std::unordered_map<LPARAM, std::function<void()>>> closures;
  // Windows carry picture providers; their captures too are destroyed outside every lock.
  decltype(state.windows) windows;
  {
    // The locks nest as windows, queues, then a single queue. Code that holds more than one of
    // them must take them in this order, or it can deadlock with the reset.
    std::lock_guard<std::mutex> windowsLock(state.windowsMutex);
    windows.swap(state.windows);
    state.classes.clear();
    state.foreground = nullptr;
    state.displayWindowHandles.clear();
    state.displayWindowIds.clear();
    std::lock_guard<std::mutex> queuesLock(state.queuesMutex);
    // Queues are emptied but stay in the map, so a thread that is waiting on its queue keeps a
    // valid one.
    for (const auto& entry : state.queues) {
      auto& queue = *entry.second;
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.posted.clear();
      queue.quitPending = false;
      queue.quitCode = 0;
      queue.timers.clear();
      closures.emplace_back();
      // Swapping with a fresh map takes the closures out without running their destructors under
      // the three locks.
      closures.back().swap(queue.closures);
    }
  }
  {
    // The timers are already gone here, so no due time counted on the manual clock is left to be
    // compared with the real one.
    std::lock_guard<std::mutex> lock(state.clockMutex);
    state.manualClock = false;
    state.manualNowMS = 0;
    state.autoAdvance = false;
  }
  {
    std::lock_guard<std::mutex> lock(state.testMutex);
    state.failures.clear();
    state.callLog.clear();
  }
  // Called with no mutex of this function held, since resets such as the tray's lock their own.
  qvwin32::ResetAtomsAndHotKeys();
  qvwin32::ResetTrayIcons();
  qvwin32::ResetDisplay();
  qvwin32::ResetLaunchers();
  qvwin32::ResetLibraries();
  qvwin32::ResetResources();
  qvwin32::ResetMenus();
  qvwin32::ResetDeviceNotifications();
  qvwin32::ResetComposition();
  qvwin32::ResetRegistryForTesting();
  QVWin32ResetComForTesting();
  state.nextGdiplusToken = 1;
  state.bindleMissing = false;
  qvwin32::WakeAllQueues();
  // The closures' captures are destroyed here, outside every lock.
}
