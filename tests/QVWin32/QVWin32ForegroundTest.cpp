/*
 * Checks which window the layer reports as foreground, how ancestors are found, and how window
 * titles are read and replaced. The first fixture takes DISPLAY away, so the answers come from
 * windows the test creates; the last one starts an X server and names it in DISPLAY, so the active
 * X window can answer too. The parameterized suites reuse the first fixture and add one table row
 * per test. Titles are mostly read back through TextOf, which makes an empty title and a refused
 * call look alike, so tests that must tell them apart call GetWindowTextW directly.
 */
#include "NamedCases.h"
#include "QVWin32TestWindow.h"
#include "XvfbDisplay.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace {

using qvwin32test::CreateTestWindow;

// Stands for a handle the layer never gave out; the calls below are expected to refuse it just as
// they refuse null.
const HWND kNoWindow = reinterpret_cast<HWND>(0x4242);

using qvtest::ScopedDisplayVariable;

// Builds the string from the returned count, not from a terminator, so a call that returns 0 gives
// an empty string even if it left the uninitialised buffer alone. Titles longer than 255 units
// would come back cut.
std::u16string TextOf(HWND hwnd) {
  WCHAR buffer[256];
  const int count = GetWindowTextW(hwnd, buffer, 256);
  return std::u16string(buffer, static_cast<size_t>(count));
}

// The style decides what the parent argument means: with WS_CHILD it is the parent, with WS_POPUP
// it is the owner. The ancestor test depends on that difference.
HWND CreateTitled(const WCHAR* title, HWND parent = nullptr, DWORD style = WS_POPUP) {
  return CreateWindowExW(0, qvwin32test::kClassName, title, style, 0, 0, 10, 10, parent,
                         nullptr, nullptr, nullptr);
}

// The layer's own windows, with no X display in reach.
class QVWin32ForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }
  // Being a member, it takes effect before SetUp and lasts until after TearDown, so the whole test
  // body runs under it.
  ScopedDisplayVariable m_noDisplay{nullptr};
};

TEST_F(QVWin32ForegroundTest, SetForegroundWindowBringsTheTopLevelWindowForwardUntilDestroyed) {
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  HWND main = CreateTestWindow();
  HWND child = CreateTestWindow(main, nullptr, WS_CHILD);
  HWND other = CreateTestWindow();
  ASSERT_TRUE(main && child && other);

  EXPECT_TRUE(SetForegroundWindow(other));
  EXPECT_EQ(GetForegroundWindow(), other);
  EXPECT_TRUE(SetForegroundWindow(child));
  EXPECT_EQ(GetForegroundWindow(), main) << "the foreground is the child's top-level window";

  EXPECT_FALSE(SetForegroundWindow(kNoWindow));
  EXPECT_FALSE(SetForegroundWindow(nullptr));
  EXPECT_EQ(GetForegroundWindow(), main) << "a refused call changes nothing";

  EXPECT_TRUE(DestroyWindow(main));
  EXPECT_EQ(GetForegroundWindow(), nullptr) << "no other window takes the destroyed one's place";
  EXPECT_TRUE(SetForegroundWindow(other));
  // The window `other` is still alive and in front here, so the null that follows can only come
  // from the reset.
  QVWin32ResetForTesting();
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(QVWin32ForegroundTest, GetAncestorClimbsParentsForTheRootAndOwnersForTheRootOwner) {
  HWND top = CreateTitled(u"Slide Show - talk");
  HWND child = CreateTitled(u"pane", top, WS_CHILD);
  HWND grandchild = CreateTitled(u"button", child, WS_CHILD);
  HWND owned = CreateTitled(u"dialog", top, WS_POPUP);
  ASSERT_TRUE(top && child && grandchild && owned);

  // One window and the answers expected for the three GetAncestor flags. For the button inside the
  // pane these are the pane, the slide show and the slide show; the owned dialog is its own root,
  // but its root owner is the slide show.
  struct Expectation {
    HWND hwnd;
    HWND parent;
    HWND root;
    HWND rootOwner;
  };
  const Expectation rows[] = {
      {top, nullptr, top, top},
      {child, top, top, top},
      {grandchild, child, top, top},
      {owned, nullptr, owned, top},  // an owner is not a parent
      {kNoWindow, nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "window " << row.hwnd);
    EXPECT_EQ(GetAncestor(row.hwnd, GA_PARENT), row.parent);
    EXPECT_EQ(GetAncestor(row.hwnd, GA_ROOT), row.root);
    EXPECT_EQ(GetAncestor(row.hwnd, GA_ROOTOWNER), row.rootOwner);
  }
  EXPECT_EQ(GetAncestor(child, 0), nullptr) << "an unknown flag";
  EXPECT_EQ(TextOf(GetAncestor(grandchild, GA_ROOT)), u"Slide Show - talk");
}

struct TextCase {
  const char* name;
  // Passed on unchanged, and it includes the terminator, while expectCount leaves the terminator
  // out. The title has 17 units, so 18 is the smallest size that holds it all.
  int maxCount;
  int expectCount;
  const WCHAR* expectText;  // null: the buffer is not touched
};
QV_PRINT_CASE_NAME(TextCase)

const TextCase kTextCases[] = {
    {"room_to_spare", 64, 17, u"Slide Show - talk"},
    {"exactly_enough", 18, 17, u"Slide Show - talk"},
    {"one_short_drops_the_last_unit", 17, 16, u"Slide Show - tal"},
    {"room_for_the_terminator_only", 1, 0, u""},
    {"no_room", 0, 0, nullptr},
    {"negative_count", -1, 0, nullptr},
};

class QVWin32WindowTextTest : public QVWin32ForegroundTest,
                              public ::testing::WithParamInterface<TextCase> {};

TEST_P(QVWin32WindowTextTest, CopiesAtMostOneUnitLessThanTheBufferAndATerminator) {
  const TextCase& row = GetParam();
  HWND hwnd = CreateTitled(u"Slide Show - talk");
  WCHAR buffer[64];
  // The filler shows which cells were written. The largest maxCount in the table is 64, the size
  // of this buffer, so no row lets the call write past its end.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetWindowTextW(hwnd, buffer, row.maxCount), row.expectCount);
  if (!row.expectText) {
    EXPECT_EQ(buffer[0], u'#');
    return;
  }
  // This reads up to the terminator, so it also proves that one was written; without it the '#'
  // filler would show up in the text.
  EXPECT_EQ(std::u16string(buffer), row.expectText);
  // With 17 units copied the terminator sits at index 17, and index 18 must still hold the filler.
  // The condition keeps the index inside the 64 cells if a longer row is added.
  if (row.expectCount + 1 < 64) {
    EXPECT_EQ(buffer[row.expectCount + 1], u'#') << "nothing is written past the terminator";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, QVWin32WindowTextTest, ::testing::ValuesIn(kTextCases),
                         qvtest::CaseName());

TEST_F(QVWin32ForegroundTest, SetWindowTextWReplacesTheTitleOfTheLayersWindowsOnly) {
  HWND hwnd = CreateTitled(u"Slide Show - talk");
  EXPECT_TRUE(SetWindowTextW(hwnd, u"Slide Show - second talk"));
  EXPECT_EQ(TextOf(hwnd), u"Slide Show - second talk");
  // A null title is accepted and clears the text, whereas a null buffer for reading, further down,
  // gives 0.
  EXPECT_TRUE(SetWindowTextW(hwnd, nullptr));
  EXPECT_EQ(TextOf(hwnd), u"");
  EXPECT_FALSE(SetWindowTextW(kNoWindow, u"x"));

  // The initialiser sets the first cell to '#' and the rest to zero, so only the first cell can
  // show that the refused call wrote a terminator.
  WCHAR buffer[8] = {u'#'};
  EXPECT_EQ(GetWindowTextW(kNoWindow, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0) << "an invalid window leaves an empty text";
  EXPECT_EQ(GetWindowTextW(hwnd, nullptr, 8), 0);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(GetWindowTextW(hwnd, buffer, 8), 0);
}

struct NoDisplayCase {
  const char* name;
  const char* display;
};
QV_PRINT_CASE_NAME(NoDisplayCase)

const NoDisplayCase kNoDisplayCases[] = {
    {"unset", nullptr},
    {"empty", ""},
    {"no_server_there", ":1999"},
};

class QVWin32NoDisplayTest : public QVWin32ForegroundTest,
                             public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(QVWin32NoDisplayTest, OnlyTheLayersOwnWindowIsEverTheForeground) {
  // Replaces the value set by the fixture's m_noDisplay while that object is still alive. A null
  // display means the variable is unset, which differs from being set to an empty string.
  ScopedDisplayVariable::Set(GetParam().display);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  HWND hwnd = CreateTestWindow();
  ASSERT_TRUE(SetForegroundWindow(hwnd));
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  DestroyWindow(hwnd);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, QVWin32NoDisplayTest, ::testing::ValuesIn(kNoDisplayCases),
                         qvtest::CaseName());

// An X display of the test's own, named by DISPLAY for the test's duration.
class QVWin32XDisplayForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvwin32test::RegisterTestClass();
    std::string error;
    // The display's name is used only after Start has succeeded, which is why the variable is an
    // optional filled in later. If Start fails, the test body is skipped and TearDown resets an
    // empty optional, which does nothing.
    ASSERT_TRUE(m_display.Start(&error)) << error;
    m_variable.emplace(m_display.Name().c_str());
  }
  void TearDown() override { m_variable.reset(); }

  qvtest::XvfbDisplay m_display;
  std::optional<ScopedDisplayVariable> m_variable;
};

TEST_F(QVWin32XDisplayForegroundTest, TheActiveWindowIsTheForegroundUnderOneHandleWithItsTitle) {
  // The second title is UTF-8: C3 A9 is U+00E9 and E2 9C 93 is U+2713. The two titles differ, so
  // the text read back tells which of them was used.
  const uint64_t slides =
      m_display.CreateTitledWindow("Slide Show", "Slide Show - Caf\xC3\xA9 \xE2\x9C\x93");
  const uint64_t notes = m_display.CreateTitledWindow("Caf\xE9 notes", nullptr);
  // The byte FF never occurs in valid UTF-8. It must come back as one U+FFFD with the text around
  // it kept.
  const uint64_t broken = m_display.CreateTitledWindow("plain", "bad \xFF name");
  EXPECT_EQ(GetForegroundWindow(), nullptr) << "no window is active yet";

  m_display.SetActiveWindow(slides);
  HWND slidesHandle = GetForegroundWindow();
  ASSERT_NE(slidesHandle, nullptr);
  EXPECT_EQ(TextOf(slidesHandle), u"Slide Show - Caf\u00E9 \u2713") << "_NET_WM_NAME first";
  EXPECT_EQ(GetAncestor(slidesHandle, GA_ROOT), slidesHandle);
  EXPECT_EQ(GetAncestor(slidesHandle, GA_PARENT), nullptr);
  EXPECT_EQ(GetForegroundWindow(), slidesHandle) << "the same window keeps its handle";
  // A window of the display can be read through its handle, but the layer neither renames it nor
  // brings it forward.
  EXPECT_FALSE(SetWindowTextW(slidesHandle, u"x"));
  EXPECT_FALSE(SetForegroundWindow(slidesHandle));

  m_display.SetActiveWindow(notes);
  HWND notesHandle = GetForegroundWindow();
  ASSERT_NE(notesHandle, nullptr);
  EXPECT_NE(notesHandle, slidesHandle);
  EXPECT_EQ(TextOf(notesHandle), u"Caf\u00E9 notes") << "WM_NAME, Latin-1";

  m_display.SetActiveWindow(broken);
  EXPECT_EQ(TextOf(GetForegroundWindow()), u"bad \uFFFD name");

  // Two other windows have been active since, yet the first window must still answer with its
  // first handle.
  m_display.SetActiveWindow(slides);
  EXPECT_EQ(GetForegroundWindow(), slidesHandle);
  m_display.SetActiveWindow(0);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(QVWin32XDisplayForegroundTest, TheLayersOwnForegroundWinsWhileItsWindowLives) {
  const uint64_t slides = m_display.CreateTitledWindow("Slide Show - talk", nullptr);
  m_display.SetActiveWindow(slides);
  HWND slidesHandle = GetForegroundWindow();
  ASSERT_NE(slidesHandle, nullptr);

  // From here both sources have an answer: the display names the slides window and the layer names
  // its own. The layer's wins until its window is destroyed.
  HWND own = CreateTitled(u"Tenarec");
  ASSERT_TRUE(SetForegroundWindow(own));
  EXPECT_EQ(GetForegroundWindow(), own);
  DestroyWindow(own);
  EXPECT_EQ(GetForegroundWindow(), slidesHandle) << "the display answers again";

  // A window closed while still named active: its handle stays, its title is gone.
  m_display.DestroyWindow(slides);
  EXPECT_EQ(GetForegroundWindow(), slidesHandle);
  EXPECT_EQ(TextOf(slidesHandle), u"");

  QVWin32ResetForTesting();
  WCHAR buffer[8];
  EXPECT_EQ(GetWindowTextW(slidesHandle, buffer, 8), 0);
  EXPECT_EQ(GetAncestor(slidesHandle, GA_ROOT), nullptr) << "the reset forgets the handles";
}

}  // namespace
