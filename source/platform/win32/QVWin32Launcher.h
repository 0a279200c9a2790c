// The desktop's launchers (xdg-open, xdg-email) for the stand-ins that open files and
// addresses or prepare mail: found on PATH, started with posix_spawnp and their arguments
// as separate strings, so no shell ever reads an argument. Tests put a program of their
// own in a launcher's place (QVWin32Testing.h).
#pragma once

#include "QVWin32Export.h"

#include <chrono>
#include <string>
#include <vector>

// Whether the launcher can be started: its test replacement is an executable file, or an
// executable of that name is on PATH.
QVWIN32_EXPORT bool QVWin32HasLauncher(const std::string& name);
// Starts the launcher with `arguments` (argv[1] on) and returns without waiting; a thread
// collects its end. 0 when it started, else the errno of the failed start (ENOENT for a
// missing launcher).
QVWIN32_EXPORT int QVWin32StartLauncher(const std::string& name,
                                        const std::vector<std::string>& arguments);
// The same, then waits up to `wait` for the launcher's verdict: 0 when it started and is
// still running or ended with status 0, kQVWin32LauncherFailed when it ended otherwise
// within the wait (an opener that found no program for the file), else the errno of the
// failed start.
constexpr int kQVWin32LauncherFailed = -1;
QVWIN32_EXPORT int QVWin32StartLauncherAndWatch(const std::string& name,
                                                const std::vector<std::string>& arguments,
                                                std::chrono::milliseconds wait);
