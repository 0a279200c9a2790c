// A program a case started ends with the case, however the case ends: it times out (the
// case watchdog ends the test program), the test program is killed outright (as CTest's
// time-out does), or the case fails with an exception while its program runs. The test
// program here runs a case of its own (disabled in the suite) that starts a shell, which
// starts a second program in its process group and prints both ids; both must be gone after.
#include "NamedCases.h"
#include "ProgramRun.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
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

}  // namespace
