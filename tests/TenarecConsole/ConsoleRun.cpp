/*
 * Starts a program through RunProgram, with the program's own path at the head of the argument
 * list, an environment made from the test's folder and a time limit worked out on each call.
 */
#include "ConsoleRun.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace qvtest {

ConsoleRun RunConsole(const std::filesystem::path& tempDir,
                      const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onLine,
                      const std::string& program) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, ProgramEnvironment(tempDir), tempDir / "console-errors.txt",
                    ConsoleRunLimit(), onLine);
}

std::chrono::seconds ConsoleRunLimit() {
  // The guard the runs' processes are given; CTest always sets the variable, a program
  // started by hand may not.
  constexpr long kRunsGuard = 300;
  // Text that is not a number reads as 0 and fails the check; the failure is only recorded, so the
  // limit is still returned.
  if (const char* guard = std::getenv("QV_TEST_CASE_TIMEOUT")) {
    EXPECT_GE(std::strtol(guard, nullptr, 10), kRunsGuard)
        << "a case that runs the console program runs in a process of its own with the "
           "runs' guard: its filter belongs in the list of tests/TenarecConsole/CMakeLists.txt";
  }
  // A case timeout of 300 s gives 290 s; one of 15 s gives 10 s, not 5.
  return std::max(CaseTimeout() - std::chrono::seconds(10), std::chrono::seconds(10));
}

}  // namespace qvtest
