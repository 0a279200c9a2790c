// Per-thread message queues, the loops' retrieval functions and window timers.
// Retrieval order follows Windows: posted messages, then WM_QUIT, then due timers, so
// timer ticks are low priority and at most one per timer is ever pending.
#include "QVWin32User.h"

#include "QVWin32Testing.h"
#include "detail/QVWin32State.h"

#include <algorithm>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

using qvwin32::GetState;
using qvwin32::State;
using qvwin32::ThreadQueue;
using qvwin32::Timer;

namespace {

// The windows a GetMessageW/PeekMessageW window filter accepts: the window and its
// descendants, all owned by the calling thread.
struct Filter {
  bool byWindow = false;
  std::vector<HWND> windows;
  UINT min = 0;
  UINT max = 0;

  bool AcceptsWindow(HWND hwnd) const {
    return !byWindow || std::find(windows.begin(), windows.end(), hwnd) != windows.end();
  }
  bool AcceptsMessage(UINT message) const {
    return (min == 0 && max == 0) || (message >= min && message <= max);
  }
  bool Accepts(const MSG& msg) const {
    return AcceptsWindow(msg.hwnd) && AcceptsMessage(msg.message);
  }
};

bool MakeFilter(HWND hwnd, UINT min, UINT max, Filter* filter) {
  filter->min = min;
  filter->max = max;
  if (!hwnd) {
    return true;
  }
  filter->byWindow = true;
  State& state = GetState();
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  const auto root = qvwin32::FindWindowLocked(hwnd);
  if (!root || root->threadId != thread) {
    return false;
  }
  filter->windows.push_back(hwnd);
  // Children are always created after their parent, so one pass in creation order
  // collects every descendant.
  for (const auto& [handle, window] : state.windows) {
    if (std::find(filter->windows.begin(), filter->windows.end(), window->parent) !=
        filter->windows.end()) {
      filter->windows.push_back(reinterpret_cast<HWND>(handle));
    }
  }
  return true;
}

UINT ClampPeriod(UINT elapseMS) {
  return std::clamp(elapseMS, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

// The queue's lock is held.
Timer* EarliestDueTimer(ThreadQueue& queue, const Filter& filter) {
  Timer* earliest = nullptr;
  for (Timer& timer : queue.timers) {
    if (!filter.AcceptsWindow(timer.hwnd) || !filter.AcceptsMessage(WM_TIMER)) {
      continue;
    }
    if (!earliest || timer.dueMS < earliest->dueMS ||
        (timer.dueMS == earliest->dueMS && timer.order < earliest->order)) {
      earliest = &timer;
    }
  }
  return earliest;
}

// The queue's lock is held.
bool TakeNext(ThreadQueue& queue, const Filter& filter, bool remove, uint64_t nowMS, MSG* out) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (filter.Accepts(*it)) {
      *out = *it;
      if (remove) {
        queue.posted.erase(it);
      }
      return true;
    }
  }
  // WM_QUIT comes through whatever the filter, as in Windows.
  if (queue.quitPending) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0,
               static_cast<DWORD>(nowMS), {0, 0}};
    if (remove) {
      queue.quitPending = false;
    }
    return true;
  }
  Timer* timer = EarliestDueTimer(queue, filter);
  if (!timer || timer->dueMS > nowMS) {
    return false;
  }
  *out = MSG{timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc),
             static_cast<DWORD>(nowMS), {0, 0}};
  if (remove) {
    // Counted from now, so a loop that was away for many periods gets one tick, not a burst.
    timer->dueMS = nowMS + timer->periodMS;
  }
  return true;
}

BOOL PostToQueue(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg) {
  if (!queue) {
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (!queue->open) {
    return FALSE;
  }
  queue->posted.push_back(msg);
  queue->wake.notify_all();
  return TRUE;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(qvwin32::NowMS()), {0, 0}};
}

std::shared_ptr<ThreadQueue> QueueOfWindow(HWND hwnd) {
  DWORD thread = 0;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto window = qvwin32::FindWindowLocked(hwnd);
    if (!window) {
      return nullptr;
    }
    thread = window->threadId;
  }
  return qvwin32::FindQueue(thread);
}

BOOL PostClosureTo(const std::shared_ptr<ThreadQueue>& queue, std::function<void()> closure) {
  if (!queue || !closure) {
    return FALSE;
  }
  const LPARAM id = ++GetState().nextClosure;
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (!queue->open) {
    return FALSE;
  }
  queue->closures.emplace(id, std::move(closure));
  queue->posted.push_back(MakeMessage(nullptr, qvwin32::kClosureMessage, 0, id));
  queue->wake.notify_all();
  return TRUE;
}

// A thread's own queue exists as soon as it uses the layer, as a thread's first
// window-manager call makes one in Windows; other threads must have made theirs.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
  return threadId == GetCurrentThreadId() ? qvwin32::CurrentQueue() : qvwin32::FindQueue(threadId);
}

struct BlockedCount {
  BlockedCount() { ++GetState().blockedThreads; }
  ~BlockedCount() { --GetState().blockedThreads; }
};

}  // namespace

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (qvwin32::ShouldFail("PostMessageW")) {
    return FALSE;
  }
  // Without a window the message is a thread message for the caller's own queue.
  const auto queue = hwnd ? QueueOfWindow(hwnd) : qvwin32::CurrentQueue();
  return PostToQueue(queue, MakeMessage(hwnd, message, wParam, lParam));
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (qvwin32::ShouldFail("PostThreadMessageW")) {
    return FALSE;
  }
  return PostToQueue(QueueOfThread(threadId), MakeMessage(nullptr, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
  qvwin32::LogCall("PostQuitMessage(" + std::to_string(exitCode) + ")");
  const auto queue = qvwin32::CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->quitPending = true;
  queue->quitCode = exitCode;
  queue->wake.notify_all();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  Filter filter;
  if (!msg || !MakeFilter(hwnd, filterMin, filterMax, &filter)) {
    return -1;
  }
  const auto queue = qvwin32::CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->mutex);
  for (;;) {
    const uint64_t nowMS = qvwin32::NowMS();
    if (TakeNext(*queue, filter, true, nowMS, msg)) {
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    const Timer* next = EarliestDueTimer(*queue, filter);
    std::optional<uint64_t> nextDueMS;
    if (next) {
      nextDueMS = next->dueMS;
    }
    const qvwin32::ClockMode clock = qvwin32::GetClockMode();
    if (nextDueMS && clock.manual && clock.autoAdvance) {
      // The jump wakes every queue, ours included, so it is made without our lock.
      lock.unlock();
      qvwin32::AdvanceClockTo(*nextDueMS);
      lock.lock();
      continue;
    }
    const BlockedCount blocked;
    if (nextDueMS && !clock.manual) {
      queue->wake.wait_for(lock, std::chrono::milliseconds(*nextDueMS - nowMS));
    } else {
      // A manual clock moves only through AdvanceClockTo, which wakes this wait.
      queue->wake.wait(lock);
    }
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  Filter filter;
  if (!msg || !MakeFilter(hwnd, filterMin, filterMax, &filter)) {
    return FALSE;
  }
  const auto queue = qvwin32::CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  return TakeNext(*queue, filter, (removeFlags & PM_REMOVE) != 0, qvwin32::NowMS(), msg)
             ? TRUE
             : FALSE;
}

BOOL TranslateMessage(const MSG*) {
  // No keyboard input reaches this layer, so there is never a character to make.
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) {
    return 0;
  }
  if (msg->hwnd == nullptr && msg->message == qvwin32::kClosureMessage) {
    std::function<void()> closure;
    {
      const auto queue = qvwin32::CurrentQueue();
      std::lock_guard<std::mutex> lock(queue->mutex);
      const auto it = queue->closures.find(msg->lParam);
      if (it == queue->closures.end()) {
        return 0;
      }
      closure = std::move(it->second);
      queue->closures.erase(it);
    }
    closure();
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a procedure that a live timer of this thread registered is called, so a forged
    // or stale WM_TIMER cannot jump to an arbitrary address.
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool registered = false;
    {
      const auto queue = qvwin32::CurrentQueue();
      std::lock_guard<std::mutex> lock(queue->mutex);
      for (const Timer& timer : queue->timers) {
        registered = registered || (timer.hwnd == msg->hwnd && timer.id == msg->wParam &&
                                    timer.proc == proc);
      }
    }
    if (registered) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(qvwin32::NowMS()));
    }
    return 0;
  }
  if (!msg->hwnd) {
    return 0;
  }
  WNDPROC proc = nullptr;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto window = qvwin32::FindWindowLocked(msg->hwnd);
    // A message for a window destroyed since it was posted, or of another thread, is dropped.
    if (!window || window->threadId != GetCurrentThreadId()) {
      return 0;
    }
    proc = window->proc;
  }
  // No lock is held here, and nothing is left to restore, so an exception from the
  // procedure leaves the queue consistent and the caller's loop can go on.
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMS, TIMERPROC timerProc) {
  // Thread timers (no window) are not offered: nothing in the system sets one.
  if (!hwnd || id == 0 || qvwin32::ShouldFail("SetTimer")) {
    return 0;
  }
  State& state = GetState();
  // Held across the queue update, so a concurrent DestroyWindow cannot leave a timer behind.
  std::lock_guard<std::mutex> windowsLock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return 0;
  }
  const auto queue = qvwin32::FindQueue(window->threadId);
  if (!queue) {
    return 0;
  }
  const uint64_t periodMS = ClampPeriod(elapseMS);
  const uint64_t dueMS = qvwin32::NowMS() + periodMS;
  std::lock_guard<std::mutex> lock(queue->mutex);
  // Setting an existing timer again restarts it with the new period, as in Windows.
  auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (existing != queue->timers.end()) {
    existing->periodMS = periodMS;
    existing->dueMS = dueMS;
    existing->proc = timerProc;
  } else {
    queue->timers.push_back(Timer{hwnd, id, periodMS, dueMS, timerProc, ++state.nextTimerOrder});
  }
  queue->wake.notify_all();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  State& state = GetState();
  std::lock_guard<std::mutex> windowsLock(state.windowsMutex);
  const auto window = qvwin32::FindWindowLocked(hwnd);
  if (!window) {
    return FALSE;
  }
  const auto queue = qvwin32::FindQueue(window->threadId);
  if (!queue) {
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(queue->mutex);
  const auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == queue->timers.end()) {
    return FALSE;
  }
  // Ticks are made only when a loop retrieves them, so removing the timer also removes
  // any tick that was due.
  queue->timers.erase(it);
  queue->wake.notify_all();
  return TRUE;
}

BOOL QVWin32PostClosure(HWND hwnd, std::function<void()> closure) {
  return PostClosureTo(QueueOfWindow(hwnd), std::move(closure));
}

BOOL QVWin32PostThreadClosure(DWORD threadId, std::function<void()> closure) {
  return PostClosureTo(QueueOfThread(threadId), std::move(closure));
}
