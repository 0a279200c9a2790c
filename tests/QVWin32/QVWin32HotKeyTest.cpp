// Global atoms, hot keys (refused when taken, pressed by the test), window visibility and
// the handles of icons, cursors and stock objects.
#include "QVWin32TestWindow.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using qvwin32test::CreateTestWindow;

class QVWin32HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }

  // The messages the queue holds now, dispatched to the test window's log.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
  }

  std::vector<qvwin32test::Received> HotKeyMessages() const {
    std::vector<qvwin32test::Received> found;
    for (const auto& received : qvwin32test::Log()) {
      if (received.message == WM_HOTKEY) {
        found.push_back(received);
      }
    }
    return found;
  }
};

TEST_F(QVWin32HotKeyTest, AnAtomIsOnePerNameWithoutCaseAndCountsItsReferences) {
  const ATOM atom = GlobalAddAtomW(u"EndRecording");
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(u"ENDRECORDING"), atom);
  EXPECT_NE(GlobalAddAtomW(u"PauseRecording"), atom);
  EXPECT_EQ(GlobalFindAtomW(u"endrecording"), atom);

  EXPECT_EQ(GlobalDeleteAtom(atom), 0) << "0 answers a successful delete";
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), atom) << "one reference is left";
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), 0) << "the last reference freed it";
  EXPECT_EQ(GlobalDeleteAtom(atom), atom) << "a free atom answers itself";

  EXPECT_EQ(GlobalAddAtomW(u""), 0);
  EXPECT_EQ(GlobalAddAtomW(std::u16string(256, u'a').c_str()), 0);
  EXPECT_EQ(GlobalAddAtomW(MAKEINTATOM(42)), 42) << "an integer atom is itself";
  QVWin32FailNextCallsForTesting("GlobalAddAtomW", 1);
  EXPECT_EQ(GlobalAddAtomW(u"Refused"), 0);
  EXPECT_EQ(GlobalFindAtomW(u"Refused"), 0) << "nothing was added";
}

TEST_F(QVWin32HotKeyTest, APressPostsTheIdAndTheCombinationToTheWindowThatHoldsIt) {
  HWND hwnd = CreateTestWindow();
  ASSERT_TRUE(RegisterHotKey(hwnd, 0xC001, MOD_SHIFT | MOD_NOREPEAT, VK_END));
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_CONTROL, VK_END)) << "nobody holds it";
  ASSERT_TRUE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END));
  Pump();
  const auto messages = HotKeyMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].hwnd, hwnd);
  EXPECT_EQ(messages[0].wParam, 0xC001u);
  EXPECT_EQ(LOWORD(static_cast<ULONG_PTR>(messages[0].lParam)), MOD_SHIFT);
  EXPECT_EQ(HIWORD(static_cast<ULONG_PTR>(messages[0].lParam)), VK_END);
}

TEST_F(QVWin32HotKeyTest, ATakenCombinationIsRefusedAndOneIdMayHoldTwoCombinations) {
  HWND hwnd = CreateTestWindow();
  QVWin32SetHotKeyTakenForTesting(MOD_CONTROL | MOD_ALT, 'P');
  EXPECT_FALSE(RegisterHotKey(hwnd, 1, MOD_CONTROL | MOD_ALT, 'P')) << "another application's";
  ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_SHIFT, VK_END));
  EXPECT_FALSE(RegisterHotKey(hwnd, 8, MOD_SHIFT, VK_END)) << "ours already";
  ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_CONTROL | MOD_ALT, 'X')) << "a second one of id 7";

  EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
  EXPECT_FALSE(UnregisterHotKey(hwnd, 7)) << "none left";
  EXPECT_TRUE(RegisterHotKey(hwnd, 9, MOD_SHIFT, VK_END)) << "free again";

  QVWin32FailNextCallsForTesting("RegisterHotKey", 1);
  EXPECT_FALSE(RegisterHotKey(hwnd, 10, 0, VK_PAUSE));
  EXPECT_FALSE(RegisterHotKey(nullptr, 11, 0, VK_PAUSE)) << "no window";
  BOOL fromOtherThread = TRUE;
  std::thread([&] { fromOtherThread = RegisterHotKey(hwnd, 12, 0, VK_PAUSE); }).join();
  EXPECT_FALSE(fromOtherThread) << "only the window's own thread registers for it";
  QVWin32ResetForTesting();
  qvwin32test::RegisterTestClass();
  EXPECT_TRUE(RegisterHotKey(CreateTestWindow(), 1, MOD_CONTROL | MOD_ALT, 'P'))
      << "the reset forgets taken combinations";
}

TEST_F(QVWin32HotKeyTest, ShowWindowTogglesVisibilityWhichAChildTakesFromItsParent) {
  HWND parent = CreateTestWindow();
  HWND child = CreateTestWindow(parent, nullptr, WS_CHILD | WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(parent));
  EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
  EXPECT_FALSE(ShowWindow(parent, SW_SHOW)) << "it was hidden";
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(parent, SW_HIDE)) << "it was visible";
  EXPECT_FALSE(IsWindowVisible(parent));
  EXPECT_FALSE(ShowWindow(reinterpret_cast<HWND>(0x4242), SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(nullptr));
  const auto log = QVWin32CallLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "ShowWindow(SW_SHOW)"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "ShowWindow(SW_HIDE)"), log.end());
}

TEST_F(QVWin32HotKeyTest, IconsCursorsAndStockObjectsAreStableHandles) {
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(0x7000);
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), LoadIconW(nullptr, IDI_APPLICATION));
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(101)), nullptr) << "no system icon 101";
  EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(101)), nullptr);
  EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(101)), LoadIconW(module, MAKEINTRESOURCEW(102)));
  EXPECT_EQ(LoadIconW(module, u"named"), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HCURSOR>(LoadIconW(nullptr, IDI_APPLICATION)));
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(42), nullptr);
}

}  // namespace
