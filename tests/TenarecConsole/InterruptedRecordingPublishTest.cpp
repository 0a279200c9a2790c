// Recordings that do not end as the user ends them, on the real recording road: the
// controller over the synthetic screen and microphone on the real clock, in a child process
// killed with SIGKILL while it records, with the project on a small file system that fills
// up, or closed by the interface while it records. Afterwards the next start is offered an
// interrupted project, the console program opens and publishes it, and ffprobe reads what it
// published.
#include "../TenarecCore/QVTNControllerFixture.h"
#include "../TenarecUICore/bridge/QVTNUIEventHandlerTestDoubles.h"
#include "ConsoleRun.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNUIEventHandler.h"
#include "shell/TNSystemTrayHelper.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"

#include "QVSnapwellTesting.h"
#include "Snapwell.h"
#include "QVTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using qvtest::kPublishBaseName;

// 44100 frames a second of two 16-bit channels.
constexpr double kWavBytesPerSecond = 44100.0 * 4;

class RecordingRoadEndTest : public qvtest::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The real clock paces the screen recorder and the microphone.
    QVTime::SetClockForTesting(nullptr);
    QVDShowTesting::SetUnpacedStreamingForTesting(false);
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone()});
  }

  QVTNRecordingParams MicParams() const {
    QVTNRecordingParams params = Params();
    params.m_audioDeviceID = 0;
    return params;
  }
  // Readies a recording as the interface does: the project, marked changed by the calls
  // around it, is saved after the call, so a first recording's manifest holds no clip yet.
  static void Ready(QVTN& controller, const QVTNRecordingParams& params) {
    controller.ReadyForCapture(params);
    controller.GetContextForTesting().SetIsProjectDirty(true);
    controller.SaveProject();
  }

  // The project of the recording watched: "Talk", or the interface's new project.
  fs::path RecordingProject() const { return m_project.empty() ? ProjectDir() : m_project; }
  fs::path WorkingSound() const {
    return RecordingProject() / "mt" / "presentation_video.rdmp4" / "SubAudioData.wav";
  }
  // Seconds of sound the running recording has written (under its working name or the one
  // it is written to until it ends).
  double SoundSeconds() const {
    std::error_code error;
    uintmax_t bytes = 0;
    for (const fs::path& file : {WorkingSound(), fs::path(WorkingSound().string() + ".partial")}) {
      const uintmax_t size = fs::file_size(file, error);
      if (!error) bytes = std::max(bytes, size);
    }
    return bytes > 44 ? static_cast<double>(bytes - 44) / kWavBytesPerSecond : 0.0;
  }
  // Waits (up to two minutes) until the recording has written `seconds` of sound.
  bool WaitForSound(double seconds) const {
    const auto limit = Clock::now() + std::chrono::minutes(2);
    while (SoundSeconds() < seconds) {
      if (Clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The child: `before` seconds of a whole recording first when not 0, then a recording
  // that never ends. Once that one runs it reports the length of the project's recordings
  // so far (ms).
  [[noreturn]] void RecordInChild(int report, double before) {
    try {
      QVTN& controller = MakeController();
      if (before > 0) {
        Ready(controller, MicParams());
        controller.Start();
        if (!WaitForSound(before)) ::_exit(2);
        controller.End(&m_status);
        Ready(controller, MicParams());
      } else {
        Ready(controller, MicParams());
      }
      controller.Start();
      const int wholeMS = static_cast<int>(controller.GetContext().GetProjectDuration());
      if (::write(report, &wholeMS, sizeof wholeMS) != sizeof wholeMS) ::_exit(3);
      for (;;) ::pause();
    } catch (...) {
      ::_exit(4);
    }
  }

  // The child for a close: the interface's handler records a new project with the
  // microphone; once the recording runs the child reports, waits for the parent's word and
  // closes the application as its close button does ("OnClose"), then ends.
  [[noreturn]] void RecordThenCloseInChild(int report, int command) {
    try {
      WriteIni("PRESENTATION_CAPTURE=true\nPRESENTATION_TRACK_PPT=false\n"
               "PRESENTATION_TRACK_APP=false\nPRESENTATION_FPS=10\n");
      qvtest::HandlerEvents events;
      qvtest::RecordingUICaller caller{events};
      qvtest::RecordingNotifier notifier{events};
      QVTNDOMHostObjectCommunicator dom{nullptr, nullptr, nullptr};
      TNSystemTrayHelper tray;  // no window: no tray and no hot keys
      const auto controller = [this]() -> QVTN& {
        QVTN& made = MakeController();
        QVTNApplicationPreferences& preferences =
            made.GetContextForTesting().GetApplicationPreferences();
        preferences.m_switchResolution = false;
        preferences.m_projectBasePath = QVString(ProjectsDir().string());
        return made;
      };
      QVTNUIEventHandler handler(notifier, caller, m_handler, controller(), tray, dom);
      notifier.onReInitialize = [&] {
        m_controllers.clear();
        handler.ReInitializeQVTN(&controller());
      };
      // The microphone as the page names it: the name the controller lists.
      const std::map<int, QVString>& microphones = m_controllers.back()->GetContext().GetAudioDevices();
      if (microphones.empty()) ::_exit(7);
      handler.OnReadyForCapture(0, false, microphones.begin()->second, QVString(), false);
      handler.OnStartCapture();
      const int wholeMS = 0;
      if (::write(report, &wholeMS, sizeof wholeMS) != sizeof wholeMS) ::_exit(3);
      char word = 0;
      if (::read(command, &word, 1) != 1) ::_exit(5);
      handler.OnClose(0);
      ::_exit(events.Has("OnAppClose") ? 0 : 6);
    } catch (...) {
      ::_exit(4);
    }
  }

  // Seconds of the published video of the project, as ffprobe reads it; -1 when the
  // console failed.
  double Publish(std::string* output) {
    const fs::path project = RecordingProject();
    const std::string name = project.filename().string();
    const qvtest::ConsoleRun run = qvtest::RunConsole(
        TempDir(), {"--publish", "--project", project.string()}, nullptr,
        TENAREC_CONSOLE_PROGRAM);
    for (const std::string& line : run.lines) *output += line + "\n";
    *output += run.errors;
    if (run.status != 0) return -1;
    const fs::path mp4 = DocumentsDir() / kPublishBaseName / name / (name + ".mp4");
    const auto video = qvtest::ProbeStream(mp4, "v:0");
    const auto duration = video.find("duration");
    return duration == video.end() ? -1 : std::stod(duration->second);
  }
  // What the next start offers: the project of the recording the application's end cut off.
  std::string Offered() { return MakeController().TakeInterruptedRecording().GetUTF8String(); }

  fs::path m_project;
};

struct KillCase {
  const char* name;
  double wholeSeconds;   // a whole recording before the one killed (0: the first is killed)
  double killedSeconds;  // sound the killed recording had written when it was killed
};
QV_PRINT_CASE_NAME(KillCase)

const KillCase kKillCases[] = {
    {"first_recording", 0, 6},
    {"later_recording", 3, 5},
};

class KilledRecordingTest : public RecordingRoadEndTest,
                            public ::testing::WithParamInterface<KillCase> {};

// The killed recording becomes the project's last recording: the console opens the project
// and publishes it, as long as what was recorded, less what the kill lost.
TEST_P(KilledRecordingTest, TheKilledRecordingIsPublishedWithTheProject) {
  const KillCase& c = GetParam();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    RecordInChild(report[1], c.wholeSeconds);
  }
  ::close(report[1]);
  int wholeMS = 0;
  const bool running = ::read(report[0], &wholeMS, sizeof wholeMS) == sizeof wholeMS;
  ::close(report[0]);
  const bool recorded = running && WaitForSound(c.killedSeconds);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(running) << "the child's recording did not start (status " << status << ")";
  ASSERT_TRUE(recorded) << "the killed recording wrote " << SoundSeconds() << " s of sound";
  const double killedAt = SoundSeconds();
  ASSERT_TRUE(fs::exists(ProjectDir() / "tnmanifest.xml")) << "saved as the interface saves";
  EXPECT_EQ(ProjectDir().string(), Offered()) << "the next start offers the project";

  std::string output;
  const double published = Publish(&output);
  ASSERT_GT(published, 0) << output;
  EXPECT_NEAR(published, wholeMS / 1000.0 + killedAt, 2.0) << output;
  EXPECT_TRUE(fs::exists(ProjectDir() / "mt" / (c.wholeSeconds > 0 ? "presentation_video2"
                                                                     : "presentation_video1")));
}

// The interface closes the application while a first recording runs: the recording is
// ended and saved before the application goes, so the next start has nothing to offer as
// interrupted, and the project publishes whole: what was recorded up to the close, less at
// most 2 s.
TEST_F(RecordingRoadEndTest, ARecordingClosedByTheInterfaceIsKeptNotOfferedAndPublishedWhole) {
  m_project = ProjectsDir() / "untitled1";
  int report[2];
  int command[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(command), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::close(command[1]);
    RecordThenCloseInChild(report[1], command[0]);
  }
  ::close(report[1]);
  ::close(command[0]);
  int wholeMS = 0;
  const bool running = ::read(report[0], &wholeMS, sizeof wholeMS) == sizeof wholeMS;
  ::close(report[0]);
  const bool recorded = running && WaitForSound(5);
  const double closedAt = SoundSeconds();
  const char word = 'c';
  const bool told = running && ::write(command[1], &word, 1) == 1;
  ::close(command[1]);
  if (!told || !recorded) ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(running) << "the child's recording did not start (status " << status << ")";
  ASSERT_TRUE(recorded) << "the recording wrote " << SoundSeconds() << " s of sound";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(fs::exists(m_project / "mt" / "presentation_video.rdmp4")) << "ended, not cut off";

  EXPECT_EQ("", Offered()) << "ended and kept: not interrupted";
  std::string output;
  const double published = Publish(&output);
  ASSERT_GT(published, 0) << output;
  EXPECT_GE(published, closedAt - 2.0) << output;
  EXPECT_LE(published, closedAt + 2.0) << "the close came within moments" << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledRecordingTest, ::testing::ValuesIn(kKillCases),
                         qvtest::CaseName());

}  // namespace

namespace {

struct FullDiskCase {
  const char* name;
  double wholeSeconds;  // a whole recording before the one that meets the full disk (0: none)
  // Room the recording may fill before its screen stops for low disk space; 0 keeps the
  // recorder's own margin, more than the whole small file system holds.
  uint64_t roomBytes;
  bool kept;  // the recording holds enough to keep
};
QV_PRINT_CASE_NAME(FullDiskCase)

const FullDiskCase kFullDiskCases[] = {
    {"first_recording", 0, 2u << 20, true},
    {"later_recording", 3, 2u << 20, true},
    // Less room than a second of sound takes.
    {"first_recording_too_short_to_keep", 0, 96u << 10, false},
    {"later_recording_too_short_to_keep", 3, 96u << 10, false},
    {"no_room_to_start", 3, 0, false},
};

// The project folder on a small file system of its own (12 MiB of tmpfs).
class FullDiskRecordingTest : public RecordingRoadEndTest,
                              public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  void SetUp() override {
    RecordingRoadEndTest::SetUp();
    fs::create_directories(ProjectsDir());
    if (::mount("tmpfs", ProjectsDir().c_str(), "tmpfs", 0, "size=12m") != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted at " << ProjectsDir() << ": "
                   << std::strerror(errno);
    }
    m_mounted = true;
  }
  void TearDown() override {
    RecordingRoadEndTest::TearDown();
    if (m_mounted) ::umount2(ProjectsDir().c_str(), MNT_DETACH);
  }
  // Waits (up to two minutes) until the screen recorder has stopped for low disk space.
  static bool WaitForLowDiskStop() {
    const auto limit = Clock::now() + std::chrono::minutes(2);
    while (!QVSnapwellStoppedForLowDiskSpace()) {
      if (Clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  bool m_mounted = false;
};

// The recording ends where the screen stopped: the user hears why, and the project opens and
// publishes as long as what was recorded. A recording with nothing worth keeping, or with no
// room to start, is refused with the same message and leaves the project as it was.
TEST_P(FullDiskRecordingTest, TheUserHearsOfTheDiskAndTheProjectPublishes) {
  const FullDiskCase& c = GetParam();
  QVTN& controller = MakeController();
  double wholeSeconds = 0;
  if (c.wholeSeconds > 0) {
    QVSnapwellSetLowDiskMarginForTesting(0);
    Ready(controller, MicParams());
    controller.Start();
    ASSERT_TRUE(WaitForSound(c.wholeSeconds));
    controller.End(&m_status);
    wholeSeconds = controller.GetContext().GetProjectDuration() / 1000.0;
    ASSERT_TRUE(m_host.exceptions.empty()) << m_host.exceptions.front();
  }
  Ready(controller, MicParams());
  const std::string manifest = qvtest::ReadFileBytes(ProjectDir() / "tnmanifest.xml");
  QVSnapwellSetLowDiskMarginForTesting(
      c.roomBytes > 0 ? fs::space(ProjectDir()).available - c.roomBytes : 64u << 20);
  double recordedSeconds = 0;
  std::string reported;
  try {
    controller.Start();
    ASSERT_TRUE(WaitForLowDiskStop()) << SoundSeconds() << " s of sound";
    recordedSeconds = SoundSeconds();
    controller.End(&m_status);
    for (const std::string& e : m_host.exceptions) reported += e;
  } catch (const QVTNException& e) {
    reported = e.GetReason().GetUTF8String();
  }
  EXPECT_EQ(0u, reported.rfind("kQVTNNotEnoughDiskSpace", 0)) << reported;
  EXPECT_FALSE(fs::exists(ProjectDir() / ".recording-reserve")) << "given back";
  if (c.kept) {
    EXPECT_GE(recordedSeconds, 1.0) << "the room holds more than a second";
  } else {
    // The sound itself may run past a second: it goes on until the filming thread, which a
    // busy machine runs late, sees the disk low (1.75 s seen beside stress-ng). What was
    // filmed is too short to keep: the project stays as it was.
    EXPECT_EQ(manifest, qvtest::ReadFileBytes(ProjectDir() / "tnmanifest.xml"))
        << "the project as it was";
    // A project that never had a recording has nothing to open or publish.
    if (c.wholeSeconds == 0) return;
    recordedSeconds = 0;
  }

  QVTN& opener = MakeController();
  ASSERT_NO_THROW(opener.OpenProject(QVString(ProjectDir().string())));
  std::string output;
  const double published = Publish(&output);
  ASSERT_GT(published, 0) << output;
  EXPECT_NEAR(published, wholeSeconds + recordedSeconds, 2.0) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskRecordingTest, ::testing::ValuesIn(kFullDiskCases),
                         qvtest::CaseName());

}  // namespace
