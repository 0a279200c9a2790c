// Reads zip archives back with Info-ZIP's own tools (unzip, zipinfo), so tests see an
// archive as any other reader does. Needs MediaProbe.cpp for running the tools.
#pragma once

#include "MediaProbe.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

// Fails the test unless `unzip -t` finds every entry of the archive intact.
inline void ExpectZipIntact(const std::filesystem::path& zip) {
  RunTool("unzip -tqq " + ShellQuoted(zip));
}

// The entries' names, in archive order.
inline std::vector<std::string> ZipEntryNames(const std::filesystem::path& zip) {
  std::vector<std::string> names;
  std::istringstream in(RunTool("zipinfo -1 " + ShellQuoted(zip)));
  for (std::string line; std::getline(in, line);) {
    names.push_back(line);
  }
  return names;
}

// One entry's bytes.
inline std::string ZipEntryBytes(const std::filesystem::path& zip, const std::string& name) {
  return RunTool("unzip -p " + ShellQuoted(zip) + " " + ShellQuoted(name));
}

// One entry's modification time as zipinfo prints it: "yyyymmdd.hhmmss", local time.
inline std::string ZipEntryTime(const std::filesystem::path& zip, const std::string& name) {
  std::istringstream in(RunTool("zipinfo -T -s " + ShellQuoted(zip) + " " + ShellQuoted(name)));
  std::string field;
  std::string previous;
  // "-rw-r--r--  3.0 unx  5 tx defN 20200517.102030 name": the field before the name.
  while (in >> field) {
    if (field == name) {
      return previous;
    }
    previous = field;
  }
  return std::string();
}

}  // namespace qvtest
