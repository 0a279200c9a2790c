// The pipe watchdog counts a wait only when a thread blocked opening the pipe, which it then
// releases; code that opens the pipe without waiting, or does nothing with it for as long as
// it likes, is never taken for a wait.
#include "NamedCases.h"
#include "PipeWatchdog.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class PipeUse { kBlockingOpen, kOpenWithoutWaiting, kNothing };

struct PipeUseCase {
  const char* name;
  PipeUse use;
  bool waited;
};
QV_PRINT_CASE_NAME(PipeUseCase)

const PipeUseCase kPipeUseCases[] = {
    {"an_open_that_waits_is_a_wait", PipeUse::kBlockingOpen, true},
    {"an_open_without_waiting_held_open_is_none", PipeUse::kOpenWithoutWaiting, false},
    {"slowness_alone_is_none", PipeUse::kNothing, false},
};

class PipeWatchdogTest : public qvtest::TestHome,
                         public ::testing::WithParamInterface<PipeUseCase> {
 protected:
  // Waits (a generous bound) until the watchdog has looked `more` times beyond now.
  static bool LetItLook(qvtest::PipeWatchdog& watchdog, int more) {
    const int target = watchdog.Looks() + more;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watchdog.Looks() < target) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

TEST_P(PipeWatchdogTest, CountsOnlyAThreadBlockedOnThePipe) {
  const PipeUseCase& row = GetParam();
  const auto pipe = TempDir() / "pipe.txt";
  qvtest::PipeWatchdog watchdog(pipe);
  ASSERT_TRUE(watchdog.Made());
  switch (row.use) {
    case PipeUse::kBlockingOpen: {
      std::atomic<bool> released{false};
      std::thread reader([&] {
        const int fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        char byte;
        if (fd >= 0) {
          [[maybe_unused]] const ssize_t got = read(fd, &byte, 1);
          close(fd);
        }
        released = true;
      });
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!released && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(released) << "the watchdog never released the open";
      if (!released) close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      reader.join();
      break;
    }
    case PipeUse::kOpenWithoutWaiting: {
      const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_TRUE(LetItLook(watchdog, 5));
      close(fd);
      break;
    }
    case PipeUse::kNothing:
      EXPECT_TRUE(LetItLook(watchdog, 5));
      break;
  }
  EXPECT_EQ(watchdog.Waited(), row.waited);
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeWatchdogTest, ::testing::ValuesIn(kPipeUseCases),
                         qvtest::CaseName());

}  // namespace
