/*
 * Checks two kinds of thread, one that runs a single job and one that handles queued messages,
 * along with the mutex and condition they are tested with. Exceptions that leave a job or a
 * message handler go to the one installed exception handler, here a recorder that the tests read
 * after the thread has been joined or stopped. The order between threads is forced by conditions
 * and by polling the queue length, not by sleeping. Waits on a condition are given a limit of 60
 * seconds so that a lost wake-up does not hang them for ever.
 */
#include "QVCondition.h"
#include "QVExceptionUtils.h"
#include "QVFatalException.h"
#include "QVLock.h"
#include "QVThread.h"
#include "QVWorkerThread.h"

#include "AssertRecorder.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the foundation reports, as the UI core's handler would receive it.
class RecordingHandler : public IQVExceptionHandler {
 public:
  // Called on the thread where the exception escaped, hence the lock. Both lists grow together, so
  // an index means the same exception in each.
  void HandleException(QVException& exception) override {
    std::lock_guard<std::mutex> lock(mutex);
    reasons.push_back(exception.GetReason().GetUTF8String());
    fatal.push_back(dynamic_cast<QVFatalException*>(&exception) != nullptr);
  }
  std::mutex mutex;
  std::vector<std::string> reasons;
  std::vector<bool> fatal;
};

class ThreadTest : public qvtest::TestHome {
 protected:
  void SetUp() override { QVExceptionUtils::GetInstance().SetHandler(&handler); }
  RecordingHandler handler;
};

class Job : public QVWorkerThread {
 public:
  enum Outcome { kReturn, kThrowQV, kThrowOther };
  explicit Job(Outcome outcome) : QVWorkerThread(kQVThreadPriorityHighest), m_outcome(outcome) {}
  // The join has to be in this class: by the time the base destructor runs, the members that run()
  // uses are already gone.
  ~Job() override { join(); }
  std::atomic<int> runs{0};
  // A plain field that the job's thread writes. It may be read only after a join, which orders the
  // two threads.
  std::thread::id ranOn;

 protected:
  void run() override {
    ranOn = std::this_thread::get_id();
    ++runs;
    if (m_outcome == kThrowQV) {
      throw QVException("kQVErrorInternal");
    }
    if (m_outcome == kThrowOther) {
      throw std::runtime_error("boom");
    }
  }

 private:
  Outcome m_outcome;
};

TEST_F(ThreadTest, RunsOnItsOwnThreadAndCanBeStartedAgainAfterJoin) {
  Job job(Job::kReturn);
  EXPECT_EQ(job.GetPriority(), kQVThreadPriorityHighest);
  ASSERT_TRUE(job.start());
  job.join();
  EXPECT_EQ(job.runs.load(), 1);
  EXPECT_NE(job.ranOn, std::this_thread::get_id());
  // The same object is started a second time, so a join must leave it ready for another start.
  ASSERT_TRUE(job.start());
  job.join();
  EXPECT_EQ(job.runs.load(), 2);
  job.join();  // joining again does nothing
  EXPECT_TRUE(handler.reasons.empty());
}

TEST_F(ThreadTest, EscapingExceptionsReachTheHandler) {
  Job qv(Job::kThrowQV);
  Job other(Job::kThrowOther);
  ASSERT_TRUE(qv.start());
  qv.join();
  ASSERT_TRUE(other.start());
  other.join();
  ASSERT_EQ(handler.reasons.size(), 2u);
  EXPECT_EQ(handler.reasons[0], "kQVErrorInternal");
  EXPECT_FALSE(handler.fatal[0]);
  // An exception of a foreign type arrives as a fatal one with a general reason, so its own text
  // "boom" is not what the handler gets.
  EXPECT_EQ(handler.reasons[1], kQVExceptionMsgStr);
  EXPECT_TRUE(handler.fatal[1]);
}

// A job that blocks until released, so a second start can be tried while it runs.
class Gate : public QVWorkerThread {
 public:
  ~Gate() override { join(); }
  void Open() {
    // The flag changes under the mutex that the waiter holds while it tests it, so the wake-up
    // cannot fall between the test and the wait.
    QVLock lock(mutex);
    open = true;
    condition.Broadcast();
  }
  QVMutex mutex;
  QVCondition condition;
  bool open = false;

 protected:
  void run() override {
    QVLock lock(mutex);
    // If the gate was opened before this thread got here, the condition is already true and the
    // wait returns at once.
    condition.Wait(mutex, 60000, [this] { return open; });
  }
};

TEST_F(ThreadTest, SecondStartWhileRunningIsRefusedAndNotifyWakesWaiter) {
  Gate gate;
  ASSERT_TRUE(gate.start());
  EXPECT_FALSE(gate.start());
  gate.Open();
  gate.join();
  EXPECT_TRUE(gate.open);
}

TEST_F(ThreadTest, TimedWaitWithoutNotificationTimesOut) {
  QVMutex mutex;
  QVCondition condition;
  QVLock lock(mutex);
  // With a limit of 0 the result is simply what the condition says at that moment: false for a
  // timeout, true if it already holds.
  EXPECT_FALSE(condition.Wait(mutex, 0, [] { return false; }));
  EXPECT_TRUE(condition.Wait(mutex, 0, [] { return true; }));
}

TEST_F(ThreadTest, MutexCanBeTakenAgainByItsOwner) {
  QVMutex mutex;
  QVLock outer(mutex);
  EXPECT_TRUE(mutex.TryLock());
  // Undoes the second lock alone. The outer one still holds the mutex, so the other thread's
  // attempt below must fail.
  mutex.Unlock();
  std::atomic<bool> otherGotIt{true};
  std::thread other([&] {
    otherGotIt = mutex.TryLock();
    if (otherGotIt) {
      mutex.Unlock();
    }
  });
  other.join();
  EXPECT_FALSE(otherGotIt.load());
}

// A message thread that records the messages it handles; message 99 throws.
class Recorder : public QVThread {
 public:
  // Stops the thread while the members used by HandleMessage still exist.
  ~Recorder() override { Stop(); }
  // Returns a copy made under the lock, so the caller can compare it while the thread goes on.
  std::vector<int> Handled() {
    QVLock lock(mutex);
    return handled;
  }
  QVMutex mutex;
  QVCondition release;
  bool released = true;
  bool inFirst = false;

 protected:
  void HandleMessage(QV_THREAD_MESSAGE message) override {
    QVLock lock(mutex);
    if (message == 1) {
      // Message 1 tells the test that it is being handled and then waits for the release. The wait
      // gives up the mutex meanwhile, otherwise the test could not set the flag. By default
      // released is true, so message 1 does not block.
      inFirst = true;
      release.Broadcast();
      release.Wait(mutex, 60000, [this] { return released; });
    }
    // Recorded before the throw, so message 99 appears among the handled ones.
    handled.push_back(message);
    if (message == 99) {
      throw QVException("kQVSSErrorVimeoUploadFailed");
    }
  }

 private:
  std::vector<int> handled;
};

TEST_F(ThreadTest, MessagesAreHandledInOrderUntilQuitAndExceptionsReachTheHandler) {
  Recorder thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());
  thread.PostMessage(15);
  thread.PostMessage(99);  // throws; the thread goes on
  thread.PostMessage(16);
  thread.Stop();  // the quit message comes after the three
  EXPECT_EQ(thread.Handled(), (std::vector<int>{15, 99, 16}));
  ASSERT_EQ(handler.reasons.size(), 1u);
  EXPECT_EQ(handler.reasons[0], "kQVSSErrorVimeoUploadFailed");
  // A message posted after the end is dropped, so the count below stays at three.
  thread.PostMessage(18);
  thread.flushMessageQueueAndSyncPostMessage(19);  // returns at once: the thread has ended
  EXPECT_EQ(thread.Handled().size(), 3u);
}

TEST_F(ThreadTest, FlushDropsMessagesNotYetHandled) {
  Recorder thread;
  thread.released = false;
  ASSERT_TRUE(thread.Start());
  thread.PostMessage(1);  // blocks the thread until released
  thread.PostMessage(2);
  thread.PostMessage(3);
  {
    QVLock lock(thread.mutex);
    // Once message 1 is being handled it has left the queue, so the queue length counts just the
    // messages behind it.
    thread.release.Wait(thread.mutex, 60000, [&] { return thread.inFirst; });
  }
  ASSERT_TRUE(thread.inFirst);
  // Released once the flush replaced 2 and 3 by 4 in the queue.
  std::thread releaser([&] {
    // The length is 2 until the flush has replaced both messages with 4. This runs on its own
    // thread because the flush call below waits for the blocked thread to get to its message.
    while (thread.GetQueuedMessageCount() != 1) {
      std::this_thread::yield();
    }
    QVLock lock(thread.mutex);
    thread.released = true;
    thread.release.Broadcast();
  });
  thread.flushMessageQueueAndSyncPostMessage(4);
  releaser.join();
  EXPECT_EQ(thread.Handled(), (std::vector<int>{1, 4}));
}

// Stop on one thread queues the quit while another thread flushes: the flush must keep it,
// or Stop waits for ever.
TEST_F(ThreadTest, StopReturnsWhenAFlushFollowsItsQuit) {
  Recorder thread;
  thread.released = false;
  ASSERT_TRUE(thread.Start());
  thread.PostMessage(1);  // blocks the thread until released
  {
    QVLock lock(thread.mutex);
    thread.release.Wait(thread.mutex, 60000, [&] { return thread.inFirst; });
  }
  // Stop waits for the blocked thread to end, so it needs a thread of its own.
  std::thread stopper([&] { thread.Stop(); });
  while (thread.GetQueuedMessageCount() != 1) {  // the quit is queued
    std::this_thread::yield();
  }
  std::thread flusher([&] { thread.flushMessageQueueAndSyncPostMessage(4); });
  // Releasing only at length 2 ensures that the flush has happened while the quit was still
  // queued. The flushing call must also return, although its message is never handled.
  while (thread.GetQueuedMessageCount() != 2) {  // the quit, then 4
    std::this_thread::yield();
  }
  {
    QVLock lock(thread.mutex);
    thread.released = true;
    thread.release.Broadcast();
  }
  flusher.join();
  stopper.join();
  EXPECT_EQ(thread.Handled(), (std::vector<int>{1})) << "the quit came first: 4 is dropped";
}

TEST_F(ThreadTest, WithoutHandlerExceptionsAreOnlyLogged) {
  // Removes the recorder that the fixture installed. Reporting must then cope with having no
  // handler, and the recorder must stay empty.
  QVExceptionUtils::GetInstance().SetHandler(nullptr);
  QVException exception("kQVErrorInternal", "file.cpp", 12);
  QVExceptionUtils::HandleException(exception);
  EXPECT_TRUE(handler.reasons.empty());
}

TEST_F(ThreadTest, DumpFolderIsInTheStateFolder) {
  EXPECT_EQ(QVExceptionUtils::GetDumpFolderPath().GetUTF8Path(),
            (Folders().state / "tenarec" / "dumps").string());
}

}  // namespace
