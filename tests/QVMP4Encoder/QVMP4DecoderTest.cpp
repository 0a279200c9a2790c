/*
 * Runs the MP4 decoder over small files that the tests write into a temporary folder and compares
 * what comes back with what was put in. A test usually writes a file, opens a decoder on it, takes
 * the frame or packet size from the media details, then asks for frames by time or for audio
 * packets in turn. Most pictures carry their frame number, so a wrong frame shows up as a wrong
 * number. Other tests cover key frame tables and their cache, orientation, uneven frame times, and
 * damaged or shortened files.
 */
#include "MP4TestMedia.h"
#include "MediaProbe.h"

#include "QVMP4Decoder.h"
#include "QVMP4DecoderCreationException.h"
#include "QVMP4ReaderUtils.h"
#include "QVMP4Writer.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr auto kMode = static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2);
constexpr auto kBGR = IQVMediaDecoder::kQVVideoFourCC24Bit;
constexpr auto kBGRA = IQVMediaDecoder::kQVVideoFourCC32Bit;

// The middle of frame n's display time, in 100-ns units.
uint64_t TimeOfFrame(int n, double frameRate) {
  // Half a frame keeps the time clear of both borders, so rounding cannot pick a neighbour. Frame
  // 5 at 30 frames a second gives 5.5 * 10000000 / 30 = 1833333, between its start at 1666667 and
  // the start of frame 6 at 2000000.
  return static_cast<uint64_t>((n + 0.5) * 10000000.0 / frameRate);
}

class MP4DecoderTest : public qvtest::TestHome {
 protected:
  // A failed write is recorded but the path is still returned, because gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  fs::path Write(const qvtest::NumberedMP4& media, const std::string& name = "talk.mp4") {
    const fs::path file = TempDir() / name;
    EXPECT_TRUE(qvtest::WriteNumberedMP4(file, media));
    return file;
  }

  // An exception from the decoder's constructor passes straight through to the caller; the
  // corrupt-file test depends on that.
  static std::unique_ptr<QVMP4Decoder> Open(const fs::path& file,
                                            IQVMediaDecoder::QVVideoFourCharacterCode fourCC,
                                            const fs::path& workingFolder = {}) {
    return std::make_unique<QVMP4Decoder>(kMode, QVString(workingFolder.string()),
                                          QVString(file.string()), fourCC, false);
  }

  // Drops the error code, so a caller notices a failure only through the values in the record.
  static IQVVideoDecoderData Video(QVMP4Decoder& decoder) {
    IQVVideoDecoderData video;
    decoder.GetMediaDetails(&video, nullptr);
    return video;
  }
};

// An audioSeconds of 0.0 means the file gets no sound and the details must report none; the audio
// figures are then not compared.
struct DetailsCase {
  const char* name;
  IQVMediaDecoder::QVVideoFourCharacterCode fourCC;
  int bytesPerPixel;
  double audioSeconds;
};
QV_PRINT_CASE_NAME(DetailsCase)

const DetailsCase kDetailsCases[] = {
    {"bgr_with_sound", kBGR, 3, 2.0},
    {"bgra_without_sound", kBGRA, 4, 0.0},
    {"other_fourcc_is_32_bit", static_cast<IQVMediaDecoder::QVVideoFourCharacterCode>(0), 4, 0.0},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class MP4DecoderDetailsTest : public MP4DecoderTest,
                              public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(MP4DecoderDetailsTest, TwoSecondsAtThirtyFramesPerSecond) {
  const DetailsCase& row = GetParam();
  qvtest::NumberedMP4 media;
  media.audioSeconds = row.audioSeconds;
  const fs::path file = Write(media);
  auto decoder = Open(file, row.fourCC);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  ASSERT_EQ(kQVErrSuccess, decoder->GetMediaDetails(&video, &audio));

  EXPECT_EQ(160, video.m_width);
  EXPECT_EQ(90, video.m_height);
  EXPECT_DOUBLE_EQ(30.0, video.m_frameRate);
  EXPECT_EQ(60, video.m_frameCount);
  EXPECT_NEAR(2.0, video.m_durationSec, 1e-6);
  EXPECT_EQ(row.bytesPerPixel * 8, video.m_bitsPerPixel);
  // Rows are expected without padding: 43200 bytes at 3 bytes a pixel, 57600 at 4.
  EXPECT_EQ(160 * 90 * row.bytesPerPixel, video.m_frameSizeBytes);
  EXPECT_TRUE(video.m_isConstantFrameRate);
  // Evenly spaced frames need no list of times; the test with uneven spacing expects one entry per
  // frame instead.
  EXPECT_TRUE(video.m_frameTimes.empty());

  EXPECT_EQ(row.audioSeconds > 0.0, audio.m_hasAudio);
  EXPECT_TRUE(audio.m_audioFilePath.IsEmpty());
  if (row.audioSeconds > 0.0) {
    EXPECT_EQ(44100, audio.m_sampleRate);
    EXPECT_EQ(2, audio.m_numChannels);
    EXPECT_EQ(16, audio.m_bitsPerSample);
    // Two channels of 16 bits make 4 bytes per sample moment, so a second takes 176400 bytes.
    EXPECT_EQ(44100 * 4, audio.m_bytesPerSecond);
    // An AAC packet usually decodes to 1024 samples per channel, here 4096 bytes.
    EXPECT_EQ(1024 * 4, audio.m_maxPacketSize);
    EXPECT_NEAR(2.0, audio.m_durationSec, 0.05);
    // Two seconds hold about 88200 / 1024 = 86 packets; the lower bound leaves room for
    // differences at the ends.
    EXPECT_GT(audio.m_packetCount, 80);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MP4DecoderDetailsTest, ::testing::ValuesIn(kDetailsCases),
                         qvtest::CaseName());

// Every frame reached by a jump (seek to the key frame before it, or decode on from where
// the decoder stands) is the frame decoding in order gives.
TEST_F(MP4DecoderTest, FramesAfterRandomJumpsEqualFramesDecodedInOrder) {
  const fs::path file = Write(qvtest::NumberedMP4{});
  auto decoder = Open(file, kBGR);
  const int size = Video(*decoder).m_frameSizeBytes;
  std::vector<std::vector<uint8_t>> inOrder;
  for (int n = 0; n < 59; ++n) {  // the last frame is never asked for
    std::vector<uint8_t> frame(size);
    ASSERT_EQ(kQVErrSuccess,
              decoder->GetVideoDataAtTime(frame.data(), size, TimeOfFrame(n, 30.0), false,
                                          nullptr));
    // Checking the painted number first makes inOrder a proven reference. Without it, the
    // comparison below could pass with two decoders that are wrong in the same way.
    ASSERT_EQ(n, qvtest::PaintedNumber(frame.data(), 160, 90, 24)) << "frame " << n;
    inOrder.push_back(frame);
  }

  // The fixed seed repeats the same jumps on each run, so a failure can be reproduced with the
  // same build.
  std::mt19937 random(19);
  std::uniform_int_distribution<int> pick(0, 58);
  // The chosen jumps come first: from the far end to the start, single steps back (13, 12, 11) and
  // a single step forward (47, 48). The random ones follow.
  std::vector<int> jumps = {58, 0, 13, 12, 11, 36, 24, 23, 47, 48};
  for (int i = 0; i < 40; ++i) {
    jumps.push_back(pick(random));
  }
  // A fresh decoder makes the first jump, to frame 58, start from a newly opened file and not from
  // where the ordered pass stopped.
  auto again = Open(file, kBGR);
  for (int n : jumps) {
    std::vector<uint8_t> frame(size);
    ASSERT_EQ(kQVErrSuccess, again->GetVideoDataAtTime(frame.data(), size, TimeOfFrame(n, 30.0),
                                                       true, nullptr));
    ASSERT_EQ(inOrder[n], frame) << "frame " << n;
  }
}

struct OrientationCase {
  const char* name;
  IQVMediaDecoder::QVVideoFourCharacterCode fourCC;
  // Must agree with fourCC, since the test derives its pixel offsets from this value.
  int bitsPerPixel;
};
QV_PRINT_CASE_NAME(OrientationCase)

const OrientationCase kOrientationCases[] = {{"bgr", kBGR, 24}, {"bgra", kBGRA, 32}};

class MP4DecoderOrientationTest : public MP4DecoderTest,
                                  public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(MP4DecoderOrientationTest, TheMarkedTopLeftQuarterComesBackTopLeft) {
  const OrientationCase& row = GetParam();
  const fs::path file = TempDir() / "marked.mp4";
  {
    // The inner block destroys the writer before the decoder opens the file. The frames go in as
    // 32-bit, top row first, whichever format the row asks the decoder for.
    QVMP4Writer writer(true, false, false);
    QVH264VideoSettings video = qvtest::VideoSettings(160, 90);
    QVMP4MuxerSettings muxer = qvtest::MuxerSettings(file);
    ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, nullptr, &muxer));
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, false);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(kQVErrSuccess, writer.WriteVideoSample(frame.data(), 160, 32, i * 333333, false));
    }
    ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  }
  auto decoder = Open(file, row.fourCC);
  const int size = Video(*decoder).m_frameSizeBytes;
  std::vector<uint8_t> frame(size);
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDataAtTime(frame.data(), size, 0, false, nullptr));

  const int bytes = row.bitsPerPixel / 8;
  const auto pixel = [&](int x, int y) {
    // Treats the buffer as packed rows from the top, in blue, green, red order. Pixel (20, 10) at
    // 3 bytes starts at (10 * 160 + 20) * 3 = 4860.
    const uint8_t* p = &frame[(static_cast<size_t>(y) * 160 + x) * bytes];
    return qvtest::RGB{p[2], p[1], p[0]};
  };
  // One point lies in each quarter, the borders being x = 80 and y = 45. An upside-down picture
  // would be red at (20, 80), a mirrored one at (140, 10).
  EXPECT_TRUE(qvtest::IsRed(pixel(20, 10)));
  EXPECT_FALSE(qvtest::IsRed(pixel(140, 10)));
  EXPECT_FALSE(qvtest::IsRed(pixel(20, 80)));
  EXPECT_FALSE(qvtest::IsRed(pixel(140, 80)));
  if (bytes == 4) {
    // The first pixel's fourth byte is its alpha, which must be opaque.
    EXPECT_EQ(255, frame[3]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MP4DecoderOrientationTest,
                         ::testing::ValuesIn(kOrientationCases), qvtest::CaseName());

TEST_F(MP4DecoderTest, KeyFrameTablesMatchThePacketsKeyFlags) {
  qvtest::NumberedMP4 media;
  media.keyInterval = 7;
  const fs::path file = Write(media);
  const std::set<int> expected = qvtest::KeyFrameIndices(file);
  // Guards against a near-empty comparison. With a key frame at each seventh of 60 frames, 0 to
  // 56, there would be 9.
  ASSERT_GT(expected.size(), 5u);

  auto decoder = Open(file, kBGR);
  const IQVVideoDecoderData video = Video(*decoder);
  EXPECT_EQ(std::vector<int32_t>(expected.begin(), expected.end()), video.m_keyFrameNumbers);
  // The sizes must match before the loop below, which stops only at the end of its own times and
  // would otherwise run past the decoder's list.
  ASSERT_EQ(expected.size(), video.m_keyFrameTimes.size());
  std::set<uint64_t> times;
  for (int n : expected) {
    // Frame 7 starts at 7 * 10000000 / 30, rounded to 2333333. The comparison allows one unit for
    // a decoder that rounds differently.
    times.insert(static_cast<uint64_t>(std::llround(n * 10000000.0 / 30.0)));
  }
  for (auto a = times.begin(), b = video.m_keyFrameTimes.begin(); a != times.end(); ++a, ++b) {
    EXPECT_NEAR(static_cast<double>(*a), static_cast<double>(*b), 1.0);
  }

  std::vector<unsigned> positions;
  // The static reader must find the same positions without a decoder being opened.
  ASSERT_TRUE(QVMP4ReaderUtils::GetKeyFramePositions(QVFile(QVString(file.string())), &positions));
  EXPECT_EQ(std::vector<unsigned>(expected.begin(), expected.end()), positions);
}

// A second decoder over the same working folder reads the tables the first one wrote.
TEST_F(MP4DecoderTest, TheKeyFrameTablesAreCachedBelowTheWorkingFolder) {
  const fs::path file = Write(qvtest::NumberedMP4{});
  const fs::path work = TempDir() / "work";
  fs::create_directories(work);
  auto first = Open(file, kBGR, work);
  const fs::path cache(first->GetCacheFolder().GetPathString().GetUTF8String());
  // The tables must already exist once the first decoder is constructed; no frame has been
  // requested yet.
  ASSERT_TRUE(fs::exists(cache / QVMediaDecoder::kKeyFrameNumbersFileName));
  // Poison the cached numbers with tables a scan could have written (ascending, paired, in
  // the media): a decoder that reads the cache reports them.
  qvtest::WriteFileBytes(cache / QVMediaDecoder::kKeyFrameNumbersFileName,
                         std::string("\x00\x00\x00\x00\x05\x00\x00\x00", 8));
  qvtest::WriteFileBytes(cache / QVMediaDecoder::kKeyFrameTimeStampsFileName,
                         std::string("\0\0\0\0\0\0\0\0\x40\x4B\x4C\0\0\0\0\0", 16));
  auto second = Open(file, kBGR, work);
  EXPECT_EQ((std::vector<int32_t>{0, 5}), Video(*second).m_keyFrameNumbers);
}

TEST_F(MP4DecoderTest, UnevenlySpacedFramesAreFoundByTheirTimes) {
  qvtest::NumberedMP4 media;
  media.frameCount = 20;
  media.keyInterval = 6;
  for (int i = 0; i < media.frameCount; ++i) {
    // Slots count thirtieths of a second: 0 to 9, then 10, 13, 16 and on to 37. Frame 15 sits in
    // slot 25, so a lookup that multiplied time by 30 would ask for frame 25 of a file that has
    // only 20.
    media.frameSlots.push_back(i < 10 ? i : 10 + (i - 10) * 3);  // 30, then 10 frames a second
  }
  const fs::path file = Write(media);
  auto decoder = Open(file, kBGR);
  const IQVVideoDecoderData video = Video(*decoder);
  EXPECT_FALSE(video.m_isConstantFrameRate);
  EXPECT_EQ(20, video.m_frameCount);
  ASSERT_EQ(20u, video.m_frameTimes.size());

  const int size = video.m_frameSizeBytes;
  std::vector<uint8_t> frame(size);
  // The order mixes leaps back and forward, so the frames cannot be found by plain sequential
  // decoding.
  for (int n : {15, 3, 12, 18, 0, 11}) {
    const uint64_t time = TimeOfFrame(media.frameSlots[n], 30.0);
    ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDataAtTime(frame.data(), size, time, true, nullptr));
    EXPECT_EQ(n, qvtest::PaintedNumber(frame.data(), 160, 90, 24)) << "frame " << n;
  }
}

TEST_F(MP4DecoderTest, AudioPacketsUntilTheEndAddUpToTheDuration) {
  qvtest::NumberedMP4 media;
  media.audioSeconds = 2.0;
  const fs::path file = Write(media);
  auto decoder = Open(file, kBGR);
  IQVAudioDecoderData audio;
  decoder->GetMediaDetails(nullptr, &audio);
  std::vector<uint8_t> packet(audio.m_maxPacketSize);
  int64_t total = 0;
  int packets = 0;
  QVErrorCodeEnum result = kQVErrSuccess;
  // The limit stops a decoder that never reports the end from hanging the test; about 87 packets
  // are expected.
  while (packets < 1000) {
    // Starting at -1 shows that the call itself sets the count to 0 at the end of the media.
    int32_t got = -1;
    result = decoder->GetNextAudioData(packet.data(), audio.m_maxPacketSize, got);
    if (result != kQVErrSuccess) {
      EXPECT_EQ(0, got);
      break;
    }
    EXPECT_GT(got, 0);
    EXPECT_LE(got, audio.m_maxPacketSize);
    total += got;
    ++packets;
  }
  EXPECT_EQ(kQVErrEndOfMedia, result);
  // Two seconds should give about 352800 bytes; one packet of difference is allowed.
  EXPECT_NEAR(audio.m_durationSec * audio.m_bytesPerSecond, static_cast<double>(total),
              audio.m_maxPacketSize);
  int32_t got = -1;
  // The end is lasting: a further call reports it again and does not start over.
  EXPECT_EQ(kQVErrEndOfMedia, decoder->GetNextAudioData(packet.data(), audio.m_maxPacketSize, got));
}

TEST_F(MP4DecoderTest, AudioByDurationGivesTheSecondsAsked) {
  qvtest::NumberedMP4 media;
  media.audioSeconds = 2.0;
  auto decoder = Open(Write(media), kBGR);
  IQVAudioDecoderData audio;
  decoder->GetMediaDetails(nullptr, &audio);
  std::vector<uint8_t> second(audio.m_bytesPerSecond + 10);
  int32_t got = 0;
  ASSERT_EQ(kQVErrSuccess, decoder->GetAudioDataForDuration(
                               second.data(), audio.m_bytesPerSecond, got, 1.0f));
  // The amount must be exact although it is no whole number of packets: 43 packets of 4096 bytes
  // make 176128, leaving 272 to be taken from the next one.
  EXPECT_EQ(audio.m_bytesPerSecond, got);
}

TEST_F(MP4DecoderTest, AFileWithoutSoundEndsItsAudioAtOnce) {
  auto decoder = Open(Write(qvtest::NumberedMP4{}), kBGR);
  unsigned char buffer[16];
  int32_t got = -1;
  EXPECT_EQ(kQVErrEndOfMedia, decoder->GetNextAudioData(buffer, sizeof buffer, got));
  EXPECT_EQ(0, got);
}

struct CorruptCase {
  const char* name;
  int keepBytes;  // of a good file; -1: garbage bytes, -2: no file at all
};
QV_PRINT_CASE_NAME(CorruptCase)

const CorruptCase kCorruptCases[] = {
    {"garbage", -1},
    {"missing", -2},
    {"empty", 0},
    {"cut_inside_the_header", 40},
    {"cut_inside_the_index", 600},
};

class MP4DecoderCorruptTest : public MP4DecoderTest,
                              public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(MP4DecoderCorruptTest, RaisesTheCreationException) {
  const CorruptCase& row = GetParam();
  const fs::path file = TempDir() / "bad.mp4";
  // A value of -2 matches neither branch, so no file is created. A value of 0 takes the second
  // branch and writes an empty file.
  if (row.keepBytes == -1) {
    std::string bytes(4000, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) {
      c = static_cast<char>(random() & 0xFF);
    }
    qvtest::WriteFileBytes(file, bytes);
  } else if (row.keepBytes >= 0) {
    const fs::path good = Write(qvtest::NumberedMP4{}, "good.mp4");
    qvtest::WriteFileBytes(file, qvtest::ReadFileBytes(good).substr(0, row.keepBytes));
  }
  // Only this exception type or one derived from it passes; another type, or a decoder that opens,
  // fails the row.
  EXPECT_THROW(Open(file, kBGR), QVMP4DecoderCreationException);
}

// A copy broken off part-way still opens (its index is whole); the frames that are there
// come back, and one past the break comes back as the last frame there, never as garbage.
TEST_F(MP4DecoderTest, AFileCutInsideItsPicturesGivesTheFramesThatAreThere) {
  const fs::path good = Write(qvtest::NumberedMP4{}, "good.mp4");
  const std::string bytes = qvtest::ReadFileBytes(good);
  const fs::path file = TempDir() / "cut.mp4";
  qvtest::WriteFileBytes(file, bytes.substr(0, bytes.size() * 2 / 3));
  auto decoder = Open(file, kBGR);
  const int size = Video(*decoder).m_frameSizeBytes;
  std::vector<uint8_t> frame(size);
  // Each call overwrites the shared frame buffer and returns the number painted in the picture
  // that came back.
  const auto numberAt = [&](int n) {
    EXPECT_EQ(kQVErrSuccess, decoder->GetVideoDataAtTime(frame.data(), size, TimeOfFrame(n, 30.0),
                                                         true, nullptr));
    return qvtest::PaintedNumber(frame.data(), 160, 90, 24);
  };
  EXPECT_EQ(5, numberAt(5));
  const int last = numberAt(58);
  // Two thirds of the bytes is about 40 of 60 frames, but frames differ in size, hence the wide
  // range. The upper bound also ensures that frame 50, asked for below, lies past the break.
  EXPECT_GE(last, 20);
  EXPECT_LT(last, 50);
  // Going back after a request past the break must still work, and a second request past it must
  // give the same last frame.
  EXPECT_EQ(20, numberAt(20));
  EXPECT_EQ(last, numberAt(50));
}

INSTANTIATE_TEST_SUITE_P(Cases, MP4DecoderCorruptTest, ::testing::ValuesIn(kCorruptCases),
                         qvtest::CaseName());

}  // namespace
