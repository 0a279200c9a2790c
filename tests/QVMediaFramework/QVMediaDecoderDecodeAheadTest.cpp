// Decoding ahead outside preview mode: requests at increasing times get the next frame
// decoded on the decoder's thread while the caller works, and every request still gets
// exactly the frame of its time, whatever the pattern of times.
#include "FakeMediaDecoder.h"

#include "QVMediaDecoder.h"

#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qvtest::FakeDecoderLog;
using qvtest::FakeDecoderSetup;
using qvtest::FakeMediaDecoder;
using qvtest::TimeOfFrame;

class DecodeAheadTest : public qvtest::TestHome {
 protected:
  std::unique_ptr<FakeMediaDecoder> Make(FakeDecoderSetup setup = {}) {
    setup.keepLastFrame = false;  // as the publishing decoders are made
    return std::make_unique<FakeMediaDecoder>(QVString(), QVString("talk.mp4"),
                                              std::move(setup), log);
  }

  // The frame a request at `frame`'s time must show: the last frame is never fetched.
  static int64_t Expected(int64_t frame, int64_t frameCount = 100) {
    return std::clamp<int64_t>(frame, 0, frameCount - 2);
  }

  std::shared_ptr<FakeDecoderLog> log = std::make_shared<FakeDecoderLog>();
  std::vector<unsigned char> buffer = std::vector<unsigned char>(16, 0xEE);
};

struct PatternCase {
  const char* name;
  std::vector<int64_t> requests;  // frame numbers, asked for by time, in this order
  std::map<int64_t, QVErrorCodeEnum> frameResults;
};
QV_PRINT_CASE_NAME(PatternCase)

std::vector<int64_t> Range(int64_t first, int64_t last, int64_t step = 1) {
  std::vector<int64_t> frames;
  for (int64_t f = first; f <= last; f += step) {
    frames.push_back(f);
  }
  return frames;
}

std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<int64_t> Doubled(const std::vector<int64_t>& frames) {
  std::vector<int64_t> twice;
  for (int64_t f : frames) {
    twice.push_back(f);
    twice.push_back(f);
  }
  return twice;
}

class DecodeAheadPatternTest : public DecodeAheadTest,
                               public ::testing::WithParamInterface<PatternCase> {};

TEST_P(DecodeAheadPatternTest, EveryRequestShowsTheFrameOfItsTime) {
  FakeDecoderSetup setup;
  setup.frameResults = GetParam().frameResults;
  auto decoder = Make(setup);
  for (int64_t frame : GetParam().requests) {
    buffer.assign(buffer.size(), 0xEE);
    const QVErrorCodeEnum result =
        decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr);
    const auto special = GetParam().frameResults.find(Expected(frame));
    if (special != GetParam().frameResults.end() && special->second == kQVErrFailed) {
      EXPECT_EQ(kQVErrFailed, result) << "frame " << frame;
      continue;
    }
    ASSERT_EQ(kQVErrSuccess, result) << "frame " << frame;
    EXPECT_EQ(Expected(frame) & 0xFF, buffer[0]) << "frame " << frame;
    EXPECT_EQ(Expected(frame) & 0xFF, buffer[15]) << "frame " << frame;
  }
  decoder.reset();
  EXPECT_EQ(0, log->InFlightAtDestruction()) << "the thread's frame was done before the end";
}

const PatternCase kPatternCases[] = {
    {"in_order", Range(0, 40), {}},
    {"source_at_half_the_rate_repeats_each_frame", Doubled(Range(0, 30)), {}},
    {"source_at_twice_the_rate_skips_every_other", Range(0, 60, 2), {}},
    {"trim_jumps_forward", Join(Range(0, 10), Range(45, 55)), {}},
    {"jump_back", Join(Range(20, 30), Range(3, 12)), {}},
    {"past_the_end_stays_on_the_last_reachable", Range(90, 110), {}},
    {"step_changes", Join(Range(0, 8, 2), Range(9, 14)), {}},
    {"failed_frame_then_on", Range(0, 20), {{7, kQVErrFailed}}},
    {"starts_inside_a_group", Range(37, 70), {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, DecodeAheadPatternTest, ::testing::ValuesIn(kPatternCases),
                         qvtest::CaseName());

TEST_F(DecodeAheadTest, NextFrameIsDecodedOnTheThreadWhileTheCallerWorks) {
  auto decoder = Make();
  for (int64_t frame : {0, 1}) {
    ASSERT_EQ(kQVErrSuccess,
              decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr));
  }
  decoder->WaitForDecodeAheadForTesting();
  EXPECT_EQ(Range(0, 2), log->Produced()) << "frame 2 was decoded ahead";
  EXPECT_EQ(2u, log->Threads().size()) << "on the decoder's own thread";

  // Frame 2 is handed out at once, and the caller goes on while frame 3 is still decoding.
  log->Hold(true);
  ASSERT_EQ(kQVErrSuccess,
            decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(2), true, nullptr));
  EXPECT_EQ(2, buffer[0]);
  ASSERT_TRUE(log->WaitUntil([](const FakeDecoderLog& l) { return l.InFlight() == 1; }));
  log->Hold(false);
  ASSERT_EQ(kQVErrSuccess,
            decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(3), true, nullptr));
  EXPECT_EQ(3, buffer[0]);
  decoder->WaitForDecodeAheadForTesting();
  EXPECT_EQ(Range(0, 4), log->Produced()) << "no frame decoded twice";
  EXPECT_EQ(std::vector<int64_t>{0}, log->SeekFrames());
}

TEST_F(DecodeAheadTest, InOrderReadingDecodesEachFrameOnceAndSeeksOnce) {
  auto decoder = Make();
  for (int64_t frame = 0; frame <= 30; ++frame) {
    ASSERT_EQ(kQVErrSuccess,
              decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr));
  }
  decoder->WaitForDecodeAheadForTesting();
  EXPECT_EQ(Range(0, 31), log->Produced()) << "frame 31 is the one decoded ahead";
  EXPECT_EQ(std::vector<int64_t>{0}, log->SeekFrames());
}

TEST_F(DecodeAheadTest, SwitchedOffEveryFrameIsDecodedOnTheCallersThread) {
  auto decoder = Make();
  decoder->SetDecodeAhead(false);
  for (int64_t frame = 0; frame <= 10; ++frame) {
    ASSERT_EQ(kQVErrSuccess,
              decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr));
    EXPECT_EQ(frame, buffer[0]);
  }
  EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, log->Threads());
  EXPECT_EQ(Range(0, 10), log->Produced());
}

// The frame decoded ahead moved the decoder past the caller's frame: once decoding ahead
// stops, the next request for that frame is still filled in, not taken for the caller's.
TEST_F(DecodeAheadTest, SwitchedOffMidwayTheFrameDecodedAheadIsFetchedAgain) {
  auto decoder = Make();
  for (int64_t frame = 0; frame <= 5; ++frame) {
    decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr);
  }
  decoder->SetDecodeAhead(false);
  buffer.assign(buffer.size(), 0xEE);
  ASSERT_EQ(kQVErrSuccess,
            decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(6), false, nullptr));
  EXPECT_EQ(6, buffer[0]);
}

// Preview mode takes the thread over from decoding ahead; after it, reading in order
// decodes ahead again, and every frame is still the right one.
TEST_F(DecodeAheadTest, PreviewModeBetweenReadsInOrder) {
  auto decoder = Make();
  for (int64_t frame = 0; frame <= 5; ++frame) {
    decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr);
  }
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  ASSERT_EQ(kQVErrSuccess,
            decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(20), true, nullptr));
  EXPECT_EQ(20, buffer[0]);
  ASSERT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  for (int64_t frame = 6; frame <= 12; ++frame) {
    ASSERT_EQ(kQVErrSuccess,
              decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), true, nullptr));
    EXPECT_EQ(frame, buffer[0]);
  }
}

}  // namespace
