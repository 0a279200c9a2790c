// The worker thread's exception routing and the recording clock.
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/base/QVClock.h"
#include "tenareccore/base/QVTNWorkerThread.h"
#include "tenareccore/base/QVTNWorkerThreadCallback.h"

#include "AssertRecorder.h"
#include "NamedCases.h"

#include "QVTNException.h"
#include "QVTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs jobs on a real QVTNWorkerThread and checks what its exception handler and the assert
// recorder receive, then drives QVClock from a time the test sets. Each job case wraps a function
// in a Job, joins the thread and compares the handler's calls with the expected ones. The handler
// is called for exceptions that escape on the worker thread, so its list of calls is kept under a
// mutex.
class RecordingHandler : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("unknown");
  }
  void OnException(const QVTNException& exception) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(exception.GetReason().GetUTF8String());
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

class Job : public QVTNWorkerThreadCallback {
 public:
  explicit Job(std::function<void()> body) : m_body(std::move(body)) {}
  void Run() override { m_body(); }

 private:
  std::function<void()> m_body;
};

struct JobCase {
  const char* name;
  std::function<void()> body;
  const char* expectedCall;  // "" for none
  const char* expectedAssert;
};
QV_PRINT_CASE_NAME(JobCase)

const JobCase kJobCases[] = {
    {"returns_normally", [] {}, "", ""},
    {"throws_its_key", [] { QVTN_THROW("kQVTNExceptionIniFileError"); },
     "kQVTNExceptionIniFileError", "QVCustomException in QVTNWorkerThread"},
    {"throws_a_standard_exception", [] { throw std::runtime_error("disk"); }, "unknown",
     "Exception in QVTNWorkerThread"},
    {"throws_anything_else", [] { throw 42; }, "unknown", "Exception in QVTNWorkerThread"},
};

class WorkerThreadTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(WorkerThreadTest, EscapingExceptionsReachTheHandler) {
  const JobCase& c = GetParam();
  qvtest::AssertRecorder asserts;
  RecordingHandler handler;
  Job job(c.body);
  {
    // Declared after the handler and the job it refers to, and in its own block, so the thread is
    // gone before the results are read.
    QVTNWorkerThread thread(handler, job, kQVThreadPriorityHighest);
    ASSERT_TRUE(thread.start());
    thread.join();
  }
  const std::vector<std::string> calls = handler.Calls();
  // An empty expectedCall means no call and no assert at all; expectedAssert is then not looked
  // at.
  if (std::string(c.expectedCall).empty()) {
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(asserts.Count(), 0u);
  } else {
    // Compares the whole list, so a second report of the same exception fails too.
    EXPECT_EQ(calls, std::vector<std::string>{c.expectedCall});
    EXPECT_TRUE(asserts.Saw(c.expectedAssert));
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, WorkerThreadTest, ::testing::ValuesIn(kJobCases),
                         qvtest::CaseName());

TEST(QVTNWorkerThreadTest, DeletingARunningThreadWaitsForItsJob) {
  RecordingHandler handler;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  Job job([&] {
    while (!release.load()) std::this_thread::yield();
    finished = true;
  });
  {
    // No join here: leaving the block runs the destructor, which alone must wait until the job has
    // set finished.
    QVTNWorkerThread thread(handler, job, kQVThreadPriorityNormal);
    ASSERT_TRUE(thread.start());
    release = true;
  }
  EXPECT_TRUE(finished.load());
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reads m_now at each call, so assigning it moves time without sleeping.
    QVTime::SetClockForTesting([this] { return m_now.load(); });
  }
  std::atomic<uint64_t> m_now{1000};
};

TEST_F(ClockTest, CountsFromStartAndFreezesAtEnd) {
  QVClock clock;
  EXPECT_EQ(clock.GetClockTime(), 0u);  // never started
  m_now = 5000;
  EXPECT_EQ(clock.GetClockTime(), 0u);
  clock.Start();
  EXPECT_EQ(clock.GetClockTime(), 0u);
  m_now = 35000;
  // Started at 5000, now 35000: 30000 elapsed.
  EXPECT_EQ(clock.GetClockTime(), 30000u);
  clock.End();
  m_now = 99000;
  EXPECT_EQ(clock.GetClockTime(), 30000u);
  clock.Start();  // starts again from 0
  m_now = 100000;
  // The second start was at 99000, so 100000 gives 1000 and the earlier 30000 is dropped.
  EXPECT_EQ(clock.GetClockTime(), 1000u);
}

}  // namespace
