/*
 * Tests the filter that turns frames with irregular times into a grid of evenly spaced slots. A
 * pushed frame is held, and slots are emitted when a later frame arrives, when Run finds them due
 * by the clock, or when EndPushing fills the grid up to the duration. Times count in ticks, of
 * which 10,000,000 make a second. The fixture replaces the application clock, so the tests decide
 * by hand which slots are due.
 */
#include "MediaTestDoubles.h"

#include "QVMediaPublishMetaInfo.h"
#include "QVVariableToUniformFrameTiming.h"
#include "QVVideoSample.h"

#include "AssertRecorder.h"

#include "QVRefcountedPtr.h"
#include "QVTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// A timing filter at 25 frames per second (slots 400,000 apart), linked, with an injected
// application clock.
class UniformTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock function captures this, so TearDown has to remove it before the fixture goes, or a
    // later clock read would use a dead object.
    QVTime::SetClockForTesting([this] { return clock.load(); });
    ASSERT_EQ(kQVErrSuccess, timing.SetFrameRate(25));
    timing.SetMediaPublishMetaInfo(metaInfo);
    timing.ConnectIn(&source);
    timing.ConnectOut(&target);
  }
  void TearDown() override { QVTime::SetClockForTesting(nullptr); }

  // Gives up its own reference right after the push, so a held frame lives on by the filter's
  // reference.
  QVErrorCodeEnum Push(uint64_t time, bool keyFrame = false) {
    unsigned char bytes[4] = {};
    auto* frame = new QVVideoSample(bytes, 4, time, QVUINTSize(1, 1), 32, keyFrame, false);
    const QVErrorCodeEnum result = timing.PushSample(frame);
    frame->Release();
    return result;
  }

  std::atomic<uint64_t> clock{0};
  MetaInfoPtr metaInfo{new QVMediaPublishMetaInfo()};
  QVVariableToUniformFrameTiming timing;
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  qvtest::AssertRecorder asserts;
};

TEST(UniformTimingSetupTest, FrameRateGivesTheSlotLength) {
  QVVariableToUniformFrameTiming timing;
  EXPECT_EQ(kQVErrFailed, timing.SetFrameRate(0));
  EXPECT_EQ(kQVErrSuccess, timing.SetFrameRate(30));
  EXPECT_EQ(333333u, timing.GetFrameDurationForTesting());
  EXPECT_EQ(kQVErrSuccess, timing.SetFrameRate(25));
  EXPECT_EQ(400000u, timing.GetFrameDurationForTesting());
  // 10,000,000 / 10,000,001 is 0 in whole numbers, which would leave slots without length.
  EXPECT_EQ(kQVErrFailed, timing.SetFrameRate(10000001)) << "a slot shorter than one tick";
}

TEST_F(UniformTimingTest, FirstFrameFillsTheGridFromZero) {
  EXPECT_EQ(kQVErrSuccess, Push(900000));
  EXPECT_EQ(kQVErrSuccess, Push(950000));
  EXPECT_TRUE(target.samples.empty()) << "nothing emitted yet: the newer frame is held";
  clock = 400001;  // slot 0 is due once the clock is more than a frame past it
  EXPECT_EQ(kQVErrSuccess, timing.Run());
  EXPECT_EQ((std::vector<uint64_t>{0}), target.Times());
  // Slot 0 has gone out, so a newer frame now closes the earlier slots: 400,000 and 800,000 lie
  // before 1,000,000, and 1,200,000 does not.
  EXPECT_EQ(kQVErrSuccess, Push(1000000));
  EXPECT_EQ((std::vector<uint64_t>{0, 400000, 800000}), target.Times());
}

TEST_F(UniformTimingTest, WithoutRepeatingTheGridStartsAtTheFirstFrame) {
  metaInfo->SetRepeatFirstFrame(false);
  Push(1000000);
  EXPECT_TRUE(target.samples.empty());
  // The first frame at 1,000,000 falls between slots, so the grid begins at the next multiple of
  // 400,000, which is 1,200,000. The slot at 2,000,000 is left for the second frame.
  Push(2000000);
  EXPECT_EQ((std::vector<uint64_t>{1200000, 1600000}), target.Times());
}

TEST_F(UniformTimingTest, KeyFlagGoesOnlyToTheFirstSlot) {
  metaInfo->SetRepeatFirstFrame(false);
  Push(0, true);
  // Fills 0, 400,000 and 800,000 with the first frame. One object serves the three slots, so its
  // key flag must not last beyond the first.
  Push(1200000);
  ASSERT_EQ(3u, target.samples.size());
  EXPECT_TRUE(target.samples[0].keyFrame);
  EXPECT_FALSE(target.samples[1].keyFrame);
  EXPECT_FALSE(target.samples[2].keyFrame);
  EXPECT_EQ(target.samples[0].address, target.samples[2].address) << "one frame, retimed";
}

TEST_F(UniformTimingTest, LateFrameIsDroppedWhileTheQueueIsBehindToo) {
  Push(0);
  clock = 1300000;
  timing.Run();  // slots 0 and 400,000 and 800,000: next is 1,200,000
  ASSERT_EQ(3u, target.samples.size());
  metaInfo->SetVideoFirstFrameInQueueTiming(1000000);
  // Both the frame at 1,100,000 and the queue at 1,000,000 are behind the next slot at 1,200,000,
  // and that combination drops the frame.
  EXPECT_EQ(kQVErrSampleDropped, Push(1100000));
  metaInfo->ReSetVideoFirstFrameInQueueTiming();
  EXPECT_EQ(kQVErrSuccess, Push(1100000, true)) << "held when the queue is not behind";
  clock = 1700000;
  timing.Run();
  EXPECT_TRUE(target.samples.back().keyFrame) << "the new frame fills the next slot";
}

TEST_F(UniformTimingTest, EndFillsTheGridUpToTheDuration) {
  Push(0);
  EXPECT_EQ(kQVErrSuccess, timing.EndPushing());
  EXPECT_EQ((std::vector<uint64_t>{0}), target.Times()) << "the default duration is 100";
  EXPECT_TRUE(timing.IsDone());
  EXPECT_EQ(1, target.endCount);

  // A second filter is needed because the first is done after EndPushing.
  QVVariableToUniformFrameTiming other;
  qvtest::RecordingTarget otherTarget;
  other.SetFrameRate(25);
  other.SetMediaPublishMetaInfo(metaInfo);
  other.ConnectIn(&source);
  other.ConnectOut(&otherTarget);
  unsigned char bytes[4] = {};
  auto* frame = new QVVideoSample(bytes, 4, 0, QVUINTSize(1, 1), 32, false, false);
  other.PushSample(frame);
  frame->Release();
  other.SetDuration(5000000);
  other.EndPushing();
  // The last slot before 5,000,000 is 12 * 400,000 = 4,800,000, and slot 0 makes it 13.
  EXPECT_EQ(13u, otherTarget.samples.size()) << "slots 0 to 4,800,000";
}

TEST_F(UniformTimingTest, RunFollowsTheClockSignedly) {
  metaInfo->SetVideoStarted(10000000);  // the graph began at clock 10,000,000
  Push(0);
  // Lies 1,000,000 before the origin. Unsigned subtraction would wrap to a huge time and make
  // slots due at once.
  clock = 9000000;  // before the origin: nothing is due, nothing wraps
  EXPECT_EQ(kQVErrSuccess, timing.Run());
  EXPECT_TRUE(target.samples.empty());
  clock = 10000000 + 900000;  // 900,000 in: slots before 500,000
  timing.Run();
  EXPECT_EQ((std::vector<uint64_t>{0, 400000}), target.Times());
}

TEST_F(UniformTimingTest, PausedRunDoesNothing) {
  Push(0);
  EXPECT_EQ(kQVErrSuccess, timing.PausePushing());
  EXPECT_EQ(1, source.pauseCount);
  clock = 5000000;
  EXPECT_EQ(kQVErrSuccess, timing.Run());
  EXPECT_TRUE(target.samples.empty());
  EXPECT_EQ(10000, timing.CanWaitForMS());
  // The clock has moved on during the pause, so the next Run catches up on slots that became due.
  EXPECT_EQ(kQVErrSuccess, timing.ResumePushing());
  timing.Run();
  EXPECT_FALSE(target.samples.empty());
}

TEST_F(UniformTimingTest, WaitFollowsTheGridAndTheClock) {
  EXPECT_EQ(10000, timing.CanWaitForMS()) << "nothing emitted yet";
  Push(0);
  clock = 400001;
  timing.Run();  // slot 0 emitted, next 400,000
  clock = 400000;
  // The slot at 400,000 is due after 800,000, which is 400,000 ticks or 40 ms away. The extra
  // millisecond is needed because at exactly 800,000 it is not due yet.
  EXPECT_EQ(41, timing.CanWaitForMS()) << "due when the clock passes 800,000";
  clock = 800001;
  EXPECT_EQ(0, timing.CanWaitForMS());
  metaInfo->SetVideoFirstFrameInQueueTiming(5);
  clock = 0;
  EXPECT_EQ(0, timing.CanWaitForMS()) << "frames are queued: run again at once";
}

TEST_F(UniformTimingTest, RefusalsAndLinks) {
  // Has neither links nor meta information, so its calls show what is refused before setup.
  QVVariableToUniformFrameTiming bare;
  EXPECT_EQ(kQVErrNotSet, bare.BeginPushing());
  EXPECT_TRUE(asserts.Saw("Need to set Meta Info before starting this filter"));
  EXPECT_EQ(10000, bare.CanWaitForMS());
  EXPECT_TRUE(asserts.Saw("Meta Info not set"));
  EXPECT_EQ(kQVErrNotSet, bare.Run());
  EXPECT_EQ(kQVErrNotSet, bare.EndPushing());
  EXPECT_EQ(kQVErrNotSet, bare.PushingTerminated());
  EXPECT_EQ(kQVErrNotSet, bare.PausePushing());
  EXPECT_EQ(kQVErrNotSet, bare.ResumePushing());
  EXPECT_TRUE(bare.IsFull());
  unsigned char bytes[4] = {};
  auto* frame = new QVVideoSample(bytes, 4, 0, QVUINTSize(1, 1), 32, false, false);
  EXPECT_EQ(kQVErrNotSet, bare.PushSample(frame)) << "unlinked";
  frame->Release();
  EXPECT_EQ(kQVErrBadArgument, bare.ConnectIn(nullptr));
  EXPECT_EQ(kQVErrNotSet, bare.DisconnectOut());

  EXPECT_EQ(kQVErrBadArgument, timing.PushSample(nullptr));
  EXPECT_EQ(kQVErrAlreadySet, timing.ConnectOut(&target));
  EXPECT_EQ(kQVErrSuccess, timing.BeginPushing());
  EXPECT_EQ(1, target.beginCount);
  EXPECT_EQ(kQVErrSuccess, timing.PushingTerminated());
  EXPECT_TRUE(timing.IsDone());
}

}  // namespace
