/*
 * Checks the order in which a thread's queue hands out posted messages, quits and timers, and how
 * posts from other threads, nested loops, filters and injected failures behave. The fixture
 * replaces real time with a clock that starts at 5000 ms, so a timer falls due only when the test
 * moves the clock or lets it advance itself. Messages travel from a post through GetMessageW or
 * PeekMessageW to DispatchMessageW, which calls the window procedure, its log and its hook, or
 * runs a posted closure.
 */
#include "QVWin32TestWindow.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qvwin32test::CreateTestWindow;
using qvwin32test::Log;

class QVWin32MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvwin32test::RegisterTestClass();
    QVWin32UseManualClockForTesting(5000);
  }

  // Every message GetMessageW hands out, until and including WM_QUIT.
  static std::vector<MSG> TakeUntilQuit() {
    std::vector<MSG> taken;
    MSG msg;
    BOOL result;
    // GetMessageW returns 0 for WM_QUIT but still fills in msg, so the quit is added after the
    // loop and is the last element.
    while ((result = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
      EXPECT_NE(result, -1);
      taken.push_back(msg);
    }
    taken.push_back(msg);
    return taken;
  }
};

TEST_F(QVWin32MessageQueueTest, QuitComesAfterEveryPostedMessageAndBeforeDueTimers) {
  HWND hwnd = CreateTestWindow();
  ASSERT_NE(SetTimer(hwnd, 9, 100, nullptr), 0u);
  // Makes the timer due before anything is posted, so its late arrival is a matter of rank and not
  // of time.
  QVWin32AdvanceClockForTesting(100);
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 0, 0));
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 3, 0, 0));  // posted after the quit, still first

  const std::vector<MSG> taken = TakeUntilQuit();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].message, WM_USER + 1u);
  EXPECT_EQ(taken[0].hwnd, hwnd);
  EXPECT_EQ(taken[1].message, WM_USER + 2u);
  EXPECT_EQ(taken[1].hwnd, nullptr);
  EXPECT_EQ(taken[2].message, WM_USER + 3u);
  EXPECT_EQ(taken[3].message, WM_QUIT);
  EXPECT_EQ(taken[3].wParam, 3u);

  MSG msg;
  // The timer message was held back by the posts and the quit, and comes out once they are gone.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was consumed";
}

TEST_F(QVWin32MessageQueueTest, MessagesFromEightThreadsAllArriveInOrderPerSender) {
  constexpr int kSenders = 8;
  constexpr int kPerSender = 500;
  HWND hwnd = CreateTestWindow();
  const DWORD uiThread = GetCurrentThreadId();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // The sender number is captured by value because the loop goes on changing its variable while
    // the threads run.
    senders.emplace_back([hwnd, uiThread, s] {
      for (int i = 0; i < kPerSender; ++i) {
        // Half to the window, half to the thread, so both paths share the one queue.
        const BOOL posted = (i % 2) ? PostMessageW(hwnd, WM_USER, s, i)
                                    : PostThreadMessageW(uiThread, WM_USER, s, i);
        EXPECT_TRUE(posted);
      }
    });
  }
  std::vector<int> next(kSenders, 0);
  MSG msg;
  // Counts up to 8 × 500 = 4000 messages, so the loop ends without a quit. Senders may interleave
  // freely; the order is checked for each one separately.
  for (int received = 0; received < kSenders * kPerSender; ++received) {
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    ASSERT_EQ(msg.message, WM_USER);
    const int sender = static_cast<int>(msg.wParam);
    ASSERT_LT(sender, kSenders);
    EXPECT_EQ(msg.lParam, next[sender]) << "sender " << sender;
    // Odd numbers were posted to the window and even ones to the thread, which leaves their hwnd
    // null.
    EXPECT_EQ(msg.hwnd, (msg.lParam % 2) ? hwnd : nullptr);
    // Taken from the message instead of counted up, so one lost message shows as one failure and
    // not as a failure for each one after it.
    next[sender] = static_cast<int>(msg.lParam) + 1;
  }
  for (auto& sender : senders) {
    sender.join();
  }
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QVWin32MessageQueueTest, ExceptionFromAProcedureLeavesDispatchAndTheLoopGoesOn) {
  HWND hwnd = CreateTestWindow();
  // The exception is thrown inside the window procedure and has to pass through DispatchMessageW
  // to the catch below.
  qvwin32test::SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT&) -> bool {
    if (message == WM_USER) {
      throw std::runtime_error("handler failed");
    }
    return false;
  });
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
  PostQuitMessage(0);

  int failures = 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    try {
      DispatchMessageW(&msg);
    } catch (const std::runtime_error&) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 1);
  ASSERT_GE(Log().size(), 2u);
  // Looks at the last two entries only, so earlier messages in the log do not matter. The failing
  // message is there because it was logged before the exception left the procedure.
  EXPECT_EQ(Log()[Log().size() - 2].message, WM_USER);
  EXPECT_EQ(Log().back().message, WM_USER + 1) << "the message after the failure was delivered";
}

TEST_F(QVWin32MessageQueueTest, NestedLoopTakesTheQuitAndTheOuterLoopCarriesOn) {
  const DWORD thread = GetCurrentThreadId();
  std::vector<std::string> order;
  // Runs when the single DispatchMessageW below delivers it, so its loop is nested inside that
  // call. The lambda refers to locals of the test, which therefore must outlive the dispatch.
  ASSERT_TRUE(QVWin32PostThreadClosure(thread, [&] {
    order.push_back("nested start");
    PostQuitMessage(0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
      DispatchMessageW(&msg);
    }
    order.push_back("nested end");
  }));
  ASSERT_TRUE(QVWin32PostThreadClosure(thread, [&] {
    order.push_back("in nested loop");  // posted before the quit, so the nested loop runs it
  }));
  MSG msg;
  // This one message sets off the whole inner sequence: the nested loop runs the second closure,
  // takes the quit and returns here.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  DispatchMessageW(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was not posted again";

  ASSERT_TRUE(QVWin32PostThreadClosure(thread, [&] { order.push_back("outer"); }));
  // A new quit is needed for the outer loop because the nested one consumed the first.
  PostQuitMessage(0);
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"nested start", "in nested loop", "nested end",
                                             "outer"}));
}

TEST_F(QVWin32MessageQueueTest, PeekNeverBlocksAndNoRemoveLeavesTheMessage) {
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 1, 2));
  // PM_NOREMOVE reports the message and leaves it queued, so the next call gets the same one and
  // the peek after that finds nothing.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(msg.lParam, 2);
  EXPECT_EQ(msg.time, 5000u) << "stamped with the layer's clock";
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QVWin32MessageQueueTest, WindowFilterTakesOnlyThatWindowAndItsChildren) {
  HWND parent = CreateTestWindow();
  HWND child = CreateTestWindow(parent, nullptr, WS_CHILD);
  HWND other = CreateTestWindow();
  ASSERT_TRUE(PostMessageW(other, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 0, 0));
  ASSERT_TRUE(PostMessageW(child, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(parent, WM_USER + 2, 0, 0));

  MSG msg;
  // Two messages are ahead in the queue, for another window and for the thread, but the filter
  // passes over both and finds the child's.
  ASSERT_TRUE(PeekMessageW(&msg, parent, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  // With the same lower and upper bound, only this one message number is let through.
  ASSERT_TRUE(PeekMessageW(&msg, parent, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, parent);
  EXPECT_FALSE(PeekMessageW(&msg, parent, 0, 0, PM_REMOVE));
  // An unknown window gives -1, which is neither a message (nonzero) nor a quit (0); a loop that
  // tests only for nonzero would keep running.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x4242), 0, 0), -1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other) << "the filtered-out messages kept their order";
}

TEST_F(QVWin32MessageQueueTest, PostsReachTheQueueOfTheWindowsThread) {
  std::promise<std::pair<DWORD, HWND>> ready;
  std::promise<void> posted;
  std::vector<std::pair<UINT, DWORD>> workerGot;
  std::thread worker([&] {
    // A window belongs to the thread that creates it, so posts to it land in the worker's queue.
    // The promise is fulfilled only after that, when both the window and the thread id can be
    // used.
    HWND hwnd = CreateTestWindow();
    ready.set_value({GetCurrentThreadId(), hwnd});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
      workerGot.emplace_back(msg.message, GetCurrentThreadId());
      if (msg.message == WM_USER + 2) {
        PostQuitMessage(0);
      }
    }
  });
  const auto [workerThread, workerWindow] = ready.get_future().get();
  ASSERT_TRUE(PostMessageW(workerWindow, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostThreadMessageW(workerThread, WM_USER + 2, 0, 0));
  // The worker fills workerGot without a lock, so the test reads it only after the join. The quit
  // ends the worker's loop without being recorded, which leaves two entries.
  worker.join();

  ASSERT_EQ(workerGot.size(), 2u);
  EXPECT_EQ(workerGot[0], std::make_pair(WM_USER + 1, workerThread));
  EXPECT_EQ(workerGot[1], std::make_pair(WM_USER + 2, workerThread));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing came to this thread";
  // The thread has ended: its queue and its window are gone.
  EXPECT_FALSE(PostThreadMessageW(workerThread, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessageW(workerWindow, WM_USER, 0, 0));
  EXPECT_FALSE(IsWindow(workerWindow));
}

TEST_F(QVWin32MessageQueueTest, InjectedPostFailuresAreReportedAndPostNothing) {
  // Each injected failure is used up by one call to the named function, so the last post in this
  // test succeeds.
  QVWin32FailNextCallsForTesting("PostMessageW", 1);
  QVWin32FailNextCallsForTesting("PostThreadMessageW", 1);
  EXPECT_FALSE(PostMessageW(nullptr, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessageW(nullptr, WM_USER, 0, 0));
}

// Window timers, the base of the UI timers.
TEST_F(QVWin32MessageQueueTest, AdvancingTheClockWakesALoopWaitingForATimer) {
  HWND hwnd = CreateTestWindow();
  ASSERT_NE(SetTimer(hwnd, 1, 250, nullptr), 0u);
  // Waits until the main thread is really blocked in GetMessageW. Moving the clock earlier would
  // make the timer due beforehand and would not test the waking.
  std::thread clockMover([] {
    while (QVWin32BlockedThreadCountForTesting() == 0) {
      std::this_thread::yield();
    }
    QVWin32AdvanceClockForTesting(250);
  });
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  clockMover.join();
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, hwnd);
  // The starting time of 5000 plus the 250 ms of the advance.
  EXPECT_EQ(msg.time, 5250u);
}

TEST_F(QVWin32MessageQueueTest, AutoAdvanceJumpsTheClockToTheNextTimerWhenTheLoopWouldWait) {
  HWND hwnd = CreateTestWindow();
  ASSERT_NE(SetTimer(hwnd, 1, 3600 * 1000, nullptr), 0u);
  // From here a GetMessageW that would have to wait moves the clock on instead, so the timer of
  // one hour costs no real time.
  QVWin32SetClockAutoAdvanceForTesting(true);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "peeking never moves the clock";
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  // 5000 + 3,600,000 = 3,605,000 ms: the clock stops exactly at the time the timer was due.
  EXPECT_EQ(QVWin32NowMSForTesting(), 5000u + 3600 * 1000);
}

TEST_F(QVWin32MessageQueueTest, TimerProcRunsOnlyWhileItsTimerLives) {
  // Static because a lambda converts to the plain function pointer TIMERPROC only if it captures
  // nothing. It is set to 0 separately, so a repeated run in the same process starts afresh.
  static int calls = 0;
  calls = 0;
  const TIMERPROC proc = [](HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(id, 4u);
    ++calls;
  };
  HWND hwnd = CreateTestWindow();
  ASSERT_EQ(SetTimer(hwnd, 4, 0, proc), 4u);  // 0 ms counts as the 10 ms minimum
  // One millisecond short of the 10 ms minimum, so nothing is due; the advance by 1 below
  // completes it.
  QVWin32AdvanceClockForTesting(9);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  QVWin32AdvanceClockForTesting(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // The copy stays usable after the timer is killed, which makes it possible to dispatch a tick
  // that has gone stale.
  const MSG tick = msg;
  DispatchMessageW(&tick);
  EXPECT_EQ(calls, 1);
  // Cleared so that the final check covers the stale tick alone.
  Log().clear();
  ASSERT_TRUE(KillTimer(hwnd, 4));
  DispatchMessageW(&tick);  // a stale tick names a procedure no live timer holds
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Log().empty()) << "nor does it fall through to the window";
}

}  // namespace
