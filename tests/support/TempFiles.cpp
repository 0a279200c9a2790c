/*
 * Reads and writes whole files as raw bytes, where a failed open or write marks the test failed
 * but lets it run on.
 */
#include "TempFiles.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qvtest {

std::filesystem::path TempPath(const std::string& name) {
  // An absolute name replaces the temporary folder instead of going under it.
  return CurrentTestFolders().temp / name;
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // A folder that could not be made shows up below, as a stream that fails to open.
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error reaches the check.
  out.close();
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  // Throws when the folder does not exist.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // With folder /t, /t/a/b.txt gets the key "a/b.txt"; an unreadable file keeps an empty entry.
    files[std::filesystem::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
  }
  return files;
}

}  // namespace qvtest
