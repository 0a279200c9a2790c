// Modal movie dialogs over scripted movies: the window of each dialog type, the movie's
// load and receiver, the loop that "closeDialog" or a quit ends.
#include "dialogs/TNBasicDialog.h"
#include "dialogs/QVSWFPlayerWrapper.h"
#include "dialogs/TNCountdownDialog.h"

#include "QVAnimationTesting.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "ScriptedMovie.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::RegisterScriptedMovie;

// Returns the edges as a vector, so gtest can compare two windows whole and print both on a
// mismatch. Width is element 2 minus element 0, height element 3 minus element 1.
std::vector<LONG> ScreenRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

// The type is a plain int so that a row can hold a value outside the enumeration, such as 3. When
// hasWindow is false the test returns early and the style and layering fields are not read.
struct DialogTypeCase {
  const char* name;
  int type;
  bool hasWindow;
  DWORD exStyle;
  DWORD style;
  bool layered;
};
QV_PRINT_CASE_NAME(DialogTypeCase)

const DialogTypeCase kDialogTypeCases[] = {
    {"countdown_layered_topmost_tool_popup", 0, true,
     WS_EX_LAYERED | WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_POPUP | WS_BORDER,
     true},
    {"plain", 1, true, 0, 0, false},
    {"bordered_child", 2, true, WS_EX_WINDOWEDGE, WS_CHILD | WS_BORDER, false},
    {"unknown_type_has_no_window", 3, false, 0, 0, false},
};

class TNBasicDialogTypeTest : public ::testing::TestWithParam<DialogTypeCase> {};

TEST_P(TNBasicDialogTypeTest, WindowStylesLayeringAndPlayer) {
  const DialogTypeCase& row = GetParam();
  const HWND main = qvtest::CreateMovieParentWindow();
  qvtest::AssertRecorder asserts;
  // The rectangle is given by its edges, so 30 to 430 and 40 to 340 make the 400 by 300 window
  // measured below.
  TNBasicDialog dialog("Share/Share.swf", "Share", static_cast<TNDialogType>(row.type), main,
                       QVIntRect(30, 40, 430, 340), nullptr, nullptr);
  const HWND window = dialog.GetWindow();
  // An unknown type still constructs without throwing. The error comes only when something needs
  // the window, here SetBounds, and there is nothing further to inspect.
  if (!row.hasWindow) {
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(qvtest::RaisesKey([&] { dialog.SetBounds(QVIntRect(0, 0, 10, 10)); },
                                  "kQVErrorInternal"));
    return;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), row.exStyle);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), row.style);
  // Starts at 1, unlike the expected 0, so the check below passes only if the call really wrote
  // the key.
  COLORREF key = 1;
  BYTE alpha = 0;
  DWORD flags = 0;
  // Windows fails this call for a window that has no layered attributes set, so its return value
  // alone tells the two kinds apart.
  EXPECT_EQ(GetLayeredWindowAttributes(window, &key, &alpha, &flags) != FALSE, row.layered);
  if (row.layered) {
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, LWA_ALPHA);
  }
  // The player fills the dialog: its stage is the dialog's child at (0, 0).
  const HWND stage = dialog.GetSWFPlayer().GetStage();
  EXPECT_EQ(GetParent(stage), window);
  const std::vector<LONG> dialogRect = ScreenRect(window);
  EXPECT_EQ(ScreenRect(stage), dialogRect);
  EXPECT_EQ(dialogRect[2] - dialogRect[0], 400);
  EXPECT_EQ(dialogRect[3] - dialogRect[1], 300);

  // Going from 400 by 300 to 100 by 100 shows that SetBounds moves the dialog window only: the
  // stage keeps its 400 units of width.
  dialog.SetBounds(QVIntRect(50, 60, 150, 160));
  EXPECT_EQ(ScreenRect(window)[2] - ScreenRect(window)[0], 100);
  EXPECT_EQ(ScreenRect(stage)[2] - ScreenRect(stage)[0], 400) << "the player stays as it was";
  EXPECT_EQ(asserts.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TNBasicDialogTypeTest, ::testing::ValuesIn(kDialogTypeCases),
                         qvtest::CaseName());

TEST(TNCountdownDialogTest, SitsAt400By400AndCloseDialogEndsDoModal) {
  auto movie = RegisterScriptedMovie("TNCountdownDialog/TNCountdownDialog.swf");
  QVString otherReply("untouched");
  // Runs inside DoModal once the movie starts. The unhandled name is called first, while the
  // dialog is still open; closeDialog then ends the loop, without which DoModal would keep
  // waiting.
  movie->start = [&](QVSWFPlayer& player) {
    otherReply = player.CallCore("countdownTick", {QVVariant(3)});
    player.CallCore("closeDialog");
  };
  TNCountdownDialog countdown(nullptr, qvtest::CreateMovieParentWindow());
  const HWND window = countdown.GetDialog().GetWindow();
  ASSERT_NE(window, nullptr);
  // Right and bottom edges of 800 and 600 mean a window 400 wide and 200 high.
  EXPECT_EQ(ScreenRect(window), (std::vector<LONG>{400, 400, 800, 600}));
  EXPECT_TRUE(countdown.DoModal());
  EXPECT_TRUE(movie->started);
  // The initial "untouched" would survive if the movie never ran, so an empty string proves both
  // that the call was made and that it had no reply.
  EXPECT_EQ(otherReply, "") << "the receiver writes no reply for other names";
  const auto log = QVWin32CallLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "ShowWindow(SW_SHOWNORMAL)"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "SetLayeredWindowAttributes(0, 255, LWA_ALPHA)"),
            log.end());
}

// A quit that ends a dialog's loop must still reach the application's loop outside it.
TEST(TNBasicDialogTest, QuitInsideADialogIsPostedAgainWithItsCode) {
  auto movie = RegisterScriptedMovie("TNCountdownDialog/TNCountdownDialog.swf");
  // Nothing calls closeDialog here, so the quit message is the only thing that can end the loop.
  movie->start = [](QVSWFPlayer&) { PostQuitMessage(7); };
  TNCountdownDialog countdown(nullptr, qvtest::CreateMovieParentWindow());
  EXPECT_TRUE(countdown.DoModal());
  MSG msg{};
  // PeekMessageW returns at once when the queue is empty, where GetMessageW would block the test.
  // PM_REMOVE also takes the quit off the thread's queue, so that it cannot end a loop in a later
  // test.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was swallowed";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

// One way for DoModal to fail, with the text of the assertion that must be recorded before the
// exception.
struct DoModalFailureCase {
  const char* name;
  const char* failOperation;  // QVAnimationFailNextCallsForTesting; null: the movie is missing
  const char* assertion;
};
QV_PRINT_CASE_NAME(DoModalFailureCase)

const DoModalFailureCase kDoModalFailureCases[] = {
    {"show_fails", "Show", "! m_pSWFPlayerWrapper->Show()"},
    {"movie_missing", nullptr, "! LoadPYXComponent"},
    {"movie_load_fails", "LoadSWFAndPlay", "! LoadPYXComponent"},
    {"registration_fails", "RegisterForEICall", "! RegisterForEICall()"},
};

class TNBasicDialogFailureTest : public ::testing::TestWithParam<DoModalFailureCase> {};

TEST_P(TNBasicDialogFailureTest, ThrowsInternalAfterItsAssertion) {
  const DoModalFailureCase& row = GetParam();
  // With a null operation no movie is registered, so the load fails by itself. Otherwise the movie
  // exists and just the next call of the named operation fails.
  if (row.failOperation) {
    RegisterScriptedMovie("TNCountdownDialog/TNCountdownDialog.swf");
    QVAnimationFailNextCallsForTesting(row.failOperation, 1);
  }
  // Constructed outside RaisesKey and before the recorder, so the construction must succeed even
  // with a failure armed, and the recorded assertion belongs to DoModal.
  TNCountdownDialog countdown(nullptr, qvtest::CreateMovieParentWindow());
  qvtest::AssertRecorder asserts;
  // Holds back what the failing assertion prints. The captured text is dropped, but it has to be
  // fetched to end the capture.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(qvtest::RaisesKey([&] { countdown.DoModal(); }, "kQVErrorInternal"));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(asserts.Saw(row.assertion));
}

INSTANTIATE_TEST_SUITE_P(Cases, TNBasicDialogFailureTest,
                         ::testing::ValuesIn(kDoModalFailureCases), qvtest::CaseName());

TEST(TNBasicDialogTest, ExtensionSwfInAnyCaseLoadsAMovieElseAComponent) {
  // The upper-case .SWF must count as a movie, while .swfx, which merely begins the same way, and
  // a name with no extension must load as components.
  for (const auto& [name, operation] :
       std::vector<std::pair<std::string, std::string>>{{"A/a.SWF", "LoadSWFAndPlay("},
                                                        {"B/b.swfx", "LoadPYXComponent("},
                                                        {"C/MainUI", "LoadPYXComponent("}}) {
    auto movie = RegisterScriptedMovie(name);
    movie->start = [](QVSWFPlayer& player) { player.CallCore("closeDialog"); };
    TNBasicDialog dialog(QVString(name), "", kTNDialogTypePlain, nullptr, QVIntRect(0, 0, 64, 48),
                         nullptr, nullptr);
    QVAnimationRecordCallsForTesting(true);
    // Nobody ends the dialog: the end flag is set beforehand, so the loop does not wait.
    dialog.EndModal();
    // The load is logged even though the end flag was already set, so DoModal loads the movie
    // before it looks at the flag.
    EXPECT_TRUE(dialog.DoModal());
    const auto log = QVAnimationCallLogForTesting();
    // rfind with position 0 matches only at the start of a log line. The open bracket in the
    // operation keeps a longer function name from matching.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const std::string& line) { return line.rfind(operation, 0) == 0; }))
        << name;
  }
}

}  // namespace
