// Runs the console program as a user runs it, in the test's home, and collects what it
// prints and how it ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct ConsoleRun {
  int status = -1;  // the exit status; 128 + the signal when a signal ended it
  std::vector<std::string> lines;
  std::string errors;
};

// Runs `program` with `arguments`; `tempDir` takes its standard error and leak settings.
// `onLine` sees each line of standard output as it comes, with the program's process id. A
// run that does not end within 50 s is killed.
ConsoleRun RunConsole(const std::filesystem::path& tempDir,
                      const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onLine,
                      const std::string& program);

}  // namespace qvtest
