#include "MP4TestMedia.h"

#include "QVMP4IniConfigData.h"
#include "QVMP4ReaderUtils.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The sanitizer runtime's allocation hooks; absent in a build without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t),
    void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

struct SupportCase {
  const char* name;
  const char* fileName;
  // How the file is made: "writer" (our MP4 writer), "writer+sound", "garbage", or the
  // ffmpeg tool's output options for one second of a test picture (and tone).
  const char* recipe;
  bool supported;
};
QV_PRINT_CASE_NAME(SupportCase)

const SupportCase kSupportCases[] = {
    {"h264_without_sound", "a.mp4", "writer", true},
    {"h264_with_aac", "b.mp4", "writer+sound", true},
    {"mov_h264_aac", "c.mov", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true},
    {"mpeg4_video", "d.mp4", "-c:v mpeg4 -an", false},
    {"h264_with_pcm_sound", "e.mov", "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le", false},
    {"windows_media", "f.wmv", "-c:v wmv2 -c:a wmav2", false},
    {"not_media", "g.mp4", "garbage", false},
};

class ReaderUtilsSupportTest : public qvtest::TestHome,
                               public ::testing::WithParamInterface<SupportCase> {};

TEST_P(ReaderUtilsSupportTest, OnlyMP4OrMOVWithH264AndAACOrNoSound) {
  const SupportCase& row = GetParam();
  const fs::path file = TempDir() / row.fileName;
  const std::string recipe = row.recipe;
  if (recipe == "writer" || recipe == "writer+sound") {
    qvtest::NumberedMP4 media;
    media.frameCount = 10;
    media.audioSeconds = recipe == "writer" ? 0.0 : 0.5;
    ASSERT_TRUE(qvtest::WriteNumberedMP4(file, media));
  } else if (recipe == "garbage") {
    qvtest::WriteFileBytes(file, std::string(2000, 'x'));
  } else {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=15 -f lavfi "
        "-i sine=frequency=440:sample_rate=44100 -t 1 " + recipe + " '" + file.string() + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }
  QVString reason;
  EXPECT_EQ(row.supported, QVMP4ReaderUtils::IsGlintSupportedVideo(QVFile(QVString(file.string())), &reason));
  EXPECT_EQ(row.supported, reason.IsEmpty());
  EXPECT_EQ(row.supported, QVMP4ReaderUtils::IsGlintSupportedVideo(QVFile(QVString(file.string())), nullptr));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderUtilsSupportTest, ::testing::ValuesIn(kSupportCases),
                         qvtest::CaseName());

// A media file's length from its headers, whatever the container: the longest stream's (the
// sound here outlasts the picture), truncated to the ms; an MP4's streams as their samples
// give them, whatever its movie header claims. What is no media has none.
struct DurationCase {
  const char* name;
  const char* fileName;
  const char* recipe;  // the ffmpeg tool's input and output options, or "garbage"
  int64_t expectMS;    // -1: no length
  bool movieHeaderClaimsLongest = false;  // its duration set to 0xFFFFFFFF afterwards
};
QV_PRINT_CASE_NAME(DurationCase)

const DurationCase kDurationCases[] = {
    {"mp4_sound_past_the_picture", "a.mp4",
     "-f lavfi -i testsrc=size=160x90:rate=10:duration=1 -f lavfi "
     "-i sine=sample_rate=44100:duration=2.5 -c:v libx264 -pix_fmt yuv420p -c:a aac",
     2500},
    {"windows_media", "b.wmv", "-f lavfi -i testsrc=size=160x90:rate=10:duration=1.5 -c:v wmv2",
     1500},
    {"wav", "c.wav", "-f lavfi -i sine=sample_rate=8000:duration=3.25 -c:a pcm_s16le", 3250},
    {"not_media", "d.mp4", "garbage", -1},
    {"mp4_movie_header_claiming_49_days", "e.mp4",
     "-f lavfi -i testsrc=size=160x90:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p", 1000,
     true},
};

class ReaderUtilsDurationTest : public qvtest::TestHome,
                                public ::testing::WithParamInterface<DurationCase> {};

TEST_P(ReaderUtilsDurationTest, IsTheLongestStreamsFromTheHeaders) {
  const DurationCase& row = GetParam();
  const fs::path file = TempDir() / row.fileName;
  if (std::string(row.recipe) == "garbage") {
    qvtest::WriteFileBytes(file, std::string(2000, 'x'));
  } else {
    const std::string command =
        "ffmpeg -v error -y " + std::string(row.recipe) + " '" + file.string() + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }
  if (row.movieHeaderClaimsLongest) {
    std::string bytes = qvtest::ReadFileBytes(file);
    const size_t type = bytes.find("mvhd");
    ASSERT_TRUE(type != std::string::npos && bytes[type + 4] == 0) << "a version 0 header";
    bytes.replace(type + 20, 4, std::string(4, '\xFF'));
    qvtest::WriteFileBytes(file, bytes);
  }
  int64_t ms = 7;
  const bool known = QVMP4ReaderUtils::GetMediaDurationMS(QVFile(QVString(file.string())), &ms);
  EXPECT_EQ(known, row.expectMS >= 0);
  if (row.expectMS < 0) {
    EXPECT_EQ(ms, 0);
    return;
  }
  // AAC's priming and the last packet's length may add a few tens of ms.
  EXPECT_GE(ms, row.expectMS);
  EXPECT_LE(ms, row.expectMS + 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderUtilsDurationTest, ::testing::ValuesIn(kDurationCases),
                         qvtest::CaseName());

// The largest single allocation since the last Reset, seen through the sanitizer's hooks.
class LargestAllocation {
 public:
  // False in a build without the sanitizer's hooks.
  static bool Watch() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    s_largest = 0;
    return installed;
  }
  static size_t Bytes() { return s_largest; }

 private:
  static void OnMalloc(const volatile void*, size_t bytes) {
    size_t seen = s_largest.load();
    while (bytes > seen && !s_largest.compare_exchange_weak(seen, bytes)) {
    }
  }
  static void OnFree(const volatile void*) {}
  static inline std::atomic<size_t> s_largest{0};
};

// A sample table whose count claims far more entries than its box holds (a few bytes of
// header changed): the file is refused before the demuxer allocates the table for that
// count (up to 2 GiB, which it would then fill from a file of a few kilobytes).
struct ClaimCase {
  const char* name;
  const char* table;
  uint32_t count;
};
QV_PRINT_CASE_NAME(ClaimCase)

// The tables FFmpeg 5.1 sizes by their count alone (it checks the others against the box).
const ClaimCase kClaimCases[] = {
    {"chunk_offsets", "stco", 0x08000000},        // 1 GiB, at 8 bytes an offset
    {"sync_samples", "stss", 0x08000000},         // 512 MiB
    {"composition_offsets", "ctts", 0x08000000},  // 1 GiB
};

class ReaderUtilsClaimTest : public qvtest::TestHome,
                             public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ReaderUtilsClaimTest, ATableCountPastItsBoxIsRefusedBeforeItIsAllocated) {
  const ClaimCase& row = GetParam();
  if (!LargestAllocation::Watch()) GTEST_SKIP() << "no allocation hooks in this build";
  const fs::path file = TempDir() / "claims.mp4";
  qvtest::NumberedMP4 media;
  media.frameCount = 10;
  ASSERT_TRUE(qvtest::WriteNumberedMP4(file, media));
  std::string bytes = qvtest::ReadFileBytes(file);
  // The count follows the version and flags.
  const size_t box = bytes.find(row.table, bytes.find("stbl"));
  ASSERT_NE(box, std::string::npos);
  const size_t at = box + 4 + 4;
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(row.count >> (24 - 8 * i));
  qvtest::WriteFileBytes(file, bytes);

  LargestAllocation::Watch();
  int64_t ms = 0;
  EXPECT_FALSE(QVMP4ReaderUtils::GetMediaDurationMS(QVFile(QVString(file.string())), &ms));
  std::vector<unsigned> keyFrames;
  QVMP4ReaderUtils::GetKeyFramePositions(QVFile(QVString(file.string())), &keyFrames);
  EXPECT_TRUE(keyFrames.empty());
  EXPECT_LT(LargestAllocation::Bytes(), size_t{64} << 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderUtilsClaimTest, ::testing::ValuesIn(kClaimCases),
                         qvtest::CaseName());

// Headers that lie about where the samples are or what the sound is, each a few bytes of a
// file the project's writer made: every reader refuses the file in words that name it and
// say what lies, before FFmpeg reads past the file's end or multiplies the figures.
uint32_t Read32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
void Write32At(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
// Where each box of the type starts (its size field).
std::vector<size_t> BoxesOf(const std::string& bytes, const char* type) {
  std::vector<size_t> boxes;
  for (size_t at = bytes.find(type); at != std::string::npos; at = bytes.find(type, at + 4)) {
    if (at >= 4) boxes.push_back(at - 4);
  }
  return boxes;
}

// Every chunk of every track moved past the end of the file.
void ChunksPastTheEnd(std::string& bytes) {
  const auto size = static_cast<uint32_t>(bytes.size());
  for (size_t box : BoxesOf(bytes, "stco")) {
    const uint32_t count = Read32At(bytes, box + 12);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = box + 16 + 4 * size_t{i};
      Write32At(bytes, at, Read32At(bytes, at) + size);
    }
  }
}
// Only the video's first chunk starts at the last byte, the others where they were: no file
// cut short looks so.
void FirstChunkPastTheEndOfAWholeFile(std::string& bytes) {
  const size_t box = BoxesOf(bytes, "stco").front();
  Write32At(bytes, box + 16, static_cast<uint32_t>(bytes.size() - 1));
}
// The video's chunk offsets as 64-bit ones, each 4 GiB on: the table is rewritten as "co64"
// and the boxes around it grow by what it grew.
void WideChunksPastTheEnd(std::string& bytes) {
  const size_t box = BoxesOf(bytes, "stco").front();
  const uint32_t count = Read32At(bytes, box + 12);
  std::string wide = bytes.substr(box, 16);
  Write32At(wide, 0, 16 + 8 * count);
  wide.replace(4, 4, "co64");
  for (uint32_t i = 0; i < count; ++i) {
    std::string entry(8, '\0');
    Write32At(entry, 0, 1);
    Write32At(entry, 4, Read32At(bytes, box + 16 + 4 * size_t{i}));
    wide += entry;
  }
  const uint32_t grown = 4 * count;
  for (const char* parent : {"moov", "trak", "mdia", "minf", "stbl"}) {
    size_t at = std::string::npos;
    for (size_t candidate : BoxesOf(bytes, parent)) {
      if (candidate < box) at = candidate;
    }
    Write32At(bytes, at, Read32At(bytes, at) + grown);
  }
  bytes.replace(box, 16 + 4 * size_t{count}, wide);
}
// The sound's entry claims 60695 channels at 61052 Hz, its decoder configuration renamed
// away so that FFmpeg takes the entry's figures.
void SoundOfImpossibleChannels(std::string& bytes) {
  const size_t entry = BoxesOf(bytes, "mp4a").front();
  bytes[entry + 24] = static_cast<char>(0xED);  // channels 60695
  bytes[entry + 25] = static_cast<char>(0x17);
  Write32At(bytes, entry + 32, 61052u << 16);  // 16.16 fixed point
  bytes.replace(BoxesOf(bytes, "esds").front() + 4, 4, "free");
}

struct LyingHeaderCase {
  const char* name;
  void (*edit)(std::string& bytes);
  const char* says;
};
QV_PRINT_CASE_NAME(LyingHeaderCase)

const LyingHeaderCase kLyingHeaderCases[] = {
    {"chunk_offsets_past_the_end", ChunksPastTheEnd, "past the end of the file"},
    {"first_chunk_past_the_end_of_a_whole_file", FirstChunkPastTheEndOfAWholeFile,
     "chunk 1 of a track lies at byte"},
    {"64_bit_chunk_offsets_past_the_end", WideChunksPastTheEnd, "past the end of the file"},
    {"sound_of_60695_channels", SoundOfImpossibleChannels, "60695 channels at 61052 Hz"},
};

class ReaderUtilsLyingHeaderTest : public qvtest::TestHome,
                                   public ::testing::WithParamInterface<LyingHeaderCase> {};

TEST_P(ReaderUtilsLyingHeaderTest, IsRefusedInWordsNamingTheFile) {
  const LyingHeaderCase& row = GetParam();
  const fs::path file = TempDir() / "lying.mp4";
  qvtest::NumberedMP4 media;
  media.frameCount = 20;
  media.audioSeconds = 1.0;
  ASSERT_TRUE(qvtest::WriteNumberedMP4(file, media));
  const QVFile whole(QVString(file.string()));
  ASSERT_TRUE(QVMP4ReaderUtils::CanDecodeVideo(whole, nullptr));
  std::string bytes = qvtest::ReadFileBytes(file);
  row.edit(bytes);
  qvtest::WriteFileBytes(file, bytes);

  for (const bool decoding : {false, true}) {
    QVString reason;
    EXPECT_FALSE(decoding ? QVMP4ReaderUtils::CanDecodeVideo(whole, &reason)
                          : QVMP4ReaderUtils::IsGlintSupportedVideo(whole, &reason));
    const std::string said = reason.GetUTF8String();
    EXPECT_NE(said.find(row.says), std::string::npos) << said;
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderUtilsLyingHeaderTest,
                         ::testing::ValuesIn(kLyingHeaderCases), qvtest::CaseName());

TEST(ReaderUtilsTest, KeyFramePositionsOfAFileThatCannotBeReadAreEmpty) {
  std::vector<unsigned> positions = {1, 2};
  EXPECT_FALSE(QVMP4ReaderUtils::GetKeyFramePositions(QVFile("/nonexistent/x.mp4"), &positions));
  EXPECT_TRUE(positions.empty());
}

TEST(MP4IniConfigDataTest, MouseEditingIsOnByDefault) {
  EXPECT_FALSE(QVMP4IniConfigData::Get().DisableMouseEditing());
  EXPECT_EQ(&QVMP4IniConfigData::Get(), &QVMP4IniConfigData::Get());
}

}  // namespace
