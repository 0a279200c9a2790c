// Recordings that do not end as the user ends them: a disk that fills up during a
// recording (the recording ends with what it has, the project is saved and the host hears
// why), and a project whose last recording was killed (it opens as it was before, the
// recording's media kept beside it).
#include "../QVTNControllerFixture.h"

#include "tenareccore/recording/QVTNInterruptedRecordings.h"

#include "LogCapture.h"
#include "MediaProbe.h"
#include "TempFiles.h"
#include "WavBytes.h"

#include "QVFaultInjection.h"
#include "QVSnapwellTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class InterruptedRecordingTest : public qvtest::ControllerTest {
 protected:
  static int RecordingClips(const IQVTNContext& context) {
    int clips = 0;
    for (const QVTNClipEntry& clip : context.GetClipEntries()) {
      if (clip.m_clipType == kClipTypeRecording) ++clips;
    }
    return clips;
  }
  // Moves the clock by `seconds` and waits until the screen recorder has filmed up to it.
  static void AdvanceFilmed(double seconds, uint64_t framesBy) {
    Advance(seconds);
    for (int wait = 0; wait < 20000 && QVSnapwellFramesWrittenForTesting() < framesBy; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(QVSnapwellFramesWrittenForTesting(), framesBy);
  }
  fs::path Reserve() const { return ProjectDir() / ".recording-reserve"; }
};

TEST_F(InterruptedRecordingTest, AFullDiskEndsTheRecordingSavesTheProjectAndTellsTheHostWhy) {
  // How much 6 s of the screen take, in a project of their own.
  QVTN& probe = MakeController();
  QVTNRecordingParams probeParams = Params();
  probeParams.m_projectName = "Probe";
  probe.ReadyForCapture(probeParams);
  RecordFor(probe, 6);
  const uint64_t wholeBytes =
      fs::file_size(ProjectsDir() / "Probe" / "mt" / "presentation_video1" / "SubRecordingVideo.mp4");

  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  controller.Start();
  EXPECT_EQ(fs::file_size(Reserve()), kQVTNManifestReserveBytes) << "room set aside";
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, wholeBytes / 2,
                                             "SubRecordingVideo.mp4");
  Advance(6);
  ASSERT_NO_THROW(controller.End(&m_status));

  EXPECT_EQ(m_host.exceptions,
            std::vector<std::string>{"kQVTNNotEnoughDiskSpace: No space left on device"});
  EXPECT_FALSE(fs::exists(Reserve())) << "given back to the manifests";
  EXPECT_FALSE(controller.GetContext().GetIsProjectDirty()) << "saved";
  QVTN& opener = MakeController();
  opener.OpenProject(QVString(ProjectDir().string()));
  ASSERT_EQ(1, RecordingClips(opener.GetContext()));
  const int lengthMS = opener.GetContext().GetClipEntries().front().LengthMS();
  EXPECT_GE(lengthMS, 1000) << "at least the first fragment";
  EXPECT_LT(lengthMS, 6000) << "what was written before the disk filled";
  const fs::path video = ProjectDir() / "mt" / "presentation_video1" / "SubRecordingVideo.mp4";
  EXPECT_EQ(qvtest::DecodeErrors(video), "");
}

// A second recording killed after 5 s: the folder as the process left it (copied while the
// recorder still writes), with the sound and the camera's file as killed recorders leave
// them too. Opening it makes the screen recording the project's second recording, measured
// from what it holds; the camera file that does not play stays aside; nothing is deleted.
TEST_F(InterruptedRecordingTest, AProjectWhoseLastRecordingWasKilledGetsItAsItsNextRecording) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  RecordFor(controller, 4);
  const std::string manifest = qvtest::ReadFileBytes(ProjectDir() / "tnmanifest.xml");

  QVTNRecordingParams second = Params();
  second.m_recordAtTimeMS = 4000;
  controller.ReadyForCapture(second);
  controller.Start();
  ASSERT_NO_FATAL_FAILURE(AdvanceFilmed(5, 50));
  const fs::path killed = TempDir() / "Killed" / "Talk";
  fs::create_directories(killed.parent_path());
  fs::copy(ProjectDir(), killed, fs::copy_options::recursive);
  controller.End(&m_status);

  const fs::path media = killed / "mt";
  ASSERT_TRUE(fs::exists(media / "presentation_video.rdmp4" / "SubRecordingVideo.mp4"));
  ASSERT_TRUE(fs::exists(killed / ".recording-reserve"));
  qvtest::WriteFileBytes(media / "presentation_video.rdmp4" / "SubAudioData.wav.partial",
                         qvtest::CutOffRecordingWav(2, 44100, 4 * 44100 + 2));
  qvtest::WriteFileBytes(media / "presenter_video.wmv.partial", "a camera file cut short");
  const std::vector<fs::path> before = [&] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(killed)) files.push_back(entry.path());
    return files;
  }();

  QVTN& opener = MakeController();
  qvtest::LogCapture log;
  opener.OpenProject(QVString(killed.string()));
  EXPECT_EQ(2u, opener.GetContext().GetSubRecordingCount());
  ASSERT_EQ(2, RecordingClips(opener.GetContext()));
  EXPECT_NE(manifest, qvtest::ReadFileBytes(killed / "tnmanifest.xml")) << "saved with it";
  EXPECT_FALSE(opener.GetContext().GetIsProjectDirty());

  const fs::path screen = media / "presentation_video2";
  EXPECT_TRUE(log.Contains("is recording 2")) << log.Text();
  const size_t frames = qvtest::FrameTimes(screen / "SubRecordingVideo.mp4").size();
  EXPECT_GE(frames, 30u) << "5 s filmed, at most 2 s of them lost";
  const int lengthMS = opener.GetContext().GetClipEntries().back().LengthMS();
  EXPECT_LE(lengthMS, 1000) << "no longer than its 1 s of sound";
  EXPECT_GE(lengthMS, 990);
  EXPECT_TRUE(fs::exists(screen / "SubRecordingVideo.mousedata"));
  const std::string sound = qvtest::ReadFileBytes(screen / "SubAudioData.wav");
  ASSERT_EQ(44u + 4 * 44100u + 2u, sound.size());
  uint32_t dataSize = 0;
  std::memcpy(&dataSize, sound.data() + 40, 4);
  EXPECT_EQ(4u * 44100u, dataSize) << "the sizes of its whole sample frames";
  EXPECT_EQ("a camera file cut short",
            qvtest::ReadFileBytes(media / "interrupted_presenter_video.wmv"));
  EXPECT_FALSE(fs::exists(killed / ".recording-reserve"));
  size_t after = 0;
  for (const auto& entry : fs::recursive_directory_iterator(killed)) {
    (void)entry;
    ++after;
  }
  EXPECT_GE(after, before.size() - 1) << "nothing deleted but the room set aside";

  QVTN& again = MakeController();
  again.OpenProject(QVString(killed.string()));
  EXPECT_EQ(2u, again.GetContext().GetSubRecordingCount()) << "a second opening adds nothing";
  EXPECT_FALSE(fs::exists(media / "interrupted_presentation_video.rdmp4"));
}

// A first recording killed before anything of it plays: the project has nothing to open,
// and the error names where the recording's media are kept.
TEST_F(InterruptedRecordingTest, AKilledFirstRecordingThatDoesNotPlayNamesWhereItsMediaAre) {
  QVTN& controller = MakeController();
  controller.ReadyForCapture(Params());
  controller.GetContextForTesting().SetIsProjectDirty(true);
  controller.SaveProject();
  controller.Start();
  ASSERT_NO_FATAL_FAILURE(AdvanceFilmed(2, 20));
  const fs::path killed = TempDir() / "Killed" / "Talk";
  fs::create_directories(killed.parent_path());
  fs::copy(ProjectDir(), killed, fs::copy_options::recursive);
  controller.End(&m_status);
  qvtest::WriteFileBytes(killed / "mt" / "presentation_video.rdmp4" / "SubRecordingVideo.mp4",
                         "no video");

  QVTN& opener = MakeController();
  try {
    opener.OpenProject(QVString(killed.string()));
    ADD_FAILURE() << "opened";
  } catch (const QVTNException& e) {
    EXPECT_EQ("kQVTNWrongProject", e.GetReason().GetUTF8String());
    EXPECT_EQ((killed / "mt" / "interrupted_presentation_video.rdmp4").string(),
              e.GetDetail().GetUTF8String());
  }
  EXPECT_EQ("no video", qvtest::ReadFileBytes(killed / "mt" / "interrupted_presentation_video.rdmp4" /
                                              "SubRecordingVideo.mp4"));
}

}  // namespace
