// A point in time as the foundation's 64-bit time value: 100-nanosecond ticks since
// 1970-01-01 UTC. Recording clocks subtract two readings; file times use the same scale.
#pragma once

#include "QVPublicExport.h"

#include <cstdint>
#include <functional>

class QVPUBLIC_EXPORT QVTime {
 public:
  QVTime() = default;
  explicit QVTime(uint64_t ticksNS100) : m_ticks(ticksNS100) {}

  uint64_t GetTime() const { return m_ticks; }

  // Now, from the system clock (or the test clock when one is set).
  static QVTime CurrentTime();

  // Replaces the clock behind CurrentTime and QVGetTickCountSinceAppStartTimeNS100 with
  // a function giving 100-ns ticks; an empty function restores the real clocks.
  static void SetClockForTesting(std::function<uint64_t()> nowNS100);
  // Whether a test clock is set. Such a clock stands still while nothing moves it, so a
  // capture that waits on it is never late: it hands over every period a step passes.
  // On the real clocks a capture that falls behind drops the periods it missed.
  static bool IsClockForTesting();

  bool operator==(const QVTime& o) const { return m_ticks == o.m_ticks; }
  bool operator!=(const QVTime& o) const { return m_ticks != o.m_ticks; }
  bool operator<(const QVTime& o) const { return m_ticks < o.m_ticks; }
  bool operator>(const QVTime& o) const { return m_ticks > o.m_ticks; }
  bool operator<=(const QVTime& o) const { return m_ticks <= o.m_ticks; }
  bool operator>=(const QVTime& o) const { return m_ticks >= o.m_ticks; }
  // Ticks between two readings; unsigned, so the earlier one goes on the right.
  uint64_t operator-(const QVTime& o) const { return m_ticks - o.m_ticks; }

 private:
  uint64_t m_ticks = 0;
};

// Monotonic ticks (100 ns) since the foundation library was loaded.
QVPUBLIC_EXPORT uint64_t QVGetTickCountSinceAppStartTimeNS100();
