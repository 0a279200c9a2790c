// A program of the project run as a user runs it, from its command line: its standard output
// read line by line as it comes, its standard error kept in a file, its exit status. It runs
// in a process group of its own, which is ended whole when the run ends, however it ends
// (the program's own end, its limit passed, an exception out of a line's handler, the test
// program's end: StartedProcesses.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct ProgramRun {
  int status = -1;  // the exit status; 128 + the signal when a signal ended it
  long peakResidentKB = -1;  // the program's own largest resident set (KiB) as last seen
                             // while it ran (read every tenth of a second)
  std::vector<std::string> lines;
  std::string errors;
};

// The test's environment for a program of the sanitizer build: its leak check suppresses
// what Mesa's software driver and fontconfig keep for the process's life (the suppressions
// file goes to `folder`); `set` entries ("NAME=value") replace the test's, and the names in
// `unset` are left out.
std::vector<std::string> ProgramEnvironment(const std::filesystem::path& folder,
                                            const std::vector<std::string>& set = {},
                                            const std::vector<std::string>& unset = {});

// Runs `argv` (argv[0] the program's path) with `environment`, its standard error into
// `errorsFile`. `onLine` sees each line of standard output as it comes, with the program's
// process id. A run that has not ended after `limit` is killed; whatever the program left
// running in its process group is ended once it has.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& errorsFile, std::chrono::seconds limit,
                      const std::function<void(pid_t, const std::string&)>& onLine = nullptr);

}  // namespace qvtest
