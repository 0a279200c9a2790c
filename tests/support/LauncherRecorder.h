// A program of the test's in place of one of the desktop's launchers (xdg-open, xdg-email):
// it writes its arguments, one a line, to a file beside itself, which the test reads once
// the launchers have ended. Header-only.
#pragma once

#include "TempFiles.h"

#include "QVWin32Testing.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qvtest {

// Returns the file the arguments go to.
inline std::filesystem::path InstallLauncherRecorder(const std::string& name,
                                                     const std::filesystem::path& folder) {
  const auto script = folder / (name + ".sh");
  WriteFileBytes(script,
                 "#!/bin/sh\n"
                 "out=\"$0.args\"\n"
                 ": > \"$out\"\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n");
  chmod(script.c_str(), 0755);
  QVWin32SetLauncherForTesting(name, script.string());
  return script.string() + ".args";
}

// The recorded arguments, after waiting for every started launcher.
inline std::vector<std::string> RecordedLauncherArguments(const std::filesystem::path& file) {
  QVWin32WaitForLaunchersForTesting();
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(file);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace qvtest
