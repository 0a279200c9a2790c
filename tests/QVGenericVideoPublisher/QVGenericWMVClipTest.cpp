// The camera's WMV recordings through the generic decoder and in clip lists, recorded from
// the DirectShow layer's synthetic camera (its frames change with their number).
#include "DecoderTestMedia.h"

#include "../QVWindowsMedia/CameraRecording.h"

#include "QVGenericMultiVideoDecoder.h"
#include "QVGenericVideoDecoder.h"

#include "QVWMVDecoder.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WMVClipTest : public qvtest::CameraRecordingFixture {
 protected:
  void SetUp() override {
    CameraRecordingFixture::SetUp();
    fs::create_directories(TempDir() / "project" / "mt");
    wmv = RecordCamera("project/mt/presenter_video1.wmv", 30);
  }
  // A failed read is noted by EXPECT and the zero-filled buffer is still returned, because ASSERT
  // can't be used in a function that returns a value.
  static std::vector<unsigned char> FrameAt(IQVGenericVideoDecoder& decoder, double seconds) {
    std::vector<unsigned char> frame(qvtest::kFrameBytes24);
    EXPECT_EQ(kQVErrSuccess, decoder.GetVideoDataAtTime(frame.data(), qvtest::kFrameBytes24,
                                                        seconds, false, nullptr));
    return frame;
  }
  // The frame a fresh WMV decoder gives for the file time.
  std::vector<unsigned char> Reference(int timeMS) const {
    // A new decoder for each call keeps the expected picture free of any position left by earlier
    // reads. This decoder takes time in 100 ns units, so 1200 ms becomes 12000000; the cast comes
    // before the multiplication so that long times don't overflow int.
    QVWMVDecoder decoder(qvtest::kDecoderMode, QVString(wmv), IQVMediaDecoder::kQVVideoFourCC24Bit);
    std::vector<unsigned char> frame(qvtest::kFrameBytes24);
    EXPECT_EQ(kQVErrSuccess, decoder.GetVideoDataAtTime(frame.data(), qvtest::kFrameBytes24,
                                                        static_cast<uint64_t>(timeMS) * 10000,
                                                        false, nullptr));
    return frame;
  }
  std::unique_ptr<QVGenericVideoDecoder> OpenWMV() const {
    return std::make_unique<QVGenericVideoDecoder>(
        QVString(TempDir().string()), QVString(wmv), kQVVideoResourceTypeWMV,
        IQVMediaDecoder::kQVVideoFourCC24Bit, qvtest::kDecoderMode);
  }

  std::string wmv;
  qvtest::AssertRecorder asserts;
};

TEST_F(WMVClipTest, TheGenericDecoderReadsAWMVAndHandsItThePlayControls) {
  auto decoder = OpenWMV();
  // Both sides ask for the same moment, 1200 in milliseconds and 1.2 in seconds.
  EXPECT_EQ(Reference(1200), FrameAt(*decoder, 1.2));
  EXPECT_EQ(kQVErrSuccess, decoder->Play());
  EXPECT_EQ(kQVErrSuccess, decoder->SeekTo(400));
  EXPECT_EQ(kQVErrSuccess, decoder->Pause());
  // Counted before SetParam, which is expected to raise an assertion of its own.
  EXPECT_EQ(0u, asserts.Count());
  // The WMV decoder knows read mode 1 only: the call got there.
  QV_EXPECT_KEY(decoder->SetParam(5, 0), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVWMVDecoder::SetParam: Not implemented parameter"));
}

TEST_F(WMVClipTest, AWMVHasNoSoundToExtract) {
  auto decoder = OpenWMV();
  QVAudioResourceTypeEnum type = kQVAudioResourceTypeNone;
  // The two calls fail with different codes: a plain failure for the type, and "no audio" for the
  // extraction.
  EXPECT_EQ(kQVErrFailed, decoder->GetExtractedAudioType(type));
  EXPECT_EQ(kQVErrNoAudio,
            decoder->ExtractAudio(QVString((TempDir() / "cam.wav").string()), nullptr));
}

TEST_F(WMVClipTest, AClipThatPlaybackReachesIsStartedAtItsTimeAndTheLeftOneIsPaused) {
  const fs::path list = TempDir() / "project" / "presenter_video.xml";
  qvtest::WriteFileBytes(
      list,
      "<clips>"
      "<clip videoTimeFromMS='0' videoTimeToMS='1000' format='wmv' name='presenter_video1' "
      "pathType='prjRelative'/>"
      "<clip videoTimeFromMS='1000' videoTimeToMS='2000' format='wmv' name='presenter_video1' "
      "pathType='prjRelative'/>"
      "</clips>");
  QVGenericMultiVideoDecoder decoder(QVString((TempDir() / "project").string()),
                                     QVString(list.string()),
                                     IQVMediaDecoder::kQVVideoFourCC24Bit, qvtest::kDecoderMode);
  // Two entries for the same file count as one decoder.
  EXPECT_EQ(1u, decoder.GetDecoderCountForTesting());
  // Capture starts before Play so that the check for a missing IndirectPlay covers both Play and
  // the first read.
  qvtest::LogCapture log;
  EXPECT_EQ(kQVErrSuccess, decoder.Play());
  EXPECT_EQ(Reference(500), FrameAt(decoder, 0.5));
  EXPECT_FALSE(log.Contains("IndirectPlay"));

  // 1.5 s lies in the second clip (1000 to 2000 ms). The expected picture is the file's own at
  // 1500 ms, not at 500 ms, so a clip's list times are also its times in the file.
  EXPECT_EQ(Reference(1500), FrameAt(decoder, 1.5));
  EXPECT_TRUE(log.Contains("MVDec:presenter_video: Pause on Clip Exit@ 1500 presenter_video1"));
  EXPECT_TRUE(log.Contains("MVDec:presenter_video:IndirectPlay @ 1500,presenter_video1"));
  EXPECT_TRUE(log.Contains("MVDec:presenter_video:IndirectPlay SeekTo @ 1500,presenter_video1 Before"));
  EXPECT_TRUE(log.Contains("MVDec:presenter_video:IndirectPlay SeekTo @ 1500,presenter_video1 Done"));
  EXPECT_EQ(0u, asserts.Count());
}

}  // namespace
