#include "QVProcessUtil.h"
#include "QVTestHooks.h"

#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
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

class QVProcessUtilAnotherMeTest : public qvtest::TestHome {
 protected:
  void TearDown() override { QVProcessUtil::ResetForTesting(); }
};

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

TEST_F(QVProcessUtilAnotherMeTest, AnotherProcessOfTheSameExecutableNameCountsUntilItEnds) {
  const fs::path copy = TempDir() / "TenarecSecondInstance";
  const fs::path sleep = qvtest::FindProgramOnPath("sleep");
  ASSERT_FALSE(sleep.empty()) << "sleep is not on PATH";
  fs::copy_file(sleep, copy);
  fs::permissions(copy, fs::perms::owner_all);
  EXPECT_FALSE(QVProcessUtil::IsAnotherMeRunning("TenarecSecondInstance"));
  {
    ChildProcess other(copy.string(), "TenarecSecondInstance");
    ASSERT_EQ(other.error(), 0);
    EXPECT_TRUE(QVProcessUtil::IsAnotherMeRunning("tenarecsecondinstance.exe"));
  }
  EXPECT_FALSE(QVProcessUtil::IsAnotherMeRunning("TenarecSecondInstance"));
  EXPECT_EQ(QVProcessUtil::GetProcessWidnowUsingProcessImagePath(QVString(copy.string().c_str()),
                                                                 QVString(), true),
            nullptr)
      << "another process's window is out of reach";
}

TEST_F(QVProcessUtilAnotherMeTest, ATestFixesBothAnswersUntilTheReset) {
  int window = 0;
  QVProcessUtil::SetAnotherMeRunningForTesting(true);
  QVProcessUtil::SetAnotherMeWindowForTesting(&window);
  EXPECT_TRUE(QVProcessUtil::IsAnotherMeRunning("TenarecNoSuchProgram"));
  EXPECT_EQ(QVProcessUtil::GetProcessWidnowUsingProcessImagePath("/x/Tenarec", QVString(), true),
            &window);
  QVProcessUtil::ResetForTesting();
  EXPECT_FALSE(QVProcessUtil::IsAnotherMeRunning("TenarecNoSuchProgram"));
  EXPECT_EQ(QVProcessUtil::GetProcessWidnowUsingProcessImagePath("/x/Tenarec", QVString(), true),
            nullptr);
}

}  // namespace
