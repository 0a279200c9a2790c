// Durations and recorded mouse data of media files, over MP4 files and recording folders
// written by the MP4 library.
#include "tenareccore/base/QVMouseCoordinateHolder.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "../../QVGenericVideoPublisher/DecoderTestMedia.h"

#include "QVGenericDecoderCreationException.h"
#include "QVRDMP4SideDataWriter.h"

#include "OutsideReads.h"
#include "TestHome.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class QVTNUtilsVideoTest : public qvtest::TestHome {
 protected:
  int DurationMS(const fs::path& file, QVVideoResourceTypeEnum type) {
    return QVTNUtils::GetVideoDurationMS(QVString(TempDir().string()), QVString(file.string()),
                                         type);
  }
  void MouseData(const fs::path& file, QVVideoResourceTypeEnum type,
                 QVMouseCoordinateHolder& holder) {
    QVTNUtils::GetVideoMouseData(QVString(TempDir().string()), QVString(file.string()), type,
                                 holder);
  }
};

TEST_F(QVTNUtilsVideoTest, DurationIsTheShorterOfVideoAndCountedSound) {
  const fs::path silent = TempDir() / "silent.mp4";
  qvtest::WriteTenFPSMP4(silent, 25);
  EXPECT_EQ(2500, DurationMS(silent, kQVVideoResourceTypeMP4));

  const fs::path shortSound = TempDir() / "short_sound.mp4";
  qvtest::WriteTenFPSMP4(shortSound, 30, 1.0);
  const int ms = DurationMS(shortSound, kQVVideoResourceTypeMP4);
  EXPECT_GE(ms, 1000);  // the sound, in whole AAC frames
  EXPECT_LT(ms, 1100);

  const fs::path longSound = TempDir() / "long_sound.mp4";
  qvtest::WriteTenFPSMP4(longSound, 20, 3.0);
  EXPECT_EQ(2000, DurationMS(longSound, kQVVideoResourceTypeMP4));

  // A separate sound file whose length the decoder does not give leaves the video's.
  const fs::path recording = TempDir() / "presentation_video1";
  qvtest::WriteRecording(recording, 15, qvtest::CanonicalWav(2, 44100, 16, 400));
  EXPECT_EQ(1500, DurationMS(recording, kQVVideoResourceTypeRDMP4));

  EXPECT_THROW(DurationMS(TempDir() / "missing.mp4", kQVVideoResourceTypeMP4),
               QVGenericDecoderCreationException);
}

TEST_F(QVTNUtilsVideoTest, MouseDataKeepsOnlySamplesLaterThanTheLastOne) {
  const fs::path recording = TempDir() / "presentation_video1";
  qvtest::WriteRecording(recording, 10);
  QVMouseCoordinateHolder holder;
  holder.m_mouseSamples.push_back({5.0, 6.0, 2000000, 0});
  holder.AddCtrlKeySample(1, 3000000);
  MouseData(recording, kQVVideoResourceTypeRDMP4, holder);

  // The recording holds positions at 0.1 s and 0.4 s, control-key states at 0.2 s and 0.7 s.
  ASSERT_EQ(2u, holder.m_mouseSamples.size());
  const QVMouseSample& added = holder.m_mouseSamples[1];
  EXPECT_EQ(4000000u, added.time);
  EXPECT_EQ(1u, added.index);
  EXPECT_EQ(31.0, added.x);  // the cursor's corner plus its hot spot
  EXPECT_EQ(42.0, added.y);
  ASSERT_EQ(2u, holder.m_ctrlKeySamples.size());
  EXPECT_EQ(7000000u, holder.m_ctrlKeySamples[1].time);
  EXPECT_EQ(0, holder.m_ctrlKeySamples[1].state);

  QVMouseCoordinateHolder fresh;
  MouseData(recording, kQVVideoResourceTypeRDMP4, fresh);
  ASSERT_EQ(2u, fresh.m_mouseSamples.size());
  EXPECT_EQ(0u, fresh.m_mouseSamples[0].index);
  EXPECT_EQ(1000000u, fresh.m_mouseSamples[0].time);
  EXPECT_EQ(2u, fresh.m_ctrlKeySamples.size());
}

// A recording's mouse data with times past the longest talk (a damaged file): those samples
// are left out, where an annotation made from them could not be stored and the project would
// not open again. Every value the reader reads has its row.
TEST_F(QVTNUtilsVideoTest, MouseDataPastTheLongestTalkIsLeftOut) {
  const fs::path recording = TempDir() / "presentation_video1";
  qvtest::WriteRecording(recording, 10);
  const uint64_t longest = uint64_t{kQVTNLongestTalkMS} * 10000;
  {
    QVRDMP4SideDataWriter writer;
    ASSERT_TRUE(writer.Open(QVPath((recording / "SubRecordingVideo.mousedata").string())));
    std::vector<uint8_t> cursor(4 * 4 * 4, 0x11);
    for (const uint64_t time : {uint64_t{1000000}, longest, longest + 1, UINT64_MAX}) {
      ASSERT_TRUE(writer.WriteMouseState(cursor.data(), static_cast<uint32_t>(cursor.size()), 32,
                                         time, QVIntRect(10, 20, 14, 24), QVPoint(1.0, 2.0),
                                         kQVMouseButtonNone, 0, 1));
      ASSERT_TRUE(writer.WriteCtrlKeyState(1, time));
    }
    ASSERT_TRUE(writer.Close());
  }
  qvtest::OutsideReads reads;
  QVMouseCoordinateHolder holder;
  MouseData(recording, kQVVideoResourceTypeRDMP4, holder);

  std::vector<uint64_t> positions;
  for (const QVMouseSample& sample : holder.m_mouseSamples) positions.push_back(sample.time);
  std::vector<uint64_t> keys;
  for (const auto& sample : holder.m_ctrlKeySamples) keys.push_back(sample.time);
  EXPECT_EQ(positions, (std::vector<uint64_t>{1000000, longest}));
  EXPECT_EQ(keys, (std::vector<uint64_t>{1000000, longest}));
  // The decoders' caches are checked by the decoder (DamagedCacheTest).
  reads.ExpectEveryReadHasARowAndEveryRowIsRead(QVTNMediaFileValues(),
                                                "SubRecordingVideo.mousedata");
}

TEST_F(QVTNUtilsVideoTest, AFileWithoutSideDataAddsNothing) {
  const fs::path plain = TempDir() / "plain.mp4";
  qvtest::WriteTenFPSMP4(plain, 5);
  QVMouseCoordinateHolder holder;
  MouseData(plain, kQVVideoResourceTypeMP4, holder);
  EXPECT_TRUE(holder.m_mouseSamples.empty());
  EXPECT_TRUE(holder.m_ctrlKeySamples.empty());
}

}  // namespace
