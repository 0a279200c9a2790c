/*
 * Writes the numbered test media and reads a frame's number back through a decoder. Both writers
 * put frame i at i / 10 s, so a test can tell from the number it gets which moment of the source
 * was decoded. The writers use ASSERT, which ends the helper but not the calling test.
 */
#include "DecoderTestMedia.h"

#include "../QVMP4Encoder/MP4TestMedia.h"

#include "IQVGenericVideoDecoder.h"

#include "QVRDMP4Encoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvtest {

void WriteTenFPSMP4(const std::filesystem::path& file, int frames, double audioSeconds) {
  NumberedMP4 media;
  media.frameRate = 10.0;
  media.frameCount = frames;
  // One key frame a second, the same spacing WriteRecording uses, so most reads need a frame that
  // depends on earlier ones.
  media.keyInterval = 10;
  media.audioSeconds = audioSeconds;
  ASSERT_TRUE(WriteNumberedMP4(file, media)) << file;
}

void WriteRecording(const std::filesystem::path& folder, int frames, const std::string& wavBytes) {
  std::filesystem::create_directories(folder);
  QVRDMP4Encoder encoder(true, false, false);
  QVH264VideoSettings video = VideoSettings(kFrameWidth, kFrameHeight, 10.0);
  QVMP4MuxerSettings muxer = MuxerSettings(folder / "SubRecordingVideo.mp4");
  ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
  // Times are in units of 100 ns. The ull suffix keeps the product out of int, which would
  // overflow from frame 2148 on.
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> frame = NumberedFrame(kFrameWidth, kFrameHeight, i);
    ASSERT_EQ(kQVErrSuccess, encoder.WriteVideoSample(frame.data(), kFrameWidth, 32,
                                                      i * 1000000ull, i % 10 == 0));
  }
  // A 4x4 cursor of 32-bit pixels, matching the 4x4 rectangles passed below.
  std::vector<uint8_t> cursor(4 * 4 * 4, 0x11);
  // Mouse and key samples follow after the last picture although their times lie earlier; order
  // holds within each kind of sample, not between them.
  ASSERT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(cursor.data(), cursor.size(), 32, 1000000,
                                         QVIntRect(10, 20, 14, 24), QVPoint(1.0, 2.0),
                                         kQVMouseButtonNone, 0, 1));
  ASSERT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(cursor.data(), cursor.size(), 32, 4000000,
                                         QVIntRect(30, 40, 34, 44), QVPoint(1.0, 2.0),
                                         kQVMouseButtonLeft, 1, 1));
  ASSERT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(1, 2000000));
  ASSERT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(0, 7000000));
  // Ends the recording, after which no more samples are written.
  ASSERT_EQ(kQVErrSuccess, encoder.EndWriting());
  if (!wavBytes.empty()) WriteFileBytes(folder / "SubAudioData.wav", wavBytes);
}

int FrameNumberAt(IQVGenericVideoDecoder& decoder, double seconds) {
  std::vector<uint8_t> frame(kFrameBytes24);
  if (decoder.GetVideoDataAtTime(frame.data(), kFrameBytes24, seconds, true, nullptr) !=
      kQVErrSuccess) {
    // No frame has the number -1, so a failed read cannot pass for an expected frame.
    return -1;
  }
  return PaintedNumber(frame.data(), kFrameWidth, kFrameHeight, 24);
}

}  // namespace qvtest
