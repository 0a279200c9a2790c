/*
 * Tests how the frame-rate changer maps incoming frames onto evenly spaced output slots. Times
 * count 100 ns units, so one second is 10,000,000 and a slot lasts that number divided by the
 * target rate, cut to a whole number. The fixture links a changer between a recording source and
 * target, Retime pushes frames through it, and the times the target saw are compared with the
 * expected slots. Other tests cover the accepted rates and the links and meta information that
 * must be in place before a push succeeds.
 */
#include "MediaTestDoubles.h"

#include "QVFrameRateChanger.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVVideoSample.h"

#include "AssertRecorder.h"
#include "NamedCases.h"

#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

class RateChangerTest : public ::testing::Test {
 protected:
  // The changer is given the addresses of fixture members. A test holds it in a local variable, so
  // it is destroyed before the source and target are.
  std::unique_ptr<QVFrameRateChanger> Linked(double sourceFPS, double targetFPS) {
    auto changer = std::make_unique<QVFrameRateChanger>(sourceFPS, targetFPS);
    changer->SetMediaPublishMetaInfo(metaInfo);
    changer->ConnectIn(&source);
    changer->ConnectOut(&target);
    return changer;
  }
  // Pushes frames with these (sampler-relative) times; returns the output times.
  std::vector<uint64_t> Retime(QVFrameRateChanger& changer, std::vector<uint64_t> times) {
    for (uint64_t time : times) {
      unsigned char bytes[4] = {};
      auto* frame = new QVVideoSample(bytes, 4, time, QVUINTSize(1, 1), 32, false, false);
      EXPECT_EQ(kQVErrSuccess, changer.PushSample(frame));
      // Back at one reference after the push, so the changer keeps no hold on the frame; repeats
      // must therefore be sent within the same PushSample call.
      EXPECT_EQ(1, frame->GetRefCountForTesting());
      frame->Release();
    }
    std::vector<uint64_t> out;
    // Reads everything the target has received since the fixture was built, so a second call in
    // one test would return the earlier times as well.
    for (const auto& pushed : target.samples) {
      out.push_back(pushed.time);
    }
    return out;
  }

  MetaInfoPtr metaInfo{new QVMediaPublishMetaInfo()};
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  qvtest::AssertRecorder asserts;
};

struct RateCase {
  const char* name;
  double sourceFPS;
  double targetFPS;
  bool valid;
};
QV_PRINT_CASE_NAME(RateCase)

const RateCase kRateCases[] = {
    {"zero_source", 0, 25, false},        {"negative_target", 25, -1, false},
    {"target_above_50", 25, 50.5, false}, {"both_50", 50, 50, true},
    {"fractional", 29.97, 23.976, true},
};

class RateChangerRateTest : public RateChangerTest,
                            public ::testing::WithParamInterface<RateCase> {};

// An invalid rate does not stop construction or linking; it shows in IsValid, in an assertion and
// in PushSample answering kQVErrNotSet.
TEST_P(RateChangerRateTest, RatesMustLieAbove0AndAtMost50) {
  auto changer = Linked(GetParam().sourceFPS, GetParam().targetFPS);
  EXPECT_EQ(GetParam().valid, changer->IsValid());
  EXPECT_EQ(!GetParam().valid, asserts.Saw("sourceFPS or targetFPS is not correct"));
  unsigned char bytes[4] = {};
  auto* frame = new QVVideoSample(bytes, 4, 0, QVUINTSize(1, 1), 32, false, false);
  EXPECT_EQ(GetParam().valid ? kQVErrSuccess : kQVErrNotSet, changer->PushSample(frame));
  frame->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, RateChangerRateTest, ::testing::ValuesIn(kRateCases),
                         qvtest::CaseName());

TEST_F(RateChangerTest, LowerSourceRateRepeatsFrames) {
  metaInfo->SetVideoStarted(1);
  auto changer = Linked(25, 30);
  // At 25 fps a frame covers 400000 units and at 30 fps a slot is 333333. The first frame covers
  // slots 0 and 333333, the second (400000 up to 800000) covers 666666, and the next slot, 999999,
  // lies beyond both.
  EXPECT_EQ((std::vector<uint64_t>{0, 333333, 666666}), Retime(*changer, {0, 400000}));
  EXPECT_EQ(target.samples[0].address, target.samples[1].address) << "the same frame, retimed";
}

TEST_F(RateChangerTest, HigherSourceRateDropsFrames) {
  auto changer = Linked(30, 15);
  // A slot at 15 fps is 666666 units, so the frames at 333333, 999999 and 1666665 fill none. The
  // third slot is 1333332, not 1333333, because the cut slot length is multiplied.
  EXPECT_EQ((std::vector<uint64_t>{0, 666666, 1333332}),
            Retime(*changer, {0, 333333, 666666, 999999, 1333332, 1666665}));
}

TEST_F(RateChangerTest, RealClockOriginDoesNotShiftTheRelativeTimes) {
  // The sampler has already subtracted the origin; subtracting it again would wrap.
  metaInfo->SetVideoStarted(50000000000);
  auto changer = Linked(25, 25);
  EXPECT_EQ((std::vector<uint64_t>{0, 400000}), Retime(*changer, {0, 400000}));
}

TEST_F(RateChangerTest, TargetFailureIsReportedAndTheSlotsGoOn) {
  target.pushResult = kQVErrFailed;
  auto changer = Linked(15, 30);
  // One frame at 15 fps covers two slots at 30 fps. Both pushes fail and raise an assertion each,
  // yet Retime still expects PushSample to answer success, and the second slot is tried after the
  // first has failed.
  EXPECT_EQ((std::vector<uint64_t>{0, 333333}), Retime(*changer, {0}));
  EXPECT_EQ(2u, asserts.Count());
  EXPECT_TRUE(asserts.Saw("Push Sample failed"));
}

TEST_F(RateChangerTest, RefusesUntilReady) {
  QVFrameRateChanger changer(30, 30);
  unsigned char bytes[4] = {};
  auto* frame = new QVVideoSample(bytes, 4, 0, QVUINTSize(1, 1), 32, false, false);
  // A refused push leaves the caller's reference in place, so the same frame can be offered again
  // at each stage. These refusals raise no assertion, unlike the resizer's.
  EXPECT_EQ(kQVErrNotSet, changer.PushSample(frame)) << "unlinked";
  changer.ConnectIn(&source);
  changer.ConnectOut(&target);
  EXPECT_EQ(kQVErrNotSet, changer.PushSample(frame)) << "no meta information";
  changer.SetMediaPublishMetaInfo(metaInfo);
  EXPECT_EQ(kQVErrBadArgument, changer.PushSample(nullptr));
  EXPECT_EQ(kQVErrSuccess, changer.PushSample(frame));
  EXPECT_EQ(0u, asserts.Count());
  frame->Release();
}

}  // namespace
