/*
 * Checks the start and stop of the core by effects visible from outside, namely whether a timer
 * can be armed and which lines reach the log, and checks a file copy that is tried at most five
 * times. The copy tests let the fault injection layer record calls, and in some cases fail them,
 * before they start the copy. They then compare the number of recorded attempts with what is left
 * in the target file.
 */
#include "tenareccore/base/QVTNInitTerminate.h"

#include "project/CopyFileWithRetries.h"

#include "AssertRecorder.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVFile.h"
#include "QVLogger.h"
#include "QVTimerService.h"
#include "QVUITimer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void NoTick(uint64_t, void*) {}

// Arming a timer serves as the probe for a running timer service. A timer that was created is
// killed at once, so the probe can be repeated and leaves nothing behind.
bool CanArmTimer() {
  uint64_t id = 0;
  if (!QVCreateUITimer(1000, &id, NoTick, nullptr)) return false;
  QVKillUITimer(id);
  return true;
}

class QVTNInitTerminateTest : public qvtest::TestHome {};

TEST_F(QVTNInitTerminateTest, InitializeStartsAndTerminateStopsTheTimerService) {
  // If a service were already running, the check after Initialize would prove nothing, so the test
  // stops.
  ASSERT_FALSE(CanArmTimer()) << "a timer service runs before the test";
  QVTNInitTerminate::Initialize();
  EXPECT_TRUE(CanArmTimer());
  QVTNInitTerminate::Terminate();
  EXPECT_FALSE(CanArmTimer());
}

TEST_F(QVTNInitTerminateTest, LogsEachStepWhenLoggingIsOn) {
  const std::string log = qvtest::TempPath("core.log").string();
  gQVLogger.SetLogFilePath(QVString(log));
  gQVLogger.LogEnableAtRuntime(true);
  QVTNInitTerminate::Initialize();
  QVTNInitTerminate::Terminate();
  // The logger is a global object, so logging is switched off again before the file is read.
  gQVLogger.LogEnableAtRuntime(false);

  const std::string text = qvtest::ReadFileBytes(log);
  const size_t init = text.find("QVTNInitTerminate::Initialize()");
  const size_t term = text.find("QVTNInitTerminate::Terminate()");
  ASSERT_NE(init, std::string::npos);
  // npos is the largest size_t, so without this check a missing Terminate line would pass the
  // order comparison below.
  ASSERT_NE(term, std::string::npos);
  EXPECT_LT(init, term);
}

class CopyFileWithRetriesTest : public qvtest::TestHome {
 protected:
  // The target is only named, not created, so a test that needs an existing one writes it itself.
  void SetUp() override {
    m_source = qvtest::TempPath("tnmanifest.xml");
    m_target = qvtest::TempPath("tnmanifest0.xml");
    qvtest::WriteFileBytes(m_source, "<lecture_data/>");
  }

  int CopyAttempts() const {
    int attempts = 0;
    for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
      // The record can hold other operations too; the comparison adds 1 for a file copy and 0 for
      // anything else.
      attempts += call.operation == QVFaultOperation::kFileCopy;
    }
    return attempts;
  }

  std::filesystem::path m_source;
  std::filesystem::path m_target;
};

TEST_F(CopyFileWithRetriesTest, CopiesAtTheFirstAttempt) {
  QVFaultInjection::RecordCallsForTesting(true);
  EXPECT_TRUE(CopyFileWithRetries(QVFile(m_source.string().c_str()), QVFile(m_target.string().c_str())));
  EXPECT_EQ(CopyAttempts(), 1);
  EXPECT_EQ(qvtest::ReadFileBytes(m_target), "<lecture_data/>");
}

// An existing target is not overwritten. It stays in place between attempts, so each of the five
// fails in the same way.
TEST_F(CopyFileWithRetriesTest, ExistingTargetFailsFiveTimesAndStaysUnchanged) {
  qvtest::WriteFileBytes(m_target, "older snapshot");
  QVFaultInjection::RecordCallsForTesting(true);
  EXPECT_FALSE(CopyFileWithRetries(QVFile(m_source.string().c_str()), QVFile(m_target.string().c_str())));
  EXPECT_EQ(CopyAttempts(), 5);
  EXPECT_EQ(qvtest::ReadFileBytes(m_target), "older snapshot");
}

TEST_F(CopyFileWithRetriesTest, SucceedsAtTheFifthAttemptAfterFourFailures) {
  // The first four copies fail and the fifth is carried out, which gives 4 + 1 = 5 attempts.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 4);
  QVFaultInjection::RecordCallsForTesting(true);
  EXPECT_TRUE(CopyFileWithRetries(QVFile(m_source.string().c_str()), QVFile(m_target.string().c_str())));
  EXPECT_EQ(CopyAttempts(), 5);
  EXPECT_EQ(qvtest::ReadFileBytes(m_target), "<lecture_data/>");
}

TEST_F(CopyFileWithRetriesTest, GivesUpAfterFiveFailures) {
  // Five failures use up all the attempts; the count of 5 below shows that no sixth follows.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 5);
  QVFaultInjection::RecordCallsForTesting(true);
  EXPECT_FALSE(CopyFileWithRetries(QVFile(m_source.string().c_str()), QVFile(m_target.string().c_str())));
  EXPECT_EQ(CopyAttempts(), 5);
  EXPECT_FALSE(std::filesystem::exists(m_target));
}

}  // namespace
