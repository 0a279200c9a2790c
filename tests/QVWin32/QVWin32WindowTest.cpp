/*
 * Checks the life of a window from class registration to destruction, along with its messages,
 * geometry, layering and lookup. The fixture registers the test class, which clears the shared
 * message log and hook before a test starts. Tests then steer the window procedure through the
 * hook and read what it received from the log. Several clear the log midway, so that positions in
 * it count from the action under test.
 */
#include "QVWin32TestWindow.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>

namespace {

using qvwin32test::CreateTestWindow;
using qvwin32test::Log;

class QVWin32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }

  // Filters the shared log by window and keeps the order of arrival, so a test can compare the
  // whole sequence a window received.
  static std::vector<UINT> MessagesOf(HWND hwnd) {
    std::vector<UINT> messages;
    for (const auto& received : Log()) {
      if (received.hwnd == hwnd) {
        messages.push_back(received.message);
      }
    }
    return messages;
  }
};

TEST_F(QVWin32WindowTest, CreateSendsWMCreateWithTheCreationParameterBeforeReturning) {
  // Its address alone matters: it is the creation parameter that must come back unchanged.
  int owner = 0;
  CREATESTRUCTW seen{};
  std::u16string seenClass;
  qvwin32test::SetHook([&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message == WM_CREATE) {
      seen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The text is copied during the call because `seen` keeps just the pointer, which need not
      // stay valid once the creation is over.
      seenClass = seen.lpszClass;
    }
    // False leaves the answer to DefWindowProcW, so the hook observes the creation without
    // deciding it.
    return false;
  });

  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, qvwin32test::kClassName, u"title",
                              WS_POPUP | WS_CLIPCHILDREN, 640, 315, 640, 450, nullptr, nullptr,
                              nullptr, &owner);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(MessagesOf(hwnd), std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(seen.lpCreateParams, &owner);
  // The test procedure stored this while handling WM_CREATE, so it also shows that
  // SetWindowLongPtrW works before the creation call has returned.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&owner));
  EXPECT_EQ(seenClass, std::u16string(qvwin32test::kClassName));
  EXPECT_EQ(seen.x, 640);
  EXPECT_EQ(seen.y, 315);
  EXPECT_EQ(seen.cx, 640);
  EXPECT_EQ(seen.cy, 450);
  // The record's style is signed and WS_POPUP is its top bit, so it is cast to compare as
  // unsigned.
  EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP | WS_CLIPCHILDREN);
  EXPECT_EQ(seen.dwExStyle, WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
}

TEST_F(QVWin32WindowTest, RegisteringANameAgainAnswersZeroAndTheClassStillServes) {
  WNDCLASSEXW again{};
  again.cbSize = sizeof(again);
  again.lpfnWndProc = DefWindowProcW;
  again.lpszClassName = u"qvwin32testwindow";  // class names ignore case
  EXPECT_EQ(RegisterClassExW(&again), 0);
  EXPECT_NE(CreateTestWindow(), nullptr);

  WNDCLASSEXW fresh = again;
  fresh.lpszClassName = u"AnotherClass";
  const ATOM atom = RegisterClassExW(&fresh);
  // Atoms of registered names start at 0xC000, which also sets them apart from the 0 of a failure.
  EXPECT_GE(atom, 0xC000);
  EXPECT_NE(CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr)
      << "a class may be named by its atom";

  WNDCLASSEXW wrongSize = fresh;
  wrongSize.cbSize = sizeof(WNDCLASSEXW) - 4;
  // A new name is used so that the wrong size is the one thing left to refuse.
  wrongSize.lpszClassName = u"WrongSize";
  EXPECT_EQ(RegisterClassExW(&wrongSize), 0);
}

struct RefusedCreation {
  const char* name;
  const WCHAR* className;
  DWORD style;
  // Passes a handle that belongs to no window, which is a different case from a child given no
  // parent at all.
  bool invalidParent;
  bool injectFailure;
};

const RefusedCreation kRefusedCreations[] = {
    {"unknown_class", u"NoSuchClass", WS_POPUP, false, false},
    {"empty_class_name", u"", WS_POPUP, false, false},
    {"null_class_name", nullptr, WS_POPUP, false, false},
    {"child_without_parent", qvwin32test::kClassName, WS_CHILD, false, false},
    {"parent_that_is_no_window", qvwin32test::kClassName, WS_CHILD, true, false},
    {"injected_failure", qvwin32test::kClassName, WS_POPUP, false, true},
};

// GoogleTest finds this by the argument's type and prints the row's name where it would otherwise
// dump the struct's bytes.
void PrintTo(const RefusedCreation& row, std::ostream* os) { *os << row.name; }

class QVWin32RefusedCreationTest : public QVWin32WindowTest,
                                   public ::testing::WithParamInterface<RefusedCreation> {};

TEST_P(QVWin32RefusedCreationTest, ReturnsNullWithoutCallingTheProcedure) {
  const RefusedCreation& row = GetParam();
  if (row.injectFailure) {
    QVWin32FailNextCallsForTesting("CreateWindowExW", 1);
  }
  HWND parent = row.invalidParent ? reinterpret_cast<HWND>(0x4242) : nullptr;
  EXPECT_EQ(CreateWindowExW(0, row.className, u"", row.style, 0, 0, 10, 10, parent, nullptr,
                            nullptr, nullptr),
            nullptr);
  // SetUp emptied the log, so any entry would be a message sent by this attempt.
  EXPECT_TRUE(Log().empty());
  const auto log = QVWin32CallLogForTesting();
  ASSERT_FALSE(log.empty());
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // entry begins with the call's name. Refused calls are logged too.
  EXPECT_EQ(log.back().rfind("CreateWindowExW(", 0), 0u) << log.back();
  EXPECT_EQ(log.back().find("0x"), std::string::npos) << "no handle was handed out";
  if (row.injectFailure) {
    // The injected count was 1 and the refused call used it up.
    EXPECT_NE(CreateTestWindow(), nullptr) << "only the next call fails";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, QVWin32RefusedCreationTest, ::testing::ValuesIn(kRefusedCreations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QVWin32WindowTest, ProcedureRefusingWMCreateDestroysTheNewWindow) {
  // The result is set for every message but counts only when the hook returns true. So -1 answers
  // WM_CREATE, and the WM_DESTROY that follows gets its default handling.
  qvwin32test::SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
    result = -1;
    return message == WM_CREATE;
  });
  EXPECT_EQ(CreateTestWindow(), nullptr);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[1].message, WM_DESTROY);
  // The creation returned null, so the log is the one place left to learn the handle the window
  // had for a moment.
  EXPECT_FALSE(IsWindow(Log()[0].hwnd));
}

TEST_F(QVWin32WindowTest, DestroySendsWMDestroyParentFirstAndRemovesChildrenAndTimers) {
  HWND parent = CreateTestWindow();
  HWND child = CreateTestWindow(parent, nullptr, WS_CHILD);
  HWND other = CreateTestWindow();
  ASSERT_TRUE(parent && child && other);
  // The timer and the posted message are given to the child while it lives, to see what becomes of
  // them when its parent is destroyed.
  ASSERT_NE(SetTimer(child, 5, 100, nullptr), 0u);
  ASSERT_TRUE(PostMessageW(child, WM_USER, 0, 0));
  // Drops the creation messages, so the two entries expected below are the two WM_DESTROY
  // messages, parent first.
  Log().clear();

  EXPECT_TRUE(DestroyWindow(parent));
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].hwnd, parent);
  EXPECT_EQ(Log()[0].message, WM_DESTROY);
  EXPECT_EQ(Log()[1].hwnd, child);
  EXPECT_EQ(Log()[1].message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(IsWindow(other));
  EXPECT_FALSE(DestroyWindow(parent)) << "a second destroy finds no window";
  // The timer went with its window, so there is nothing left to stop.
  EXPECT_FALSE(KillTimer(child, 5));

  // The message posted before the destruction is still retrieved but reaches nobody.
  Log().clear();
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(QVWin32WindowTest, PostedWMDestroyIsAnOrdinaryMessageButWMCloseDestroysByDefault) {
  HWND hwnd = CreateTestWindow();
  // Dispatching this hands the procedure a message and no more. WM_DESTROY reports a destruction
  // and does not cause one, so the window must survive it.
  ASSERT_TRUE(PostMessageW(hwnd, WM_DESTROY, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_TRUE(IsWindow(hwnd));

  // A procedure that answers WM_CLOSE itself keeps its window.
  qvwin32test::SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
    result = 0;
    return message == WM_CLOSE;
  });
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  // Without the hook WM_CLOSE reaches DefWindowProcW, which destroys the window.
  qvwin32test::SetHook(nullptr);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(QVWin32WindowTest, SendMessageRunsTheProcedureAtOnceOnlyOnTheOwningThread) {
  HWND hwnd = CreateTestWindow();
  qvwin32test::SetHook([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    // 21 doubled gives 42, which can come only from the hook, not from a default answer of 0.
    result = static_cast<LRESULT>(wParam) * 2;
    return message == WM_USER;
  });
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 21, 0), 42);
  ASSERT_EQ(Log().back().message, WM_USER);

  const size_t before = Log().size();
  LRESULT fromOtherThread = -1;
  // The join ends the other thread before its result and the log are read. The result starts at
  // -1, so the 0 checked below was really returned by the call.
  std::thread([&] { fromOtherThread = SendMessageW(hwnd, WM_USER, 21, 0); }).join();
  EXPECT_EQ(fromOtherThread, 0);
  EXPECT_EQ(Log().size(), before) << "the procedure never runs on a foreign thread";
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x4242), WM_USER, 1, 0), 0);
}

// A child's rectangle is in screen coordinates, its placement in the parent's; a placement
// set moves and shows the window.
TEST_F(QVWin32WindowTest, RectangleAndPlacementFollowMovesThroughTheParentChain) {
  HWND top = CreateTestWindow();                              // at (10, 20), 300 x 200
  HWND child = CreateTestWindow(top, nullptr, WS_CHILD);      // at (10, 20) in `top`
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // The child's own (10, 20) is added to the parent's (10, 20), giving (20, 40); its 300 x 200
  // size then puts the far corner at (320, 240).
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{20, 40, 320, 240}));
  // The last two numbers are a width and a height, not a corner: 400 + 400 gives right 800 and 400
  // + 200 gives bottom 600.
  ASSERT_TRUE(MoveWindow(top, 400, 400, 400, 200, TRUE));
  ASSERT_TRUE(GetWindowRect(top, &rect));
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{400, 400, 800, 600}));

  WINDOWPLACEMENT placement{};
  EXPECT_FALSE(GetWindowPlacement(child, &placement)) << "length must be set";
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(child, &placement));
  // The child was created without WS_VISIBLE, so it reports itself hidden until the placement
  // below shows it.
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_HIDE));
  // Still 10 although the parent has moved to 400: a placement is relative to the parent.
  EXPECT_EQ(placement.rcNormalPosition.left, 10);
  placement.rcNormalPosition = RECT{5, 6, 105, 56};
  placement.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(SetWindowPlacement(child, &placement));
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // The parent's corner (400, 400) is added to the new placement: 5, 6, 105 and 56 become 405,
  // 406, 505 and 456.
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{405, 406, 505, 456}));
  EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE, static_cast<LONG_PTR>(WS_VISIBLE));
  EXPECT_TRUE(UpdateWindow(child));
  EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(0x4242), &rect));
  EXPECT_FALSE(UpdateWindow(reinterpret_cast<HWND>(0x4242)));
}

TEST_F(QVWin32WindowTest, LayeredAttributesNeedALayeredWindowAndAreLogged) {
  HWND plain = CreateTestWindow();
  HWND layered = CreateWindowExW(WS_EX_LAYERED, qvwin32test::kClassName, u"layered", WS_POPUP, 0,
                                 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 255, LWA_ALPHA));
  // The starting values differ from the 0, 255 and LWA_ALPHA expected later, so a call that
  // reports success without writing its outputs would be noticed.
  COLORREF key = 7;
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_FALSE(GetLayeredWindowAttributes(layered, &key, &alpha, &flags)) << "never set";
  EXPECT_TRUE(SetLayeredWindowAttributes(layered, 0, 255, LWA_ALPHA));
  ASSERT_TRUE(GetLayeredWindowAttributes(layered, &key, &alpha, &flags));
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(flags, LWA_ALPHA);
  const auto log = QVWin32CallLogForTesting();
  // The whole entry must match: the arguments appear without the window's handle, and the flag is
  // written by name.
  EXPECT_NE(std::find(log.begin(), log.end(), "SetLayeredWindowAttributes(0, 255, LWA_ALPHA)"),
            log.end());
}

TEST_F(QVWin32WindowTest, FindWindowAndGetParentSeeTopLevelWindowsAndParentsOrOwners) {
  HWND first = CreateTestWindow();
  // The same argument makes `first` the owner of a popup but the parent of a WS_CHILD window.
  HWND popup = CreateTestWindow(first, nullptr, WS_POPUP);  // owned by `first`
  HWND child = CreateTestWindow(first, nullptr, WS_CHILD);
  HWND owned = CreateTestWindow(first, nullptr, WS_OVERLAPPED);
  ASSERT_TRUE(SetWindowTextW(popup, u"other"));
  // The popup and `owned` have this class too, so the answer must be the window created first, not
  // just any match.
  EXPECT_EQ(FindWindowW(qvwin32test::kClassName, nullptr), first);
  EXPECT_EQ(FindWindowW(u"qvwin32TESTwindow", u"other"), popup) << "class names ignore case";
  // A null class name matches any class, so the title alone decides.
  EXPECT_EQ(FindWindowW(nullptr, u"other"), popup);
  EXPECT_EQ(FindWindowW(u"NoSuchClass", nullptr), nullptr);
  ASSERT_TRUE(SetWindowTextW(child, u"only a child"));
  EXPECT_EQ(FindWindowW(nullptr, u"only a child"), nullptr) << "child windows are not searched";

  EXPECT_EQ(GetParent(child), first);
  EXPECT_EQ(GetParent(popup), first);
  // Unlike the popup, an overlapped window does not report its owner through GetParent, though it
  // was created with the same argument.
  EXPECT_EQ(GetParent(owned), nullptr);
  EXPECT_EQ(GetParent(first), nullptr);
  ASSERT_TRUE(DestroyWindow(first));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(popup));
  // `owned` has this class as well, so finding nothing shows that it went with its owner, like the
  // popup.
  EXPECT_EQ(FindWindowW(qvwin32test::kClassName, nullptr), nullptr);
}

}  // namespace
