/*
 * Tests the frame resizer's cropping, scaling and pass-through, then runs the link and control
 * calls of the resizer and the frame-rate changer through one shared table. Frames are painted in
 * one colour inside a rectangle and another outside it, so the output pixels reveal which region
 * was taken. Samples go from Push or PushSample through a linked resizer into a recording target,
 * where size, time, address and bytes can be checked. An assertion recorder catches the messages
 * the filters raise, and several tests rely on their exact number.
 */
#include "MediaTestDoubles.h"

#include "QVAudioSample.h"
#include "QVFrameRateChanger.h"
#include "QVFrameResizer.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVVideoSample.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TestEnvironment.h"

#include "QVImageScalingUtils.h"

#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The forced failure is set through a static call, so a count left over from one test could
// otherwise fail the scaling in another.
QV_TEST_STATE_RESET([] { QVImageScalingUtils::FailScalingForTesting(0); });

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// The first three channels differ by at least 170 between the two colours, so even a slight mix of
// outside pixels exceeds the tolerance of 2 in AllInside.
const unsigned char kInside[4] = {10, 20, 30, 255};
const unsigned char kOutside[4] = {200, 200, 200, 255};

// A 32-bit frame painted kInside within `inside` and kOutside elsewhere.
QVVideoSample* NewFrame(int width, int height, QVIntRect inside, uint64_t time = 7,
                        bool keyFrame = true) {
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The right and bottom edges are exclusive: {100, 50, 740, 410} paints 640 by 360 pixels.
      const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
      const unsigned char* colour = in ? kInside : kOutside;
      bytes.insert(bytes.end(), colour, colour + 4);
    }
  }
  return new QVVideoSample(bytes.data(), static_cast<uint32_t>(bytes.size()), time,
                           QVUINTSize(width, height), 32, keyFrame, false);
}

// Every pixel of the pushed frame is close to kInside.
bool AllInside(const qvtest::PushedSample& pushed) {
  // Allows a difference of 2 per channel for rounding while scaling and ignores the fourth byte. A
  // frame without bytes counts as a failure, so a missing buffer cannot pass.
  for (size_t i = 0; i + 3 < pushed.bytes.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(pushed.bytes[i + c] - kInside[c]) > 2) {
        return false;
      }
    }
  }
  return !pushed.bytes.empty();
}

// A resizer linked between a recording source and target, with meta information.
class ResizerTest : public ::testing::Test {
 protected:
  // Invalid sizes are linked in the same way, so a later refusal comes from the size and not from
  // a missing neighbour or missing meta information.
  std::unique_ptr<QVFrameResizer> Linked(int width, int height, QVIntRect crop) {
    auto resizer = std::make_unique<QVFrameResizer>(width, height, crop);
    resizer->SetMediaPublishMetaInfo(metaInfo);
    resizer->ConnectIn(&source);
    resizer->ConnectOut(&target);
    return resizer;
  }
  // Takes over the caller's reference and releases it after the push, which lets tests pass a new
  // frame inline. A test that needs the frame afterwards calls PushSample itself.
  QVErrorCodeEnum Push(QVFrameResizer& resizer, QVVideoSample* frame) {
    const QVErrorCodeEnum result = resizer.PushSample(frame);
    frame->Release();
    return result;
  }

  MetaInfoPtr metaInfo{new QVMediaPublishMetaInfo()};
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  // Built with the fixture, so it is already recording when Linked constructs a resizer with a bad
  // size.
  qvtest::AssertRecorder asserts;
};

struct SizeCase {
  const char* name;
  int width;
  int height;
  bool valid;
};
QV_PRINT_CASE_NAME(SizeCase)

const SizeCase kSizeCases[] = {
    {"zero_width", 0, 720, false},      {"height_3201", 1280, 3201, false},
    {"negative_height", 64, -1, false}, {"largest", 3200, 3200, true},
    {"smallest", 1, 1, true},
};

class ResizerSizeTest : public ResizerTest, public ::testing::WithParamInterface<SizeCase> {};

// Both bounds are inclusive: 1 and 3200 pass, 0 and 3201 do not. A resizer with a bad size refuses
// frames with the same message as one without meta information, although Linked has set it.
TEST_P(ResizerSizeTest, OutputSizeMustLieBetween1And3200) {
  auto resizer = Linked(GetParam().width, GetParam().height, QVIntRect());
  EXPECT_EQ(GetParam().valid, resizer->IsValid());
  EXPECT_EQ(!GetParam().valid, asserts.Saw("Incorrect Width or Height"));
  if (!GetParam().valid) {
    EXPECT_EQ(kQVErrNotSet, Push(*resizer, NewFrame(4, 4, QVIntRect())));
    EXPECT_TRUE(
        asserts.Saw("Could not handle pushsample without setting the frame rate or meta info"));
    EXPECT_TRUE(target.samples.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizerSizeTest, ::testing::ValuesIn(kSizeCases),
                         qvtest::CaseName());

// With equal sizes and a crop that cannot be used (left is -1), there is nothing to do. The target
// must get the very same object, with no reference left behind.
TEST_F(ResizerTest, FrameOfTheOutputSizeIsPassedOnAsItIs) {
  auto resizer = Linked(1280, 720, QVIntRect(-1, 0, 100, 100));  // unusable crop
  QVVideoSample* frame = NewFrame(1280, 720, QVIntRect());
  EXPECT_EQ(kQVErrSuccess, resizer->PushSample(frame));
  ASSERT_EQ(1u, target.samples.size());
  EXPECT_EQ(frame, target.samples[0].address);
  EXPECT_EQ(1, frame->GetRefCountForTesting());
  frame->Release();
}

// Only the height differs, so a pass-through decision based on width alone would fail here. The
// new sample must carry over the time and key-frame flag and hold 1280 * 540 * 4 = 2764800 bytes.
TEST_F(ResizerTest, DifferentHeightIsScaled) {
  auto resizer = Linked(1280, 540, QVIntRect());
  QVVideoSample* frame = NewFrame(1280, 720, QVIntRect(0, 0, 1280, 720), 4242, true);
  EXPECT_EQ(kQVErrSuccess, resizer->PushSample(frame));
  ASSERT_EQ(1u, target.samples.size());
  const auto& out = target.samples[0];
  EXPECT_NE(frame, out.address);
  EXPECT_EQ(QVUINTSize(1280, 540), out.frameSize);
  EXPECT_EQ(32u, out.bitsPerPixel);
  EXPECT_EQ(1280u * 540 * 4, out.size);
  EXPECT_EQ(4242u, out.time);
  EXPECT_TRUE(out.keyFrame);
  EXPECT_TRUE(AllInside(out));
  EXPECT_EQ(1, frame->GetRefCountForTesting()) << "the input is never retained";
  frame->Release();
}

// One crop rectangle applied to a 1280x720 frame. `painted` is the region expected to survive:
// {640, 100, 2000, 620} is cut at the right edge to 640x520, which scales by ten to 64x52. Where
// the crop is not applied, the whole frame is painted, so the colour check still holds.
struct CropCase {
  const char* name;
  QVIntRect crop;
  QVIntRect painted;  // the part of the 1280x720 frame that is kInside
  QVUINTSize output;
  bool sameSampleOut;  // passed on without a copy
  const char* assertion;
};
QV_PRINT_CASE_NAME(CropCase)

const CropCase kCropCases[] = {
    {"region_copied_then_scaled",
     {100, 50, 740, 410},
     {100, 50, 740, 410},
     {320, 180},
     false,
     nullptr},
    {"region_of_the_output_size",
     {100, 50, 740, 410},
     {100, 50, 740, 410},
     {640, 360},
     false,
     nullptr},
    {"wider_than_the_frame_is_cut_at_its_edge",
     {640, 100, 2000, 620},
     {640, 100, 1280, 620},
     {64, 52},
     false,
     nullptr},
    {"reaching_past_the_right_and_bottom_edges",
     {640, 100, 1900, 900},
     {640, 100, 1280, 720},
     {64, 62},
     false,
     nullptr},
    {"covering_the_whole_width_is_not_applied",
     {0, 100, 2000, 620},
     {0, 0, 1280, 720},
     {1280, 720},
     true,
     nullptr},
    {"starting_outside_the_frame_is_not_applied",
     {1300, 10, 1400, 100},
     {0, 0, 1280, 720},
     {1280, 720},
     true,
     "Crop rectangle outside the frame"},
};

class ResizerCropTest : public ResizerTest, public ::testing::WithParamInterface<CropCase> {};

// A crop of exactly the output size needs no scaling but still yields a new sample. A crop from
// the left edge to beyond the right one is dropped entirely, including its vertical part: {0, 100,
// 2000, 620} passes on the full 720 rows. A left edge of 1300 lies outside the frame and raises an
// assertion as well.
TEST_P(ResizerCropTest, CropsWithinTheFrame) {
  const CropCase& row = GetParam();
  auto resizer =
      Linked(static_cast<int>(row.output.width), static_cast<int>(row.output.height), row.crop);
  QVVideoSample* frame = NewFrame(1280, 720, row.painted);
  EXPECT_EQ(kQVErrSuccess, resizer->PushSample(frame));
  ASSERT_EQ(1u, target.samples.size());
  EXPECT_EQ(row.sameSampleOut, target.samples[0].address == frame);
  EXPECT_EQ(row.output, target.samples[0].frameSize);
  EXPECT_TRUE(AllInside(target.samples[0])) << "only the painted region reaches the output";
  frame->Release();
  // A second frame: a crop found unusable stays unused, with no further report.
  EXPECT_EQ(kQVErrSuccess, Push(*resizer, NewFrame(1280, 720, row.painted)));
  EXPECT_EQ(row.output, target.samples.back().frameSize);
  if (row.assertion == nullptr) {
    EXPECT_EQ(0u, asserts.Count());
  } else {
    // Still one after two frames, so the unusable crop is reported on the first frame alone.
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Saw(row.assertion));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizerCropTest, ::testing::ValuesIn(kCropCases),
                         qvtest::CaseName());

// Each bad input is refused before anything reaches the target. The resizer is fully linked, so
// the answers come from the sample itself and not from missing setup.
TEST_F(ResizerTest, RefusesWhatIsNotAUsableVideoFrame) {
  auto resizer = Linked(64, 36, QVIntRect());
  unsigned char pcm[4] = {};
  auto* audio = new QVAudioSample(pcm, 4, 0, 1, 44100, 16, 1.0f, false);
  EXPECT_EQ(kQVErrFailed, resizer->PushSample(audio));
  audio->Release();
  // One pixel wider than 3200, the largest size accepted for the output.
  EXPECT_EQ(kQVErrFailed, Push(*resizer, NewFrame(3201, 2, QVIntRect())));
  // An 8x8 frame at 32 bits needs 256 bytes, so reading it by its stated size would run far past
  // these 16.
  unsigned char tooFew[16] = {};
  EXPECT_EQ(kQVErrFailed,
            Push(*resizer, new QVVideoSample(tooFew, 16, 0, QVUINTSize(8, 8), 32, false, false)))
      << "bytes that do not cover the frame";
  EXPECT_EQ(kQVErrBadArgument, resizer->PushSample(nullptr));
  EXPECT_TRUE(asserts.Saw("NULL sample given as imput to Push Sample"));
  EXPECT_TRUE(target.samples.empty());
}

TEST_F(ResizerTest, ScalingFailureDropsOnlyThatFrame) {
  auto resizer = Linked(64, 36, QVIntRect());
  // Makes one scaling call fail. The first frame uses that up, so the second goes through without
  // a reset. Frames are 128x72 because a 64x36 frame would be passed on without scaling.
  QVImageScalingUtils::FailScalingForTesting(1);
  EXPECT_EQ(kQVErrFailed, Push(*resizer, NewFrame(128, 72, QVIntRect())));
  EXPECT_TRUE(asserts.Saw("Frame Resizer:: Scaling Failed"));
  EXPECT_TRUE(target.samples.empty());
  EXPECT_EQ(kQVErrSuccess, Push(*resizer, NewFrame(128, 72, QVIntRect())));
  EXPECT_EQ(1u, target.samples.size());
}

// Adds one missing piece at a time, which fixes the order of the checks: source link, target link,
// then meta information. Each refusal names the first piece still missing.
TEST_F(ResizerTest, RefusesFramesUntilLinkedWithMetaInfo) {
  QVFrameResizer resizer(64, 36, QVIntRect());
  EXPECT_EQ(kQVErrNotSet, Push(resizer, NewFrame(64, 36, QVIntRect())));
  EXPECT_TRUE(asserts.Saw("pushsample called on unconnected filter"));
  resizer.ConnectIn(&source);
  EXPECT_EQ(kQVErrNotSet, Push(resizer, NewFrame(64, 36, QVIntRect())));
  EXPECT_TRUE(asserts.Saw("Could not handle pushsample without connecting a sample target"));
  resizer.ConnectOut(&target);
  EXPECT_EQ(kQVErrNotSet, Push(resizer, NewFrame(64, 36, QVIntRect())));
  EXPECT_TRUE(
      asserts.Saw("Could not handle pushsample without setting the frame rate or meta info"));
  resizer.SetMediaPublishMetaInfo(metaInfo);
  EXPECT_EQ(kQVErrSuccess, Push(resizer, NewFrame(64, 36, QVIntRect())));
}

// Link and control operations of both filters ------------------------------------------------

struct Chain {
  IQVPushSampleSource& asSource;
  IQVPushSampleTarget& asTarget;
  std::function<QVErrorCodeEnum()> resume;
  qvtest::RecordingSource& upstream;
  qvtest::RecordingTarget& downstream;
};

// Results are compared as plain integers, which lets a step combine an error code with a call
// count in one expected value.
struct ControlCase {
  const char* name;
  std::function<int(Chain&)> steps;  // returns the last result
  int expected;
  const char* resizerAssertion;  // the frame-rate changer raises none (but for SetDuration)
};
QV_PRINT_CASE_NAME(ControlCase)

void LinkIn(Chain& c) { c.asTarget.ConnectIn(&c.upstream); }
void LinkOut(Chain& c) { c.asSource.ConnectOut(&c.downstream); }
void LinkBoth(Chain& c) {
  LinkIn(c);
  LinkOut(c);
}

// The rows leave out a link on purpose to reach one particular check; a row with both links checks
// what is forwarded to the neighbour or answered by the filter itself.
const ControlCase kControlCases[] = {
    {"connect_out_null", [](Chain& c) { return int{c.asSource.ConnectOut(nullptr)}; }, 42,
     "Target is null"},
    {"connect_out_twice",
     [](Chain& c) {
       LinkOut(c);
       return int{c.asSource.ConnectOut(&c.downstream)};
     },
     38, "Trying to connect on a connected filter"},
    {"disconnect_out_unconnected", [](Chain& c) { return int{c.asSource.DisconnectOut()}; }, 39,
     "Trying to disconnect an unconnected filter"},
    {"connect_in_null", [](Chain& c) { return int{c.asTarget.ConnectIn(nullptr)}; }, 42,
     "source is null"},
    {"connect_in_twice",
     [](Chain& c) {
       LinkIn(c);
       return int{c.asTarget.ConnectIn(&c.upstream)};
     },
     38, "Trying to connect on a connected filter"},
    {"disconnect_in_unconnected", [](Chain& c) { return int{c.asTarget.DisconnectIn()}; }, 39,
     "Trying to disconnect an unconnected filter"},
    {"disconnect_both",
     [](Chain& c) {
       // Each side is disconnected on its own, and the second call must succeed after the first.
       LinkBoth(c);
       c.asSource.DisconnectOut();
       return int{c.asTarget.DisconnectIn()};
     },
     0, nullptr},
    {"begin_unconnected_in",
     [](Chain& c) {
       // Only the output is linked, so the missing source is what gets reported; the next row
       // links only the input to reach the message about the target.
       LinkOut(c);
       return int{c.asTarget.BeginPushing()};
     },
     39, "Begin pushing called on unconnected filter"},
    {"begin_without_target",
     [](Chain& c) {
       LinkIn(c);
       return int{c.asTarget.BeginPushing()};
     },
     39, "Could not handle Begin pushing without connecting a sample target"},
    {"begin_answers_the_targets_result",
     [](Chain& c) {
       LinkBoth(c);
       c.downstream.beginResult = kQVErrNoRoom;
       return int{c.asTarget.BeginPushing()};
     },
     37, nullptr},
    {"end_unconnected_in", [](Chain& c) { return int{c.asTarget.EndPushing()}; }, 39,
     "End pushing called on unconnected filter"},
    {"end_without_target",
     [](Chain& c) {
       LinkIn(c);
       return int{c.asTarget.EndPushing()};
     },
     39, "Could not handle end pushing without connecting a sample target"},
    {"end_answers_the_targets_result",
     [](Chain& c) {
       LinkBoth(c);
       c.downstream.endResult = kQVErrFailed;
       // The failure code is 1, so 1 * 10 + 1 = 11 shows that the target's answer came back and
       // that it was called exactly once.
       return int{c.asTarget.EndPushing()} * 10 + c.downstream.endCount;
     },
     11, nullptr},
    {"terminate_unconnected_in", [](Chain& c) { return int{c.asTarget.PushingTerminated()}; }, 39,
     "pushing terminate called on unconnected filter"},
    {"terminate_without_target",
     [](Chain& c) {
       LinkIn(c);
       return int{c.asTarget.PushingTerminated()};
     },
     39, "Could not handle pushing terminate without connecting a sample target"},
    {"terminate_reaches_the_target",
     [](Chain& c) {
       LinkBoth(c);
       // Success is 0, so the expected 1 is the single call counted by the target.
       return int{c.asTarget.PushingTerminated()} + c.downstream.terminatedCount;
     },
     1, nullptr},
    {"full_when_unlinked",
     [](Chain& c) {
       // Without a target the filter reports itself full, the opposite of what a linked target
       // answers by default.
       LinkIn(c);
       return int{c.asTarget.IsFull()};
     },
     1, "IsFull called on unconnected filter"},
    {"full_as_the_target",
     [](Chain& c) {
       LinkBoth(c);
       c.downstream.full = true;
       return int{c.asTarget.IsFull()};
     },
     1, nullptr},
    {"not_full_as_the_target",
     [](Chain& c) {
       LinkBoth(c);
       return int{c.asTarget.IsFull()};
     },
     0, nullptr},
    {"pause_unconnected_out",
     [](Chain& c) {
       LinkIn(c);
       return int{c.asSource.PausePushing()};
     },
     39, "PausePushing called on unconnected filter"},
    {"pause_without_source",
     [](Chain& c) {
       LinkOut(c);
       return int{c.asSource.PausePushing()};
     },
     39, "Could not handle pause pushing without connecting a sample source"},
    {"pause_reaches_the_source",
     [](Chain& c) {
       LinkBoth(c);
       c.upstream.pauseResult = kQVErrFailed;
       // Pausing travels upstream, against the samples: 11 is the source's failure code 1 times
       // ten plus one recorded pause.
       return int{c.asSource.PausePushing()} * 10 + c.upstream.pauseCount;
     },
     11, nullptr},
    {"resume_unconnected_out",
     [](Chain& c) {
       LinkIn(c);
       return int{c.resume()};
     },
     39, "Resume pushing called on unconnected filter"},
    {"resume_without_source",
     [](Chain& c) {
       LinkOut(c);
       return int{c.resume()};
     },
     39, "Could not handle resume pushing without connecting a sample source"},
    {"resume_does_not_tell_the_source",
     [](Chain& c) {
       LinkBoth(c);
       // Expects 0 + 0: resuming succeeds and causes no pause request at the source.
       return int{c.resume()} + c.upstream.pauseCount;
     },
     0, nullptr},
};

class FilterControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(FilterControlTest, ResizerReportsMisuseAndRateChangerAnswersTheSame) {
  const ControlCase& row = GetParam();
  for (bool resizerKind : {true, false}) {
    SCOPED_TRACE(resizerKind ? "resizer" : "frame-rate changer");
    // Recorder, neighbours and filters are new in each round, so counts and links from the resizer
    // cannot leak into the changer's round.
    qvtest::AssertRecorder asserts;
    qvtest::RecordingSource upstream;
    qvtest::RecordingTarget downstream;
    QVFrameResizer resizer(64, 36, QVIntRect());
    QVFrameRateChanger changer(30, 30);
    Chain chain = resizerKind ? Chain{resizer, resizer, [&] { return resizer.ResumePushing(); },
                                      upstream, downstream}
                              : Chain{changer, changer, [&] { return changer.ResumePushing(); },
                                      upstream, downstream};
    EXPECT_EQ(row.expected, row.steps(chain));
    if (resizerKind && row.resizerAssertion != nullptr) {
      // Exactly one assertion, so the linking calls that prepare a row must raise none of their
      // own.
      EXPECT_EQ(1u, asserts.Count());
      EXPECT_TRUE(asserts.Saw(row.resizerAssertion));
    } else {
      EXPECT_EQ(0u, asserts.Count());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterControlTest, ::testing::ValuesIn(kControlCases),
                         qvtest::CaseName());

// Both filters accept the call even while unlinked and raise one assertion each, hence 2. This is
// the one control call here where the frame-rate changer raises an assertion too.
TEST(FilterControlTest, DurationIsNotHonoured) {
  qvtest::AssertRecorder asserts;
  QVFrameResizer resizer(64, 36, QVIntRect());
  QVFrameRateChanger changer(30, 30);
  EXPECT_EQ(kQVErrSuccess, resizer.SetDuration(100));
  EXPECT_EQ(kQVErrSuccess, changer.SetDuration(100));
  EXPECT_EQ(2u, asserts.Count());
  EXPECT_TRUE(asserts.Saw("Not honoring duration in this filter"));
}

}  // namespace
