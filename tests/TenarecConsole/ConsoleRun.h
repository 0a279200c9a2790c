// Runs the console program as a user runs it, in the test's home, and collects what it
// prints and how it ends.
#pragma once

#include "ProgramRun.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

using ConsoleRun = ProgramRun;

// The folder under the documents folder that a publish writes into, one folder per project.
inline constexpr char kPublishBaseName[] = "My Orvane Dolvera Video Projects Published";

// Runs `program` with `arguments`; `tempDir` takes its standard error and leak settings.
// `onLine` sees each line of standard output as it comes, with the program's process id. A
// run that does not end is killed shortly before the case's own limit: a console left
// running would hold its instance lock. Only a hang comes near that bound, however busy the
// machine.
ConsoleRun RunConsole(const std::filesystem::path& tempDir,
                      const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onLine,
                      const std::string& program);

// The bound of one run of the program: shortly before the case's own limit. A run is a whole
// open (and often a publish or speech to text), so a case that runs the program runs in a
// process of its own with the longer guard (tests/TenarecConsole/CMakeLists.txt); under
// CTest, a case that does not fails here, naming the list it is missing from.
std::chrono::seconds ConsoleRunLimit();

}  // namespace qvtest
