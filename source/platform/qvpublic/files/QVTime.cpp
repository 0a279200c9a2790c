/*
 * Both time readings ask for the test clock first. Without one, CurrentTime uses the system clock,
 * which can be set back, and the tick count uses the steady clock, which cannot.
 */
#include "QVTime.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

const std::chrono::steady_clock::time_point gAppStart = std::chrono::steady_clock::now();

std::mutex gClockMutex;
std::shared_ptr<std::function<uint64_t()>> gTestClock;  // guarded by gClockMutex

// Copies the pointer under the lock, and callers run the function after it is released. A clock
// replaced meanwhile lives until that call ends.
std::shared_ptr<std::function<uint64_t()>> TestClock() {
  std::lock_guard<std::mutex> lock(gClockMutex);
  return gTestClock;
}

}  // namespace

QVTime QVTime::CurrentTime() {
  if (auto clock = TestClock()) {
    return QVTime((*clock)());
  }
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return QVTime(static_cast<uint64_t>(std::chrono::duration_cast<Ticks>(since).count()));
}

void QVTime::SetClockForTesting(std::function<uint64_t()> nowNS100) {
  std::lock_guard<std::mutex> lock(gClockMutex);
  // An empty function is stored as null, which the readers take as no test clock.
  gTestClock = nowNS100 ? std::make_shared<std::function<uint64_t()>>(std::move(nowNS100))
                        : nullptr;
}

bool QVTime::IsClockForTesting() { return TestClock() != nullptr; }

uint64_t QVGetTickCountSinceAppStartTimeNS100() {
  if (auto clock = TestClock()) {
    return (*clock)();
  }
  const auto elapsed = std::chrono::steady_clock::now() - gAppStart;
  return static_cast<uint64_t>(std::chrono::duration_cast<Ticks>(elapsed).count());
}
