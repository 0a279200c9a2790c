// The timeline arithmetic of QVTNUtils: trimmed regions, branding skips, the recorded
// video's ends and the recording switch-overs.
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNContextFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives each test a fresh context of 60000 ms; the expected times below count on that length. Its
// two helpers let a test state trims and switch-overs as plain number pairs.
class TimelineTimesTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    // An override replaces the base SetUp, so the base has to be called by hand.
    ContextTest::SetUp();
    m_context = MakeContext();
    m_context->SetProjectDuration(60000);
  }
  void SetTrims(const std::vector<std::pair<int, int>>& trims) {
    // Pairs are start and duration. The qualified name is needed because this helper hides the
    // base function of the same name.
    ContextTest::SetTrims(*m_context, trims);
  }
  void SetSwitchOvers(const std::vector<std::pair<int, int>>& entries) {
    // Pairs are type and time in milliseconds, the other way round from trims, where the time
    // comes first.
    ContextTest::SetSwitchOvers(*m_context, entries);
  }
  std::unique_ptr<QVTNContext> m_context;
};

struct TrimTimeCase {
  const char* name;
  int time;
  int afterSkip;
  bool inTrim;
};
QV_PRINT_CASE_NAME(TrimTimeCase)

const TrimTimeCase kTrimTimeCases[] = {
    {"before_the_trim", 999, 999, false},
    {"at_the_trim_start", 1000, 1500, true},
    {"last_trimmed_millisecond", 1499, 1500, true},
    {"at_the_trim_end", 1500, 1500, false},
    {"inside_the_second_trim", 5000, 6000, true},
};

class TrimTimeTest : public TimelineTimesTest, public ::testing::WithParamInterface<TrimTimeCase> {
};

TEST_P(TrimTimeTest, SkipsTheTrimmedRegion) {
  const TrimTimeCase& c = GetParam();
  // A trim covers its start but not its end: {1000, 500} holds 1000 to 1499, and 1500 is already
  // outside. The second trim ends at 4000 + 2000 = 6000, which is where 5000 is moved to.
  SetTrims({{1000, 500}, {4000, 2000}});
  EXPECT_EQ(QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(*m_context, c.time), c.afterSkip);
  EXPECT_EQ(QVTNUtils::IsInTrimmedRegion(*m_context, c.time), c.inTrim);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimTimeTest, ::testing::ValuesIn(kTrimTimeCases),
                         qvtest::CaseName());

// Here both ends of the trim count, unlike in IsInTrimmedRegion: an interval that merely starts at
// 1500 still intersects, and 1501 is the first start that does not.
TEST_F(TimelineTimesTest, IntervalsTouchingATrimIntersectIt) {
  SetTrims({{1000, 500}});
  EXPECT_TRUE(QVTNUtils::DoesTimeIntervalIntersectWithTrim(*m_context, 0, 1000));
  EXPECT_TRUE(QVTNUtils::DoesTimeIntervalIntersectWithTrim(*m_context, 1500, 1600));
  EXPECT_TRUE(QVTNUtils::DoesTimeIntervalIntersectWithTrim(*m_context, 1100, 1200));
  EXPECT_TRUE(QVTNUtils::DoesTimeIntervalIntersectWithTrim(*m_context, 0, 5000));
  EXPECT_FALSE(QVTNUtils::DoesTimeIntervalIntersectWithTrim(*m_context, 1501, 2000));
  EXPECT_FALSE(QVTNUtils::IsRangeCompletelyInTrimmedRegion(*m_context, 1100, 1200));
}

TEST_F(TimelineTimesTest, LastTrimAndTrimAdjustedDuration) {
  EXPECT_EQ(QVTNUtils::GetLastTrimEntry(*m_context).startTimeMS, -1);
  // Compares addresses: without trims the function returns a reference to the shared kNoTrimEntry,
  // so callers can recognise that case by identity.
  EXPECT_EQ(&QVTNUtils::GetLastTrimEntry(*m_context), &kNoTrimEntry);
  SetTrims({{40000, 2000}, {1000, 500}});
  // The trims were given in reverse, so "last" means latest on the timeline and not last added.
  EXPECT_EQ(QVTNUtils::GetLastTrimEntry(*m_context), QVTNTrimEntry(40000, 2000));
  // 60000 - 2000 - 500 = 57500.
  EXPECT_EQ(QVTNUtils::GetTrimAdjustedProjectDuration(*m_context), 57500u);
}

// The end moves back to a trim's start only if that trim reaches the end. With end branding from
// 52000, {50000, 2000} ends exactly there and gives 50000, while {40000, 2000} ends at 42000 and
// leaves 52000.
struct RecordedEndCase {
  const char* name;
  bool endBranding;
  std::pair<int, int> lastTrim;  // {-1, -1}: none
  int expectedEnd;
};
QV_PRINT_CASE_NAME(RecordedEndCase)

const RecordedEndCase kRecordedEndCases[] = {
    {"trim_reaching_the_end_branding", true, {50000, 2000}, 50000},
    {"trim_before_the_end_branding", true, {40000, 2000}, 52000},
    {"no_branding_no_trim", false, {-1, -1}, 60000},
    {"trim_reaching_the_project_end", false, {58000, 2000}, 58000},
};

class RecordedEndTest : public TimelineTimesTest,
                        public ::testing::WithParamInterface<RecordedEndCase> {};

TEST_P(RecordedEndTest, EndsBeforeEndBrandingAndATrailingTrim) {
  const RecordedEndCase& c = GetParam();
  if (c.endBranding) {
    // Type 6 marks the branding spans: 0 to 8000 and 52000 to the end. The recording lies between
    // them.
    SetSwitchOvers({{6, 0}, {1, 8000}, {6, 52000}});
  } else {
    SetSwitchOvers({{1, 0}});
  }
  if (c.lastTrim.first != -1) SetTrims({c.lastTrim});
  EXPECT_EQ(QVTNUtils::GetTrimmedRecordingVideoEndTimeMS(*m_context), c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedEndTest, ::testing::ValuesIn(kRecordedEndCases),
                         qvtest::CaseName());

TEST_F(TimelineTimesTest, BrandingSpansAreSkippedAndRecordingSwitchOversFound) {
  SetSwitchOvers({{6, 0}, {1, 8000}, {6, 52000}});
  EXPECT_EQ(QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(*m_context, 0), 8000);
  EXPECT_EQ(QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(*m_context, 9000), 9000);
  // No switch-over follows the last branding span, so the skip runs to the project's end. A time
  // already past that end is returned as it came.
  EXPECT_EQ(QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(*m_context, 55000), 60000);
  EXPECT_EQ(QVTNUtils::GetTimeAfterSkippingBrandingRegionMS(*m_context, 70000), 70000);
  SetTrims({{8000, 1000}});
  // Both skips apply in turn: branding moves 0 to 8000, and the trim starting there moves it on to
  // 9000.
  EXPECT_EQ(QVTNUtils::GetTrimmedRecordingVideoStartTimeMS(*m_context), 9000);
  EXPECT_EQ(QVTNUtils::GetFirstRecordingSwitchOverEntry(*m_context),
            QVTNSwitchOverEntry(kQVTNSwitchOverPresentationOnly, 8000));
  EXPECT_EQ(QVTNUtils::GetLastRecordingSwitchOverEntry(*m_context),
            QVTNSwitchOverEntry(kQVTNSwitchOverPresentationOnly, 8000));

  // Types 0 and 2 both count as recording, so this time first and last are different entries.
  SetSwitchOvers({{0, 0}, {2, 5000}});
  EXPECT_EQ(QVTNUtils::GetFirstRecordingSwitchOverEntry(*m_context).m_timeMs, 0);
  EXPECT_EQ(QVTNUtils::GetLastRecordingSwitchOverEntry(*m_context).m_timeMs, 5000);
}

TEST_F(TimelineTimesTest, RecordingSwitchOversOfAnEmptySetAreAFault) {
  qvtest::AssertRecorder asserts;
  SetSwitchOvers({});
  QV_EXPECT_KEY(QVTNUtils::GetFirstRecordingSwitchOverEntry(*m_context), "kQVErrorInternal");
  QV_EXPECT_KEY(QVTNUtils::GetLastRecordingSwitchOverEntry(*m_context), "kQVErrorInternal");
  // A set holding nothing but branding has no recording entry and is treated like an empty one.
  SetSwitchOvers({{6, 0}});
  QV_EXPECT_KEY(QVTNUtils::GetFirstRecordingSwitchOverEntry(*m_context), "kQVErrorInternal");
  EXPECT_EQ(asserts.Count(), 3u);
}

TEST_F(TimelineTimesTest, RecordingEndLeavesOutTheEndBrandingWhenItIsOn) {
  // This function goes by the branding settings, as no switch-overs are set here: 60000 - 8000 =
  // 52000.
  EXPECT_EQ(QVTNUtils::GetRecordingEndTimeMS(*m_context), 52000);  // default: 8000 ms clip
  m_context->GetBrandingInfoRW().m_endBrandVideo.m_on = false;
  EXPECT_EQ(QVTNUtils::GetRecordingEndTimeMS(*m_context), 60000);
}

}  // namespace
