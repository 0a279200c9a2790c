// Strokes drawn with the control key held becoming annotations: the key's runs, the shape
// and size tests, overlapping strokes, and where the annotations go on the project's list.
#include "tenareccore/base/QVMouseCoordinateHolder.h"
#include "tenareccore/recording/QVTNAnnotationGenerator.h"
#include "tenareccore/model/records/QVTNAnnotationParams.h"

#include "NamedCases.h"
#include "../QVTNContextFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

const uint64_t kMS = 10000;  // 100-ns ticks
const uint64_t kStepMS = 100;  // between the samples of a stroke

struct Point {
  double x;
  double y;
};
using Stroke = std::vector<Point>;
using SpanList = std::vector<std::pair<uint64_t, uint64_t>>;  // {timestamp, duration}

void AddMouseSample(QVMouseCoordinateHolder& holder, Point p, uint64_t timeMS) {
  holder.m_mouseSamples.push_back({p.x, p.y, timeMS * kMS, holder.m_mouseSamples.size()});
}

// The stroke's samples every kStepMS from `atMS`, the key held at each and released after.
void AddStroke(QVMouseCoordinateHolder& holder, uint64_t atMS, const Stroke& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    AddMouseSample(holder, points[i], atMS + i * kStepMS);
    holder.AddCtrlKeySample(1, (atMS + i * kStepMS) * kMS);
  }
  holder.AddCtrlKeySample(0, (atMS + points.size() * kStepMS - kStepMS / 2) * kMS);
}

QVMouseCoordinateHolder OneStroke(const Stroke& points) {
  QVMouseCoordinateHolder holder;
  AddStroke(holder, 1000, points);
  return holder;
}

Stroke Reversed(Stroke points) { return Stroke(points.rbegin(), points.rend()); }

// A closed stroke round a w x h box, clockwise on screen.
Stroke Box(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}; }

// Presentation 100 pixels wide (so percentages are pixels), limits 5 to 80, lines on with
// a tolerance of 20 percent, the project's first recording.
class AnnotationGeneratorTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    m_context = MakeContext();
    m_context->SetPresentationVideoSize(QVUINTSize(100, 60));
    m_context->SetSubRecordingCount(1);
    QVTNAnnotationParams& params = m_context->GetAnnotationParams();
    params = QVTNAnnotationParams();
    params.m_lineAnnotationEnable = 1;
  }

  QVTNAnnotationParams& Params() { return m_context->GetAnnotationParams(); }
  void SetLimits(double minPercent, double maxPercent) {
    Params().m_minWidthPercentage = Params().m_minHeightPercentage = minPercent;
    Params().m_maxWidthPercentage = Params().m_maxHeightPercentage = maxPercent;
  }

  const std::vector<QVTNAnnotation>& Generate(const QVMouseCoordinateHolder& holder,
                                              int atMS = 8000, unsigned lengthMS = 60000) {
    QVTNAnnotationGenerator::GenerateAnnotations(atMS, lengthMS, holder, *m_context);
    return m_context->GetAnnotationManager().GetAnnotationList();
  }

  // The annotations in list order.
  SpanList Spans() const {
    SpanList spans;
    for (const QVTNAnnotation& a : m_context->GetAnnotationManager().GetAnnotationList()) {
      spans.emplace_back(a.timestamp, a.duration);
    }
    return spans;
  }

  std::unique_ptr<QVTNContext> m_context;
};

// ---- Control-key runs, seen through the annotations they make ----

struct RunCase {
  const char* name;
  std::vector<int16_t> states;  // one every 100 ms from 0
  SpanList spansMS;  // {start, length} of each annotation
};
QV_PRINT_CASE_NAME(RunCase)

const RunCase kRunCases[] = {
    {"released_at_first_then_held_to_the_end", {0, 1, 1, 0, 1}, {{100, 100}, {400, 0}}},
    {"held_from_the_first_sample", {1, 1, 0, 0, 1, 1}, {{0, 100}, {400, 100}}},
    {"held_throughout", {1, 1, 1}, {{0, 200}}},
    {"never_held", {0, 0, 0}, {}},
};

class AnnotationRunTest : public AnnotationGeneratorTest,
                          public ::testing::WithParamInterface<RunCase> {};

TEST_P(AnnotationRunTest, EachRunOfTheHeldKeyIsOneStroke) {
  const RunCase& row = GetParam();
  SetLimits(0, 100);  // every stroke admitted, even a single point
  Params().m_minDuration = 1;
  QVMouseCoordinateHolder holder;
  for (size_t i = 0; i < row.states.size(); ++i) {
    holder.AddCtrlKeySample(row.states[i], i * 100 * kMS);
  }
  for (uint64_t ms = 0; ms < row.states.size() * 100; ms += 50) {
    AddMouseSample(holder, {1, 1}, ms);
  }

  Generate(holder);
  SpanList expected;
  for (const auto& [startMS, lengthMS] : row.spansMS) {
    // A stroke of one instant lasts the minimum duration.
    expected.emplace_back(startMS * kMS, lengthMS == 0 ? 1 : lengthMS * kMS);
  }
  EXPECT_EQ(Spans(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationRunTest, ::testing::ValuesIn(kRunCases),
                         qvtest::CaseName());

// ---- Shapes: closed strokes and the four kinds of line ----

const Stroke kRisingLine = {{0, 10}, {2, 9}, {4, 8}, {6, 7}};  // y falls: rising on screen
const Stroke kFallingLine = {{0, 7}, {2, 8}, {4, 9}, {6, 10}};
// Four samples, so that the means come out exact.
const Stroke kFallingDiagonal = {{0, 0}, {10, 10}, {20, 20}, {30, 30}};
const Stroke kRisingDiagonal = {{0, 30}, {10, 20}, {20, 10}, {30, 0}};

struct ShapeCase {
  const char* name;
  Stroke points;
  bool linesOn;
  QVTNAnnotationDirection direction;
  QVRect rect;
};
QV_PRINT_CASE_NAME(ShapeCase)

const ShapeCase kShapeCases[] = {
    {"clockwise_box", Box(10, 10), true, kQVTNAnnotationClockwise, {0, 0, 10, 10}},
    {"anticlockwise_box", Reversed(Box(10, 10)), true, kQVTNAnnotationAntiClockwise,
     {0, 0, 10, 10}},
    {"rising_left_to_right", kRisingLine, true, kQVTNAnnotationLine2, {0, 7, 6, 10}},
    {"falling_left_to_right", kFallingLine, true, kQVTNAnnotationLine3, {0, 7, 6, 10}},
    {"rising_right_to_left", Reversed(kRisingLine), true, kQVTNAnnotationLine4, {0, 7, 6, 10}},
    {"falling_right_to_left", Reversed(kFallingLine), true, kQVTNAnnotationLine5, {0, 7, 6, 10}},
    // Flat: x and y do not correlate at all, the turned axes do.
    {"horizontal_line", {{0, 5}, {10, 5}, {20, 5}}, true, kQVTNAnnotationLine3, {0, 5, 20, 5}},
    // On an exact diagonal the turned axes do not correlate (0/0); x and y decide.
    {"diagonal_falling", kFallingDiagonal, true, kQVTNAnnotationLine3, {0, 0, 30, 30}},
    {"diagonal_falling_right_to_left", Reversed(kFallingDiagonal), true, kQVTNAnnotationLine5,
     {0, 0, 30, 30}},
    {"diagonal_rising", kRisingDiagonal, true, kQVTNAnnotationLine2, {0, 0, 30, 30}},
    {"diagonal_with_lines_off", kFallingDiagonal, false, kQVTNAnnotationAntiClockwise,
     {0, 0, 30, 30}},
};

class AnnotationShapeTest : public AnnotationGeneratorTest,
                            public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(AnnotationShapeTest, StrokeGetsItsDirectionAndBox) {
  const ShapeCase& row = GetParam();
  SetLimits(0, 80);
  Params().m_lineAnnotationEnable = row.linesOn ? 1 : 0;
  const std::vector<QVTNAnnotation>& list = Generate(OneStroke(row.points));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].direction, row.direction);
  EXPECT_EQ(list[0].rectangle, row.rect);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationShapeTest, ::testing::ValuesIn(kShapeCases),
                         qvtest::CaseName());

TEST(AnnotationLineCorrelationTest, MeasuresStraightnessAndFlagsTheDrawing) {
  QVMouseCoordinateHolder holder;
  for (const Point p : kRisingDiagonal) {
    AddMouseSample(holder, p, holder.m_mouseSamples.size() * 100);
  }
  bool negativeSlope = false;
  bool leftToRight = false;
  EXPECT_EQ(
      QVTNAnnotationGenerator::GetStrokeLineCorrelation(holder, 0, 3, negativeSlope, leftToRight),
      -1.0);
  EXPECT_TRUE(negativeSlope);
  EXPECT_TRUE(leftToRight);

  // Two samples, or a stroke past the last sample, measure nothing and clear the flags.
  EXPECT_EQ(QVTNAnnotationGenerator::GetStrokeLineCorrelation(holder, 0, 1, negativeSlope,
                                                              leftToRight),
            0.0);
  EXPECT_FALSE(negativeSlope || leftToRight);
  negativeSlope = leftToRight = true;
  EXPECT_EQ(QVTNAnnotationGenerator::GetStrokeLineCorrelation(holder, 1, 4, negativeSlope,
                                                              leftToRight),
            0.0);
  EXPECT_FALSE(negativeSlope || leftToRight);
}

TEST(QVMouseCoordinateHolderTest, TurnIsJudgedFromTheSecondSampleAndNothingPastTheEnd) {
  // Counted from the first sample, the step out of (20, -10) and the wider box would tip
  // this stroke anticlockwise.
  QVMouseCoordinateHolder holder;
  for (const Point p : Stroke{{20, -10}, {10, 0}, {10, 10}, {0, 10}}) {
    AddMouseSample(holder, p, holder.m_mouseSamples.size() * 100);
  }
  EXPECT_EQ(holder.IsClockwiseStroke(0, 3), 1);
  QVRect rect;
  holder.GetBoundingRect(0, 3, rect);
  EXPECT_EQ(rect, QVRect(0, -10, 20, 10));

  EXPECT_EQ(holder.IsClockwiseStroke(0, 4), 0);
  rect = QVRect(1, 2, 3, 4);
  holder.GetBoundingRect(0, 4, rect);
  EXPECT_EQ(rect, QVRect(1, 2, 3, 4));
}

// ---- Size limits ----

struct SizeCase {
  const char* name;
  Stroke points;
  bool linesOn;
  bool admitted;
};
QV_PRINT_CASE_NAME(SizeCase)

// Presentation 200 x 100, limits 5 to 20 percent of the width: 10 to 40 pixels both ways.
const SizeCase kSizeCases[] = {
    {"box_within_limits_of_the_width", Box(20, 30), true, true},
    {"box_too_narrow", Box(8, 20), true, false},
    {"box_too_short", Box(20, 8), true, false},
    {"box_too_wide", Box(50, 20), true, false},
    {"box_too_tall", Box(20, 50), true, false},
    {"thin_line", {{0, 10}, {4, 9}, {8, 8}, {12, 7}}, true, true},
    {"thin_line_judged_closed_with_lines_off", {{0, 10}, {4, 9}, {8, 8}, {12, 7}}, false, false},
    {"long_thin_line", {{0, 10}, {20, 9}, {40, 8}, {60, 7}}, true, true},
    {"line_small_both_ways", {{0, 3}, {2, 2}, {4, 1}, {6, 0}}, true, false},
    {"line_large_both_ways", {{0, 60}, {20, 40}, {40, 20}, {60, 0}}, true, false},
};

class AnnotationSizeTest : public AnnotationGeneratorTest,
                           public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AnnotationSizeTest, ClosedStrokeMustFitEveryLimitALineOnlyOneWay) {
  const SizeCase& row = GetParam();
  m_context->SetPresentationVideoSize(QVUINTSize(200, 100));
  SetLimits(5, 20);
  Params().m_lineAnnotationEnable = row.linesOn ? 1 : 0;
  EXPECT_EQ(Generate(OneStroke(row.points)).size(), row.admitted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationSizeTest, ::testing::ValuesIn(kSizeCases),
                         qvtest::CaseName());

TEST_F(AnnotationGeneratorTest, StrokesOfOneOrTwoSamplesHaveAnEmptyBox) {
  QVMouseCoordinateHolder holder;
  AddStroke(holder, 1000, {{30, 30}});
  AddStroke(holder, 3000, {{0, 0}, {50, 50}});
  SetLimits(0, 80);
  const std::vector<QVTNAnnotation>& list = Generate(holder);
  ASSERT_EQ(list.size(), 2u);
  for (const QVTNAnnotation& a : list) {
    EXPECT_EQ(a.rectangle, QVRect(0, 0, 0, 0));
    EXPECT_EQ(a.direction, kQVTNAnnotationAntiClockwise);
  }
  // So any minimum size rejects them.
  SetLimits(0.01, 80);
  EXPECT_TRUE(Generate(holder).empty());
}

// ---- Strokes in time ----

TEST_F(AnnotationGeneratorTest, StrokeStartingWhileTheLastAnnotationShowsMakesNone) {
  // Each box stroke lasts 400 ms and shows for the minimum of 1000 ms.
  Params().m_minDuration = 1000 * kMS;
  QVMouseCoordinateHolder holder;
  AddStroke(holder, 1000, Box(10, 10));
  AddStroke(holder, 1600, Box(20, 20));
  AddStroke(holder, 2600, Box(30, 30));
  Generate(holder);
  EXPECT_EQ(Spans(), (SpanList{{1000 * kMS, 1000 * kMS}, {2600 * kMS, 1000 * kMS}}));

  // A stroke starting exactly when the last annotation ends is kept.
  QVMouseCoordinateHolder touching;
  AddStroke(touching, 1000, Box(10, 10));
  AddStroke(touching, 2000, Box(20, 20));
  Generate(touching);
  EXPECT_EQ(Spans(), (SpanList{{1000 * kMS, 1000 * kMS}, {2000 * kMS, 1000 * kMS}}));

  // A rejected stroke holds back nothing.
  QVMouseCoordinateHolder rejected;
  AddStroke(rejected, 1000, Box(2, 2));
  AddStroke(rejected, 1600, Box(20, 20));
  Generate(rejected);
  EXPECT_EQ(Spans(), (SpanList{{1600 * kMS, 1000 * kMS}}));
}

// A stroke that starts past the recording's end (its mouse file's times run on past its
// video) makes no annotation: it would show over the next recording or past the talk.
TEST_F(AnnotationGeneratorTest, StrokeStartingPastTheRecordingsEndMakesNone) {
  QVMouseCoordinateHolder holder;
  AddStroke(holder, 1000, Box(10, 10));
  AddStroke(holder, 5000, Box(20, 20));
  Generate(holder, 8000, 5000);
  EXPECT_EQ(Spans(), (SpanList{{1000 * kMS, 500 * kMS}}));
}

TEST_F(AnnotationGeneratorTest, RunWithoutMouseSamplesLeavesThemToTheNextRun) {
  QVMouseCoordinateHolder holder;
  // The key is held briefly at 500 ms while the mouse samples start at 1000 ms.
  holder.AddCtrlKeySample(1, 500 * kMS);
  holder.AddCtrlKeySample(0, 600 * kMS);
  AddStroke(holder, 1000, Box(10, 10));
  const std::vector<QVTNAnnotation>& list = Generate(holder);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].timestamp, 1000 * kMS);
  EXPECT_EQ(list[0].rectangle, QVRect(0, 0, 10, 10));
}

// ---- Place on the project's annotation list ----

TEST_F(AnnotationGeneratorTest, FirstRecordingReplacesTheList) {
  QVTNAnnotationManager& manager = m_context->GetAnnotationManager();
  manager.push_back(QVTNAnnotation(QVRect(0, 0, 5, 5), 9000 * kMS, kMS, kQVTNAnnotationClockwise));
  // Its samples' times are the timestamps, wherever the recording starts.
  Generate(OneStroke(Box(10, 10)), 20000);
  EXPECT_EQ(Spans(), (SpanList{{1000 * kMS, 500 * kMS}}));
}

TEST_F(AnnotationGeneratorTest, LaterRecordingInsertsAtItsPlaceAfterTheBeginClip) {
  m_context->SetSubRecordingCount(2);
  // The begin clip's length counts even while the clip is off.
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_on = false;
  m_context->GetBrandingInfoRW().m_beginBrandVideo.m_durationMS = 8000;
  QVTNAnnotationManager& manager = m_context->GetAnnotationManager();
  auto reset = [&manager] {
    manager.clear();
    for (uint64_t ms : {10000, 30000}) {
      manager.push_back(
          QVTNAnnotation(QVRect(0, 0, 5, 5), ms * kMS, kMS, kQVTNAnnotationClockwise));
    }
  };

  // A recording of 5 s at 28 s on the timeline: 20 s after the begin clip.
  reset();
  QVMouseCoordinateHolder holder;
  AddStroke(holder, 1000, Box(10, 10));
  AddStroke(holder, 3000, Box(20, 20));
  Generate(holder, 28000, 5000);
  std::vector<uint64_t> startsMS;
  for (const auto& span : Spans()) startsMS.push_back(span.first / kMS);
  EXPECT_EQ(startsMS, (std::vector<uint64_t>{10000, 21000, 23000, 35000}));

  // A recording without strokes still moves the later annotations.
  reset();
  Generate(QVMouseCoordinateHolder(), 28000, 5000);
  EXPECT_EQ(Spans(), (SpanList{{10000 * kMS, kMS}, {35000 * kMS, kMS}}));
}

}  // namespace
