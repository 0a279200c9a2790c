// A program a case started ends with the case, however the case ends: it times out (the
// case watchdog ends the test program), the test program is killed outright (as CTest's
// time-out does), or the case fails with an exception while its program runs. The test
// program here runs a case of its own (disabled in the suite) that starts a shell, which
// starts a second program in its process group and prints both ids; both must be gone after.
#include "NamedCases.h"
#include "ProgramRun.h"
#include "StartedProcesses.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* kEndingVariable = "QV_HARNESS_CASE_ENDING";
constexpr const char* kStartedLine = "started ";

// A process by its id and start time, so that an id taken over by another process after
// the first ended is never taken for it.
struct Process {
  pid_t pid = 0;
  std::string started;

  static std::string StartTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    if (stat.rfind(')') == std::string::npos) return std::string();
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    // Fields after the name: state is the first, the start time the twentieth.
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    return values.size() > 19 && values[0] != "Z" ? values[19] : std::string();
  }
  bool Running() const { return !started.empty() && StartTime(pid) == started; }
};

// The case the test program runs of itself: it starts the shell, prints what started, and
// then ends as its row says (or not at all).
TEST(HarnessCase, DISABLED_StartsProgramsAndEndsAsTold) {
  const char* ending = std::getenv(kEndingVariable);
  ASSERT_NE(ending, nullptr);
  const std::string how = ending;
  qvtest::RunProgram(
      {"/bin/sh", "-c", "sleep 600 & echo \"$$ $!\"; wait"},
      qvtest::ProgramEnvironment(qvtest::CurrentTestFolders().temp),
      qvtest::CurrentTestFolders().temp / "shell-errors.txt", std::chrono::seconds(600),
      [&](pid_t, const std::string& line) {
        // Each started process as "<pid>:<start time>", read while it surely runs.
        std::istringstream ids(line);
        std::string started;
        for (pid_t pid = 0; ids >> pid;) {
          started += " " + std::to_string(pid) + ":" + Process::StartTime(pid);
        }
        std::printf("%s%s\n", kStartedLine, started.c_str());
        std::fflush(stdout);
        if (how == "exception") throw std::runtime_error("the case fails while its program runs");
      });
}

enum class Ending { kCaseTimesOut, kTestProgramKilled, kCaseThrows };

struct EndingCase {
  const char* name;
  Ending ending;
  int status;  // the test program's
};
QV_PRINT_CASE_NAME(EndingCase)

const EndingCase kEndingCases[] = {
    {"the_case_times_out", Ending::kCaseTimesOut, 124},
    {"the_test_program_is_killed", Ending::kTestProgramKilled, 128 + SIGKILL},
    {"the_case_fails_with_an_exception", Ending::kCaseThrows, 1},
};

class StartedProcessesTest : public qvtest::TestHome,
                             public ::testing::WithParamInterface<EndingCase> {};

TEST_P(StartedProcessesTest, WhatACaseStartedEndsWithIt) {
  const EndingCase& row = GetParam();
  const char* how = row.ending == Ending::kCaseTimesOut       ? "time-out"
                    : row.ending == Ending::kTestProgramKilled ? "killed"
                                                               : "exception";
  // A time-out that leaves the case ample time to start its programs first.
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {std::string(kEndingVariable) + "=" + how, "QV_TEST_CASE_TIMEOUT=15"},
      {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"});
  std::vector<Process> started;
  const qvtest::ProgramRun run = qvtest::RunProgram(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
       "--gtest_filter=HarnessCase.DISABLED_StartsProgramsAndEndsAsTold"},
      environment, TempDir() / "case-errors.txt", std::chrono::seconds(120),
      [&](pid_t testProgram, const std::string& line) {
        if (line.rfind(kStartedLine, 0) != 0) return;
        std::istringstream ids(line.substr(std::string(kStartedLine).size()));
        for (std::string id; ids >> id;) {
          const size_t colon = id.find(':');
          started.push_back({std::atoi(id.c_str()), id.substr(colon + 1)});
        }
        if (row.ending == Ending::kTestProgramKilled) kill(testProgram, SIGKILL);
      });
  std::string printed;
  for (const std::string& line : run.lines) printed += line + "\n";
  EXPECT_EQ(run.status, row.status) << printed << run.errors;
  ASSERT_EQ(started.size(), 2u) << "the shell and its second program\n" << printed << run.errors;
  for (const Process& process : started) EXPECT_FALSE(process.started.empty()) << process.pid;

  // They end within a bound that only a program nobody ended would pass.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  auto running = [&] {
    for (const Process& process : started) {
      if (process.Running()) return true;
    }
    return false;
  };
  while (running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const Process& process : started) {
    EXPECT_FALSE(process.Running()) << process.pid << " outlived the case";
    if (process.Running()) kill(process.pid, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedProcessesTest, ::testing::ValuesIn(kEndingCases),
                         qvtest::CaseName());

constexpr const char* kHoldingLine = "holding ";

// The case the test program below runs of itself: forks a process (in a group the keeper
// ends), prints both ids and waits to be killed.
TEST(HarnessCase, DISABLED_ForksAndHolds) {
  const pid_t child = fork();
  if (child == 0) {
    // Holding none of the program's descriptors: its output's end, the keeper's socket.
    setpgid(0, 0);
    syscall(SYS_close_range, 0u, ~0u, 0u);
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  setpgid(child, child);
  qvtest::RecordProcessGroup(child);
  std::printf("%s%d %d\n", kHoldingLine, static_cast<int>(getpid()), static_cast<int>(child));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(600));
}

std::string CommandLine(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The suite's end (scripts/check_leftover_processes.py) looks for the mark in
// /proc/<pid>/environ, which shows the environment a process started with: a test program
// started without the mark, which set it with setenv, was invisible to it, with its keeper
// and what it forked. Each of the three is found.
class LeftoverCheckTest : public qvtest::TestHome {};

TEST_F(LeftoverCheckTest, FindsATestProgramStartedWithoutTheMarkItsKeeperAndItsFork) {
  const char* tree = std::getenv("QV_TEST_TREE");
  ASSERT_NE(tree, nullptr);
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {}, {"QV_TEST_TREE", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"});
  std::vector<pid_t> held;
  std::set<pid_t> found;
  int keepers = 0;
  const qvtest::ProgramRun run = qvtest::RunProgram(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
       "--gtest_filter=HarnessCase.DISABLED_ForksAndHolds"},
      environment, TempDir() / "case-errors.txt", std::chrono::seconds(120),
      [&](pid_t testProgram, const std::string& line) {
        if (line.rfind(kHoldingLine, 0) != 0) return;
        std::istringstream ids(line.substr(std::string(kHoldingLine).size()));
        for (pid_t pid = 0; ids >> pid;) held.push_back(pid);
        if (held.size() != 2) return;
        // What the check's search finds, as the check itself runs it.
        const std::string command =
            "python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); "
            "import check_leftover_processes as check; "
            "print(*check.leftovers(b\"QV_TEST_TREE=\" + sys.argv[2].encode()))' '" +
            std::string(QV_SCRIPTS_DIR) + "' '" + tree + "'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
          for (int pid = 0; std::fscanf(pipe, "%d", &pid) == 1;) found.insert(pid);
          pclose(pipe);
        }
        // The keeper is a fork of the test program: the same command line, a third process.
        const std::string commandLine = CommandLine(testProgram);
        for (const pid_t pid : found) {
          if (pid != held[0] && pid != held[1] && CommandLine(pid) == commandLine) ++keepers;
        }
        kill(testProgram, SIGKILL);
      });
  ASSERT_EQ(held.size(), 2u) << run.errors;
  EXPECT_EQ(found.count(held[0]), 1u) << "the test program was not found";
  EXPECT_EQ(found.count(held[1]), 1u) << "its forked process was not found";
  EXPECT_EQ(keepers, 1) << "its keeper was not found";
}

}  // namespace
