/*
 * Checks error reporting by its visible results: the key and position held by an exception, the
 * conditions an assert recorder collects, and the bytes that reach a log file. The logger is one
 * global object shared by the tests, so a test that expects output first gives it a path in the
 * temporary folder and then switches it on. Reading the file back straight after a log call also
 * requires that the text has already left the logger by then.
 */
#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(QVTNExceptionTest, CarriesKeyFileAndLine) {
  QV_EXPECT_KEY(QVTN_THROW("kQVErrorInternal"), "kQVErrorInternal");
  // The constructor must stay on the very next line: its own __LINE__ has to equal this one plus
  // one.
  const int line = __LINE__ + 1;
  const QVTNException e("kQVErrorInternal", __FILE__, __LINE__);
  EXPECT_STREQ(e.what(), "kQVErrorInternal");
  EXPECT_NE(std::string(e.GetFile()).find("QVAssertAndLoggerTest.cpp"), std::string::npos);
  EXPECT_EQ(e.GetLine(), line);
  EXPECT_FALSE(e.GetFlag());
}

TEST(QVAssertTest, RecorderSeesReportedConditionAndSwitchOffSilencesIt) {
  qvtest::AssertRecorder recorder;
  QV_ASSERT_FAILED("inFnArgList.GetNumArguments() != 1");
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(recorder.Reports()[0].condition, "inFnArgList.GetNumArguments() != 1");
  EXPECT_GT(recorder.Reports()[0].line, 0);

  // The recorder is still alive here, so a count that stays at 1 is due to the switch.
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
  // An entry ends in one line feed: the first text gains one, while the second brings its own and
  // gets no extra.
  EXPECT_EQ(qvtest::ReadFileBytes(path), "QVTNContext::QVTNContext OK\nvalue 42\n");
}

// A link planted at the log's place could point at any file of the user.
TEST_F(QVLoggerTest, DoesNotWriteThroughALinkPlantedAtItsFile) {
  const auto victim = TempDir() / "victim.txt";
  const auto path = TempDir() / "log.txt";
  qvtest::WriteFileBytes(victim, "precious");
  std::filesystem::create_symlink(victim, path);
  gQVLogger.SetLogFilePath(QVString(path.string()));
  gQVLogger.LogEnableAtRuntime(true);
  QV_LOG("QVTNContext::QVTNContext %s", "OK");
  // Neither end may change: the target keeps its bytes, and the link is not replaced by a regular
  // file.
  EXPECT_EQ(qvtest::ReadFileBytes(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST_F(QVLoggerTest, LogCallEvaluatesNothingWhileDisabled) {
  int evaluated = 0;
  // A plain function call would run count() before entry, so QV_LOG has to test the switch before
  // touching its arguments.
  auto count = [&evaluated] { return ++evaluated; };
  QV_LOG("value %d", count());
  EXPECT_EQ(evaluated, 0);
  gQVLogger.SetLogFilePath(QVString((TempDir() / "log.txt").string()));
  gQVLogger.LogEnableAtRuntime(true);
  QV_LOG("value %d", count());
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "log.txt"), "value 1\n");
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
  // The object is built but not thrown, so the line must come from construction.
  QVTNException quiet("kQVTNPrefFileWriteError", "f.cpp", 7);
  EXPECT_EQ(qvtest::ReadFileBytes(path), "QVTNException kQVTNPrefFileWriteError at f.cpp:7\n");
}

}  // namespace
