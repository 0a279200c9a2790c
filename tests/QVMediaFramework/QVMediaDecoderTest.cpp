/*
 * Checks the decoder base class through a fake that logs its seeks, decodes and table scans. The
 * first cases call it directly: mapping times to frames, choosing between decoding forward and
 * seeking, and handing out audio across packet borders. The cache cases build several decoders in
 * a row on one media file and read from the shared log whether the later ones scanned the media or
 * used the tables stored by the first. Since the log adds up over decoders, cases that count a
 * single fetch reset it just before.
 */
#include "FakeMediaDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVMediaDecoder.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::FakeDecoderLog;
using qvtest::FakeDecoderSetup;
using qvtest::FakeMediaDecoder;
using qvtest::TimeOfFrame;
namespace fs = std::filesystem;

// Gives a case its fake decoder, a 16-byte frame buffer and a recorder for the assertions the
// decoder raises.
class DecoderTest : public qvtest::TestHome {
 protected:
  // Each decoder made here reports to the same log, so a second one with a working cache leaves
  // the scan counts as they were. An empty folder means no working folder.
  std::unique_ptr<FakeMediaDecoder> Make(FakeDecoderSetup setup = {},
                                         const std::string& folder = std::string(),
                                         const std::string& file = "talk.mp4") {
    return std::make_unique<FakeMediaDecoder>(QVString(folder), QVString(file), std::move(setup),
                                              log);
  }

  std::shared_ptr<FakeDecoderLog> log = std::make_shared<FakeDecoderLog>();
  // Filled with 0xEE so that a call which writes nothing can be told from one that delivers a
  // frame.
  std::vector<unsigned char> buffer = std::vector<unsigned char>(16, 0xEE);
  qvtest::AssertRecorder asserts;
};

// ---- frame for a time ----

struct FrameTimeCase {
  const char* name;
  // Selects a setup with a table of frame times in place of the constant rate.
  bool variable;
  // In units of 100 ns: 10000000 is one second, which at 30 frames a second is frame 30.
  uint64_t time;
  int64_t frame;
};
QV_PRINT_CASE_NAME(FrameTimeCase)

const FrameTimeCase kFrameTimeCases[] = {
    {"constant_one_second_is_frame_30", false, 10000000, 30},
    {"constant_truncates_toward_zero", false, 3333333, 9},
    {"constant_start", false, 0, 0},
    {"variable_between_times_takes_the_earlier", true, 500000, 1},
    {"variable_on_a_time", true, 900000, 2},
    {"variable_after_the_last_time_clamps", true, 5000000, 2},
    {"variable_before_the_first_time_clamps", true, 50000, 0},
};

class FrameForTimeTest : public DecoderTest,
                         public ::testing::WithParamInterface<FrameTimeCase> {};

TEST_P(FrameForTimeTest, MapsTheTime) {
  const FrameTimeCase& row = GetParam();
  FakeDecoderSetup setup;
  if (row.variable) {
    // A non-empty table makes the rate variable. 500000 lies between the entries 400000 and 900000
    // and so belongs to frame 1; times outside the table clamp to frame 0 or 2.
    setup.frameTimes = {100000, 400000, 900000};
  }
  // 3333333 * 30 / 10000000 is 9.99, which must give 9: a frame shows until the next one's time
  // has come.
  EXPECT_EQ(row.frame, Make(setup)->GetFrameNumberForTimeStamp(row.time));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameForTimeTest, ::testing::ValuesIn(kFrameTimeCases),
                         qvtest::CaseName());

// ---- forward or seek ----

struct FetchCase {
  const char* name;
  std::vector<int32_t> keyFrames;
  int64_t before;  // frame fetched first; -1: none
  int64_t request;
  // Expected for the second fetch alone, as are the decodes below.
  int seeks;
  // Frames decoded forward to get there. A seek delivers its target itself, so the seeking rows
  // expect 0.
  int decodes;
  // Both the byte in the buffer and the decoder's position afterwards.
  int64_t shown;
};
QV_PRINT_CASE_NAME(FetchCase)

const std::vector<int32_t> kKeys = {0, 30, 60};
// The rows fix when a seek replaces forward decoding. From 10 to 40 the key frame 30 lies in
// between, so a seek is taken; from 35 to 40 the last key frame is behind the position, so five
// frames are decoded. The very next frame is decoded even if it is a key frame. With an empty key
// frame list 10 to 40 takes 30 decodes. Requests are clamped to 0 through 98, one short of the
// last of the 100 frames.
const FetchCase kFetchCases[] = {
    {"next_frame_decodes_one", kKeys, 10, 11, 0, 1, 11},
    {"far_from_the_position_seeks", kKeys, 10, 40, 1, 0, 40},
    {"near_the_position_decodes_forward", kKeys, 35, 40, 0, 5, 40},
    {"key_frame_seeks", kKeys, 35, 60, 1, 0, 60},
    {"key_frame_right_after_decodes", kKeys, 59, 60, 0, 1, 60},
    {"no_key_frame_before_seeks", {30, 60}, 5, 10, 1, 0, 10},
    {"without_key_frames_decodes_forward", {}, 10, 40, 0, 30, 40},
    {"going_back_seeks", kKeys, 40, 20, 1, 0, 20},
    {"first_fetch_seeks", kKeys, -1, 45, 1, 0, 45},
    {"last_frame_is_never_fetched", kKeys, -1, 99, 1, 0, 98},
    {"past_the_end_fetches_the_last_reachable", kKeys, -1, 250, 1, 0, 98},
    {"negative_fetches_the_first", kKeys, -1, -5, 1, 0, 0},
};

class ForwardOrSeekTest : public DecoderTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(ForwardOrSeekTest, ReachesTheFrame) {
  const FetchCase& row = GetParam();
  FakeDecoderSetup setup;
  setup.keyFrames = row.keyFrames;
  auto decoder = Make(setup);
  // Skipped for -1, which leaves the decoder without a position, so the request has to seek.
  if (row.before >= 0) {
    ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, row.before));
  }
  // Drops the first fetch from the counts, as it is a seek of its own.
  log->ResetCounts();

  ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, row.request));
  EXPECT_EQ(row.seeks, log->Seeks());
  EXPECT_EQ(row.decodes, log->Decodes());
  EXPECT_EQ(row.shown, buffer[0]);
  EXPECT_EQ(row.shown, decoder->LastDecodedFrame());
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardOrSeekTest, ::testing::ValuesIn(kFetchCases),
                         qvtest::CaseName());

TEST_F(DecoderTest, SameFrameWithoutForceLeavesTheBufferAlone) {
  auto decoder = Make();
  ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 10));
  log->ResetCounts();
  buffer.assign(buffer.size(), 0xEE);

  EXPECT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 10));
  // A caller that asks for the same frame again is taken to hold it still in its buffer, so
  // nothing is written.
  EXPECT_EQ(0xEE, buffer[0]);
  EXPECT_EQ(0, log->Seeks() + log->Decodes());
}

TEST_F(DecoderTest, SameFrameWithForceCopiesTheLastFrame) {
  auto decoder = Make();
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(10),
                                                       false, nullptr));
  log->ResetCounts();
  buffer.assign(buffer.size(), 0xEE);

  // With force the buffer must be filled although the decoder already stands on frame 10; the kept
  // copy supplies it without touching the media.
  EXPECT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 10, true));
  EXPECT_EQ(10, buffer[0]);
  EXPECT_EQ(0, log->Seeks() + log->Decodes());
}

TEST_F(DecoderTest, SameFrameWithForceAndNoCopySeeks) {
  FakeDecoderSetup setup;
  // Without a kept copy the frame can't be repeated from memory, and forward decoding can't reach
  // a frame the decoder stands on, so a seek remains.
  setup.keepLastFrame = false;
  auto decoder = Make(setup);
  ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 10));
  log->ResetCounts();

  EXPECT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 10, true));
  EXPECT_EQ(std::vector<int64_t>{10}, log->SeekFrames());
}

TEST_F(DecoderTest, EndOfMediaOnTheLastReachableFrameCountsAsSuccess) {
  FakeDecoderSetup setup;
  // Frame 98 is the highest one fetched of 100, and the fake ends the media while delivering it.
  setup.frameResults = {{98, kQVErrEndOfMedia}};
  auto decoder = Make(setup);
  ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 97));

  // The request for 99 is clamped to 98. The frame did arrive, so the end of media becomes success
  // and the position is kept, unlike after a failure.
  EXPECT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 99));
  EXPECT_EQ(98, decoder->LastDecodedFrame());
  EXPECT_EQ(98, buffer[0]);
}

TEST_F(DecoderTest, FailedFetchIsReturnedAndTheNextRequestSeeks) {
  FakeDecoderSetup setup;
  setup.frameResults = {{41, kQVErrFailed}};
  auto decoder = Make(setup);
  ASSERT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 40));

  EXPECT_EQ(kQVErrFailed, decoder->FetchFrame(buffer, 41));
  // The position is dropped on failure, because the decoder can't tell where the media stands now.
  EXPECT_EQ(-1, decoder->LastDecodedFrame());
  log->ResetCounts();
  EXPECT_EQ(kQVErrSuccess, decoder->FetchFrame(buffer, 42));
  // 42 would be one step after the failed 41, but without a position it has to be reached by a
  // seek.
  EXPECT_EQ(std::vector<int64_t>{42}, log->SeekFrames());
}

// ---- frame for a time: the public path ----

TEST_F(DecoderTest, RefusesAMissingOrShortBuffer) {
  auto decoder = Make();
  EXPECT_EQ(kQVErrFailed, decoder->GetVideoDataAtTime(nullptr, 16, 0, false, nullptr));
  // 15 is one byte short of the 16 the fake's frame needs. Like the null buffer, it is refused
  // before any decoding starts.
  EXPECT_EQ(kQVErrFailed, decoder->GetVideoDataAtTime(buffer.data(), 15, 0, false, nullptr));
  EXPECT_EQ(2u, asserts.Count());
  EXPECT_TRUE(asserts.Saw("Buffer is NULL"));
  EXPECT_EQ(0, log->Seeks() + log->Decodes());
}

TEST_F(DecoderTest, PostProcessesEachFrameWhileTheOverlayIsOn) {
  auto decoder = Make();
  decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(5), false, nullptr);
  EXPECT_EQ(1, decoder->PostProcessingCalls());
  // The callback gets the requested time, so an overlay can be drawn for that moment.
  EXPECT_EQ(TimeOfFrame(5), decoder->LastPostProcessingTime());

  decoder->SetMouseOverlay(0);
  decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(6), false, nullptr);
  // The count stays at 1 while the frame itself is still delivered.
  EXPECT_EQ(1, decoder->PostProcessingCalls());
  EXPECT_EQ(6, buffer[0]);
}

// ---- audio by duration ----

TEST_F(DecoderTest, AudioRequestLargerThanTheBufferIsRefused) {
  FakeDecoderSetup setup;
  setup.bytesPerSecond = 88200;
  auto decoder = Make(setup);
  std::vector<unsigned char> audio(88200);
  int32_t got = -1;

  EXPECT_EQ(kQVErrSuccess, decoder->GetAudioDataForDuration(audio.data(), 88200, got, 1.0f));
  EXPECT_EQ(88200, got);
  // Half a second at 88200 bytes a second is 44100 bytes, more than the 40000 offered.
  EXPECT_EQ(kQVErrFailed, decoder->GetAudioDataForDuration(audio.data(), 40000, got, 0.5f));
  // A tenth of a second is 8820 bytes and would fit, so the null pointer is the sole reason for
  // this refusal.
  EXPECT_EQ(kQVErrFailed, decoder->GetAudioDataForDuration(nullptr, 40000, got, 0.1f));
  EXPECT_TRUE(asserts.Saw("Buffer too small"));
  EXPECT_TRUE(asserts.Saw("Buffer is null"));
}

struct AudioCase {
  const char* name;
  // Bytes asked for in each call. With packets of 8192 bytes, the sizes leave a rest in the packet
  // that the next call must use up first.
  int32_t request;
};
QV_PRINT_CASE_NAME(AudioCase)

const AudioCase kAudioCases[] = {
    {"smaller_than_the_rest_of_a_packet", 2940},
    {"a_packet_and_a_half", 12288},
    {"several_packets", 40000},
};

class AudioForDurationTest : public DecoderTest,
                             public ::testing::WithParamInterface<AudioCase> {};

// The packets form one running byte counter, so every byte handed out must follow the
// one before it, across calls and carried rests, and no call may write past its buffer.
TEST_P(AudioForDurationTest, HandsOutTheStreamInOrder) {
  // For 2940 the third call starts at byte 5880 and crosses the first packet border: 2312 bytes
  // come from the carried rest and 628 from the next packet.
  const int32_t request = GetParam().request;
  FakeDecoderSetup setup;
  setup.packetSize = 8192;
  auto decoder = Make(setup);
  // Runs on over the calls, so a lost or repeated byte at a call's start shows up. The second call
  // of 2940 must begin with 2940 & 0xFF, which is 124.
  int64_t next = 0;
  for (int call = 0; call < 12; ++call) {
    // The 64 extra bytes lie behind the size passed to the decoder, so a write slightly too long
    // changes the fill and not foreign memory.
    std::vector<unsigned char> audio(request + 64, 0xEE);
    int32_t got = -1;
    // The duration is kept short so that the size check passes. The full request is still expected
    // back: the duration sets the least a buffer must hold, not the amount delivered.
    ASSERT_EQ(kQVErrSuccess, decoder->GetAudioDataForDuration(audio.data(), request, got, 0.01f));
    ASSERT_EQ(request, got) << "call " << call;
    for (int32_t i = 0; i < got; ++i, ++next) {
      ASSERT_EQ(next & 0xFF, audio[i]) << "call " << call << " byte " << i;
    }
    EXPECT_EQ(0xEE, audio[request]) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioForDurationTest, ::testing::ValuesIn(kAudioCases),
                         qvtest::CaseName());

TEST_F(DecoderTest, AudioEndOfStreamIsReturned) {
  FakeDecoderSetup setup;
  setup.packetSize = 1000;
  setup.packetCount = 3;
  auto decoder = Make(setup);
  std::vector<unsigned char> audio(5000);
  int32_t got = -1;

  // Three packets of 1000 bytes can't fill 5000. The end of media is returned together with the
  // 3000 bytes that were there, so a caller has to use the count even on this result.
  EXPECT_EQ(kQVErrEndOfMedia, decoder->GetAudioDataForDuration(audio.data(), 5000, got, 0.0f));
  EXPECT_EQ(3000, got);
}

// ---- caches ----

class DecoderCacheTest : public DecoderTest {
 protected:
  // The media files must exist before a decoder is made, because the cache is tied to the file it
  // was scanned from.
  void SetUp() override {
    folder = (TempDir() / "project").string();
    fs::create_directories(folder);
    WriteMedia("a.mp4", "first media");
    WriteMedia("b.mp4", "second media, longer");
  }

  void WriteMedia(const std::string& name, const std::string& content) {
    qvtest::WriteFileBytes(fs::path(folder) / name, content);
  }
  std::string Media(const std::string& name) const { return (fs::path(folder) / name).string(); }

  // A setup with frame times, and so a variable rate, which brings all three cache files into use.
  // The key frames are a parameter so that a case can tell a fresh scan from an old table.
  static FakeDecoderSetup Variable(std::vector<int32_t> keys = {0, 30, 60}) {
    FakeDecoderSetup setup;
    setup.keyFrames = std::move(keys);
    setup.frameTimes = {0, 400000, 900000, 1300000};
    return setup;
  }

  // Returns a copy, which stays valid after the decoder is gone.
  static IQVVideoDecoderData Details(FakeMediaDecoder& decoder) {
    IQVVideoDecoderData video;
    decoder.GetMediaDetails(&video, nullptr);
    return video;
  }

  static fs::path CacheFile(FakeMediaDecoder& decoder, const char* name) {
    return fs::path(decoder.GetCacheFolder().GetUTF8Path()) / name;
  }

  std::string folder;
};

// Compares the tables that go through the cache. EXPECT is used so that one difference does not
// hide the others.
void ExpectSameTables(const IQVVideoDecoderData& a, const IQVVideoDecoderData& b) {
  EXPECT_EQ(a.m_keyFrameNumbers, b.m_keyFrameNumbers);
  EXPECT_EQ(a.m_keyFrameTimes, b.m_keyFrameTimes);
  EXPECT_EQ(a.m_frameTimes, b.m_frameTimes);
}

TEST_F(DecoderCacheTest, FirstDecoderScansAndWritesSecondReads) {
  auto first = Make(Variable(), folder, Media("a.mp4"));
  EXPECT_EQ(1, log->KeyFrameScans());
  EXPECT_EQ(1, log->FrameTimeScans());
  for (const char* name : {QVMediaDecoder::kKeyFrameNumbersFileName,
                           QVMediaDecoder::kKeyFrameTimeStampsFileName,
                           QVMediaDecoder::kFrameTimeStampsFileName}) {
    EXPECT_TRUE(fs::is_regular_file(CacheFile(*first, name))) << name;
  }
  // The cache folder sits directly in the working folder; the name "x" is just there to be
  // stripped off again.
  EXPECT_EQ(fs::path(folder), CacheFile(*first, "x").parent_path().parent_path());

  // Switched on after the first decoder, whose writes are expected and would otherwise be in the
  // list.
  QVFaultInjection::RecordCallsForTesting(true);
  auto second = Make(Variable(), folder, Media("a.mp4"));
  EXPECT_EQ(1, log->KeyFrameScans());
  EXPECT_EQ(1, log->FrameTimeScans());
  for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
    // Unchanged scan counts alone would not show a needless rewrite of the files, so opening for
    // writing is ruled out too.
    EXPECT_NE(QVFaultOperation::kStreamOpenWrite, call.operation) << call.path;
  }
  ExpectSameTables(Details(*first), Details(*second));
  // The map leads from a time to its frame number. The number is the position in the table: 900000
  // is the third entry and so frame 2.
  EXPECT_EQ((std::map<uint64_t, int64_t>{{0, 0}, {400000, 1}, {900000, 2}, {1300000, 3}}),
            Details(*second).m_frameTimes);
}

TEST_F(DecoderCacheTest, AnotherMediaInTheSameFolderHasItsOwnTables) {
  auto a = Make(Variable({0, 30, 60}), folder, Media("a.mp4"));
  auto b = Make(Variable({0, 50}), folder, Media("b.mp4"));
  EXPECT_EQ(2, log->KeyFrameScans());
  EXPECT_EQ((std::vector<int32_t>{0, 50}), Details(*b).m_keyFrameNumbers);
  EXPECT_NE(a->GetCacheFolder(), b->GetCacheFolder());

  auto aAgain = Make(Variable({0, 30, 60}), folder, Media("a.mp4"));
  // Making the decoder for b must not have replaced the tables of a, so the count stays at 2.
  EXPECT_EQ(2, log->KeyFrameScans());
  EXPECT_EQ((std::vector<int32_t>{0, 30, 60}), Details(*aAgain).m_keyFrameNumbers);
}

TEST_F(DecoderCacheTest, ChangedMediaIsScannedAgain) {
  Make(Variable({0, 30, 60}), folder, Media("a.mp4"));
  WriteMedia("a.mp4", "first media, re-recorded");

  // The key frames differ from the first setup on purpose: a stale cache would still return 0, 30,
  // 60.
  auto changed = Make(Variable({0, 45}), folder, Media("a.mp4"));
  EXPECT_EQ(2, log->KeyFrameScans());
  EXPECT_EQ((std::vector<int32_t>{0, 45}), Details(*changed).m_keyFrameNumbers);
}

TEST_F(DecoderCacheTest, CacheFilesHoldPlainLittleEndianValues) {
  auto decoder = Make(Variable({0, 30, 258}), folder, Media("a.mp4"));
  const std::string numbers =
      qvtest::ReadFileBytes(CacheFile(*decoder, QVMediaDecoder::kKeyFrameNumbersFileName));
  // Four bytes a value, lowest first: 30 is 1e 00 00 00 and 258, or 0x102, is 02 01 00 00. The
  // length is given because the string would otherwise end at its first zero byte.
  EXPECT_EQ(std::string("\0\0\0\0\x1e\0\0\0\x02\x01\0\0", 12), numbers);
  const std::string times =
      qvtest::ReadFileBytes(CacheFile(*decoder, QVMediaDecoder::kFrameTimeStampsFileName));
  // Four times of eight bytes each; the second one starts at offset 8.
  ASSERT_EQ(32u, times.size());
  uint64_t second = 0;
  std::memcpy(&second, times.data() + 8, 8);
  EXPECT_EQ(400000u, second);
  // Three key frames with an eight-byte time each.
  EXPECT_EQ(24u, fs::file_size(CacheFile(*decoder, QVMediaDecoder::kKeyFrameTimeStampsFileName)));
}

TEST_F(DecoderCacheTest, DamagedCacheIsRebuiltWithoutDuplicates) {
  auto first = Make(Variable(), folder, Media("a.mp4"));
  const fs::path numbers = CacheFile(*first, QVMediaDecoder::kKeyFrameNumbersFileName);
  // The first value is still whole. A reader that kept it and then added the scan's values would
  // end up with a duplicate.
  fs::resize_file(numbers, 6);  // one and a half values

  auto second = Make(Variable(), folder, Media("a.mp4"));
  EXPECT_EQ(2, log->KeyFrameScans());
  ExpectSameTables(Details(*first), Details(*second));
  // Three values of four bytes: the damaged file was replaced, not appended to.
  EXPECT_EQ(12u, fs::file_size(numbers));
}

// A cache whose values are not what a scan of its media writes (another program's write, a
// cache of another version) is made again from the media, where it used to be taken: a key
// frame before the first or past the last sent a seek decoding to the media's end, tables out
// of order or of two lengths sent it from a frame that is no key frame.
struct DamagedCacheCase {
  const char* name;
  const char* file;
  std::vector<uint64_t> values;  // written as the file's width (32 bits for the numbers)
};
QV_PRINT_CASE_NAME(DamagedCacheCase)
const DamagedCacheCase kDamagedCacheCases[] = {
    {"key_number_before_the_first", QVMediaDecoder::kKeyFrameNumbersFileName,
     {static_cast<uint32_t>(-5), 30, 60}},
    {"key_numbers_out_of_order", QVMediaDecoder::kKeyFrameNumbersFileName, {0, 60, 30}},
    {"key_number_at_the_frame_count", QVMediaDecoder::kKeyFrameNumbersFileName, {0, 30, 100}},
    {"key_numbers_fewer_than_times", QVMediaDecoder::kKeyFrameNumbersFileName, {0, 30}},
    {"key_times_out_of_order", QVMediaDecoder::kKeyFrameTimeStampsFileName,
     {0, 20000000, 10000000}},
    {"key_time_twice", QVMediaDecoder::kKeyFrameTimeStampsFileName, {0, 10000000, 10000000}},
    {"frame_times_out_of_order", QVMediaDecoder::kFrameTimeStampsFileName,
     {0, 900000, 400000, 1300000}},
    {"more_frame_times_than_frames", QVMediaDecoder::kFrameTimeStampsFileName,
     std::vector<uint64_t>(101, 0)},
};

class DamagedCacheTest : public DecoderCacheTest,
                         public ::testing::WithParamInterface<DamagedCacheCase> {};

// Writes a clean cache, overwrites one file with the row's values, and expects the next decoder to
// scan again and restore that file byte for byte.
TEST_P(DamagedCacheTest, IsMadeAgainFromTheMedia) {
  const DamagedCacheCase& c = GetParam();
  auto first = Make(Variable(), folder, Media("a.mp4"));
  const fs::path file = CacheFile(*first, c.file);
  const std::string clean = qvtest::ReadFileBytes(file);
  std::vector<uint64_t> values = c.values;
  // The row's 101 zeros are just a count. They are replaced by rising times, so that the table is
  // in order and its length, one more than the 100 frames, is the one thing wrong with it.
  if (c.name == std::string("more_frame_times_than_frames")) {
    for (size_t i = 0; i < values.size(); ++i) values[i] = i * 100000;
  }
  std::string damaged;
  // Compared as strings, since comparing the two pointers would not compare the names.
  const bool numbers = std::string(c.file) == QVMediaDecoder::kKeyFrameNumbersFileName;
  for (const uint64_t value : values) {
    // Key frame numbers are stored in 32 bits. The row's -5 arrives as 4294967291 and is read back
    // as -5 from the same four bytes.
    const uint32_t narrow = static_cast<uint32_t>(value);
    damaged.append(numbers ? reinterpret_cast<const char*>(&narrow)
                           : reinterpret_cast<const char*>(&value),
                   numbers ? 4 : 8);
  }
  qvtest::WriteFileBytes(file, damaged);

  auto second = Make(Variable(), folder, Media("a.mp4"));
  // Numbers and times of key frames come from one scan, so damage to either file repeats that scan
  // and leaves the frame times alone; damage to the frame times does the reverse.
  const bool keyFrames =
      numbers || std::string(c.file) == QVMediaDecoder::kKeyFrameTimeStampsFileName;
  EXPECT_EQ(keyFrames ? 2 : 1, log->KeyFrameScans());
  EXPECT_EQ(keyFrames ? 1 : 2, log->FrameTimeScans());
  ExpectSameTables(Details(*first), Details(*second));
  EXPECT_EQ(qvtest::ReadFileBytes(file), clean);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCacheTest, ::testing::ValuesIn(kDamagedCacheCases),
                         qvtest::CaseName());

TEST_F(DecoderCacheTest, WriteCutShortLeavesNoFileAndIsScannedAgain) {
  // Makes a write to the frame times file fail; the key frame files are written normally.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, 1,
                                   std::string("/") + QVMediaDecoder::kFrameTimeStampsFileName);
  auto first = Make(Variable(), folder, Media("a.mp4"));
  // The tables are already in memory, so a cache that can't be stored does not fail the decoder.
  EXPECT_EQ(kQVErrSuccess, first->ConstructionResult());
  EXPECT_FALSE(fs::exists(CacheFile(*first, QVMediaDecoder::kFrameTimeStampsFileName)));

  auto second = Make(Variable(), folder, Media("a.mp4"));
  // The key frames come from the cache, and just the table whose file is absent is scanned again.
  EXPECT_EQ(1, log->KeyFrameScans());
  EXPECT_EQ(2, log->FrameTimeScans());
  ExpectSameTables(Details(*first), Details(*second));
}

TEST_F(DecoderCacheTest, WithoutWorkingFolderNothingIsWritten) {
  Make(Variable(), "", Media("a.mp4"));
  Make(Variable(), "", Media("a.mp4"));
  // With no place for a cache, both decoders have to scan for themselves.
  EXPECT_EQ(2, log->KeyFrameScans());
  EXPECT_EQ(2, log->FrameTimeScans());
  for (const auto& entry : fs::recursive_directory_iterator(TempDir())) {
    EXPECT_NE(".txt", entry.path().extension()) << entry.path();
  }
}

TEST_F(DecoderCacheTest, ConstantFrameRateSkipsTheFrameTimes) {
  auto decoder = Make(FakeDecoderSetup{}, folder, Media("a.mp4"));
  // At a constant rate a frame's number follows from its time, so no table is scanned or stored.
  // The key frames are still needed for seeking.
  EXPECT_EQ(0, log->FrameTimeScans());
  EXPECT_FALSE(fs::exists(CacheFile(*decoder, QVMediaDecoder::kFrameTimeStampsFileName)));
  EXPECT_TRUE(fs::exists(CacheFile(*decoder, QVMediaDecoder::kKeyFrameNumbersFileName)));
}

TEST_F(DecoderCacheTest, FailedScanIsReported) {
  FakeDecoderSetup setup;
  setup.failKeyFrameScan = true;
  auto decoder = Make(setup, folder, Media("a.mp4"));
  // A constructor has no return value, so the failure is kept and asked for afterwards.
  EXPECT_EQ(kQVErrFailed, decoder->ConstructionResult());
  EXPECT_TRUE(asserts.Saw("PopulateKeyFramesFromVideo failed"));
}

// ---- details and side data ----

TEST_F(DecoderTest, DetailsAreCopiedWhole) {
  FakeDecoderSetup setup;
  setup.frameTimes = {0, 400000};
  auto decoder = Make(setup);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;

  EXPECT_EQ(kQVErrSuccess, decoder->GetMediaDetails(&video, &audio));
  EXPECT_EQ(100, video.m_frameCount);
  // Follows from the two frame times in the setup, as the default setup has a constant rate.
  EXPECT_FALSE(video.m_isConstantFrameRate);
  EXPECT_EQ((std::vector<int32_t>{0, 30, 60}), video.m_keyFrameNumbers);
  EXPECT_EQ(2u, video.m_frameTimes.size());
  EXPECT_EQ(88200, audio.m_bytesPerSecond);
  // Either half can be left out; a null pointer for the audio is no error.
  EXPECT_EQ(kQVErrSuccess, decoder->GetMediaDetails(&video, nullptr));
}

TEST_F(DecoderTest, BaseHasNoSideDataAndKnowsPixelSizes) {
  auto decoder = Make();
  // The base class refuses both requests and raises an assertion for each.
  EXPECT_EQ(kQVErrFailed, decoder->GetMousePointerData(nullptr, nullptr));
  EXPECT_EQ(kQVErrFailed, decoder->GetCtrlKeyData(nullptr));
  EXPECT_TRUE(asserts.Saw("There is no mouse data to give"));
  EXPECT_TRUE(asserts.Saw("There is no ctrl key data to give"));
  EXPECT_EQ(24, FakeMediaDecoder::GetBitsPerPixel(IQVMediaDecoder::kQVVideoFourCC24Bit));
  EXPECT_EQ(32, FakeMediaDecoder::GetBitsPerPixel(IQVMediaDecoder::kQVVideoFourCC32Bit));
}

}  // namespace
