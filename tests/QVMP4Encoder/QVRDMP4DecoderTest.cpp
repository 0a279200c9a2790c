/*
 * Makes recordings with the encoder and reads them back through the decoder, so the tests check a
 * round trip and not a stored sample. The fixture creates the recording folder, Record fills it
 * with a video and its side data, and Open builds a decoder on the folder or on the video inside
 * it. Some tests add or delete a file between those two steps, and one copies the files of a
 * recording that is still being written. Times are in units of 100 ns, so 1000000 is a tenth of a
 * second.
 */
#include "MP4TestMedia.h"

#include "QVMP4DecoderCreationException.h"
#include "QVRDMP4Decoder.h"
#include "QVRDMP4Encoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr auto kMode = static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2);

// A recording folder as the screen recorder leaves it: the video with two cursor images,
// three mouse states and two control-key states beside it.
class RDMP4DecoderTest : public qvtest::TestHome {
 protected:
  // The base class is constructed first, so TempDir() can be used here. GoogleTest builds a new
  // fixture for each test, so a test that does not call Record starts with a folder that exists
  // but is empty.
  RDMP4DecoderTest() {
    folder = TempDir() / "presentation_video1";
    fs::create_directories(folder);
  }

  // ASSERT_EQ returns only from this helper. A failed step marks the test as failed, but the test
  // body still goes on and opens whatever was written.
  void Record() {
    QVRDMP4Encoder encoder(true, false, false);
    QVH264VideoSettings video = qvtest::VideoSettings(160, 90);
    QVMP4MuxerSettings muxer = qvtest::MuxerSettings(folder / "SubRecordingVideo.mp4");
    ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
    for (int i = 0; i < 10; ++i) {
      auto frame = qvtest::NumberedFrame(160, 90, i);
      ASSERT_EQ(kQVErrSuccess,
                encoder.WriteVideoSample(frame.data(), 160, 32, i * 333333, i == 0));
    }
    // The sizes must agree with the rectangles passed below: 4 x 4 pixels of 4 bytes are 64 bytes
    // for 10,20 to 14,24, and 2 x 2 pixels are 16 bytes for 30,40 to 32,42.
    arrow.assign(4 * 4 * 4, 0x11);
    hand.assign(2 * 2 * 4, 0x22);
    ASSERT_EQ(kQVErrSuccess,
              encoder.WriteMouseDataSample(arrow.data(), arrow.size(), 32, 100,
                                           QVIntRect(10, 20, 14, 24), QVPoint(1.0, 2.0),
                                           kQVMouseButtonNone, 0, 1));
    ASSERT_EQ(kQVErrSuccess,
              encoder.WriteMouseDataSample(hand.data(), hand.size(), 32, 400000,
                                           QVIntRect(30, 40, 32, 42), QVPoint(0.0, 1.0),
                                           kQVMouseButtonLeft, 2, 1));
    // Bytes and hot spot equal those of the first sample and only the place differs, so this state
    // must come back with the first one's cursor id.
    ASSERT_EQ(kQVErrSuccess,
              encoder.WriteMouseDataSample(arrow.data(), arrow.size(), 32, 900000,
                                           QVIntRect(50, 60, 54, 64), QVPoint(1.0, 2.0),
                                           kQVMouseButtonNone, 0, 0));
    ASSERT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(1, 200000));
    ASSERT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(0, 700000));
    ASSERT_EQ(kQVErrSuccess, encoder.EndWriting());
  }

  // Returning an unnamed object lets C++17 build the decoder directly in the caller's variable, so
  // the class need not be copyable or movable for this.
  QVRDMP4Decoder Open(const fs::path& path) {
    return QVRDMP4Decoder(kMode, QVString(), QVString(path.string()),
                          IQVMediaDecoder::kQVVideoFourCC24Bit);
  }

  fs::path folder;
  std::vector<uint8_t> arrow;
  std::vector<uint8_t> hand;
};

struct PathCase {
  const char* name;
  const char* below;  // appended to the recording folder
};
QV_PRINT_CASE_NAME(PathCase)

const PathCase kPathCases[] = {{"the_folder", ""}, {"the_video_inside", "SubRecordingVideo.mp4"}};

class RDMP4DecoderPathTest : public RDMP4DecoderTest,
                             public ::testing::WithParamInterface<PathCase> {};

TEST_P(RDMP4DecoderPathTest, MouseAndControlKeyDataReadBackAsWritten) {
  Record();
  // Looks at the first character to see whether there is anything to append. Joining an empty path
  // would add a trailing separator, so the folder is passed on unchanged in that case.
  const fs::path path = *GetParam().below ? folder / GetParam().below : folder;
  QVRDMP4Decoder decoder(kMode, QVString(), QVString(path.string()),
                         IQVMediaDecoder::kQVVideoFourCC24Bit);
  IQVVideoDecoderData video;
  decoder.GetMediaDetails(&video, nullptr);
  EXPECT_EQ(10, video.m_frameCount);

  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  ASSERT_EQ(kQVErrSuccess, decoder.GetMousePointerData(&cursors, &positions));
  ASSERT_EQ(3u, positions.size());
  const QVRDMP4MouseData& first = positions.at(100);
  EXPECT_EQ(11, first.m_x);  // the image's corner plus its hot spot
  EXPECT_EQ(22, first.m_y);
  EXPECT_EQ(1, first.m_show);
  // This hot spot shifts only y: 30 + 0 = 30 and 40 + 1 = 41.
  const QVRDMP4MouseData& second = positions.at(400000);
  EXPECT_EQ(30, second.m_x);
  EXPECT_EQ(41, second.m_y);
  EXPECT_EQ(kQVMouseButtonLeft, second.m_button);
  EXPECT_EQ(2u, second.m_clickCount);
  const QVRDMP4MouseData& third = positions.at(900000);
  EXPECT_EQ(0, third.m_show);
  EXPECT_EQ(first.m_cursorId, third.m_cursorId);  // the same image, stored once

  ASSERT_EQ(2u, cursors.size());
  const QVRDMP4MousePointerData* image = cursors.at(second.m_cursorId);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(2, image->m_width);
  EXPECT_EQ(2, image->m_height);
  EXPECT_EQ(32, image->m_bitsPerPixel);
  // Must stop the test on a mismatch, because the memcmp below reads hand.size() bytes, here 16,
  // from the stored image.
  ASSERT_EQ(static_cast<int32_t>(hand.size()), image->m_dataLength);
  EXPECT_EQ(0, std::memcmp(hand.data(), image->m_data, hand.size()));
  EXPECT_TRUE(cursors.at(first.m_cursorId)
                  ->Compare(arrow.data(), static_cast<int32_t>(arrow.size()), 4, 4));

  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_EQ(kQVErrSuccess, decoder.GetCtrlKeyData(&keys));
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(1, keys.at(200000).m_pressed);
  EXPECT_EQ(0, keys.at(700000).m_pressed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RDMP4DecoderPathTest, ::testing::ValuesIn(kPathCases),
                         qvtest::CaseName());

TEST_F(RDMP4DecoderTest, TheFoldersSoundFileIsReportedWhenItIsThere) {
  Record();
  {
    IQVAudioDecoderData audio;
    // The decoder is a temporary that is gone after this statement, so the checks below use only
    // what it put into audio.
    Open(folder).GetMediaDetails(nullptr, &audio);
    EXPECT_TRUE(audio.m_audioFilePath.IsEmpty());
    EXPECT_FALSE(audio.m_hasAudio);
  }
  // The content is nothing but zero bytes, so the test depends on the file's presence and path,
  // not on its sound. The decoder is given the video's path this time and must still find the file
  // beside it.
  qvtest::WriteFileBytes(folder / "SubAudioData.wav", std::string(44, '\0'));
  IQVAudioDecoderData audio;
  Open(folder / "SubRecordingVideo.mp4").GetMediaDetails(nullptr, &audio);
  EXPECT_EQ((folder / "SubAudioData.wav").string(), audio.m_audioFilePath.GetUTF8String());
}

TEST_F(RDMP4DecoderTest, ARecordingWithoutSideDataHasNoMouseData) {
  Record();
  // Only the side data goes and the video stays. Opening must therefore still work, and the loss
  // shows up later as kQVErrFailed from the two getters.
  fs::remove(folder / "SubRecordingVideo.mousedata");
  QVRDMP4Decoder decoder = Open(folder);
  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  EXPECT_EQ(kQVErrFailed, decoder.GetMousePointerData(&cursors, &positions));
  EXPECT_EQ(kQVErrFailed, decoder.GetCtrlKeyData(&keys));
  EXPECT_TRUE(positions.empty());
}

TEST_F(RDMP4DecoderTest, AFolderWithoutItsVideoRaisesTheCreationException) {
  // Record was not called, so the folder is there but holds no video. The error has to come out of
  // the constructor, as Open does nothing else.
  EXPECT_THROW(Open(folder), QVMP4DecoderCreationException);
}

// A live recording as a killed process leaves it (its files copied while the writer still
// holds them) reads back up to its last fragment, pictures and pointer data alike; the same
// recording ended normally becomes an ordinary MP4 with the whole index.
TEST_F(RDMP4DecoderTest, ALiveRecordingCutShortReadsUpToItsLastFragment) {
  constexpr int kFrames = 100;  // 10 s at 10 frames a second, a key frame every second
  QVRDMP4Encoder encoder(false, false, false);
  encoder.SetLiveRecording(true);
  encoder.SetEncodingQueueDepth(0);
  QVH264VideoSettings video = qvtest::VideoSettings(160, 90, 10.0);
  video.m_keyFrameInterval = 10;
  QVMP4MuxerSettings muxer = qvtest::MuxerSettings(folder / "SubRecordingVideo.mp4");
  ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
  for (int i = 0; i < kFrames; ++i) {
    auto frame = qvtest::NumberedFrame(160, 90, i);
    const uint64_t time = static_cast<uint64_t>(i) * 1000000;
    ASSERT_EQ(kQVErrSuccess, encoder.WriteVideoSample(frame.data(), 160, 32, time, i == 0));
    // A null image with an empty rectangle records a position alone. Each sample has its own time,
    // which matters because the positions are read back into a map keyed by time.
    ASSERT_EQ(kQVErrSuccess, encoder.WriteMouseDataSample(nullptr, 0, 32, time,
                                                          QVIntRect(i, 1, i, 1), QVPoint(),
                                                          kQVMouseButtonNone, 0, 1));
  }
  // The copy has to be taken before EndWriting, which turns the fragmented file into an ordinary
  // one.
  const fs::path killed = TempDir() / "killed";
  fs::create_directories(killed);
  for (const char* name : {"SubRecordingVideo.mp4", "SubRecordingVideo.mousedata"}) {
    fs::copy_file(folder / name, killed / name);
  }

  QVRDMP4Decoder cut = Open(killed);
  IQVVideoDecoderData details;
  cut.GetMediaDetails(&details, nullptr);
  // With 100 frames and a key frame every 10, a count from 90 to 99 passes.
  EXPECT_GE(details.m_frameCount, kFrames - 10) << "at most the open fragment of 1 s lost";
  EXPECT_LT(details.m_frameCount, kFrames) << "the open fragment is not on disk yet";
  std::vector<uint8_t> picture(details.m_frameSizeBytes);
  // The last frame is never asked for, as in every decoder test.
  for (const int n : {0, static_cast<int>(details.m_frameCount) - 2}) {
    // Asks for the middle of the frame's 0.1 s, so rounding at a frame border cannot pick a
    // neighbour: frame 88 is requested at 88500000, halfway between 88000000 and 89000000.
    ASSERT_EQ(kQVErrSuccess, cut.GetVideoDataAtTime(picture.data(), details.m_frameSizeBytes,
                                                    static_cast<uint64_t>(n) * 1000000 + 500000,
                                                    false, nullptr));
    EXPECT_EQ(n, qvtest::PaintedNumber(picture.data(), 160, 90, 24)) << "frames keep their times";
  }
  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  ASSERT_EQ(kQVErrSuccess, cut.GetMousePointerData(&cursors, &positions));
  // All 100 positions are expected although the video may end at frame 90, so pointer records must
  // reach the disk without waiting for a video fragment to close.
  EXPECT_EQ(static_cast<size_t>(kFrames), positions.size()) << "every record written so far";
  EXPECT_EQ("", qvtest::DecodeErrors(killed / "SubRecordingVideo.mp4"));

  // The same encoder carries on after the copy, which shows that reading the unfinished files did
  // not disturb the recording.
  ASSERT_EQ(kQVErrSuccess, encoder.EndWriting());
  const std::vector<std::string> boxes = qvtest::TopLevelBoxes(folder / "SubRecordingVideo.mp4");
  // A moof box heads each fragment of a fragmented MP4, so a count of zero means that no fragments
  // remain at the top level.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "an ordinary MP4 at the end";
  IQVVideoDecoderData whole;
  Open(folder).GetMediaDetails(&whole, nullptr);
  EXPECT_EQ(kFrames, whole.m_frameCount);
  EXPECT_TRUE(whole.m_isConstantFrameRate);
}

}  // namespace
