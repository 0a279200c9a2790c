// The main of every test program: a sandboxed environment for the process, a fresh home with
// reset process-wide state for every test, a watchdog that names a case that hangs, and an
// end for every program a case started, however the case or the test program ends.
#include "StartedProcesses.h"
#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class TestHomeListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    qvtest::EnterTestHome(std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    // The case's own objects are gone by now: what they started and left runs no longer.
    if (const int left = qvtest::EndRecordedProcessGroups()) {
      std::fprintf(stderr, "[  ENDED   ] %d program(s) %s.%s left running\n", left,
                   info.test_suite_name(), info.name());
    }
    qvtest::LeaveTestHome();
  }
};

// CTest runs several cases in one process, so its timeout alone would name only the shard.
// When one case runs longer than its limit (qvtest::CaseTimeout(), taken as it starts: what
// it does times how busy the machine is) this prints its name and ends the process, so the
// hung case is the last line of the shard's output.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
 public:
  CaseWatchdog() {
    m_thread = std::thread([this] { Watch(); });
  }
  ~CaseWatchdog() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_case = std::string(info.test_suite_name()) + "." + info.name();
    // The test home, made just before, measured the machine's load for this case.
    m_limit = qvtest::CaseTimeout();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    m_running = true;
    m_changed.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_changed.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      if (!m_running) {
        m_changed.wait(lock);
        continue;
      }
      const auto deadline = m_deadline;
      if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_running &&
          m_deadline == deadline) {
        std::fprintf(stderr, "\n[  HUNG    ] %s did not finish within %lld s (load scale %.1f)\n",
                     m_case.c_str(), static_cast<long long>(m_limit.count()),
                     qvtest::MachineLoadScale());
        std::fflush(stdout);
        std::fflush(stderr);
        qvtest::KillRecordedProcessGroups();
        std::_Exit(124);
      }
    }
  }

  std::chrono::seconds m_limit{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_case;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_running = false;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  qvtest::StartProcessKeeper(argv);
  qvtest::InitializeTestProcess();
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new TestHomeListener);
  auto* watchdog = new CaseWatchdog;
  listeners.Append(watchdog);
  const int result = RUN_ALL_TESTS();
  delete listeners.Release(watchdog);
  qvtest::FinishTestProcess();
  return result;
}
