// Global atoms, hot keys (refused when taken, pressed by the test, and on an X display
// grabbed from its keyboard and pressed with xdotool), window visibility and the handles of
// icons, cursors and stock objects.
#include "QVWin32TestWindow.h"
#include "TestEnvironment.h"
#include "XvfbDisplay.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// Handed to posix_spawnp in Press, so that xdotool inherits the DISPLAY value the fixture has set
// and types on the test's own server.
extern char** environ;

namespace {

using qvwin32test::CreateTestWindow;

class QVWin32HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }

  // The layer's own hot keys, whatever display the test program was started under.
  qvtest::ScopedDisplayVariable m_noDisplay{nullptr};

  // The messages the queue holds now, dispatched to the test window's log.
  void Pump() {
    // Never waits: the loop ends as soon as the queue has nothing to give. A posted hot key
    // reaches the log only through this dispatch, so tests pump before they look.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
  }

  // Returns copies in the order of arrival, so a caller's list stays as it was when more messages
  // are logged.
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
  // String atoms start at 0xC000. Lower values are integer atoms, such as the 42 below, which
  // stands for itself.
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(u"ENDRECORDING"), atom);
  EXPECT_NE(GlobalAddAtomW(u"PauseRecording"), atom);
  // A find adds no reference. The two adds of this name make the count 2, so the deletes below
  // take it to 1 and then to 0.
  EXPECT_EQ(GlobalFindAtomW(u"endrecording"), atom);

  EXPECT_EQ(GlobalDeleteAtom(atom), 0) << "0 answers a successful delete";
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), atom) << "one reference is left";
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(u"EndRecording"), 0) << "the last reference freed it";
  EXPECT_EQ(GlobalDeleteAtom(atom), atom) << "a free atom answers itself";

  EXPECT_EQ(GlobalAddAtomW(u""), 0);
  // A name may have at most 255 units, so 256 is the shortest one that is too long.
  EXPECT_EQ(GlobalAddAtomW(std::u16string(256, u'a').c_str()), 0);
  EXPECT_EQ(GlobalAddAtomW(MAKEINTATOM(42)), 42) << "an integer atom is itself";
  QVWin32FailNextCallsForTesting("GlobalAddAtomW", 1);
  EXPECT_EQ(GlobalAddAtomW(u"Refused"), 0);
  EXPECT_EQ(GlobalFindAtomW(u"Refused"), 0) << "nothing was added";
}

TEST_F(QVWin32HotKeyTest, APressPostsTheIdAndTheCombinationToTheWindowThatHoldsIt) {
  HWND hwnd = CreateTestWindow();
  // MOD_NOREPEAT is no part of the combination: the press below matches with MOD_SHIFT alone, and
  // the message reports MOD_SHIFT alone.
  ASSERT_TRUE(RegisterHotKey(hwnd, 0xC001, MOD_SHIFT | MOD_NOREPEAT, VK_END));
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_CONTROL, VK_END)) << "nobody holds it";
  ASSERT_TRUE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END));
  Pump();
  const auto messages = HotKeyMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].hwnd, hwnd);
  EXPECT_EQ(messages[0].wParam, 0xC001u);
  // The low word of lParam carries the modifiers and the high word the virtual key.
  EXPECT_EQ(LOWORD(static_cast<ULONG_PTR>(messages[0].lParam)), MOD_SHIFT);
  EXPECT_EQ(HIWORD(static_cast<ULONG_PTR>(messages[0].lParam)), VK_END);
}

TEST_F(QVWin32HotKeyTest, ATakenCombinationIsRefusedAndOneIdMayHoldTwoCombinations) {
  HWND hwnd = CreateTestWindow();
  // Marks the combination as held by someone else, so the refusal can be tested without a second
  // program.
  QVWin32SetHotKeyTakenForTesting(MOD_CONTROL | MOD_ALT, 'P');
  EXPECT_FALSE(RegisterHotKey(hwnd, 1, MOD_CONTROL | MOD_ALT, 'P')) << "another application's";
  ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_SHIFT, VK_END));
  EXPECT_FALSE(RegisterHotKey(hwnd, 8, MOD_SHIFT, VK_END)) << "ours already";
  ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_CONTROL | MOD_ALT, 'X')) << "a second one of id 7";

  // Each call gives up one of the two combinations held under id 7. That is why two calls succeed,
  // the third fails, and Shift+End can then be registered again.
  EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
  EXPECT_FALSE(UnregisterHotKey(hwnd, 7)) << "none left";
  EXPECT_TRUE(RegisterHotKey(hwnd, 9, MOD_SHIFT, VK_END)) << "free again";

  QVWin32FailNextCallsForTesting("RegisterHotKey", 1);
  EXPECT_FALSE(RegisterHotKey(hwnd, 10, 0, VK_PAUSE));
  EXPECT_FALSE(RegisterHotKey(nullptr, 11, 0, VK_PAUSE)) << "no window";
  // Starts as TRUE so that the FALSE checked below must have been written by the other thread. The
  // join comes first because the lambda writes to this local by reference.
  BOOL fromOtherThread = TRUE;
  std::thread([&] { fromOtherThread = RegisterHotKey(hwnd, 12, 0, VK_PAUSE); }).join();
  EXPECT_FALSE(fromOtherThread) << "only the window's own thread registers for it";
  QVWin32ResetForTesting();
  // A window needs its class, so registration is repeated after the reset and before the new
  // window is created. The old handle is not used again.
  qvwin32test::RegisterTestClass();
  EXPECT_TRUE(RegisterHotKey(CreateTestWindow(), 1, MOD_CONTROL | MOD_ALT, 'P'))
      << "the reset forgets taken combinations";
}

// A virtual X display of the test's own, named by DISPLAY, whose keys xdotool presses.
class QVWin32XDisplayHotKeyTest : public ::testing::Test {
 protected:
  // Id of the timer that limits the wait in NextHotKey; the loop there recognises its own timer by
  // this value.
  static constexpr UINT_PTR kDeadline = 77;

  // The steps build on each other: the server must run before its name can go into DISPLAY, and
  // the window comes last. An ASSERT that fails here ends SetUp, and the test body is then
  // skipped.
  void SetUp() override {
    qvwin32test::RegisterTestClass();
    ASSERT_FALSE(qvtest::FindProgramOnPath("xdotool").empty())
        << "xdotool is missing: run scripts/install-deps.sh";
    std::string error;
    ASSERT_TRUE(m_display.Start(&error)) << error;
    m_variable.emplace(m_display.Name().c_str());
    m_window = CreateTestWindow();
  }
  // The grabs go before the server does.
  void TearDown() override {
    QVWin32ResetForTesting();
    m_variable.reset();
  }

  // Presses keys on the display as a person would: space-separated combinations, one after
  // the other, e.g. "shift+End ctrl+alt+p".
  static void Press(const std::string& keys) {
    // For "shift+End ctrl+alt+p" the argument list becomes xdotool, key, shift+End, ctrl+alt+p and
    // a closing null.
    std::vector<std::string> words{"xdotool", "key"};
    std::istringstream combinations(keys);
    for (std::string combination; combinations >> combination;) {
      words.push_back(combination);
    }
    std::vector<char*> argv;
    // The pointers are taken only after the last word was added. Adding a word could move the
    // strings and leave earlier pointers dangling.
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, so 0 means success. A failed
    // ASSERT in this helper records the failure and leaves Press, but does not stop the calling
    // test.
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // Waiting collects the child process and makes sure xdotool has finished before the test looks
    // for messages.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool key " << keys;
  }

  // The next WM_HOTKEY of this thread's queue, waited for up to 30 s.
  std::optional<MSG> NextHotKey() {
    // GetMessageW would otherwise block for ever when no hot key arrives; the timer message wakes
    // the loop and ends the wait with an empty result.
    SetTimer(m_window, kDeadline, 30000, nullptr);
    std::optional<MSG> found;
    MSG msg;
    // Other messages taken on the way are dropped without being dispatched. Both WM_QUIT (0) and
    // an error (-1) end the loop.
    while (!found && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_HOTKEY) {
        found = msg;
      } else if (msg.message == WM_TIMER && msg.wParam == kDeadline) {
        break;
      }
    }
    KillTimer(m_window, kDeadline);
    return found;
  }

  qvtest::XvfbDisplay m_display;
  std::optional<qvtest::ScopedDisplayVariable> m_variable;
  HWND m_window = nullptr;
};

TEST_F(QVWin32XDisplayHotKeyTest, KeysPressedOnTheDisplayPostTheIdsOfTheirHotKeys) {
  ASSERT_TRUE(RegisterHotKey(m_window, 0xC001, MOD_SHIFT | MOD_NOREPEAT, VK_END));
  ASSERT_TRUE(RegisterHotKey(m_window, 0xC002, MOD_CONTROL | MOD_ALT, 'P'));
  ASSERT_TRUE(RegisterHotKey(m_window, 0xC002, 0, VK_PAUSE)) << "a second one of the id";
  // The grab is tried by a different client of the same server, so its refusal shows that
  // registering took the key on the display and not just in a table.
  EXPECT_FALSE(m_display.GrabKey("End", "shift")) << "the layer holds it on the display";

  Press("shift+End");
  std::optional<MSG> end = NextHotKey();
  ASSERT_TRUE(end) << "no WM_HOTKEY for Shift+End";
  EXPECT_EQ(end->hwnd, m_window);
  EXPECT_EQ(end->wParam, 0xC001u);
  EXPECT_EQ(end->lParam, MAKELPARAM(MOD_SHIFT, VK_END));

  // Caps Lock on does not hide a combination.
  Press("Caps_Lock ctrl+alt+p Caps_Lock");
  // The last Caps_Lock in the sequence switches the lock off again, so the Pause pressed next is
  // sent without it.
  std::optional<MSG> pause = NextHotKey();
  ASSERT_TRUE(pause) << "no WM_HOTKEY for Ctrl+Alt+P";
  EXPECT_EQ(pause->wParam, 0xC002u);
  EXPECT_EQ(pause->lParam, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'P'));

  Press("Pause");
  std::optional<MSG> bare = NextHotKey();
  ASSERT_TRUE(bare) << "no WM_HOTKEY for Pause";
  // Both combinations of 0xC002 report the same wParam, so only lParam tells which one was
  // pressed.
  EXPECT_EQ(bare->wParam, 0xC002u);
  EXPECT_EQ(bare->lParam, MAKELPARAM(0, VK_PAUSE));
  EXPECT_TRUE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END)) << "the test's press still works";
  std::optional<MSG> tested = NextHotKey();
  ASSERT_TRUE(tested);
  EXPECT_EQ(tested->wParam, 0xC001u);
}

TEST_F(QVWin32XDisplayHotKeyTest, AKeyAnotherClientHoldsIsRefusedAndAnUnregisteredOneIsReleased) {
  ASSERT_TRUE(m_display.GrabKey("x", "ctrl+alt"));
  EXPECT_FALSE(RegisterHotKey(m_window, 1, MOD_CONTROL | MOD_ALT, 'X'));
  // A registration the display refused must not stay behind in the layer's own table, or this
  // press would find it.
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_CONTROL | MOD_ALT, 'X')) << "nothing kept";

  ASSERT_TRUE(RegisterHotKey(m_window, 2, MOD_SHIFT, VK_END));
  ASSERT_TRUE(RegisterHotKey(m_window, 3, MOD_CONTROL | MOD_ALT, 'P'));
  ASSERT_TRUE(UnregisterHotKey(m_window, 2));
  // Events come in order: had Shift+End still reached us, it would come first.
  Press("shift+End ctrl+alt+p");
  std::optional<MSG> next = NextHotKey();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->wParam, 3u) << "Shift+End reached a hot key no longer registered";
  ASSERT_TRUE(UnregisterHotKey(m_window, 3));
  // Only possible once the layer has let go of the key: the same attempt is refused while
  // Shift+End is registered, as the test above shows.
  EXPECT_TRUE(m_display.GrabKey("End", "shift")) << "the display's grab was released";
  EXPECT_TRUE(m_display.GrabKey("p", "ctrl+alt"));
}

// Xlib ends the process when a connection breaks, unless told otherwise.
TEST_F(QVWin32HotKeyTest, ADisplayThatGoesAwayTakesItsGrabsAndTheProcessGoesOn) {
  HWND hwnd = CreateTestWindow();
  {
    // The display is declared before the variable, so at the end of the block the variable goes
    // first and the server after it.
    qvtest::XvfbDisplay display;
    std::string error;
    ASSERT_TRUE(display.Start(&error)) << error;
    qvtest::ScopedDisplayVariable variable(display.Name().c_str());
    ASSERT_TRUE(RegisterHotKey(hwnd, 1, MOD_SHIFT, VK_END));
    ASSERT_FALSE(display.GrabKey("End", "shift")) << "grabbed on the display";
  }
  EXPECT_TRUE(RegisterHotKey(hwnd, 2, MOD_CONTROL | MOD_ALT, 'P')) << "in the table alone";
  // Id 1 lost its grab together with the server but is still registered, so it has to be given up
  // before Shift+End can be taken again under id 3.
  EXPECT_TRUE(UnregisterHotKey(hwnd, 1));
  EXPECT_TRUE(RegisterHotKey(hwnd, 3, MOD_SHIFT, VK_END));
  ASSERT_TRUE(QVWin32PressHotKeyForTesting(MOD_SHIFT, VK_END));
  Pump();
  const auto messages = HotKeyMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].wParam, 3u);
}

TEST_F(QVWin32HotKeyTest, ShowWindowTogglesVisibilityWhichAChildTakesFromItsParent) {
  HWND parent = CreateTestWindow();
  // The child carries WS_VISIBLE from the start, yet it counts as visible only while its parent is
  // visible too.
  HWND child = CreateTestWindow(parent, nullptr, WS_CHILD | WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(parent));
  EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
  // The result is the previous visibility, not success: showing a hidden window gives FALSE, and
  // so does an unknown handle.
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
  // An arbitrary non-null module. Numbered icons load from it, while a name given as a string is
  // refused.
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
  // Stock object numbers have a gap at 9, between NULL_PEN (8) and OEM_FIXED_FONT (10); 42 lies
  // beyond the last one.
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(42), nullptr);
}

}  // namespace
