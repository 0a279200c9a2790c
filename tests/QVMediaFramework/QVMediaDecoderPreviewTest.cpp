/*
 * Exercises frame requests made while a second thread decodes ahead in preview mode. The fixture
 * builds a fake decoder that writes the frame number into the buffer and reports its decodes,
 * seeks and threads to a shared log. A typical case fetches one frame to place the decoder, enters
 * preview mode with or without time ranges, and compares each answer with the frame expected.
 * Cases that hold decoding through the log must release it again, since destroying the decoder
 * waits for the frame in progress.
 */
#include "FakeMediaDecoder.h"

#include "QVMediaDecoder.h"

#include "TestHome.h"

#include "QVTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qvtest::FakeDecoderLog;
using qvtest::FakeDecoderSetup;
using qvtest::FakeMediaDecoder;
using qvtest::TimeOfFrame;

// One request's outcome, compared as a whole, so a right byte with a wrong result code still fails
// the case.
struct Answer {
  QVErrorCodeEnum result;
  int byte;  // the first byte of the buffer: the frame number mod 256
  bool operator==(const Answer& o) const { return result == o.result && byte == o.byte; }
};
// gtest finds this by name and argument type when a comparison fails, and prints the two fields
// instead of raw bytes.
[[maybe_unused]] void PrintTo(const Answer& a, std::ostream* out) {
  *out << "{result " << a.result << ", byte " << a.byte << "}";
}
// Frame 300 gives byte 44, just as frame 44 does, so frames a case must tell apart may not lie a
// multiple of 256 apart.
Answer Shows(int64_t frame) { return {kQVErrSuccess, static_cast<int>(frame & 0xFF)}; }

// A 400-frame decoder at 30 fps with a key frame every 30 frames. The foundation's clock
// stands still, so a request waits for its frame however slowly the machine schedules
// the preview thread; only the stalled cases below let the clock run.
class PreviewTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // Installed before the decoder is made, so the decoder does not start out on another clock.
    QVTime::SetClockForTesting([] { return uint64_t{0}; });
    Make(FakeDecoderSetup{});
  }
  void TearDown() override {
    // A case may end, or fail early, with decoding still held; the hold is lifted first so that
    // destroying the decoder can finish.
    log->Hold(false);
    decoder.reset();
  }

  // Overrides the caller's frame count and key frames (0, 30, up to 390) and keeps the rest of the
  // setup. A second call replaces the decoder of SetUp, while the log stays the same one.
  void Make(FakeDecoderSetup setup) {
    setup.frameCount = 400;
    setup.keyFrames.clear();
    for (int32_t key = 0; key < 400; key += 30) {
      setup.keyFrames.push_back(key);
    }
    decoder = std::make_unique<FakeMediaDecoder>(QVString(""), QVString("talk.mp4"),
                                                 std::move(setup), log);
  }

  Answer Request(int64_t frame) {
    // The fill makes an untouched buffer visible: it yields byte 238 instead of the frame's
    // number.
    std::vector<unsigned char> buffer(16, 0xEE);
    const QVErrorCodeEnum result =
        decoder->GetVideoDataAtTime(buffer.data(), 16, TimeOfFrame(frame), false, nullptr);
    return {result, buffer[0]};
  }

  // Fetches a frame before preview mode: the decoder's position and last frame.
  void Warm(int64_t frame) {
    // A failed ASSERT leaves this helper but not the calling case, which then runs on without its
    // starting position.
    ASSERT_EQ(Shows(frame), Request(frame));
    log->ResetCounts();
  }

  // Turns pairs of first and last frame, both inside the range, into a map from start time to end
  // time. Of two pairs with the same start, emplace keeps the first.
  static std::map<uint64_t, uint64_t> Ranges(std::vector<std::pair<int64_t, int64_t>> frames) {
    std::map<uint64_t, uint64_t> ranges;
    for (const auto& range : frames) {
      ranges.emplace(TimeOfFrame(range.first), TimeOfFrame(range.second));
    }
    return ranges;
  }

  std::shared_ptr<FakeDecoderLog> log = std::make_shared<FakeDecoderLog>();
  std::unique_ptr<FakeMediaDecoder> decoder;
};

TEST_F(PreviewTest, EnteringTwiceIsRefusedAndEndingOutsideIsHarmless) {
  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  EXPECT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  EXPECT_EQ(kQVErrFailed, decoder->EnterPreviewMode({}));
  EXPECT_EQ(1, decoder->IsInPreviewMode());
  // One end undoes the mode although it was asked for twice, because the refused call left nothing
  // behind.
  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  EXPECT_EQ(0, decoder->IsInPreviewMode());
}

TEST_F(PreviewTest, WithoutThePreviewThreadOnlyTheFlagChanges) {
  FakeDecoderSetup setup;
  setup.usePreviewThread = 0;
  Make(setup);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  EXPECT_EQ(1, decoder->IsInPreviewMode());

  EXPECT_EQ(Shows(5), Request(5));
  EXPECT_EQ((std::set<std::thread::id>{std::this_thread::get_id()}), log->Threads());
}

TEST_F(PreviewTest, PlaysConsecutiveFramesDecodedAheadByTheThread) {
  Warm(10);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  for (int64_t frame = 11; frame <= 40; ++frame) {
    ASSERT_EQ(Shows(frame), Request(frame));
  }
  EXPECT_EQ(0, log->Seeks());  // consecutive frames are decoded forward, key frames too
  EXPECT_EQ(2u, log->Threads().size());

  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  EXPECT_EQ(Shows(45), Request(45));
}

TEST_F(PreviewTest, RangesSkipTheGapAndKeepFramesInsideARange) {
  Warm(95);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode(Ranges({{0, 99}, {200, 299}})));
  // The thread runs on by itself after entering, so the case waits for nine frames and compares
  // just those; more may have been produced by then.
  ASSERT_TRUE(log->WaitUntil([](const FakeDecoderLog& l) { return l.Produced().size() >= 9; }));
  const std::vector<int64_t> produced = log->Produced();
  EXPECT_EQ((std::vector<int64_t>{96, 97, 98, 99, 200, 201, 202, 203, 204}),
            std::vector<int64_t>(produced.begin(), produced.begin() + 9));
  // Frame 200 is no key frame (180 and 210 are), yet the gap costs a single seek straight to the
  // range's start.
  EXPECT_EQ(std::vector<int64_t>{200}, log->SeekFrames());

  EXPECT_EQ(Shows(96), Request(96));
  EXPECT_EQ(Shows(99), Request(99));
  // Frame 150 lies in the gap between 99 and 200, so the answer is the first frame of the next
  // range.
  EXPECT_EQ(Shows(200), Request(150));
}

TEST_F(PreviewTest, PastTheLastRangeShowsItsLastFrameAndTheThreadStops) {
  Warm(5);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode(Ranges({{0, 20}})));
  for (int64_t frame = 6; frame <= 20; ++frame) {
    ASSERT_EQ(Shows(frame), Request(frame));
  }
  EXPECT_EQ(Shows(20), Request(21));
  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  const std::vector<int64_t> produced = log->Produced();
  // The largest number is checked after the mode has ended, when the thread can no longer add a
  // frame past the range.
  EXPECT_EQ(20, *std::max_element(produced.begin(), produced.end()));
}

TEST_F(PreviewTest, AfterPreviewModeAFrameDecodedAheadIsFetchedForTheCaller) {
  Warm(5);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode(Ranges({{0, 15}})));
  EXPECT_EQ(Shows(6), Request(6));
  ASSERT_TRUE(log->WaitUntil([](const FakeDecoderLog& l) {
    const std::vector<int64_t> produced = l.Produced();
    return !produced.empty() && produced.back() == 15;
  }));
  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());

  // Comparing the request with the decoder's position alone would leave the buffer unfilled, and
  // the answer would be 238 instead of 15.
  EXPECT_EQ(Shows(15), Request(15));  // the decoder stands at 15, the caller holds 6
}

TEST_F(PreviewTest, JumpAheadIsAnsweredAtOnceThenWaitedFor) {
  Warm(10);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  EXPECT_EQ(Shows(11), Request(11));
  // 23 - 11 = 12, which is over the limit of 10.
  EXPECT_EQ(Shows(11), Request(23));  // more than 10 ahead: the last frame, at once
  EXPECT_EQ(Shows(30), Request(30));  // further ahead again: waits for the thread
  EXPECT_EQ(Shows(31), Request(31));
}

TEST_F(PreviewTest, GoingBackShowsTheLastFrameThenPlaysOn) {
  Warm(50);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode(Ranges({{0, 399}})));
  EXPECT_EQ(Shows(51), Request(51));
  EXPECT_EQ(Shows(52), Request(52));
  // The step back from 52 to 20 still reports success, with the old picture; the thread has moved
  // by the next request, for 21.
  EXPECT_EQ(Shows(52), Request(20));
  EXPECT_EQ(Shows(21), Request(21));
  EXPECT_EQ(Shows(22), Request(22));
}

TEST_F(PreviewTest, FailedDecodeIsAnsweredWithTheLastDeliveredFrame) {
  FakeDecoderSetup setup;
  setup.frameResults = {{12, kQVErrFailed}};
  Make(setup);
  // Has to follow Make, because the new decoder has neither a position nor a delivered frame.
  Warm(10);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  EXPECT_EQ(Shows(11), Request(11));
  // The failure of frame 12 is hidden from the caller, who gets success and frame 11 again.
  EXPECT_EQ(Shows(11), Request(12));
  EXPECT_EQ(Shows(13), Request(13));
}

// The request's bound runs on the foundation's clock, here one that moves 100 ms at each
// reading, so a stalled decoder is given up on after a few short waits.
class StalledPreviewTest : public PreviewTest {
 protected:
  void SetUp() override {
    // Runs first because it installs the still clock, which the next statement replaces.
    PreviewTest::SetUp();
    // Successive readings are 1000000, 2000000 and so on. The counter is shared by copies of the
    // lambda, and atomic because the caller's and the decoder's thread may both read the clock.
    QVTime::SetClockForTesting([ticks = std::make_shared<std::atomic<uint64_t>>(0)] {
      return ticks->fetch_add(1000000) + 1000000;
    });
  }

  // Enters preview mode with decoding held, once the thread is stuck in its first frame.
  void EnterStalled() {
    log->Hold(true);
    ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
    ASSERT_TRUE(log->WaitUntil([](const FakeDecoderLog& l) { return l.InFlight() == 1; }));
  }
};

TEST_F(StalledPreviewTest, RequestFallsBackToTheLastDeliveredFrame) {
  Warm(10);
  EnterStalled();
  EXPECT_EQ(Shows(10), Request(11));
}

TEST_F(StalledPreviewTest, RequestWithoutAnyDeliveredFrameFails) {
  // No frame is fetched beforehand, so there is nothing to fall back to and the request has to
  // fail.
  EnterStalled();
  EXPECT_EQ(kQVErrFailed, Request(0).result);
}

TEST_F(PreviewTest, DestroyingTheDecoderInPreviewModeJoinsItsThread) {
  Warm(10);
  log->Hold(true);
  ASSERT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({}));
  ASSERT_TRUE(log->WaitUntil([](const FakeDecoderLog& l) { return l.InFlight() == 1; }));

  // Lifts the hold from another thread, since this one may be blocked in the destructor. Either
  // may come first; the result is the same.
  std::thread release([this] { log->Hold(false); });
  decoder.reset();
  release.join();
  EXPECT_EQ(0, log->InFlightAtDestruction());
}

}  // namespace
