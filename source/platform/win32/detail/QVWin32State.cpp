#include "detail/QVWin32State.h"

#include <chrono>

#include <sys/types.h>
#include <unistd.h>

namespace qvwin32 {
namespace {

// Ends the thread's queue when the thread ends; its windows go with it, as in Windows,
// but without messages because their procedures may belong to objects already gone.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) {
      return;
    }
    State& state = GetState();
    std::unordered_map<LPARAM, std::function<void()>> closures;
    {
      std::lock_guard<std::mutex> windowsLock(state.windowsMutex);
      for (auto it = state.windows.begin(); it != state.windows.end();) {
        it = it->second->threadId == queue->threadId ? state.windows.erase(it) : std::next(it);
      }
      std::lock_guard<std::mutex> queuesLock(state.queuesMutex);
      const auto found = state.queues.find(queue->threadId);
      if (found != state.queues.end() && found->second == queue) {
        state.queues.erase(found);
      }
      std::lock_guard<std::mutex> queueLock(queue->mutex);
      queue->open = false;
      queue->posted.clear();
      queue->timers.clear();
      closures.swap(queue->closures);
    }
    // Closures are destroyed outside the locks: their captures may call back into us.
  }
};

thread_local QueueHolder tQueue;

uint64_t RealNowMS() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

}  // namespace

State& GetState() {
  static State* state = new State;
  return *state;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!tQueue.queue) {
    const DWORD id = static_cast<DWORD>(gettid());
    auto queue = std::make_shared<ThreadQueue>(id);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.queuesMutex);
    state.queues[id] = queue;
    tQueue.queue = std::move(queue);
  }
  return tQueue.queue;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.queuesMutex);
  const auto it = state.queues.find(threadId);
  return it == state.queues.end() ? nullptr : it->second;
}

uint64_t NowMS() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.clockMutex);
  return state.manualClock ? state.manualNowMS : RealNowMS();
}

ClockMode GetClockMode() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.clockMutex);
  return ClockMode{state.manualClock, state.autoAdvance};
}

void AdvanceClockTo(uint64_t targetMS) {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> lock(state.clockMutex);
    if (!state.manualClock || targetMS <= state.manualNowMS) {
      return;
    }
    state.manualNowMS = targetMS;
  }
  WakeAllQueues();
}

void WakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.queuesMutex);
    for (const auto& entry : state.queues) {
      queues.push_back(entry.second);
    }
  }
  // Taking each queue's lock before notifying means a loop that has just read the old
  // time is either already waiting or will see the new time: no wake-up is lost.
  for (const auto& queue : queues) {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->wake.notify_all();
  }
}

bool ShouldFail(const char* function) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.testMutex);
  const auto it = state.failures.find(function);
  if (it == state.failures.end() || it->second <= 0) {
    return false;
  }
  --it->second;
  return true;
}

void LogCall(std::string line) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.testMutex);
  state.callLog.push_back(std::move(line));
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  const auto it = GetState().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == GetState().windows.end() ? nullptr : it->second;
}

void RemoveWindowLocked(HWND hwnd) {
  State& state = GetState();
  const auto it = state.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == state.windows.end()) {
    return;
  }
  const std::shared_ptr<ThreadQueue> queue = FindQueue(it->second->threadId);
  state.windows.erase(it);
  if (!queue) {
    return;
  }
  // A destroyed window's timers die with it; its posted messages stay and are dropped
  // when dispatched, as in Windows.
  std::lock_guard<std::mutex> lock(queue->mutex);
  auto& timers = queue->timers;
  for (auto t = timers.begin(); t != timers.end();) {
    t = t->hwnd == hwnd ? timers.erase(t) : std::next(t);
  }
}

DWORD WindowThread(HWND hwnd) {
  std::lock_guard<std::mutex> lock(GetState().windowsMutex);
  const auto window = FindWindowLocked(hwnd);
  return window ? window->threadId : 0;
}

HWND NewHandleLocked() {
  // Even numbers from 0x10002 up look like Windows handles and are never 0.
  State& state = GetState();
  state.nextWindow += 2;
  return reinterpret_cast<HWND>(0x10000 + state.nextWindow);
}

bool FindDisplayWindowLocked(HWND hwnd, uint64_t* windowId) {
  const auto& ids = GetState().displayWindowIds;
  const auto it = ids.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == ids.end()) {
    return false;
  }
  *windowId = it->second;
  return true;
}

std::string ToUTF8ForLog(LPCWSTR text) {
  if (!text) {
    return "(null)";
  }
  if (reinterpret_cast<uintptr_t>(text) < 0x10000) {
    return "#" + std::to_string(reinterpret_cast<uintptr_t>(text));
  }
  // Enough for the names that show up in the log; other characters become '?'.
  std::string out;
  for (const WCHAR* p = text; *p; ++p) {
    out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  }
  return out;
}

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const auto fold = [](char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  };
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) {
      return false;
    }
  }
  return true;
}

std::string HexForLog(uintptr_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value);
  return "0x" + out;
}

}  // namespace qvwin32
