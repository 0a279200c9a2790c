#include "ConsoleRun.h"

#include "TestEnvironment.h"

#include <algorithm>
#include <chrono>

namespace qvtest {

ConsoleRun RunConsole(const std::filesystem::path& tempDir,
                      const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onLine,
                      const std::string& program) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto limit =
      std::max(CaseTimeout() - std::chrono::seconds(10), std::chrono::seconds(10));
  return RunProgram(argv, ProgramEnvironment(tempDir), tempDir / "console-errors.txt", limit,
                    onLine);
}

}  // namespace qvtest
