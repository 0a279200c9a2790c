// A recording's files measured against the clips that play them: each file that ends before
// them (a full disk or a crash cut it short) is named with where it ends and the stretch of
// the talk that shows its last picture or is silent; one that ends within a frame or two of
// them is held quietly.
#include "tenareccore/project/QVTNRecordingMediaEnds.h"

#include "../../QVGenericVideoPublisher/DecoderTestMedia.h"
#include "../QVTNProjectFixture.h"

#include "WavBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class QVTNRecordingMediaEndsTest : public qvtest::ProjectTest {};

// 16-bit stereo at 44.1 kHz whose data chunk claims `claimedSeconds` and holds `heldSeconds`,
// as a recording cut short before it could write its sizes again.
std::string SoundClaiming(int claimedSeconds, int heldSeconds) {
  std::string data = "data";
  qvtest::AppendLE(data, static_cast<uint32_t>(claimedSeconds * 44100 * 4), 4);
  data += std::string(static_cast<size_t>(heldSeconds) * 44100 * 4, '\x10');
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(2, 44100, 16)) + data);
}

TEST_F(QVTNRecordingMediaEndsTest, NamesEachFileThatEndsBeforeItsClipsAndTheTalkItLeavesStill) {
  m_context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  // Talk: branding 0-1 s, recording 1 (file 0-2 s) 1-3 s, recording 2 (file 0-2 s) 3-5 s,
  // recording 1 again (file 2.5-3 s) 5-5.5 s.
  AddClip(0, 1000, kClipTypeBrandBegin, -1);
  AddClip(0, 2000, kClipTypeRecording, 1);
  AddClip(0, 2000, kClipTypeRecording, 2);
  AddClip(2500, 3000, kClipTypeRecording, 1);
  // A trim, not played, takes 5.2-5.5 s out of what stands still.
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  trims->insert(QVTNTrimEntry(5200, 300));
  m_context->GetTrimsManager().SetEntries(std::move(trims));
  // Recording 1: the screen cut at 1.5 s, the sound's header claims 3 s and holds 1 s, the
  // camera one frame short (a busy machine's camera: held quietly).
  qvtest::WriteRecording(InProject("mt/presentation_video1"), 15, SoundClaiming(3, 1));
  qvtest::WriteTenFPSMP4(InProject("mt/presenter_video1.mp4"), 29);
  // Recording 2: whole pictures, a sound header with no samples, no camera file (which the
  // open's other checks name).
  qvtest::WriteRecording(InProject("mt/presentation_video2"), 20,
                         qvtest::CanonicalWav(2, 44100, 16, 0));

  std::vector<std::pair<std::string, std::string>> said;
  for (const QVTNException& notice : QVTNFindMediaEndingEarly(*m_context)) {
    said.emplace_back(notice.GetReason().GetUTF8String(), notice.GetDetail().GetUTF8String());
  }
  const std::string mt = InProject("mt").string();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"kQVTNRecordingEndsEarly",
       "The screen recording '" + mt + "/presentation_video1/SubRecordingVideo.mp4' ends at "
       "1.5 s, but the talk plays it to 3.0 s: its last picture stands still for 0.7 s, from "
       "2.5 s to 3.0 s and from 5.0 s to 5.2 s of the talk."},
      {"kQVTNRecordingEndsEarly",
       "The sound recording '" + mt + "/presentation_video1/SubAudioData.wav' ends at 1.0 s, "
       "but the talk plays it to 3.0 s: the talk is silent for 1.2 s, from 2.0 s to 3.0 s and "
       "from 5.0 s to 5.2 s of the talk."},
      {"kQVTNRecordingEndsEarly",
       "The sound recording '" + mt + "/presentation_video2/SubAudioData.wav' holds no sound, "
       "but the talk plays it to 2.0 s: the talk is silent for 2.0 s, from 3.0 s to 5.0 s of "
       "the talk."},
  };
  EXPECT_EQ(said, expected);
}

}  // namespace
