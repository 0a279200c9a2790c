// Small file helpers for tests; paths default into the running test's temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qvtest {

// A path in the test's temporary folder (the file is not created).
std::filesystem::path TempPath(const std::string& name);
// Writes bytes to the file, creating its folder; fails the test when it cannot.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; fails the test and returns "" when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Every file under the folder (its path from the folder) with its bytes: compared before and
// after a step, it shows that the step changed no file.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder);

// Sets the program's working folder for its lifetime, then goes back to the one before.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder)
      : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(m_old); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path m_old;
};

}  // namespace qvtest
