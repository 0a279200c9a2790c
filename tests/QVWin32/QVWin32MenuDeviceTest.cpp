// Popup menus with a scripted choice, device notifications delivered by a test, and
// desktop composition: what the application window's tray menu and device watch rely on.
#include "QVWin32TestWindow.h"

#include "QVWin32Testing.h"
#include "dbt.h"
#include "dwmapi.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The two class ids differ only in their first field, 05 against 04 at its end, so comparing Data1
// is enough to tell them apart.
constexpr GUID kVideoClass = {0x6994ad05, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
constexpr GUID kAudioClass = {0x6994ad04, 0x93ef, 0x11d0, {0xa3, 0xcc, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

// Empties the queue without waiting. Menu commands and device changes are posted, so they reach
// the log only after a call to this.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Searches the whole log, which is not cleared between steps, so the counts that tests compare
// with are running totals.
std::vector<qvwin32test::Received> ReceivedOf(UINT message) {
  std::vector<qvwin32test::Received> found;
  for (const auto& received : qvwin32test::Log()) {
    if (received.message == message) found.push_back(received);
  }
  return found;
}

// Registers `window` for the device-interface class.
HDEVNOTIFY RegisterFor(HWND window, const GUID& deviceClass) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  // The size must cover the whole record; a shorter one is refused, as the registration test shows
  // with 12.
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = deviceClass;
  return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

class QVWin32MenuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }
  // Scripted answers, injected failures and registrations must not carry over into the next test.
  void TearDown() override { QVWin32ResetForTesting(); }
};

TEST_F(QVWin32MenuDeviceTest, ATrackedMenuAnswersTheScriptedCommandAndShowsItsItems) {
  HWND owner = qvwin32test::CreateTestWindow();
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(menu, nullptr);
  // Position -1 appends. The next call inserts at 0, so the item with id 2 ends up before the one
  // with id 1.
  ASSERT_TRUE(InsertMenuW(menu, static_cast<UINT>(-1), MF_BYPOSITION, 1, u"End Recording"));
  ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION, 2, u"Pause Recording"));
  ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  // FALSE selects by command id, so 1 names "End Recording", which by now also sits at position 1.
  ASSERT_TRUE(SetMenuDefaultItem(menu, 1, FALSE));
  QVWin32SetCursorPosForTesting(300, 200);
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));

  // One scripted answer serves one call. The first TrackPopupMenu uses it up, and the second gets
  // 0.
  QVWin32ScriptPopupMenuAnswerForTesting(1);
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
  EXPECT_EQ(TrackPopupMenu(menu, flags, cursor.x, cursor.y, 0, owner, nullptr), 1);
  EXPECT_EQ(TrackPopupMenu(menu, flags, cursor.x, cursor.y, 0, owner, nullptr), 0)
      << "nothing scripted: the user dismissed it";

  // The record describes the latest menu shown, here the one from the second, dismissed call.
  QVWin32TestPopupMenu shown;
  ASSERT_TRUE(QVWin32LastPopupMenuForTesting(&shown));
  ASSERT_EQ(shown.items.size(), 3u);
  EXPECT_EQ(shown.items[0].text, u"Pause Recording");
  EXPECT_EQ(shown.items[0].id, 2u);
  EXPECT_EQ(shown.items[1].text, u"End Recording");
  EXPECT_TRUE(shown.items[2].separator);
  EXPECT_EQ(shown.defaultId, 1) << "the default item follows its item when one goes before it";
  EXPECT_EQ(shown.flags, flags);
  EXPECT_EQ(shown.x, 300);
  EXPECT_EQ(shown.y, 200);
  EXPECT_EQ(shown.owner, owner);

  ASSERT_TRUE(DestroyMenu(menu));
  EXPECT_EQ(QVWin32OpenMenuCountForTesting(), 0);
  EXPECT_FALSE(TrackPopupMenu(menu, flags, 0, 0, 0, owner, nullptr)) << "destroyed";
  // The failure is set up only after the open-menu count was checked, and it applies to a single
  // call.
  QVWin32FailNextCallsForTesting("CreatePopupMenu", 1);
  EXPECT_EQ(CreatePopupMenu(), nullptr);
}

TEST_F(QVWin32MenuDeviceTest, AChoiceWithoutReturnCommandIsPostedToTheOwnerUnlessNoNotify) {
  HWND owner = qvwin32test::CreateTestWindow();
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 7, u"Seven"));
  // Two answers are queued, one for each call below. Both calls lack TPM_RETURNCMD, so they report
  // success instead of the command id.
  QVWin32ScriptPopupMenuAnswerForTesting(7);
  QVWin32ScriptPopupMenuAnswerForTesting(7);
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr));
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_NONOTIFY, 0, 0, 0, owner, nullptr));
  Pump();
  const auto commands = ReceivedOf(WM_COMMAND);
  // Both calls chose command 7, but the second passed TPM_NONOTIFY, so a single message arrives.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 7u);
  DestroyMenu(menu);
}

TEST_F(QVWin32MenuDeviceTest, ADeviceReachesOnlyTheWindowsRegisteredForItsClass) {
  HWND video = qvwin32test::CreateTestWindow();
  HWND audio = qvwin32test::CreateTestWindow();
  HDEVNOTIFY videoHandle = RegisterFor(video, kVideoClass);
  ASSERT_NE(videoHandle, nullptr);
  ASSERT_NE(RegisterFor(audio, kAudioClass), nullptr);
  const auto log = QVWin32CallLogForTesting();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           // Position 0 as the start of rfind makes this a test for a prefix, so
                           // whatever follows the class id in the log line does not matter.
                           return line.rfind("RegisterDeviceNotificationW({6994ad05-93ef-11d0-a3cc-00a0c9223196})", 0) == 0;
                         }),
            log.end());

  // The result is the number of windows reached. The message waits in the queue, so a hook set
  // after this call still sees it during Pump.
  EXPECT_EQ(QVWin32SimulateDeviceForTesting(kVideoClass, DBT_DEVICEARRIVAL), 1);
  GUID seenClass{};
  DWORD seenType = 0;
  DWORD seenSize = 0;
  // The hook captures locals by reference and stays set for the second Pump below, so they have to
  // live until the end of the test.
  qvwin32test::SetHook([&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message == WM_DEVICECHANGE) {
      // The fields are copied out while the message is being delivered, so the checks afterwards
      // do not depend on how long the record lives.
      const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
      seenClass = record->dbcc_classguid;
      seenType = record->dbcc_devicetype;
      seenSize = record->dbcc_size;
    }
    return false;
  });
  Pump();
  auto changes = ReceivedOf(WM_DEVICECHANGE);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].hwnd, video);
  EXPECT_EQ(changes[0].wParam, DBT_DEVICEARRIVAL);
  EXPECT_EQ(seenClass.Data1, kVideoClass.Data1);
  EXPECT_EQ(seenType, DBT_DEVTYP_DEVICEINTERFACE);
  // Three DWORDs (12), the GUID (16) and a one-unit name (2) make 30 bytes, which alignment rounds
  // up to 32.
  EXPECT_EQ(seenSize, 32u);

  // Another kind of device reaches every registered window.
  EXPECT_EQ(QVWin32SimulateDeviceForTesting(kVideoClass, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME), 2);
  Pump();
  // One message from the first arrival plus one for each of the two windows.
  EXPECT_EQ(ReceivedOf(WM_DEVICECHANGE).size(), 3u);

  ASSERT_TRUE(UnregisterDeviceNotification(videoHandle));
  // The audio window is still registered, but for the other class, so nobody is left to reach.
  EXPECT_EQ(QVWin32SimulateDeviceForTesting(kVideoClass, DBT_DEVICEARRIVAL), 0);
}

// Pumps until `count` device changes were received, for at most 30 s.
bool PumpUntilDeviceChanges(size_t count) {
  // A steady clock keeps the limit independent of changes to the system time. The count passed in
  // is a total since the log began, so callers ask for 1, 2 and 3, not for one more each time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReceivedOf(WM_DEVICECHANGE).size() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    Pump();
    // The watcher reports in its own time, so the loop pauses between pumps instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The watcher of the device folders: a camera node or a capture PCM that appears or goes
// reaches the windows registered for its class; a playback PCM reaches none.
TEST_F(QVWin32MenuDeviceTest, ACameraOrMicrophoneArrivingOrGoingReachesTheWindowsOfItsClass) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("qvwin32-devices-" + std::to_string(getpid()));
  fs::create_directories(root / "dev");
  fs::create_directories(root / "snd");
  // Watching starts after the folders exist and before any file is in them, so each file made
  // below counts as an arrival.
  QVWin32WatchDeviceFoldersForTesting((root / "dev").string(), (root / "snd").string());
  HWND video = qvwin32test::CreateTestWindow();
  HWND audio = qvwin32test::CreateTestWindow();
  ASSERT_NE(RegisterFor(video, kVideoClass), nullptr);
  ASSERT_NE(RegisterFor(audio, kAudioClass), nullptr);

  // An ordinary file does as a device here. Waiting after each step fixes the order of the
  // messages that is checked at the end.
  std::ofstream(root / "dev" / "video3").put('x');
  ASSERT_TRUE(PumpUntilDeviceChanges(1));
  std::ofstream(root / "snd" / "pcmC0D0p").put('x');  // a playback device
  // Differs from the playback file just in its last letter, c against p.
  std::ofstream(root / "snd" / "pcmC0D0c").put('x');
  ASSERT_TRUE(PumpUntilDeviceChanges(2));
  fs::remove(root / "dev" / "video3");
  ASSERT_TRUE(PumpUntilDeviceChanges(3));
  const auto changes = ReceivedOf(WM_DEVICECHANGE);
  // Exactly three: had the playback file been reported as well, there would be a fourth or a
  // different order.
  ASSERT_EQ(3u, changes.size());
  EXPECT_EQ(video, changes[0].hwnd);
  EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), changes[0].wParam);
  EXPECT_EQ(audio, changes[1].hwnd);
  EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), changes[1].wParam);
  EXPECT_EQ(video, changes[2].hwnd);
  EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE), changes[2].wParam);
  fs::remove_all(root);
}

TEST_F(QVWin32MenuDeviceTest, RegistrationRefusesWhatWindowsRefuses) {
  HWND window = qvwin32test::CreateTestWindow();
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kVideoClass;
  DEV_BROADCAST_DEVICEINTERFACE_W shortFilter = filter;
  // Too small even for the class id, which starts at offset 12, so the filter cannot be used.
  shortFilter.dbcc_size = 12;
  EXPECT_EQ(RegisterDeviceNotificationW(window, &shortFilter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  EXPECT_EQ(RegisterDeviceNotificationW(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  QVWin32FailNextCallsForTesting("RegisterDeviceNotificationW", 1);
  EXPECT_EQ(RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  // The same arguments succeed now, so the refusal before it came from the injected failure alone.
  EXPECT_NE(RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
}

TEST_F(QVWin32MenuDeviceTest, CompositionIsOnUntilATestSaysOtherwise) {
  // Starts as FALSE so that the TRUE below must come from the call.
  BOOL enabled = FALSE;
  ASSERT_EQ(DwmIsCompositionEnabled(&enabled), S_OK);
  EXPECT_TRUE(enabled);
  QVWin32SetCompositionForTesting(S_OK, FALSE);
  ASSERT_EQ(DwmIsCompositionEnabled(&enabled), S_OK);
  EXPECT_FALSE(enabled);
  // A failing result is passed through as it is; the flag is not looked at in this case.
  QVWin32SetCompositionForTesting(E_FAIL, TRUE);
  EXPECT_EQ(DwmIsCompositionEnabled(&enabled), E_FAIL);
}

}  // namespace
