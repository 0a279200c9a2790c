// Fixture of the tracker tests: a project context, the presentation layer reset, and the
// Win32 layer's manual clock behind the foundation's time and the UI timers.
#pragma once

#include "tenareccore/base/QVClock.h"

#include "../QVTNContextFixture.h"

#include "QVOfficeTesting.h"
#include "QVTime.h"
#include "QVTimerService.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace qvtest {

class ManualClockTrackerTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    QVOfficeTesting::ResetForTesting();
    QVWin32UseManualClockForTesting(1000);
    QVTime::SetClockForTesting([] { return QVWin32NowMSForTesting() * 10000u; });
    ASSERT_TRUE(QVCreateTimerService());
    m_context = MakeContext();
  }
  void TearDown() override {
    QVStopTimerServiceForTesting();
    QVTime::SetClockForTesting(nullptr);
    QVOfficeTesting::ResetForTesting();
  }

  // Moves the manual clock by `ms` in 100 ms steps, running the timers that fall due.
  static void Advance(uint64_t ms) {
    for (uint64_t moved = 0; moved < ms; moved += 100) {
      QVWin32AdvanceClockForTesting(100);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
  }

  std::unique_ptr<QVTNContext> m_context;
  QVClock m_clock;
};

}  // namespace qvtest
