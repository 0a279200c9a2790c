#include "AssertRecorder.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

namespace {

TEST(QVTNExceptionTest, CarriesKeyFileAndLine) {
  const int line = __LINE__ + 2;
  try {
    QVTN_THROW("kQVErrorInternal");
  } catch (const QVTNException& e) {
    EXPECT_EQ(e.GetReason(), QVString("kQVErrorInternal"));
    EXPECT_STREQ(e.what(), "kQVErrorInternal");
    EXPECT_NE(std::string(e.GetFile()).find("QVAssertAndLoggerTest.cpp"), std::string::npos);
    EXPECT_EQ(e.GetLine(), line);
    EXPECT_FALSE(e.GetFlag());
    return;
  }
  FAIL() << "no exception";
}

TEST(QVAssertTest, RecorderSeesReportedConditionAndSwitchOffSilencesIt) {
  qvtest::AssertRecorder recorder;
  QV_ASSERT_FAILED("inFnArgList.GetNumArguments() != 1");
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(recorder.Reports()[0].condition, "inFnArgList.GetNumArguments() != 1");
  EXPECT_GT(recorder.Reports()[0].line, 0);

  EnableAsserts(false);
  QV_ASSERT_FAILED("headless");
  EXPECT_EQ(recorder.Count(), 1u);
}

class QVLoggerTest : public qvtest::TestHome {};

TEST_F(QVLoggerTest, WritesLinesOnlyWhileEnabled) {
  const auto path = TempDir() / "logs" / "log.txt";
  gQVLogger.SetLogFilePath(QVString(path.string()));
  gQVLogger.Log("before %d", 1);
  gQVLogger.LogEnableAtRuntime(true);
  gQVLogger.Log("QVTNContext::QVTNContext %s", "OK");
  gQVLogger.Log("value %d\n", 42);
  gQVLogger.LogEnableAtRuntime(false);
  gQVLogger.Log("after");
  EXPECT_EQ(qvtest::ReadFileBytes(path), "QVTNContext::QVTNContext OK\nvalue 42\n");
}

TEST_F(QVLoggerTest, DefaultFileLiesUnderTheSystemRoot) {
  const std::string path = gQVLogger.GetLogFilePath().GetUTF8String();
  EXPECT_EQ(path.rfind(SystemRoot().string(), 0), 0u) << path;
}

TEST_F(QVLoggerTest, ExtendedDebuggingLogsRaisedExceptions) {
  const auto path = TempDir() / "x.txt";
  gQVLogger.SetLogFilePath(QVString(path.string()));
  gQVLogger.LogEnableAtRuntime(true);
  QVTNException::SetExtendedDebuggingEnabled(true);
  QVTNException quiet("kQVTNPrefFileWriteError", "f.cpp", 7);
  EXPECT_EQ(qvtest::ReadFileBytes(path), "QVTNException kQVTNPrefFileWriteError at f.cpp:7\n");
}

}  // namespace
