// The tray icon and the four hot keys that stand in for the window during a recording.
#include "AssertRecorder.h"

#include "shell/TNSystemTrayHelper.h"
#include "shell/TenarecUICoreInitTerminate.h"

#include "QVWin32Testing.h"
#include "shellapi.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window procedure is a plain function without access to the fixture, so the hot key messages
// pass through this global: RecordingProc adds them, Press reads and empties it, and SetUp clears
// what an earlier test may have left.
std::vector<MSG> gHotKeys;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOTKEY) {
    // Time and cursor position are filled with zeros, since Press reads nothing but the id in
    // wParam.
    gHotKeys.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
  }
  // Default processing is needed for more than tidiness: if WM_NCCREATE were not answered with
  // TRUE, CreateWindowExW would return null and SetUp would fail.
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TNSystemTrayHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHotKeys.clear();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = u"TrayTestWindow";
    // The result is not looked at. Should the class still be registered from an earlier test, the
    // window is made from that one, and a real failure shows in the assertion on the window below.
    RegisterClassExW(&windowClass);
    // The window starts visible, so that a test which finds it hidden knows that the helper did
    // it.
    m_window = CreateWindowExW(0, u"TrayTestWindow", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               640, 450, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }

  // The ids of the WM_HOTKEY messages the presses posted.
  std::vector<WPARAM> Press(std::vector<std::pair<UINT, UINT>> combinations) {
    for (const auto& [modifiers, key] : combinations) {
      // A press that no registration answers returns false and fails the test here. Checks that a
      // combination is not registered therefore call the press function directly instead of Press.
      EXPECT_TRUE(QVWin32PressHotKeyForTesting(modifiers, key)) << modifiers << "+" << key;
    }
    MSG msg;
    // The presses only post their messages, so the queue is emptied here to bring them to
    // RecordingProc before the ids are gathered.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
    std::vector<WPARAM> ids;
    for (const MSG& hotKey : gHotKeys) {
      ids.push_back(hotKey.wParam);
    }
    // Emptied so that the next Press returns its own ids alone; the test of the end and pause keys
    // calls it several times.
    gHotKeys.clear();
    return ids;
  }

  HWND m_window = nullptr;
};

TEST_F(TNSystemTrayHelperTest, TheIconStandsInTheTrayWithItsIdMessageAndTip) {
  TNSystemTrayHelper tray;
  ASSERT_TRUE(tray.Initialize(m_window));
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty()) << "initialising shows nothing";
  ASSERT_TRUE(tray.HideApplication());
  EXPECT_FALSE(IsWindowVisible(m_window));
  ASSERT_TRUE(tray.ShowTrayIcon());
  const auto icons = QVWin32TrayIconsForTesting();
  ASSERT_EQ(icons.size(), 1u);
  // The structure holds handles, so its size depends on the pointer width: 976 bytes in a 64-bit
  // build and 956 in a 32-bit one.
  EXPECT_EQ(icons[0].cbSize, QV_WIN32_X64 ? 976u : 956u);
  EXPECT_EQ(icons[0].hWnd, m_window);
  EXPECT_EQ(icons[0].uID, 100u);
  // 7 is NIF_MESSAGE (1), NIF_ICON (2) and NIF_TIP (4) together; without a flag the shell ignores
  // the matching field. The callback message 1025 is WM_USER + 1.
  EXPECT_EQ(icons[0].uFlags, 7u);
  EXPECT_EQ(icons[0].uCallbackMessage, 1025u);
  EXPECT_EQ(std::u16string(icons[0].szTip), u"Orvane Dolvera Reelmaker");
  // Checked first because LoadIconW with a null module looks among the system's own icons, and the
  // comparison below would then say nothing about the library's icon.
  ASSERT_NE(GetUICoreModuleInstance(), nullptr);
  EXPECT_NE(icons[0].hIcon, nullptr);
  EXPECT_EQ(icons[0].hIcon, LoadIconW(GetUICoreModuleInstance(), MAKEINTRESOURCEW(101)))
      << "the UI core library's own icon 101";
  ASSERT_TRUE(tray.HideTrayIcon());
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());
}

TEST_F(TNSystemTrayHelperTest, EitherEndCombinationGivesOneIdThatIsTheEndHotKey) {
  TNSystemTrayHelper tray;
  ASSERT_TRUE(tray.Initialize(m_window));
  tray.RegisterHotKeys();
  // Two combinations are registered for each of the two actions. Both presses must give the same
  // id, so the window's handler need not know which keys were used.
  const auto ends = Press({{MOD_SHIFT, VK_END}, {MOD_CONTROL | MOD_ALT, 'X'}});
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], ends[1]);
  EXPECT_TRUE(tray.IsEndCaptureHotKey(static_cast<int>(ends[0])));
  EXPECT_FALSE(tray.IsPauseCaptureHotKey(static_cast<int>(ends[0])));

  const auto pauses = Press({{0, VK_PAUSE}, {MOD_CONTROL | MOD_ALT, 'P'}});
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0], pauses[1]);
  EXPECT_NE(pauses[0], ends[0]);
  EXPECT_TRUE(tray.IsPauseCaptureHotKey(static_cast<int>(pauses[0])));
  EXPECT_FALSE(tray.IsEndCaptureHotKey(static_cast<int>(pauses[0])));

  tray.UnregisterHotKeys();
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END));
  // The question compares the id with the kept record and does not tell whether the combination is
  // registered at the moment.
  EXPECT_TRUE(tray.IsEndCaptureHotKey(static_cast<int>(ends[0]))) << "the records stay";
  tray.RegisterHotKeys();
  EXPECT_EQ(Press({{MOD_SHIFT, VK_END}, {0, VK_PAUSE}, {MOD_CONTROL | MOD_ALT, 'X'},
                   {MOD_CONTROL | MOD_ALT, 'P'}})
                .size(),
            4u)
      << "all four again";
}

TEST_F(TNSystemTrayHelperTest, ATakenCombinationStaysUnregisteredWithoutAWord) {
  qvtest::AssertRecorder asserts;
  // The combination is taken before RegisterHotKeys runs, so that one registration of the four
  // fails.
  QVWin32SetHotKeyTakenForTesting(MOD_SHIFT, VK_END);
  TNSystemTrayHelper tray;
  ASSERT_TRUE(tray.Initialize(m_window));
  tray.RegisterHotKeys();
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END)) << "another application's";
  const auto ends = Press({{MOD_CONTROL | MOD_ALT, 'X'}});
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(tray.IsEndCaptureHotKey(static_cast<int>(ends[0])))
      << "the unregistered record still holds the name's atom";
  EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(TNSystemTrayHelperTest, BringingOutOfTheTrayShowsRemovesUnregistersAndBringsForward) {
  TNSystemTrayHelper tray;
  ASSERT_TRUE(tray.Initialize(m_window));
  tray.HideApplication();
  tray.ShowTrayIcon();
  tray.RegisterHotKeys();
  // The log also holds the calls that brought the helper into the tray. Its length is noted here
  // so that the calls of BringOutOfTray alone can be cut out.
  const size_t before = QVWin32CallLogForTesting().size();
  tray.BringOutOfTray();
  const auto log = QVWin32CallLogForTesting();
  const std::vector<std::string> calls(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
  // Seven calls are one to show the window, one to remove the icon, four to unregister the
  // combinations and one to bring the window forward.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], "ShowWindow(SW_SHOW)");
  EXPECT_EQ(calls[1], "Shell_NotifyIconW(NIM_DELETE, 100) -> 1");
  for (size_t i = 2; i < 6; ++i) {
    // The id is logged in hexadecimal and is a global atom; those start at 0xC000, hence the
    // prefix. The last four characters of the line hold the result, so each unregistration must
    // also have succeeded.
    EXPECT_EQ(calls[i].rfind("UnregisterHotKey(0xc00", 0), 0u) << calls[i];
    EXPECT_EQ(calls[i].substr(calls[i].size() - 4), "-> 1") << calls[i];
  }
  EXPECT_EQ(calls[6].rfind("SetForegroundWindow(", 0), 0u) << calls[6];
  EXPECT_EQ(GetForegroundWindow(), m_window);
  EXPECT_TRUE(IsWindowVisible(m_window));
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());

  const size_t after = QVWin32CallLogForTesting().size();
  tray.BringOutOfTray();
  EXPECT_EQ(QVWin32CallLogForTesting().size(), after) << "out of the tray it does nothing";
}

TEST_F(TNSystemTrayHelperTest, OutsideTheTrayBringingOutLeavesAHiddenWindowHidden) {
  TNSystemTrayHelper tray;
  ASSERT_TRUE(tray.Initialize(m_window));
  // Hiding the window does not by itself put the helper in the tray, so BringOutOfTray finds
  // nothing to undo and leaves the window as it is.
  tray.HideApplication();
  tray.BringOutOfTray();
  EXPECT_FALSE(IsWindowVisible(m_window));
}

TEST_F(TNSystemTrayHelperTest, WithoutAWindowEveryOperationRefusesOrDoesNothing) {
  // A helper that was never initialised and one whose initialisation was refused for a null window
  // have to behave alike.
  for (const bool initialiseWithNull : {false, true}) {
    TNSystemTrayHelper tray;
    if (initialiseWithNull) {
      EXPECT_FALSE(tray.Initialize(nullptr));
    }
    EXPECT_FALSE(tray.ShowTrayIcon());
    EXPECT_FALSE(tray.HideTrayIcon());
    EXPECT_FALSE(tray.HideApplication());
    EXPECT_FALSE(tray.ShowApplication());
    tray.RegisterHotKeys();
    tray.UnregisterHotKeys();
    tray.BringOutOfTray();
    // 0 is not a valid atom, and a helper without hot keys must not match it with an empty record.
    EXPECT_FALSE(tray.IsEndCaptureHotKey(0));
    EXPECT_FALSE(tray.IsPauseCaptureHotKey(0));
    EXPECT_EQ(tray.GetWindow(), nullptr);
  }
  // The global atom table outlives the helpers, and 0 means that the name is not in it.
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), 0) << "no hot key was made";
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());
}

TEST_F(TNSystemTrayHelperTest, ACopyTakesTheHotKeysAndTheLastOneReleasesThem) {
  auto original = std::make_unique<TNSystemTrayHelper>();
  ASSERT_TRUE(original->Initialize(m_window));
  original->RegisterHotKeys();
  // The atom of the name serves as the hot key's id, so the test can ask about it without pressing
  // anything.
  const ATOM end = GlobalFindAtomW(u"EndRecording");
  ASSERT_NE(end, 0);
  // Copying moves the hot keys although the source is passed like any other copy source. There is
  // one owner at a time, so the combinations are not unregistered twice.
  TNSystemTrayHelper copy(*original);
  EXPECT_EQ(copy.GetWindow(), m_window);
  EXPECT_TRUE(copy.IsEndCaptureHotKey(end));
  EXPECT_FALSE(original->IsEndCaptureHotKey(end)) << "the original keeps no hot key";
  // Destroying the former owner must leave the registrations alone, which the next press shows.
  original.reset();
  EXPECT_TRUE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END)) << "still registered";

  TNSystemTrayHelper assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.IsEndCaptureHotKey(end));
  { TNSystemTrayHelper gone(assigned); }
  // The helpers named copy and assigned are still alive here. That the combination is gone shows
  // that ownership had passed on to the destroyed helper and that the earlier holders kept
  // nothing.
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END)) << "unregistered on destruction";
  // Global atoms count their references, and each name was added for two combinations. The name
  // disappears only when both have been given back.
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), 0) << "both references released";
  EXPECT_EQ(GlobalFindAtomW(u"PauseRecording"), 0);
}

}  // namespace
