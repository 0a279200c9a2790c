/*
 * Checks that the process-wide publish logger opens its log file when first fetched, leaves that
 * file empty whatever is logged, and copes with a missing folder.
 */
#include "QVFLVPubLogger.h"

#include "TestEnvironment.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test opens the log in its own folders.
QV_TEST_STATE_RESET([] { QVFLVPubLogger::ResetForTesting(); });

class QVFLVPubLoggerTest : public qvtest::TestHome {};

TEST_F(QVFLVPubLoggerTest, OneInstanceForTheProcess) {
  EXPECT_EQ(&QVFLVPubLogger::GetLogger(), &QVFLVPubLogger::GetLogger());
}

TEST_F(QVFLVPubLoggerTest, OpensItsFileAndWritesNothing) {
  const std::filesystem::path file = SystemRoot() / "C" / "TesseloLog.log";
  // The folder has to exist before GetLogger runs, since the file is expected right after that
  // call and before anything is logged.
  std::filesystem::create_directories(file.parent_path());
  QVFLVPubLogger& logger = QVFLVPubLogger::GetLogger();
  ASSERT_TRUE(std::filesystem::exists(file));
  logger.Log(kQVLogError, "FLV Publish", "queue full %d", __FILE__, __LINE__);
  logger.LogFmtd(kQVLogVerbose, "FLV Publish", "pushed %d samples", 12);
  EXPECT_EQ(0u, std::filesystem::file_size(file));
}

TEST_F(QVFLVPubLoggerTest, MissingFolderLeavesTheLoggerUsable) {
  // Removed before the logger is first fetched, so opening fails; logging must then neither crash
  // nor create the folder.
  std::filesystem::remove_all(SystemRoot() / "C");
  QVFLVPubLogger::GetLogger().LogFmtd(kQVLogWarning, "FLV Publish", "late by %d", 3);
  EXPECT_FALSE(std::filesystem::exists(SystemRoot() / "C" / "TesseloLog.log"));
}

}  // namespace
