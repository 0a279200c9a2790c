// Where the registry keeps its files and how it writes them. The layer stands below the
// foundation, which knows the system's folders and owns the replacing file writer, so the
// foundation hands both in when it is loaded; until then the registry is empty and refuses
// writes.
#pragma once

#include "QVWin32Export.h"

#include <functional>
#include <string>

struct QVWin32RegistryFiles {
  // The UTF-8 path of a root's file: `machine` for HKEY_LOCAL_MACHINE, else
  // HKEY_CURRENT_USER. Asked at every access, so a test may point it elsewhere.
  std::function<std::string(bool machine)> path;
  // Replaces the root's file with `text` whole (making its folder); false leaves the old file.
  std::function<bool(bool machine, const std::string& text)> replace;
  // One line for the log (a malformed line of a file, a failed write).
  std::function<void(const std::string& line)> log;
};

QVWIN32_EXPORT void QVWin32SetRegistryFiles(QVWin32RegistryFiles files);
