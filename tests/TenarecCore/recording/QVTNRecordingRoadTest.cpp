// The road of one recording, as the interface drives it: a three-slide show played, the
// synthetic camera, a microphone playing a WAV file, both trackers and a clockwise stroke
// drawn with the control key held; ready, start, 12 s on the manual clock, end. Then the
// project folder is read back as other programs read it.
#include "../QVTNControllerFixture.h"

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"

#include "AlsaFilePcm.h"
#include "MediaProbe.h"
#include "TempFiles.h"
#include "WavBytes.h"

#include "QVOfficeSlideShow.h"
#include "QVOfficeTesting.h"
#include "Snapwell.h"
#include "QVTimerService.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clockwise square drawn with the control key held, one point every 100 ms (a frame).
std::string StrokeScript() {
  std::string script = "0 move 320 180\n5950 ctrl down\n";
  const int corners[][2] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
  int ms = 6000;
  for (int side = 0; side < 4; ++side) {
    const int* from = corners[side];
    const int* to = corners[(side + 1) % 4];
    for (int step = 0; step < 4; ++step, ms += 100) {
      const int x = from[0] + (to[0] - from[0]) * step / 4;
      const int y = from[1] + (to[1] - from[1]) * step / 4;
      script += std::to_string(ms) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
  }
  script += std::to_string(ms) + " move 100 100\n";
  script += std::to_string(ms + 50) + " ctrl up\n";
  return script;
}

class RecordingRoadTest : public qvtest::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    QVOfficeTesting::ResetForTesting();
    QVWin32UseManualClockForTesting(1000);
    QVTime::SetClockForTesting([] { return QVWin32NowMSForTesting() * 10000u; });
    ASSERT_TRUE(QVCreateTimerService());
    setenv("TENAREC_ASSETS_DIR", QV_BUILD_ASSETS_DIR, 1);
  }
  void TearDown() override {
    ControllerTest::TearDown();
    QVStopTimerServiceForTesting();
    QVDShowSetSyntheticMicrophoneFile("");
    QVOfficeTesting::ResetForTesting();
  }

  // Moves the manual clock by `ms` in frame steps, running the trackers' timers and waiting
  // for the screen recorder to film each frame at its own time.
  static void Run(uint64_t ms) {
    uint64_t due = QVSnapwellFramesWrittenForTesting();
    for (uint64_t moved = 0; moved < ms; moved += 100) {
      QVWin32AdvanceClockForTesting(100);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      ++due;
      for (int wait = 0; wait < 20000 && QVSnapwellFramesWrittenForTesting() < due; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
};

TEST_F(RecordingRoadTest, ATalkBecomesASavedProject) {
  WriteIni(
      "PRESENTATION_FPS=10\nAUTO_GENERATE_SWITCHOVER=true\nPRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n");
  // The microphone plays 12 s of a tone, delivered at once like the camera's frames.
  const fs::path voice = TempDir() / "voice.wav";
  qvtest::WriteFileBytes(voice, qvtest::CanonicalWav(2, 44100, 16, 12 * 44100 * 4));
  QVDShowSetSyntheticMicrophoneFile(voice.string());
  QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
  microphone.frameLimit = 120;
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {microphone});
  SetCameraFrames(180);
  QVString error;
  ASSERT_TRUE(QVSnapwellSetInputScript(QVString(StrokeScript()), &error)) << error.GetUTF8String();
  const fs::path deck = TempDir() / "talk.txt";
  qvtest::WriteFileBytes(deck, "4 | Opening | #102040\n4 | Middle | #FFFFFF\n4 | Closing | #000000\n");

  QVTN& controller = MakeController(kQVTNAppTypeCloudClient);
  QVTNRecordingParams params = Params(true);
  params.m_presentationTrackPPT = true;
  params.m_presentationTrackApp = true;
  params.m_audioDeviceID = 0;
  controller.ReadyForCapture(params);
  ASSERT_TRUE(QVOfficePlayDeckFile(QVString(deck.string()), &error)) << error.GetUTF8String();
  controller.Start();
  Run(12000);
  controller.End(&m_status);

  const IQVTNContext& context = controller.GetContext();
  EXPECT_EQ(0, controller.GetRecordingState());
  EXPECT_EQ((std::vector<std::string>{"show", "check", "hide"}), m_status.calls);

  // The folder.
  const fs::path mt = ProjectDir() / "mt";
  const std::string manifest = qvtest::ReadFileBytes(ProjectDir() / "tnmanifest.xml");
  EXPECT_NE(std::string::npos, manifest.find("<lecture_data"));
  EXPECT_NE(std::string::npos, manifest.find("subRecordingCount=\"1\""));
  const std::string presentation = qvtest::ReadFileBytes(ProjectDir() / "presentation_video.xml");
  EXPECT_NE(std::string::npos, presentation.find("presentation_video1"));
  EXPECT_NE(std::string::npos, presentation.find("prjRelative"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "presenter_video.xml"));
  EXPECT_TRUE(fs::exists(mt / "presentation_video1" / "SubRecordingVideo.mp4"));
  EXPECT_TRUE(fs::exists(mt / "presentation_video1" / "SubAudioData.wav"));
  EXPECT_TRUE(fs::exists(mt / "presenter_video1.wmv"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "thumbnails" / "thumb-1.jpg"));
  EXPECT_FALSE(fs::exists(mt / "presentation_video.rdmp4"));
  EXPECT_TRUE(fs::exists(ProjectDir() / "cloud_data.xml"));

  // The timeline: the recording behind the 8 s begin clip, then the end clip.
  const QVTNClipEntryList& clips = context.GetClipEntries();
  ASSERT_EQ(3u, clips.size());
  EXPECT_EQ(kClipTypeBrandBegin, clips.front().m_clipType);
  EXPECT_EQ(kClipTypeRecording, std::next(clips.begin())->m_clipType);
  EXPECT_GE(std::next(clips.begin())->LengthMS(), 11800);
  EXPECT_EQ(kClipTypeBrandEnd, clips.back().m_clipType);

  // The three slides became triggers in order, none dropped near the end.
  std::vector<std::string> slides;
  for (const QVTNTriggerEntry& trigger : context.GetTriggerEntries()) {
    if (trigger.type == 0) slides.push_back(trigger.name.GetUTF8String());
    EXPECT_GE(trigger.time, 8000);
  }
  EXPECT_EQ((std::vector<std::string>{"Opening", "Middle", "Closing"}), slides);

  // One clockwise annotation over the stroke.
  const std::vector<QVTNAnnotation>& annotations =
      context.GetAnnotationManager().GetAnnotationList();
  ASSERT_EQ(1u, annotations.size());
  EXPECT_EQ(1, annotations[0].direction);
  // The stroke's 200 x 200 box, where the recording placed the pointer.
  EXPECT_NEAR(200, annotations[0].rectangle.Width(), 1);
  EXPECT_NEAR(200, annotations[0].rectangle.Height(), 1);

  // Other programs read every medium.
  EXPECT_EQ("h264", qvtest::ProbeStream(mt / "presentation_video1" / "SubRecordingVideo.mp4", "v:0")["codec_name"]);
  EXPECT_EQ("pcm_s16le", qvtest::ProbeStream(mt / "presentation_video1" / "SubAudioData.wav", "a:0")["codec_name"]);
  EXPECT_EQ("wmv2", qvtest::ProbeStream(mt / "presenter_video1.wmv", "v:0")["codec_name"]);

  // The manifests play: a frame of the branding and one of the recording on each track.
  EXPECT_TRUE(TracksPlayAt(2.0));
  EXPECT_TRUE(TracksPlayAt(14.0));
}

// A talk recorded from the machine's own microphone (ALSA's `file` plugin, which reads a
// known tone): the project's sound is the device's, sample for sample, then its silence,
// for as long as the recording ran.
TEST_F(RecordingRoadTest, ATalkRecordsTheMachinesMicrophone) {
  WriteIni("PRESENTATION_FPS=10\nPRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n");
  const std::vector<int16_t> tone = qvtest::AlsaTestTone();
  qvtest::DefineAlsaFilePcm(TempDir() / "alsa", tone);
  std::vector<QVDShowDeviceDescription> microphones = QVDShowDevices::ProbeALSACaptureDevices();
  microphones.erase(std::remove_if(microphones.begin(), microphones.end(),
                                   [](const auto& d) { return d.devicePath != qvtest::kAlsaFilePcm; }),
                    microphones.end());
  ASSERT_EQ(1u, microphones.size());
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, microphones);
  SetCameraFrames(60);

  QVTN& controller = MakeController(kQVTNAppTypeCloudClient);
  QVTNRecordingParams params = Params(true);
  params.m_audioDeviceID = 0;
  controller.ReadyForCapture(params);
  controller.Start();
  Run(4000);
  controller.End(&m_status);
  unsetenv("ALSA_CONFIG_PATH");

  const fs::path wav = ProjectDir() / "mt" / "presentation_video1" / "SubAudioData.wav";
  const auto probe = qvtest::ProbeStream(wav, "a:0");
  EXPECT_EQ("pcm_s16le", probe.at("codec_name"));
  EXPECT_NEAR(4.0, std::stod(probe.at("duration")), 0.11);
  const std::string bytes = qvtest::ReadFileBytes(wav);
  ASSERT_GE(bytes.size(), 44 + tone.size() * 2);
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin())) << "the device's tone";
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(tone.size()), samples.end(),
                          [](int16_t v) { return v == 0; }));
}

}  // namespace

namespace {

// The disk's free space falls below the margin part-way, while the camera and the
// microphone film at the clock's pace: the camera stops with the screen and the sound, the
// user hears of the disk at once (not of an internal error at the end), and the three media
// of the project are as long as each other, the camera's complete.
TEST_F(RecordingRoadTest, TheCameraStopsWithTheScreenWhenTheDiskFills) {
  WriteIni("PRESENTATION_FPS=10\nPRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n");
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                       {QVDShowDevices::SyntheticMicrophone()});
  // The real camera encoder, at the clock's pace, with no end of frames.
  QVDShowTesting::SetUnpacedStreamingForTesting(false);
  QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
  SetCameraFrames(0);
  QVTN& controller = MakeController();
  QVTNRecordingParams params = Params(true);
  params.m_audioDeviceID = 0;
  controller.ReadyForCapture(params);
  QVSnapwellSetLowDiskMarginForTesting(0);
  controller.Start();
  // The clock moves a frame at a time, each frame waited for until the screen has stopped;
  // after 3 s no free space is enough. It runs until the user has been told (or 12 s).
  uint64_t due = QVSnapwellFramesWrittenForTesting();
  for (int step = 0; step < 120 && m_host.exceptions.empty(); ++step) {
    if (step == 30) QVSnapwellSetLowDiskMarginForTesting(UINT64_MAX);
    QVWin32AdvanceClockForTesting(100);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    ++due;
    for (int wait = 0; wait < 20000 && QVSnapwellFramesWrittenForTesting() < due &&
                       !QVSnapwellStoppedForLowDiskSpace();
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  const std::vector<std::string> toldWhileRecording = m_host.exceptions;
  // The talk goes on for 3 s more: nothing records them.
  QVWin32AdvanceClockForTesting(3000);
  controller.End(&m_status);

  const std::vector<std::string> disk{"kQVTNNotEnoughDiskSpace: No space left on device"};
  EXPECT_EQ(toldWhileRecording, disk) << "told at once";
  EXPECT_EQ(m_host.exceptions, disk) << "and once only";

  const fs::path mt = ProjectDir() / "mt";
  const std::vector<double> screen = qvtest::FrameTimes(mt / "presentation_video1" / "SubRecordingVideo.mp4");
  const std::vector<double> camera = qvtest::FrameTimes(mt / "presenter_video1.wmv");
  ASSERT_FALSE(screen.empty());
  ASSERT_FALSE(camera.empty());
  const auto cameraProbe = qvtest::ProbeStream(mt / "presenter_video1.wmv", "v:0");
  const auto sound = qvtest::ProbeStream(mt / "presentation_video1" / "SubAudioData.wav", "a:0");
  EXPECT_NEAR(screen.back(), 3.0, 0.5) << "the screen stopped at the margin";
  EXPECT_NEAR(camera.back(), screen.back(), 0.5);
  EXPECT_NEAR(std::stod(sound.at("duration")), screen.back(), 0.5);
  EXPECT_EQ(qvtest::DecodeErrors(mt / "presenter_video1.wmv"), "");

  QVTN& opener = MakeController();
  opener.OpenProject(QVString(ProjectDir().string()));
  int recordingStartMS = 0;
  for (const QVTNClipEntry& clip : opener.GetContext().GetClipEntries()) {
    if (clip.m_clipType != kClipTypeRecording) {
      recordingStartMS += clip.LengthMS();
      continue;
    }
    EXPECT_NEAR(clip.LengthMS() / 1000.0, screen.back(), 0.5);
    // Both tracks play the recording's last half second.
    EXPECT_TRUE(TracksPlayAt((recordingStartMS + clip.LengthMS() - 500) / 1000.0));
    break;
  }
}

}  // namespace
