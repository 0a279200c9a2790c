// The UI event handler carrying a recording with the real controller over the synthetic
// screen and the test clock: a new project's number, the tray and hot keys around the
// recording, the end and the pause, a quit request during the processing progress, the
// microphone chosen, the display back in its own mode however the recording ends, and a
// running take kept when a new project, an opening or the close replaces the controller.
#include "bridge/QVTNUIEventHandler.h"

#include "../../TenarecCore/QVTNControllerFixture.h"
#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVTNUIEventHandlerTestDoubles.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNRecStatus.h"
#include "shell/TNSystemTrayHelper.h"

#include "QVFaultInjection.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Width x height of the display's current mode.
std::string DisplayMode() {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return "none";
  return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight);
}

// The handler over the controller fixture: screen-only recordings of 640 x 360 into the
// preferences' project folder, no trackers, the display's mode switched only when a test
// asks for it.
class HandlerRecordingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    WriteIni(
        "PRESENTATION_CAPTURE=true\nPRESENTATION_TRACK_PPT=false\n"
        "PRESENTATION_TRACK_APP=false\nPRESENTATION_FPS=10\n"
        "PREFERRED_SYSTEM_REC_RESOLUTION_WIDTH=640\n"
        "PREFERRED_SYSTEM_REC_RESOLUTION_HEIGHT_WIN=360\n");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = u"HandlerTestWindow";
    RegisterClassExW(&windowClass);
    m_window = CreateWindowExW(0, u"HandlerTestWindow", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, 640, 450, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(m_tray.Initialize(m_window));
    // The UI core deletes the controller before it makes the next one.
    m_notifier.onReInitialize = [this] {
      m_controllers.clear();
      m_handler->ReInitializeQVTN(&NewController());
    };
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_caller, m_exceptions,
                                                     NewController(), m_tray, m_dom);
  }
  void TearDown() override {
    m_handler.reset();
    QVFaultInjection::ResetForTesting();
    ControllerTest::TearDown();
  }

  QVTN& NewController() {
    QVTN& controller = MakeController();
    controller.GetContextForTesting().GetApplicationPreferences().m_switchResolution =
        m_switchResolution;
    return controller;
  }
  QVTN& Controller() { return *m_controllers.back(); }
  fs::path BaseFolder() {
    return fs::path(
        Controller().GetContext().GetApplicationPreferences().m_projectBasePath.GetUTF8String());
  }
  // A new recording, started, 4 s on the test clock.
  void RecordNew() {
    m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);
    m_handler->OnStartCapture();
    Advance(4);
  }

  HandlerEvents m_events;
  RecordingUICaller m_caller{m_events};
  RecordingNotifier m_notifier{m_events};
  QuietExceptionHandler m_exceptions;
  QVTNDOMHostObjectCommunicator m_dom{nullptr, nullptr, nullptr};
  TNSystemTrayHelper m_tray;
  HWND m_window = nullptr;
  bool m_switchResolution = false;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
};

TEST_F(HandlerRecordingTest, ANewRecordingTakesTheFirstFreeNumberInANewController) {
  fs::create_directories(BaseFolder() / "untitled1");
  fs::create_directories(BaseFolder() / "untitled2");
  m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);

  // The new controller may take the old one's address, so it is told apart by its project.
  EXPECT_EQ((std::vector<std::string>{"CloseRenderer", "ReInitializeQVTN"}),
            m_events.Only({"CloseRenderer", "ReInitializeQVTN", "CreateRenderer"}));
  EXPECT_EQ(QVTN::kReady, Controller().GetRecordingState());
  EXPECT_EQ(3, Controller().GetContext().GetRecordingParams().m_projectNumber);
  EXPECT_EQ("untitled3",
            Controller().GetContext().GetProjectFolder().GetFileName().GetUTF8String());
  EXPECT_TRUE(fs::is_directory(BaseFolder() / "untitled3"));
}

TEST_F(HandlerRecordingTest, StartHidesTheWindowInTheTrayWithItsHotKeysThenRecords) {
  m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);
  const size_t logged = QVWin32CallLogForTesting().size();
  m_handler->OnStartCapture();

  EXPECT_EQ(QVTN::kRecording, Controller().GetRecordingState());
  std::vector<std::string> calls;
  const std::vector<std::string> log = QVWin32CallLogForTesting();
  for (size_t i = logged; i < log.size(); ++i) {
    for (const char* kind : {"ShowWindow", "Shell_NotifyIconW", "RegisterHotKey"}) {
      if (log[i].rfind(kind, 0) == 0 && (calls.empty() || calls.back() != kind)) {
        calls.push_back(kind);
      }
    }
  }
  EXPECT_EQ((std::vector<std::string>{"ShowWindow", "Shell_NotifyIconW", "RegisterHotKey"}),
            calls);
  EXPECT_FALSE(IsWindowVisible(m_window));
  EXPECT_EQ(1u, QVWin32TrayIconsForTesting().size());
}

TEST_F(HandlerRecordingTest, EndingShowsTheProcessingLeavesTheTrayAndAsksForThePreview) {
  RecordNew();
  m_events.Clear();
  m_handler->EndCapture(false);

  EXPECT_EQ(QVTN::kIdle, Controller().GetRecordingState());
  EXPECT_EQ((std::vector<std::string>{"showVideoProcessingProgress", "setProjectName(untitled1)",
                                      "setProjectReady", "CreateRendererConditional"}),
            m_events.Only({"showVideoProcessingProgress", "setProjectName", "setProjectReady",
                           "onPauseCapture", "CreateRendererConditional"}));
  EXPECT_TRUE(IsWindowVisible(m_window));
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_CONTROL | MOD_ALT, 'X'));
}

// The pause names where the next take goes and the time recorded so far (the takes alone).
TEST_F(HandlerRecordingTest, PausingSendsTheNextClipsTimeAndNoReadyProject) {
  RecordNew();
  m_events.Clear();
  m_handler->EndCapture(true);

  const int next = Controller().GetContext().GetNextClipTimeAfterPauseMS();
  const int64_t recorded = Controller().GetTakesMS();
  EXPECT_GT(next, 0);
  EXPECT_GT(recorded, 0);
  EXPECT_EQ((std::vector<std::string>{"showVideoProcessingProgress", "setProjectName(untitled1)",
                                      "onPauseCapture(" + std::to_string(next) + "," +
                                          std::to_string(recorded) + ")"}),
            m_events.Only({"showVideoProcessingProgress", "setProjectName", "setProjectReady",
                           "onPauseCapture", "CreateRendererConditional"}));
}

// The user closes the application while the screen recorder's processing progress runs the
// thread's messages: the quit request must still end the application's loop, with its code.
TEST_F(HandlerRecordingTest, AQuitDuringTheProcessingProgressStillEndsTheOuterLoop) {
  QVTNRecStatus status(*m_handler);
  std::vector<std::string> steps;
  bool quitLost = false;
  auto post = [](std::function<void()> closure) {
    ASSERT_TRUE(QVWin32PostThreadClosure(GetCurrentThreadId(), std::move(closure)));
  };
  post([&] {  // the end of the recording, run from the loop
    post([&] {
      steps.push_back("quit");
      PostQuitMessage(7);
    });
    status.ShowConsumerProgress();
    steps.push_back("shown");
    status.HideConsumerProgress();
    MSG pending;
    if (!PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
      quitLost = true;
      PostQuitMessage(-1);  // end the loop below anyway
    }
  });

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  EXPECT_FALSE(quitLost);
  EXPECT_EQ(WM_QUIT, message.message);
  EXPECT_EQ(7, static_cast<int>(message.wParam));
  EXPECT_EQ((std::vector<std::string>{"quit", "shown"}), steps);
  EXPECT_TRUE(m_events.Has("showVideoProcessingProgress"));
}

// ---- The microphone ------------------------------------------------------------------------

struct MicrophoneCase {
  const char* name;
  const char* text;
  int expectID;       // the recording's audio device; -2: refused
};
QV_PRINT_CASE_NAME(MicrophoneCase)

// Devices 0 "Microphone" and 1 "Microphone (USB Audio)".
const MicrophoneCase kMicrophoneCases[] = {
    {"exact_name_wins_over_an_earlier_contained_one", "Microphone (USB Audio)", 1},
    {"exact_short_name", "Microphone", 0},
    {"text_holding_names_takes_the_lowest_id", "Front Microphone (USB Audio) 2", 0},
    {"empty_text_records_no_sound", "", -1},
    {"text_holding_no_name_is_refused", "Line In", -2},
};

class HandlerMicrophoneTest : public HandlerRecordingTest,
                              public ::testing::WithParamInterface<MicrophoneCase> {
 protected:
  void SetUp() override {
    QVDShowDeviceDescription first;
    first.friendlyName = u"Microphone";
    QVDShowDeviceDescription second;
    second.friendlyName = u"Microphone (USB Audio)";
    // A long name holding neither device's name, so both keep their own.
    second.description = u"USB Audio";
    HandlerRecordingTest::SetUp();
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {first, second});
    m_controllers.clear();
    m_handler->ReInitializeQVTN(&NewController());
  }
};

TEST_P(HandlerMicrophoneTest, TheMicrophoneIsTheDeviceTheTextNames) {
  const MicrophoneCase& row = GetParam();
  ASSERT_EQ(2u, Controller().GetContext().GetAudioDevices().size());
  if (row.expectID == -2) {
    AssertRecorder asserts;
    // Said in words naming it (an unplugged microphone), never the internal error.
    try {
      m_handler->OnReadyForCapture(0, false, QVString(row.text), QVString(), false);
      ADD_FAILURE() << "a microphone no device has was taken";
    } catch (const QVTNException& e) {
      EXPECT_EQ(e.GetReason().GetUTF8String(), "kQVTNMicrophoneNotFound");
      EXPECT_EQ(e.GetDetail().GetUTF8String(), row.text);
    }
    EXPECT_TRUE(asserts.Saw("Audio Device not matching"));
    // Nothing changed: the preview, the controller and the preferences are as they were.
    EXPECT_TRUE(m_events.All().empty());
    EXPECT_EQ(QVTN::kIdle, Controller().GetRecordingState());
    EXPECT_FALSE(Controller().GetContext().GetIsApplicationPreferencesDirty());
    return;
  }
  m_handler->OnReadyForCapture(0, false, QVString(row.text), QVString(), false);
  EXPECT_EQ(row.expectID, Controller().GetContext().GetRecordingParams().m_audioDeviceID);
  EXPECT_EQ(row.text,
            Controller().GetContext().GetApplicationPreferences().m_selectedMicrophone.GetUTF8String());
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerMicrophoneTest, ::testing::ValuesIn(kMicrophoneCases),
                         CaseName());

// ---- The display's mode --------------------------------------------------------------------

enum class Ending { kEnd, kCancel, kFailingEnd, kSecondReady };

struct DisplayCase {
  const char* name;
  Ending ending;
};
QV_PRINT_CASE_NAME(DisplayCase)

const DisplayCase kDisplayCases[] = {
    {"ended", Ending::kEnd},
    {"cancelled", Ending::kCancel},
    {"end_failed", Ending::kFailingEnd},
    {"made_ready_twice_then_ended", Ending::kSecondReady},
};

class HandlerDisplayModeTest : public HandlerRecordingTest,
                               public ::testing::WithParamInterface<DisplayCase> {
 protected:
  void SetUp() override {
    m_switchResolution = true;
    HandlerRecordingTest::SetUp();
    // Running 1024 x 576; two modes suit a 640 x 360 recording, the smaller is chosen.
    QVWin32TestDisplayDevice device;
    device.current = QVWin32TestDisplayMode{1024, 576};
    device.modes = {QVWin32TestDisplayMode{640, 360}, QVWin32TestDisplayMode{800, 450},
                    QVWin32TestDisplayMode{1024, 576}};
    QVWin32SetDisplayDevicesForTesting({device});
  }
};

TEST_P(HandlerDisplayModeTest, TheDisplayIsInTheRecordingsModeOnlyWhileItRuns) {
  m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);
  EXPECT_EQ("640x360", DisplayMode());
  switch (GetParam().ending) {
    case Ending::kEnd:
      m_handler->OnStartCapture();
      Advance(4);
      m_handler->EndCapture(false);
      break;
    case Ending::kCancel:
      m_handler->OnCancelRecord(true);
      EXPECT_TRUE(m_events.Has("setProjectReady"));
      break;
    case Ending::kFailingEnd: {
      // The recording's script cannot be copied into it, the last step of its end.
      const fs::path script = TempDir() / "script.txt";
      std::ofstream(script) << "say hello";
      Controller().GetContextForTesting().SetScript(QVString(script.string()));
      m_handler->OnStartCapture();
      Advance(4);
      QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, -1, "Script.txt");
      EXPECT_THROW(m_handler->EndCapture(false), QVTNException);
      EXPECT_TRUE(m_events.Has("setProjectPreparationFailed"));
      break;
    }
    case Ending::kSecondReady:
      m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);
      EXPECT_EQ("640x360", DisplayMode());
      m_handler->OnStartCapture();
      Advance(4);
      m_handler->EndCapture(false);
      break;
  }
  EXPECT_EQ("1024x576", DisplayMode());
  EXPECT_EQ(nullptr, m_handler->GetResolutionManagerForTesting());
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerDisplayModeTest, ::testing::ValuesIn(kDisplayCases),
                         CaseName());

// ---- A recording that runs when the project or the application goes -------------------------

enum class Leaving { kNewProject, kOpen, kClose, kCloseWhilePaused };

struct LeavingCase {
  const char* name;
  Leaving leaving;
  bool offeredAtNextStart;  // the application ended: the next start offers "untitled1"
};
QV_PRINT_CASE_NAME(LeavingCase)

const LeavingCase kLeavingCases[] = {
    {"new_project", Leaving::kNewProject, false},
    {"open_the_recording_project", Leaving::kOpen, false},
    {"close", Leaving::kClose, false},
    {"close_between_takes", Leaving::kCloseWhilePaused, false},
};

class HandlerLeavingTest : public HandlerRecordingTest,
                           public ::testing::WithParamInterface<LeavingCase> {
 protected:
  // The "duration" the project's manifest holds; -1 without one.
  static int ManifestDuration(const fs::path& project) {
    std::ifstream file(project / "tnmanifest.xml");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = text.find(" duration=\"");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 11));
  }
};

// The first recording's 4 s are in its project, saved, whichever road replaced the
// controller or ended the application while it ran; a take ended and kept is never offered
// as interrupted at the next start.
TEST_P(HandlerLeavingTest, TheRunningTakeIsEndedAndSavedFirst) {
  const LeavingCase& row = GetParam();
  RecordNew();
  const fs::path first = BaseFolder() / "untitled1";
  QVTN* recording = &Controller();
  m_events.Clear();
  switch (row.leaving) {
    case Leaving::kNewProject:
      m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false);
      EXPECT_EQ("untitled2", Controller().GetContext().GetProjectFolder().GetFileName().GetUTF8String());
      EXPECT_EQ(QVTN::kReady, Controller().GetRecordingState());
      break;
    case Leaving::kOpen:
      m_handler->OnOpenProject(QVString(first.string()));
      EXPECT_EQ(1u, Controller().GetContext().GetSubRecordingCount());
      break;
    case Leaving::kClose:
      m_handler->OnClose(0);
      EXPECT_EQ(QVTN::kIdle, recording->GetRecordingState());
      EXPECT_TRUE(m_events.Has("OnAppClose"));
      break;
    case Leaving::kCloseWhilePaused:
      m_handler->EndCapture(true);
      m_events.Clear();
      m_handler->OnClose(0);
      EXPECT_FALSE(m_events.Has("showVideoProcessingProgress")) << "nothing left to end";
      break;
  }
  const int duration = ManifestDuration(first);
  EXPECT_GE(duration, 3900) << "the 4 s recorded";
  EXPECT_LE(duration, 4100);
  // Nothing about the old project reaches the page, whose project changes or goes (an
  // opening then tells of the project it opened).
  if (row.leaving != Leaving::kOpen) {
    EXPECT_FALSE(m_events.Has("setProjectReady"));
  }
  EXPECT_FALSE(m_events.Has("onPauseCapture"));
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());
  EXPECT_FALSE(QVWin32PressHotKeyForTesting(MOD_CONTROL | MOD_ALT, 'X'));

  // The next start.
  m_controllers.clear();
  const std::string offered = NewController().TakeInterruptedRecording().GetUTF8String();
  EXPECT_EQ(row.offeredAtNextStart ? first.string() : std::string(), offered);
  EXPECT_EQ("", Controller().TakeInterruptedRecording().GetUTF8String()) << "offered once";
}

// A failing end refuses a new project (the user learns why) but never holds the
// application's close; either way the take's project stays marked for the next start.
TEST_F(HandlerRecordingTest, AFailingEndRefusesTheNewProjectButNotTheClose) {
  const fs::path script = TempDir() / "script.txt";
  std::ofstream(script) << "say hello";
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, -1, "Script.txt");
  RecordNew();
  Controller().GetContextForTesting().SetScript(QVString(script.string()));
  m_events.Clear();
  EXPECT_THROW(m_handler->OnReadyForCapture(0, false, QVString(), QVString(), false), QVTNException);
  EXPECT_FALSE(m_events.Has("ReInitializeQVTN"));
  EXPECT_FALSE(fs::exists(BaseFolder() / "untitled2"));

  RecordNew();
  EXPECT_EQ("untitled2", Controller().GetContext().GetProjectFolder().GetFileName().GetUTF8String());
  // Saved after the ready, as the dispatcher saves a changed project after every call.
  Controller().GetContextForTesting().SetIsProjectDirty(true);
  Controller().SaveProject();
  Controller().GetContextForTesting().SetScript(QVString(script.string()));
  m_handler->OnClose(0);
  EXPECT_TRUE(m_events.Has("OnAppClose"));
  m_controllers.clear();
  EXPECT_EQ((BaseFolder() / "untitled2").string(),
            NewController().TakeInterruptedRecording().GetUTF8String());
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerLeavingTest, ::testing::ValuesIn(kLeavingCases),
                         CaseName());

}  // namespace
}  // namespace qvtest
