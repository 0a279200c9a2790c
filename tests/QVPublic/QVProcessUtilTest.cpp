#include "QVProcessUtil.h"
#include "QVTestHooks.h"

#include "LogCapture.h"
#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A child process for the test's duration. posix_spawn returns only after the child has
// executed the program, so it is found under its new name at once.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::string& argv0) {
    std::vector<std::string> args = {argv0, "30"};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    m_error = posix_spawnp(&m_pid, program.c_str(), nullptr, nullptr, argv, environ);
  }
  ~ChildProcess() {
    if (m_error == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  int m_error = 0;
};

struct RunningCase {
  const char* name;
  const char* asked;
  bool expectRunning;
};
QV_PRINT_CASE_NAME(RunningCase)

// Runs: "sleep", and a copy of it whose file name is longer than the kernel keeps
// ("TenarecLongNamedSleeper", started as "tenarec-arg-helper").
const RunningCase kRunningCases[] = {
    {"kernel_name", "sleep", true},
    {"any_case", "SLEEP", true},
    {"with_exe_suffix", "Sleep.EXE", true},
    {"long_executable_name", "tenareclongnamedsleeper.exe", true},
    {"first_argument", "tenarec-arg-helper", true},
    {"prefix_of_a_name", "slee", false},
    {"name_that_runs_nowhere", "TenarecNoSuchProgram.exe", false},
    {"only_the_suffix", ".exe", false},
    {"empty", "", false},
};

class QVProcessUtilRunningTest : public qvtest::TestHome,
                                 public ::testing::WithParamInterface<RunningCase> {};

TEST_P(QVProcessUtilRunningTest, FindsProcessesByExecutableNameWithoutCaseOrExeSuffix) {
  const fs::path copy = TempDir() / "TenarecLongNamedSleeper";
  const fs::path sleep = qvtest::FindProgramOnPath("sleep");
  ASSERT_FALSE(sleep.empty()) << "sleep is not on PATH";
  fs::copy_file(sleep, copy);
  fs::permissions(copy, fs::perms::owner_all);
  ChildProcess sleeper("sleep", "sleep");
  ChildProcess helper(copy.string(), "tenarec-arg-helper");
  ASSERT_EQ(sleeper.error(), 0);
  ASSERT_EQ(helper.error(), 0);

  EXPECT_EQ(QVProcessUtil::IsProcessRunning(GetParam().asked), GetParam().expectRunning);
}

INSTANTIATE_TEST_SUITE_P(Rows, QVProcessUtilRunningTest, ::testing::ValuesIn(kRunningCases),
                         qvtest::CaseName());

TEST(QVProcessUtilTest, AStandInLooksRunningUntilEveryRegistrationIsUndone) {
  const QVString name("POWERPNT.EXE");
  EXPECT_FALSE(QVProcessUtil::IsProcessRunning("powerpnt"));
  QVProcessUtil::RegisterStandInProcess(name);
  QVProcessUtil::RegisterStandInProcess("powerpnt");  // the same name, counted twice
  EXPECT_TRUE(QVProcessUtil::IsProcessRunning("PowerPnt.exe"));
  EXPECT_FALSE(QVProcessUtil::IsProcessRunning("WINWORD.EXE"));

  QVProcessUtil::UnregisterStandInProcess(name);
  EXPECT_TRUE(QVProcessUtil::IsProcessRunning(name)) << "one registration is left";
  QVProcessUtil::UnregisterStandInProcess(name);
  EXPECT_FALSE(QVProcessUtil::IsProcessRunning(name));
  QVProcessUtil::UnregisterStandInProcess(name);
  QVProcessUtil::RegisterStandInProcess(name);
  EXPECT_TRUE(QVProcessUtil::IsProcessRunning(name)) << "an extra undo is not remembered";

  QVResetProcessStateForTesting();
  EXPECT_FALSE(QVProcessUtil::IsProcessRunning(name));
}

class InstanceLockTest : public qvtest::TestHome {
 protected:
  void TearDown() override { QVProcessUtil::ResetForTesting(); }
};

TEST_F(InstanceLockTest, OneRunPerUserRuntimeFolderUntilTheHolderEnds) {
  {
    QVInstanceLock first("TenarecConsole");
    EXPECT_FALSE(first.IsHeldByAnotherRun());
    EXPECT_TRUE(fs::exists(RuntimeDir() / "tenarecconsole.lock"));
    EXPECT_TRUE(QVInstanceLock("tenarecconsole.exe").IsHeldByAnotherRun()) << "the same program";
    EXPECT_FALSE(QVInstanceLock("TenarecOther").IsHeldByAnotherRun()) << "another program";

    // Another user's runs have a runtime folder of their own.
    const fs::path other = TempDir() / "other-user-runtime";
    fs::create_directory(other);
    fs::permissions(other, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    EXPECT_FALSE(QVInstanceLock("TenarecConsole").IsHeldByAnotherRun());
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_FALSE(QVInstanceLock("TenarecConsole").IsHeldByAnotherRun()) << "given back";

  // A holder killed outright gives it back too.
  const std::string lockFile = (RuntimeDir() / "tenarecconsole.lock").string();
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Only async-signal-safe calls in the child of a threaded program.
    const int fd = open(lockFile.c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    for (;;) pause();
  }
  bool held = false;
  for (int wait = 0; wait < 2000 && !held; ++wait) {
    held = QVInstanceLock("TenarecConsole").IsHeldByAnotherRun();
    if (!held) usleep(5000);
  }
  EXPECT_TRUE(held) << "another process's lock";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  const bool freed = !QVInstanceLock("TenarecConsole").IsHeldByAnotherRun();
  EXPECT_TRUE(freed);
}

TEST_F(InstanceLockTest, WithoutARuntimeFolderTheUsersOwnPrivateFolderServes) {
  const fs::path own = RuntimeDir();
  ASSERT_EQ(own.filename(), "tenarec-runtime-" + std::to_string(geteuid()));
  {
    QVInstanceLock first("TenarecConsole");
    EXPECT_TRUE(QVInstanceLock("TenarecConsole").IsHeldByAnotherRun());
  }
  EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(own / "tenarecconsole.lock"));

  // A folder of that name that others may enter is no private folder: no lock is taken
  // there, and the run goes on.
  fs::permissions(own, fs::perms::owner_all | fs::perms::others_all);
  QVInstanceLock first("TenarecConsole");
  EXPECT_FALSE(QVInstanceLock("TenarecConsole").IsHeldByAnotherRun());
}

// XDG_RUNTIME_DIR that is not the user's own private folder (one everybody may write in,
// as a shared sticky folder, or a link) is passed over for the private one: a lock file
// that someone else holds there refuses no run.
TEST_F(InstanceLockTest, ARuntimeFolderThatIsNotPrivateIsPassedOver) {
  const fs::path own = RuntimeDir();
  const fs::path shared = TempDir() / "shared";
  const fs::path target = TempDir() / "private-target";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(target);
  fs::permissions(target, fs::perms::owner_all);
  fs::create_directory_symlink(target, TempDir() / "link");
  struct Row {
    const char* name;
    fs::path runtime;
    fs::path lockFolder;  // where the lock must be taken
  };
  const Row rows[] = {
      {"shared_sticky_folder", shared, own},
      {"link_to_a_private_folder", TempDir() / "link", own},
      {"private_folder", target, target},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Another run's lock, held, in the named folder, open to everybody.
    const fs::path foreign = row.runtime / "tenarecconsole.lock";
    const int fd = open(foreign.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0666);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    setenv("XDG_RUNTIME_DIR", row.runtime.c_str(), 1);
    {
      QVInstanceLock lock("TenarecConsole");
      EXPECT_EQ(lock.IsHeldByAnotherRun(), row.lockFolder == row.runtime);
      if (row.lockFolder != row.runtime) {
        EXPECT_TRUE(QVInstanceLock("TenarecConsole").IsHeldByAnotherRun()) << "taken in " << own;
      }
    }
    unsetenv("XDG_RUNTIME_DIR");
    close(fd);
    fs::remove(foreign);
  }
}

// A later start asks the holder to show itself: the holder's callback runs and the asker
// learns it, also in a runtime folder whose path is too long for a socket address. A
// holder that does not answer (or has ended) is not shown.
TEST_F(InstanceLockTest, ALaterStartAsksTheHolderToShowItself) {
  const fs::path deep = TempDir() / std::string(120, 'd');
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all);
  for (const fs::path& runtime : {RuntimeDir(), deep}) {
    SCOPED_TRACE(runtime.string());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
      QVInstanceLock holder("TenarecConsole");
      EXPECT_FALSE(QVInstanceLock("TenarecConsole").AskHolderToShow()) << "not answering yet";
      std::atomic<int> shown{0};
      ASSERT_TRUE(holder.AnswerShowRequests([&] { ++shown; }));
      QVInstanceLock later("TenarecConsole");
      ASSERT_TRUE(later.IsHeldByAnotherRun());
      EXPECT_TRUE(later.AskHolderToShow());
      EXPECT_TRUE(later.AskHolderToShow());
      EXPECT_EQ(shown.load(), 2);
      EXPECT_FALSE(holder.AskHolderToShow()) << "the holder asks nobody";
    }
    EXPECT_FALSE(fs::exists(runtime / "tenarecconsole.show")) << "removed with the lock";
    EXPECT_FALSE(QVInstanceLock("TenarecConsole").AskHolderToShow());
    unsetenv("XDG_RUNTIME_DIR");
  }
}


// What the holder does while a later start waits for it.
enum class HolderStep { kListens, kEnds, kNone };

struct StartingHolderCase {
  const char* name;
  bool answers;     // what the holder says it answers
  HolderStep step;  // once the later start waits (or, for kNone, not at all)
  bool shown;
  bool laterHolds;  // the later start took the lock
};
QV_PRINT_CASE_NAME(StartingHolderCase)

const StartingHolderCase kStartingHolderCases[] = {
    {"holder_listens_once_started", true, HolderStep::kListens, true, false},
    {"holder_ends_while_starting", true, HolderStep::kEnds, false, true},
    {"holder_that_answers_nothing_is_not_waited_for", false, HolderStep::kNone, false, false},
};

class InstanceLockStartingHolderTest : public InstanceLockTest,
                                       public ::testing::WithParamInterface<StartingHolderCase> {};

// A start close behind another finds the lock taken long before the holder listens (its
// whole start lies between): it waits for a holder that will answer, and is shown; takes
// the lock of one that ended meanwhile; and does not wait for one that answers nothing.
TEST_P(InstanceLockStartingHolderTest, ALaterStartWaitsForAHolderThatWillAnswer) {
  const StartingHolderCase& row = GetParam();
  qvtest::LogCapture log;
  auto holder = std::make_unique<QVInstanceLock>("TenarecConsole", row.answers);
  QVInstanceLock later("TenarecConsole");
  ASSERT_TRUE(later.IsHeldByAnotherRun());
  std::atomic<int> shown{0};
  bool answer = false;
  std::atomic<bool> asked{false};
  std::thread asking([&] {
    answer = later.AskHolderToShow();
    asked = true;
  });
  if (row.step != HolderStep::kNone) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Contains("waiting for it to listen") && !asked &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(log.Contains("waiting for it to listen")) << "the later start did not wait";
    if (row.step == HolderStep::kListens) {
      EXPECT_TRUE(holder->AnswerShowRequests([&] { ++shown; }));
    } else {
      holder.reset();
    }
  }
  asking.join();
  EXPECT_EQ(answer, row.shown);
  EXPECT_EQ(shown.load(), row.shown ? 1 : 0);
  EXPECT_EQ(!later.IsHeldByAnotherRun(), row.laterHolds);
  if (row.step == HolderStep::kNone) {
    EXPECT_FALSE(log.Contains("waiting for it to listen")) << "a holder that answers nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstanceLockStartingHolderTest,
                         ::testing::ValuesIn(kStartingHolderCases), qvtest::CaseName());

}  // namespace
