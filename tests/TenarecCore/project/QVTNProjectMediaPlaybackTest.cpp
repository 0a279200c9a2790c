// The media manifests a project writes play in the multi-clip decoder: every timeline time
// shows the frame of the right file at the right file time.
#include "tenareccore/project/QVTNProjectMediaSaver.h"

#include "../../QVGenericVideoPublisher/DecoderTestMedia.h"
#include "../QVTNProjectFixture.h"

#include "QVGenericMultiVideoDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Saves a short timeline with branding and two recordings, generates the media files its manifests
// name, and opens each manifest in the decoder. The generated pictures carry their frame number at
// ten per second, so the number decoded at a timeline time tells which file time was shown.
class QVTNProjectMediaPlaybackTest : public qvtest::ProjectTest {
 protected:
  // The project folder is passed beside the manifest because recordings are named relative to it.
  QVGenericMultiVideoDecoder Open(const std::string& manifest) {
    return QVGenericMultiVideoDecoder(QVString(ProjectDir().string()),
                                      QVString(InProject(manifest).string()),
                                      IQVMediaDecoder::kQVVideoFourCC24Bit, qvtest::kDecoderMode);
  }
};

TEST_F(QVTNProjectMediaPlaybackTest, BothTracksPlayTheirRecordingsAfterTheBranding) {
  // Has to precede Save: no camera file exists yet at that point, so the clips take this format,
  // and the files written below are MP4.
  m_context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  QVTNBrandingVideoInfo& begin = m_context->GetBrandingInfoRW().m_beginBrandVideo;
  begin.m_on = true;
  begin.m_value = "plain";
  begin.m_durationMS = 1000;
  AddClip(0, 1000, kClipTypeBrandBegin, -1);
  AddClip(0, 2000, kClipTypeRecording, 1);
  // Starts half a second into its file, so a decoder that ignored the start time would show frame
  // 2 instead of 7 at 3.2 s.
  AddClip(500, 1500, kClipTypeRecording, 2);
  QVTNProjectMediaSaver(*m_context).Save();

  fs::create_directories(AssetsDir() / "branding/videos/hd_ws");
  // Twenty frames last 2 s, longer than the 1 s clip, so the manifest and not the file's end
  // decides when recording 1 begins.
  qvtest::WriteTenFPSMP4(AssetsDir() / "branding/videos/hd_ws/plain-begin.mp4", 20);
  qvtest::WriteRecording(InProject("mt/presentation_video1"), 25);
  qvtest::WriteRecording(InProject("mt/presentation_video2"), 25);
  qvtest::WriteTenFPSMP4(InProject("mt/presenter_video1.mp4"), 25);
  qvtest::WriteTenFPSMP4(InProject("mt/presenter_video2.mp4"), 25);

  // Timeline: branding 0-1000, recording 1 1000-3000 (file 0-2000), recording 2 3000-4000
  // (file 500-1500).
  QVGenericMultiVideoDecoder presentation = Open("presentation_video.xml");
  EXPECT_EQ(3, qvtest::FrameNumberAt(presentation, 0.3));   // branding at 0.3 s
  EXPECT_EQ(4, qvtest::FrameNumberAt(presentation, 1.4));   // recording 1 at 0.4 s
  EXPECT_EQ(19, qvtest::FrameNumberAt(presentation, 2.9));  // recording 1 at 1.9 s
  EXPECT_EQ(7, qvtest::FrameNumberAt(presentation, 3.2));   // recording 2 at 0.7 s
  // The very end of the timeline still gives a picture: 500 ms + 1000 ms is 1500 ms in the file,
  // which is frame 15.
  EXPECT_EQ(15, qvtest::FrameNumberAt(presentation, 4.0));  // recording 2 at 1.5 s

  QVGenericMultiVideoDecoder presenter = Open("presenter_video.xml");
  // Filled with a non-zero byte, so the zeros found below must have been written by the decoder
  // for the "dummy" clip.
  std::vector<unsigned char> frame(qvtest::kFrameBytes24, 0xAB);
  ASSERT_EQ(kQVErrSuccess, presenter.GetVideoDataAtTime(frame.data(), qvtest::kFrameBytes24, 0.3,
                                                        false, nullptr));
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](unsigned char b) { return b == 0; }));
  // 2.2 s is 1.2 s into recording 1, hence frame 12; 3.4 s is 500 + 400 = 900 ms into the second
  // file, hence frame 9.
  EXPECT_EQ(12, qvtest::FrameNumberAt(presenter, 2.2));
  EXPECT_EQ(9, qvtest::FrameNumberAt(presenter, 3.4));
}

}  // namespace
