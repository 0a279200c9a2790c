/*
 * Checks UI timers that are created from any thread but tick on the thread that started the timer
 * service, through its message loop. The fixture starts the service on a manual clock, so time
 * passes only when a test advances it or lets waiting loops do so. A tick becomes due by the
 * clock, is taken from the queue as a timer message, and reaches the callback when that message is
 * dispatched. A recorder passed as user data notes where each tick ran and can kill the timer,
 * quit the loop or throw.
 */
#include "QVSystemUtils.h"
#include "QVTimerService.h"
#include "QVUITimer.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What one callback saw: the id it was given, the thread it ran on and how many test loops were
// active.
struct Tick {
  uint64_t id;
  DWORD thread;
  int loopDepth;
};

// The loops of these tests count their nesting so a callback can tell where it ran.
int gLoopDepth = 0;

// Has to outlive its timer, because the timer holds a plain pointer to it.
struct TickRecorder {
  std::vector<Tick> ticks;
  uint64_t timerID = 0;
  bool killInCallback = false;
  bool quitInCallback = false;
  bool throwInCallback = false;

  // The tick is recorded before the flags act, so a callback that throws is still counted. Killing
  // comes before throwing, which lets the two be combined.
  static void Callback(uint64_t id, void* userData) {
    auto* self = static_cast<TickRecorder*>(userData);
    self->ticks.push_back(Tick{id, GetCurrentThreadId(), gLoopDepth});
    if (self->killInCallback) {
      QVKillUITimer(id);
    }
    if (self->quitInCallback) {
      PostQuitMessage(0);
    }
    if (self->throwInCallback) {
      throw std::runtime_error("tick failed");
    }
  }
};

// Dispatches everything the queue holds now, as a progress pump does; never waits.
int Pump() {
  int dispatched = 0;
  MSG msg;
  // The returned count lets a test tell that no message came at all, which is stronger than seeing
  // no new tick.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
    ++dispatched;
  }
  return dispatched;
}

// GetMessageW waits while the queue is empty and returns 0 for the quit message. One quit
// therefore ends one level of nested loops.
void RunLoopUntilQuit() {
  ++gLoopDepth;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
  }
  --gLoopDepth;
}

class QVUITimerTest : public ::testing::Test {
 protected:
  // The loop depth is a global and is reset here so that a test does not inherit a value from the
  // one before it.
  void SetUp() override {
    gLoopDepth = 0;
    QVWin32UseManualClockForTesting(10000);
    ASSERT_TRUE(QVCreateTimerService());
  }
  // Tests end with different numbers of starts still open, so a single paired stop would not be
  // enough here.
  void TearDown() override { QVStopTimerServiceForTesting(); }

  void Advance(uint64_t ms) { QVWin32AdvanceClockForTesting(ms); }
};

TEST_F(QVUITimerTest, TickComesAfterPostedMessagesAndMissedPeriodsCoalesceIntoOne) {
  TickRecorder recorder;
  ASSERT_TRUE(QVCreateUITimer(200, &recorder.timerID, &TickRecorder::Callback, &recorder));
  ASSERT_NE(recorder.timerID, 0u);

  Advance(1000);  // five periods
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 7, 0, 0));

  MSG msg;
  // The timer was due first, yet the posted message is taken first, since timer messages have the
  // lowest priority.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 7u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  DispatchMessageW(&msg);
  // Five periods passed but one message was queued. A slow loop must not get a burst of late
  // ticks.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  ASSERT_EQ(recorder.ticks.size(), 1u);
  EXPECT_EQ(recorder.ticks[0].id, recorder.timerID);
  EXPECT_EQ(recorder.ticks[0].thread, GetCurrentThreadId());
}

TEST_F(QVUITimerTest, RepeatsUntilKilledAndKillDropsADueTick) {
  TickRecorder recorder;
  ASSERT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));

  // At 99 ms nothing is due. The following steps reach 199, 299 and 399 ms, and each brings
  // exactly one tick.
  Advance(99);
  EXPECT_EQ(Pump(), 0);
  for (int i = 1; i <= 3; ++i) {
    Advance(100);
    Pump();
    EXPECT_EQ(recorder.ticks.size(), static_cast<size_t>(i));
  }

  Advance(100);  // a tick is due but not yet delivered
  QVKillUITimer(recorder.timerID);
  EXPECT_EQ(Pump(), 0);
  Advance(1000);
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(recorder.ticks.size(), 3u);
}

TEST_F(QVUITimerTest, KillAfterTheTickWasTakenButBeforeDispatchStillDropsIt) {
  TickRecorder recorder;
  ASSERT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  Advance(100);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // The message has already left the queue, so the kill cannot remove it there. Dispatching has to
  // check that the id is still alive before it calls the callback.
  QVKillUITimer(recorder.timerID);
  DispatchMessageW(&msg);
  EXPECT_TRUE(recorder.ticks.empty());
}

// The timer disappears while its own tick is being dispatched. Three more periods then pass
// without a tick.
TEST_F(QVUITimerTest, TimerThatKillsItselfInItsCallbackTicksOnce) {
  TickRecorder recorder;
  recorder.killInCallback = true;
  ASSERT_TRUE(QVCreateUITimer(50, &recorder.timerID, &TickRecorder::Callback, &recorder));
  for (int i = 0; i < 4; ++i) {
    Advance(50);
    Pump();
  }
  EXPECT_EQ(recorder.ticks.size(), 1u);
}

TEST_F(QVUITimerTest, KillingUnknownStaleOrLateIdsIsHarmless) {
  TickRecorder recorder;
  ASSERT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  TickRecorder other;
  ASSERT_TRUE(QVCreateUITimer(100, &other.timerID, &TickRecorder::Callback, &other));
  QVKillUITimer(other.timerID);

  QVKillUITimer(0);
  QVKillUITimer(other.timerID);  // twice
  // This id was never handed out, as ids are given in rising order and just two timers were
  // created.
  QVKillUITimer(recorder.timerID + 1000);
  Advance(100);
  Pump();
  EXPECT_EQ(recorder.ticks.size(), 1u) << "the live timer survives the stray kills";
  EXPECT_TRUE(other.ticks.empty());

  QVDestroyTimerService();
  // Killing must also be harmless when no service is running, since an owner may clean up late.
  QVKillUITimer(recorder.timerID);
  Advance(1000);
  EXPECT_EQ(Pump(), 0) << "stopping the service stops its timers";
  EXPECT_EQ(recorder.ticks.size(), 1u);
}

// Window timer ids are 32-bit in the 32-bit build; UI timer ids are not, and two timers
// whose ids agree in their low 32 bits stay apart.
TEST_F(QVUITimerTest, IdsBeyondThirtyTwoBitsTickAndDieOnTheirOwn) {
  const uint64_t low = 5;
  // This is 4294967301, which becomes 5 when cut to 32 bits and so would collide with the low id.
  const uint64_t high = (uint64_t{1} << 32) + low;
  TickRecorder lowTimer;
  QVSetNextUITimerIDForTesting(low);
  ASSERT_TRUE(QVCreateUITimer(100, &lowTimer.timerID, &TickRecorder::Callback, &lowTimer));
  TickRecorder highTimer;
  QVSetNextUITimerIDForTesting(high);
  ASSERT_TRUE(QVCreateUITimer(100, &highTimer.timerID, &TickRecorder::Callback, &highTimer));
  EXPECT_EQ(lowTimer.timerID, low);
  EXPECT_EQ(highTimer.timerID, high);

  Advance(100);
  Pump();
  ASSERT_EQ(highTimer.ticks.size(), 1u);
  EXPECT_EQ(highTimer.ticks[0].id, high);
  ASSERT_EQ(lowTimer.ticks.size(), 1u);
  EXPECT_EQ(lowTimer.ticks[0].id, low);

  // A kill that compared just the low 32 bits could stop the wrong timer here.
  QVKillUITimer(high);
  Advance(100);
  Pump();
  EXPECT_EQ(highTimer.ticks.size(), 1u);
  EXPECT_EQ(lowTimer.ticks.size(), 2u) << "killing the high id leaves the low one armed";

  TickRecorder next;
  ASSERT_TRUE(QVCreateUITimer(100, &next.timerID, &TickRecorder::Callback, &next));
  EXPECT_EQ(next.timerID, high + 1) << "ids go on from the highest";
}

TEST_F(QVUITimerTest, CreateIsRefusedWithoutServiceOrCallbackAndWritesZero) {
  // The value 77 shows that a refused call writes the zero. A caller that kept an old id could
  // later kill a timer that is not its own.
  uint64_t id = 77;
  EXPECT_FALSE(QVCreateUITimer(100, &id, nullptr, nullptr));
  EXPECT_EQ(id, 0u);

  QVDestroyTimerService();
  TickRecorder recorder;
  recorder.timerID = 77;
  EXPECT_FALSE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  EXPECT_EQ(recorder.timerID, 0u);
  // With no place to write the id, the call has to refuse without writing through the null
  // pointer.
  EXPECT_FALSE(QVCreateUITimer(100, nullptr, &TickRecorder::Callback, &recorder));
}

TEST_F(QVUITimerTest, RefusedWindowTimerLeavesNoTimerBehind) {
  // Just the next SetTimer call fails, so the second attempt shows that the failed one left
  // nothing in its way.
  QVWin32FailNextCallsForTesting("SetTimer", 1);
  TickRecorder recorder;
  EXPECT_FALSE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  EXPECT_EQ(recorder.timerID, 0u);
  EXPECT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  EXPECT_NE(recorder.timerID, 0u);
}

TEST_F(QVUITimerTest, TimerCreatedOnAnotherThreadTicksOnTheUIThreadInsideANestedLoop) {
  TickRecorder recorder;
  recorder.killInCallback = true;
  recorder.quitInCallback = true;  // ends the nested loop
  std::thread worker([&] {
    EXPECT_TRUE(QVCreateUITimer(500, &recorder.timerID, &TickRecorder::Callback, &recorder));
  });
  // Joining before the loop runs means the id has been written before the first tick can be
  // delivered.
  worker.join();

  // The outer loop runs a nested one (a modal dialog's or a progress loop); the tick must
  // arrive inside it. Waiting loops move the manual clock to the next due timer.
  QVWin32SetClockAutoAdvanceForTesting(true);
  const DWORD uiThread = GetCurrentThreadId();
  // The outer loop runs at depth 1 and dispatches this closure, which starts a loop at depth 2.
  // The tick at 500 ms quits that inner loop, and the closure then posts a second quit for the
  // outer one.
  ASSERT_TRUE(QVWin32PostThreadClosure(uiThread, [] {
    RunLoopUntilQuit();
    PostQuitMessage(0);  // the nested loop consumed the first quit
  }));
  RunLoopUntilQuit();

  ASSERT_EQ(recorder.ticks.size(), 1u);
  EXPECT_EQ(recorder.ticks[0].thread, uiThread);
  EXPECT_EQ(recorder.ticks[0].loopDepth, 2);
  EXPECT_EQ(recorder.ticks[0].id, recorder.timerID) << "the id reached the caller first";
}

TEST_F(QVUITimerTest, TimerCreatedWhileTheUIThreadWaitsWakesItWhenDue) {
  TickRecorder recorder;
  recorder.killInCallback = true;
  recorder.quitInCallback = true;
  std::thread worker([&] {
    // Only once the loop really waits, so the wake-up path is the one under test.
    while (QVWin32BlockedThreadCountForTesting() == 0) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(QVCreateUITimer(300, &recorder.timerID, &TickRecorder::Callback, &recorder));
    // The UI thread is asleep when the timer becomes due, so this step has to wake it. If it did
    // not, the loop below would never end.
    QVWin32AdvanceClockForTesting(300);
  });
  // The loop must run before the join: the worker waits until this thread blocks, so joining first
  // would leave both waiting for ever.
  RunLoopUntilQuit();
  worker.join();
  ASSERT_EQ(recorder.ticks.size(), 1u);
  EXPECT_EQ(recorder.ticks[0].thread, GetCurrentThreadId());
}

TEST_F(QVUITimerTest, ExceptionFromACallbackLeavesDispatchAndTheTimerKeepsTicking) {
  TickRecorder recorder;
  recorder.throwInCallback = true;
  ASSERT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  for (int i = 0; i < 2; ++i) {
    Advance(100);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The exception has to pass through the dispatch to the loop's caller. The second round shows
    // that the timer is still armed after that.
    EXPECT_THROW(DispatchMessageW(&msg), std::runtime_error);
  }
  EXPECT_EQ(recorder.ticks.size(), 2u);
}

TEST_F(QVUITimerTest, StartsAndStopsPairUpAndOnlyTheStartingThreadMayStartAgain) {
  ASSERT_TRUE(QVCreateTimerService());  // second start on the same thread only counts
  bool otherThreadStarted = true;
  // The temporary thread is joined in the same statement, so the result can be read on the next
  // line.
  std::thread([&] { otherThreadStarted = QVCreateTimerService(); }).join();
  EXPECT_FALSE(otherThreadStarted);

  QVDestroyTimerService();
  TickRecorder recorder;
  EXPECT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder))
      << "one stop of two starts keeps the service";
  // This matches the first of the two starts, so the count reaches zero and creating a timer is
  // refused.
  QVDestroyTimerService();
  uint64_t id = 0;
  EXPECT_FALSE(QVCreateUITimer(100, &id, &TickRecorder::Callback, &recorder));

  // A later start (a second application run in the same process) works again.
  ASSERT_TRUE(QVCreateTimerService());
  ASSERT_TRUE(QVCreateUITimer(100, &recorder.timerID, &TickRecorder::Callback, &recorder));
  Advance(100);
  Pump();
  // Just one tick arrives, so the timer from before the stop did not come back with the new
  // service.
  EXPECT_EQ(recorder.ticks.size(), 1u);
}

TEST_F(QVUITimerTest, UIThreadIsTheServiceThreadElseTheMainThread) {
  // Both start as true so that false proves the worker thread really set them.
  bool workerIsUI = true;
  bool workerIsMain = true;
  EXPECT_TRUE(QVIsUIThread());
  EXPECT_TRUE(QVSystemUtils::IsMainThread());
  std::thread([&] {
    workerIsUI = QVIsUIThread();
    workerIsMain = QVSystemUtils::IsMainThread();
  }).join();
  EXPECT_FALSE(workerIsUI);
  EXPECT_FALSE(workerIsMain);

  // The service must be stopped here first, because another thread cannot start it while this one
  // holds it.
  QVDestroyTimerService();
  EXPECT_TRUE(QVIsUIThread()) << "without a service the main thread counts";

  // Two promises keep the worker's service alive during the check: the main thread waits until it
  // has started, and the worker waits until the check is done.
  std::promise<void> started;
  std::promise<void> checked;
  std::thread worker([&] {
    EXPECT_TRUE(QVCreateTimerService());
    workerIsUI = QVIsUIThread();
    started.set_value();
    checked.get_future().wait();
    QVDestroyTimerService();
  });
  started.get_future().wait();
  EXPECT_FALSE(QVIsUIThread()) << "the main thread is not the UI thread of a worker's service";
  checked.set_value();
  worker.join();
  EXPECT_TRUE(workerIsUI);
}

}  // namespace
