// Fixture for tests that touch files, settings or the environment: every test already runs
// in its own temporary home (see TestEnvironment.h); this gives the folders short names.
#pragma once

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvtest {

class TestHome : public ::testing::Test {
 protected:
  const TestFolders& Folders() const { return CurrentTestFolders(); }
  std::filesystem::path Home() const { return Folders().home; }
  std::filesystem::path TempDir() const { return Folders().temp; }
  std::filesystem::path SystemRoot() const { return Folders().systemRoot; }
  std::filesystem::path ResourcesDir() const { return Folders().resources; }
  std::filesystem::path AssetsDir() const { return Folders().assets; }
  std::filesystem::path DocumentsDir() const { return Folders().documents; }
  std::filesystem::path ConfigDir() const { return Folders().config; }
  std::filesystem::path RuntimeDir() const { return Folders().runtime; }
};

}  // namespace qvtest
