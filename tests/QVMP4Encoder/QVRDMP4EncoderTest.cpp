/*
 * Checks what the encoder leaves on disk: a video and a side data file with mouse and control-key
 * states, or neither when a recording is aborted or its video cannot be finished. The encoder
 * tests go through BeginWriting, the samples and EndWriting, then list the folder and read the
 * side data with its own reader. Injected faults make one chosen file operation fail, to show
 * which files survive. The reader tests need no encoder: they write a small side data file, alter
 * its bytes and read it again.
 */
#include "MP4TestMedia.h"
#include "MediaProbe.h"

#include "QVRDMP4Encoder.h"
#include "QVRDMP4SideData.h"
#include "QVRDMP4SideDataReader.h"
#include "QVRDMP4SideDataWriter.h"

#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A recording folder as the screen recorder fills it.
class RDMP4EncoderTest : public qvtest::TestHome {
 protected:
  // The muxer settings are filled in here and not at their declaration, because they need the
  // folder path that is only known once this body runs.
  RDMP4EncoderTest() {
    folder = TempDir() / "presentation_video.rdmp4";
    fs::create_directories(folder);
    muxer = qvtest::MuxerSettings(folder / "SubRecordingVideo.mp4");
  }

  // Gives the video some content, so that EndWriting has a real file to finish. The frames are a
  // thirtieth of a second apart, 0 and 333333 in units of 100 ns.
  void WriteTwoFrames(QVRDMP4Encoder& encoder) {
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, false);
    ASSERT_EQ(kQVErrSuccess, encoder.WriteVideoSample(frame.data(), 160, 32, 0, true));
    ASSERT_EQ(kQVErrSuccess, encoder.WriteVideoSample(frame.data(), 160, 32, 333333, false));
  }

  fs::path folder;
  QVH264VideoSettings video = qvtest::VideoSettings(160, 90);
  QVMP4MuxerSettings muxer;
};

TEST_F(RDMP4EncoderTest, MouseAndControlKeyStatesAreWrittenBesideTheVideo) {
  QVRDMP4Encoder encoder(true, false, false);
  ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
  WriteTwoFrames(encoder);
  unsigned char arrow[4 * 4 * 4] = {};
  unsigned char hand[4 * 4 * 4] = {};
  // This one byte is the only difference between the two images, so their separate cursor ids
  // below come from comparing content, not size.
  hand[0] = 255;
  const QVPoint hotSpot(1.0, 2.0);
  EXPECT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(arrow, sizeof(arrow), 32, 100, QVIntRect(10, 20, 14, 24),
                                         hotSpot, kQVMouseButtonNone, 0, 1));
  EXPECT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(hand, sizeof(hand), 32, 200, QVIntRect(30, 40, 34, 44),
                                         hotSpot, kQVMouseButtonLeft, 2, 1));
  // Covers negative and fractional positions: -5 + 0.6 = -4.4 must be stored as -4, and 0 + 0.4 as
  // 0. Rounding the sum down, or cutting the hot spot to 0 first, would give -5.
  EXPECT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(arrow, sizeof(arrow), 32, 300, QVIntRect(-5, 0, -1, 4),
                                         QVPoint(0.6, 0.4), kQVMouseButtonNone, 0, 0));
  EXPECT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(1, 150));
  EXPECT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(0, 250));
  ASSERT_EQ(kQVErrSuccess, encoder.EndWriting());
  // Once the recording has ended, a sample is refused with kQVErrNotSet and must not reach the
  // file. The key count of 2 further down would show it.
  EXPECT_EQ(kQVErrNotSet, encoder.WriteCtrlKeyDataSample(1, 400));

  // The whole listing is compared, so a temporary file left behind by either writer would fail the
  // test too.
  EXPECT_EQ((std::vector<std::string>{"SubRecordingVideo.mousedata", "SubRecordingVideo.mp4"}),
            qvtest::FolderNames(folder));
  EXPECT_EQ("2", qvtest::ProbeStream(folder / "SubRecordingVideo.mp4", "v:0")["nb_frames"]);

  QVRDMP4SideDataReader reader;
  // The path is derived from the muxer's output path, so this also checks that the encoder and
  // GetSideDataPath agree on where the side data lies.
  ASSERT_TRUE(reader.Read(QVRDMP4SideData::GetSideDataPath(QVPath(muxer.m_outputFilePath))));
  EXPECT_TRUE(reader.IsComplete());
  const auto& mouse = reader.GetMouseData();
  ASSERT_EQ(3u, mouse.size());
  EXPECT_EQ(11, mouse.at(100).m_x);  // image corner + hot spot
  EXPECT_EQ(22, mouse.at(100).m_y);
  EXPECT_EQ(31, mouse.at(200).m_x);
  EXPECT_EQ(kQVMouseButtonLeft, mouse.at(200).m_button);
  EXPECT_EQ(2u, mouse.at(200).m_clickCount);
  EXPECT_EQ(-4, mouse.at(300).m_x);
  EXPECT_EQ(0, mouse.at(300).m_y);
  EXPECT_EQ(0, mouse.at(300).m_show);
  EXPECT_NE(mouse.at(100).m_cursorId, mouse.at(300).m_cursorId)
      << "the same picture with another hot spot is another cursor image";
  EXPECT_NE(mouse.at(100).m_cursorId, mouse.at(200).m_cursorId);

  const auto& cursors = reader.GetCursorImages();
  // Images are stored apart from the mouse states and are found through the cursor id that a state
  // carries.
  const auto& handImage = cursors.at(mouse.at(200).m_cursorId);
  EXPECT_EQ(4, handImage.m_width);
  EXPECT_EQ(4, handImage.m_height);
  EXPECT_EQ(32, handImage.m_bitsPerPixel);
  EXPECT_EQ(hotSpot, handImage.m_hotSpot);
  EXPECT_EQ(std::vector<uint8_t>(hand, hand + sizeof(hand)), handImage.m_bits);

  const auto& keys = reader.GetCtrlKeyData();
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(1, keys.at(150).m_pressed);
  EXPECT_EQ(0, keys.at(250).m_pressed);
}

TEST_F(RDMP4EncoderTest, RepeatedCursorImageIsStoredOnce) {
  QVRDMP4Encoder encoder(true, false, false);
  ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
  WriteTwoFrames(encoder);
  unsigned char arrow[16] = {1, 2, 3};
  // The rectangle moves with each pass but stays 2 x 2, which fits the 16 bytes at 32 bits a
  // pixel. Place and time must play no part in recognising a repeated image.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(kQVErrSuccess,
              encoder.WriteMouseDataSample(arrow, 16, 32, 1000 * i, QVIntRect(i, i, i + 2, i + 2),
                                           QVPoint(), kQVMouseButtonNone, 0, 1));
  }
  // No image at all: a position without a cursor.
  ASSERT_EQ(kQVErrSuccess,
            encoder.WriteMouseDataSample(nullptr, 0, 32, 99000, QVIntRect(7, 8, 7, 8), QVPoint(),
                                         kQVMouseButtonNone, 0, 1));
  ASSERT_EQ(kQVErrSuccess, encoder.EndWriting());

  QVRDMP4SideDataReader reader;
  ASSERT_TRUE(reader.Read(QVPath((folder / "SubRecordingVideo.mousedata").string())));
  EXPECT_EQ(1u, reader.GetCursorImages().size());
  // The 50 samples at times 0 to 49000 and the one at 99000 all have different times, so no entry
  // replaces another in the map.
  EXPECT_EQ(51u, reader.GetMouseData().size());
  // An id of -1 marks a state without an image. It must not add an entry to the cursor images,
  // which is why their count stays at 1.
  EXPECT_EQ(-1, reader.GetMouseData().at(99000).m_cursorId);
  EXPECT_EQ(7, reader.GetMouseData().at(99000).m_x);
}

TEST_F(RDMP4EncoderTest, AbortedOrFailedRecordingLeavesNeitherFile) {
  {
    QVRDMP4Encoder encoder(true, false, false);
    ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
    WriteTwoFrames(encoder);
    EXPECT_EQ(kQVErrSuccess, encoder.WriteCtrlKeyDataSample(1, 10));
    encoder.SetAborted();
    EXPECT_EQ(kQVErrNotSet, encoder.WriteCtrlKeyDataSample(0, 20));
    // Ending an aborted recording counts as a success even though nothing is kept.
    EXPECT_EQ(kQVErrSuccess, encoder.EndWriting());
  }
  // Checked after the block, when the encoder has been destroyed, so whatever its destructor does
  // to the files is covered as well.
  EXPECT_TRUE(qvtest::FolderNames(folder).empty());
  {
    QVRDMP4Encoder encoder(true, false, false);
    ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
    WriteTwoFrames(encoder);
    // Armed after the frames are written, so the failure strikes when EndWriting gives the video
    // its final name. The side data has to go as well, since it is of no use without its video.
    QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1, "SubRecordingVideo.mp4");
    EXPECT_EQ(kQVErrFailed, encoder.EndWriting());
  }
  EXPECT_TRUE(qvtest::FolderNames(folder).empty());
}

TEST_F(RDMP4EncoderTest, SideDataThatCannotBeMadeRefusesTheRecording) {
  // Armed before BeginWriting, because the side data file is opened there. The refusal must also
  // leave no started video in the folder.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, 1, "mousedata");
  QVRDMP4Encoder encoder(true, false, false);
  EXPECT_EQ(kQVErrFailed, encoder.BeginWriting(&video, nullptr, &muxer));
  EXPECT_TRUE(qvtest::FolderNames(folder).empty());
}

TEST_F(RDMP4EncoderTest, SideDataFailingAtTheEndFailsTheRecordingButKeepsTheVideo) {
  QVRDMP4Encoder encoder(true, false, false);
  ASSERT_EQ(kQVErrSuccess, encoder.BeginWriting(&video, nullptr, &muxer));
  WriteTwoFrames(encoder);
  // The opposite case to a failed video rename: here the video is already usable without its side
  // data, so it stays and only the result reports the loss.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1, "mousedata");
  EXPECT_EQ(kQVErrFailed, encoder.EndWriting());
  // A second call must repeat the failure and not report success because there is nothing left to
  // do.
  EXPECT_EQ(kQVErrFailed, encoder.EndWriting());
  EXPECT_EQ(std::vector<std::string>{"SubRecordingVideo.mp4"}, qvtest::FolderNames(folder));
}

class SideDataReaderTest : public qvtest::TestHome {
 protected:
  // Writes control-key states that alternate between 0 and 1 at times 0, 10, 20 and so on, so each
  // one keeps its own map entry. It uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a
  // function that returns a value.
  fs::path WriteStates(int count) {
    const fs::path file = TempDir() / "SubRecordingVideo.mousedata";
    QVRDMP4SideDataWriter writer;
    EXPECT_TRUE(writer.Open(QVPath(file.string())));
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(writer.WriteCtrlKeyState(static_cast<int16_t>(i % 2), 10u * i));
    }
    EXPECT_TRUE(writer.Close());
    return file;
  }
};

TEST_F(SideDataReaderTest, FileCutShortKeepsTheWholeRecordsBeforeTheCut) {
  const fs::path file = WriteStates(3);
  std::string bytes = qvtest::ReadFileBytes(file);
  // Removing 4 bytes damages only the third record, as a record's kind and length alone take 5
  // bytes. Read still succeeds with the two whole records, and IsComplete tells the caller that
  // something is missing.
  bytes.resize(bytes.size() - 4);
  qvtest::WriteFileBytes(file, bytes);

  QVRDMP4SideDataReader reader;
  ASSERT_TRUE(reader.Read(QVPath(file.string())));
  EXPECT_FALSE(reader.IsComplete());
  EXPECT_EQ(2u, reader.GetCtrlKeyData().size());
}

TEST_F(SideDataReaderTest, UnknownRecordKindsAreSkipped) {
  const fs::path file = WriteStates(1);
  std::string bytes = qvtest::ReadFileBytes(file);
  // A record is one kind byte, a four-byte length with the low byte first, then the data: 1 + 4 +
  // 2 = 7 bytes. The explicit 7 is needed because the string would otherwise end at the first zero
  // byte.
  bytes += std::string("\x09\x02\x00\x00\x00zz", 7);  // kind 9, two bytes
  qvtest::WriteFileBytes(file, bytes);
  QVRDMP4SideDataReader reader;
  ASSERT_TRUE(reader.Read(QVPath(file.string())));
  EXPECT_TRUE(reader.IsComplete());
  EXPECT_EQ(1u, reader.GetCtrlKeyData().size());
}

TEST_F(SideDataReaderTest, MissingOrForeignFileIsRefused) {
  QVRDMP4SideDataReader reader;
  EXPECT_FALSE(reader.Read(QVPath((TempDir() / "none.mousedata").string())));
  const fs::path foreign = TempDir() / "foreign.mousedata";
  qvtest::WriteFileBytes(foreign, "RIFF....WAVEfmt ");
  EXPECT_FALSE(reader.Read(QVPath(foreign.string())));
  const fs::path file = WriteStates(1);
  std::string bytes = qvtest::ReadFileBytes(file);
  // Only the version differs from a file the reader accepts. Its one valid record must not be
  // loaded either, which the empty map below confirms.
  bytes[8] = 2;  // version 2
  qvtest::WriteFileBytes(file, bytes);
  EXPECT_FALSE(reader.Read(QVPath(file.string())));
  EXPECT_TRUE(reader.GetCtrlKeyData().empty());
}

// Works on the path text alone, so it needs neither a temporary folder nor existing files: the
// folder and base name stay and the extension is replaced.
TEST(RDMP4SideDataTest, SideDataLivesBesideTheVideo) {
  EXPECT_EQ(
      "/p/mt/presentation_video1/SubRecordingVideo.mousedata",
      QVRDMP4SideData::GetSideDataPath(QVPath("/p/mt/presentation_video1/SubRecordingVideo.mp4"))
          .GetUTF8Path());
}

}  // namespace
