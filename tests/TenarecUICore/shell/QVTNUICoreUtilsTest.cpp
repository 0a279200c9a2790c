// The UI core's error display (console or message box), rectangle centring and console
// output.
#include "shell/QVTNUICoreUtils.h"

#include "shell/QVTNUICoreStrings.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LauncherRecorder.h"
#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVStringDictionary.h"
#include "QVTNException.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Clears the state QVTNUICoreUtils keeps between calls, such as the application name it caches, so
// that one test's values don't reach the next.
QV_TEST_STATE_RESET([] { QVTNUICoreUtils::ResetForTesting(); });

class UICoreUtilsTest : public qvtest::TestHome {
 protected:
  // ShowErrorMessage and GetApplicationName turn keys into text, so the strings have to be
  // registered before a test body runs.
  void SetUp() override { QVTNRegisterAllApplicationStrings(); }
};

TEST_F(UICoreUtilsTest, HeadlessErrorsGoToStandardErrorFollowedByAnEmptyLine) {
  for (const QVTNAppMode mode : {kQVTNAppModePublish, kQVTNAppModeAutomation, kQVTNAppModeSTT}) {
    testing::internal::CaptureStderr();
    QVTNUICoreUtils::ShowErrorMessage(nullptr, "kQVTNSaveFileError", mode);
    // Two line ends close the message: one ends the text, the other leaves the empty line. In UI
    // mode the same text gets only the first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save the file\n\n");
  }
  // Checked after the loop, so one look at the call log covers all three modes.
  EXPECT_TRUE(QVWin32CallLogForTesting().empty()) << "no message box";
}

TEST_F(UICoreUtilsTest, DesktopErrorsShowAMessageBox) {
  testing::internal::CaptureStderr();
  // This passes an exception rather than a bare key. Its file name and line number appear in
  // neither the console text nor the box, and with no detail set nothing follows the key's text.
  QVTNUICoreUtils::ShowErrorMessage(nullptr, QVTNException("kQVTNSaveFileError", "f.cpp", 7),
                                    kQVTNAppModeUI);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save the file\n");
  const std::vector<std::string> expected = {
      "MessageBoxW(Error, Unable to save the file, 0x00000010) -> 1"};
  EXPECT_EQ(QVWin32CallLogForTesting(), expected);
}

TEST_F(UICoreUtilsTest, AnExceptionsDetailFollowsTheKeysTextInBothModes) {
  QVTNException exception("kQVTNSaveFileError", "f.cpp", 7);
  exception.SetDetail(QVString("write '/v/talk.mp4': No space left on device"));
  testing::internal::CaptureStderr();
  QVTNUICoreUtils::ShowErrorMessage(nullptr, exception, kQVTNAppModePublish);
  // An empty line separates the key's text from the detail, and the headless mode's own empty line
  // comes after both.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Unable to save the file\n\nwrite '/v/talk.mp4': No space left on device\n\n");
  testing::internal::CaptureStderr();
  QVTNUICoreUtils::ShowErrorMessage(nullptr, exception, kQVTNAppModeUI);
  // Ends the capture and drops its text, since only the box matters here.
  testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {
      "MessageBoxW(Error, Unable to save the file\n\nwrite '/v/talk.mp4': No space left on "
      "device, 0x00000010) -> 1"};
  // The comparison is with the whole log, so it also shows that the publish call above opened no
  // box.
  EXPECT_EQ(QVWin32CallLogForTesting(), expected);
}

TEST_F(UICoreUtilsTest, AnUnknownKeyShowsTheInternalErrorText) {
  qvtest::AssertRecorder asserts;
  testing::internal::CaptureStderr();
  QVTNUICoreUtils::ShowErrorMessage(nullptr, "kNoSuchKey", kQVTNAppModePublish);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Application encountered an internal error. \n\nIf the problem persists, "
            "please report on product support forums or contact the support team.\n\n");
}

TEST_F(UICoreUtilsTest, AnAddressOpensInTheDesktopsBrowserAsOneArgument) {
  const auto record = qvtest::InstallLauncherRecorder("xdg-open", TempDir());
  QVTNUICoreUtils::LaunchURL("https://help.invalid/a b?c=1&d=2");
  // A single element is expected: the space and the ampersand must neither split the address nor
  // cut it short.
  EXPECT_EQ(qvtest::RecordedLauncherArguments(record),
            (std::vector<std::string>{"https://help.invalid/a b?c=1&d=2"}));
}

TEST_F(UICoreUtilsTest, TheDiagnosticLogsGoToSupportInTheMailClient) {
  const auto record = qvtest::InstallLauncherRecorder("xdg-email", TempDir());
  QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs("/tmp/my logs/diag.zip");
  // (The recorder writes an argument a line; the body's own lines come apart.)
  const std::vector<std::string> arguments = qvtest::RecordedLauncherArguments(record);
  // Seven is the least possible: subject flag and text, body flag and at least one body line,
  // attach flag, path and mailbox. The check stops the test before the indexing below could run
  // past the end.
  ASSERT_GE(arguments.size(), 7u);
  EXPECT_EQ(arguments[0], "--subject");
  EXPECT_EQ(arguments[2], "--body");
  // Counted from the end, because the number of body lines before it varies.
  EXPECT_EQ(arguments[arguments.size() - 3], "--attach");
  EXPECT_EQ(arguments[arguments.size() - 2], "/tmp/my logs/diag.zip");
  EXPECT_EQ(arguments.back(), QVTNUICoreUtils::kSupportMailbox);

  // No mail client on the desktop: the user hears it.
  qvtest::AssertRecorder asserts;
  // Nothing creates this path in the temporary directory, so the launch has no program to start.
  QVWin32SetLauncherForTesting("xdg-email", (TempDir() / "absent").string());
  QV_EXPECT_KEY(QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs("/tmp/diag.zip"),
                "kQVTNEmailClientLaunchError");
}

TEST_F(UICoreUtilsTest, TheApplicationNameIsFetchedOnceAndKept) {
  EXPECT_EQ(QVTNUICoreUtils::GetApplicationName().GetUTF8String(), "Orvane Dolvera Reelmaker");
  // The key changes only after the first fetch. The second fetch must still give the old name,
  // which shows that it doesn't go back to the dictionary.
  QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Other");
  EXPECT_EQ(QVTNUICoreUtils::GetApplicationName().GetUTF8String(), "Orvane Dolvera Reelmaker");
}

struct CenterCase {
  const char* name;
  QVIntRect outer;
  QVIntRect inner;
  // Left and top are the outer corner plus half the difference in size, and the inner size is
  // kept. For even_margins, (800 - 400) / 2 = 200 and (600 - 200) / 2 = 200, which puts the corner
  // at 300, 300.
  QVIntRect expected;
  // Whether CenterRect must raise its assert. It still returns a rectangle then: a width of 103 in
  // 100 gives -3 / 2, truncated towards zero to -1, where rounding down would give -2.
  bool reported;
};
QV_PRINT_CASE_NAME(CenterCase)

const CenterCase kCenterCases[] = {
    {"even_margins", {100, 100, 900, 700}, {0, 0, 400, 200}, {300, 300, 700, 500}, false},
    {"odd_margins_truncate", {0, 0, 1001, 601}, {0, 0, 300, 200}, {350, 200, 650, 400}, false},
    {"inner_position_is_ignored", {10, 20, 110, 120}, {500, 500, 550, 560}, {35, 40, 85, 100},
     false},
    {"wider_inner_starts_left_of_outer", {0, 0, 100, 100}, {0, 0, 103, 50}, {-1, 25, 102, 75},
     true},
};

class CenterRectTest : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenterRectTest, CentresTheInnerSize) {
  qvtest::AssertRecorder asserts;
  EXPECT_EQ(QVTNUICoreUtils::CenterRect(GetParam().outer, GetParam().inner), GetParam().expected);
  // Compared in both directions, so an assert for an inner rectangle that fits fails the test too.
  EXPECT_EQ(asserts.Saw("CenterRect - Inner rect > outer ?"), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Cases, CenterRectTest, ::testing::ValuesIn(kCenterCases),
                         qvtest::CaseName());

TEST(PrintOnConsoleTest, WritesTheStreamAsItIsOrWithALineEnd) {
  std::stringstream line;
  line << "text";
  testing::internal::CaptureStdout();
  QVTNUICoreUtils::PrintOnConsole(line, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "text");
  testing::internal::CaptureStderr();
  // The same stream is printed again without being refilled, so this works only if the first call
  // left its text in place.
  QVTNUICoreUtils::PrintOnConsole(line, true, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "text\n");
  // The line end is added to the caller's stream itself, not just to the output, so a later print
  // of this stream would include it.
  EXPECT_EQ(line.str(), "text\n") << "the stream keeps its text";
}

}  // namespace
