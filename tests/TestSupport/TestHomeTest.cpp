#include "TempFiles.h"
#include "TestHome.h"

#include "QVAssert.h"
#include "QVLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using qvtest::TestHome;

TEST_F(TestHome, WritingIntoTheHomeLeavesTheRealHomeUntouched) {
  const std::string realHome = qvtest::RealEnvironmentValue("HOME");
  const std::string home = std::getenv("HOME");
  ASSERT_NE(home, realHome);
  EXPECT_EQ(home, Home().string());
  const std::string name = ".tenarec-test-home-probe";
  qvtest::WriteFileBytes(std::filesystem::path(home) / name, "x");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home) / name));
  if (!realHome.empty()) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(realHome) / name));
  }
}

TEST_F(TestHome, EveryManagedFolderPointsIntoTheTestRoot) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR",
                           "TENAREC_SYSTEM_ROOT", "TENAREC_RESOURCES_DIR",
                           "TENAREC_ASSETS_DIR"}) {
    const char* value = std::getenv(name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(std::string(value).rfind(Folders().root.string(), 0), 0u) << name;
    EXPECT_TRUE(std::filesystem::is_directory(value)) << name;
  }
  // No runtime folder is named, so the private one under the test's TMPDIR serves.
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  EXPECT_EQ(RuntimeDir().parent_path(), Folders().temp);
}

// The two tests below run in one process when the program runs whole: the second must not
// see what the first changed.
TEST(ProcessStateReset, FirstTestChangesProcessWideState) {
  gQVLogger.LogEnableAtRuntime(true);
  EnableAsserts(false);
  qvtest::WriteFileBytes(qvtest::TempPath("left-over"), "x");
  SUCCEED();
}

TEST(ProcessStateReset, SecondTestSeesAFreshState) {
  EXPECT_FALSE(gQVLogger.IsLogEnabled());
  EXPECT_TRUE(AreAssertsEnabled());
  EXPECT_FALSE(std::filesystem::exists(qvtest::TempPath("left-over")));
}

}  // namespace
