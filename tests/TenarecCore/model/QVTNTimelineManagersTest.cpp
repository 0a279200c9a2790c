// The editing rules of the timeline managers: trims, pan-and-zoom keys, switch-overs,
// clips with the timeline shifts they cause, timed texts and triggers.
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNContextFixture.h"
#include "../QVTNTimelineText.h"
#include "TempFiles.h"

#include "QVLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qvtest::Text;

// A context without branding clips, 60000 ms long, switch-over transitions of 1000 ms.
class TimelineTest : public qvtest::ContextTest {
 protected:
  // The base class prepares the files first, then the context is built, then the branding is
  // switched off. Both the flag and the duration are cleared so that tests can count times from 0
  // without a clip in the way.
  void SetUp() override {
    ContextTest::SetUp();
    m_context = MakeContext();
    QVTNBrandingInfo& branding = m_context->GetBrandingInfoRW();
    branding.m_beginBrandVideo.m_on = false;
    branding.m_beginBrandVideo.m_durationMS = 0;
    branding.m_endBrandVideo.m_on = false;
    branding.m_endBrandVideo.m_durationMS = 0;
    m_context->SetProjectDuration(60000);
    // The transition time is a static member shared by all contexts in the process. It is set
    // again before each test because one test below raises it to 3000.
    QVTNTransformManager::m_switchOverTransitionTimeMS = 1000;
  }

  void SetTrims(const std::vector<std::pair<int, int>>& trims) {
    ContextTest::SetTrims(*m_context, trims);
  }
  void SetSwitchOvers(const std::vector<std::pair<int, int>>& entries) {
    ContextTest::SetSwitchOvers(*m_context, entries);
  }
  // The manager takes ownership of a completely new set, so a second call within a test replaces
  // the earlier keys and does not add to them.
  static void SetKeys(QVTNPanZoomsManager& manager, const std::vector<QVTNPanZoomEntry>& keys) {
    manager.SetEntries(std::make_unique<QVTNPanZoomEntrySet>(keys.begin(), keys.end()));
  }
  // Titles and captions are added with one string here, while lower thirds pass two, a name and a
  // role.
  static std::vector<QVString> Texts(const char* text) { return {text}; }

  std::unique_ptr<QVTNContext> m_context;
};

// ---- Trims -----------------------------------------------------------------------------

struct TrimAddCase {
  const char* name;
  std::vector<std::pair<int, int>> present;
  // A clip of 8000 ms protects the time before 8000. A trim 1000+10000 ends at 11000, so its start
  // moves up and 3000 ms remain. A trim 1000+500 ends before the clip does and disappears.
  int beginMS;  // begin-branding clip, 0: none
  // In the project of 60000 ms, a clip of 8000 begins at 52000. A trim 51000+5000 is cut to 1000
  // ms. One that starts exactly at 52000 is kept as an entry of length 0.
  int endMS;    // end-branding clip, 0: none
  int start;
  int duration;
  // The trims in time order, written as start+duration in milliseconds and separated by blanks. An
  // empty text means no trims.
  const char* expected;
};
QV_PRINT_CASE_NAME(TrimAddCase)

const TrimAddCase kTrimAddCases[] = {
    {"short_is_stretched_to_minimum", {}, 0, 0, 5000, 100, "5000+500"},
    {"negative_start_adds_nothing", {}, 0, 0, -1, 900, ""},
    {"begin_branding_moves_the_start_up", {}, 8000, 0, 1000, 10000, "8000+3000"},
    {"begin_branding_swallows_a_short_trim", {}, 8000, 0, 1000, 500, ""},
    {"end_branding_cuts_to_zero_length", {}, 0, 8000, 52000, 500, "52000+0"},
    {"end_branding_cuts_the_end", {}, 0, 8000, 51000, 5000, "51000+1000"},
    {"gap_below_2000_merges", {{10000, 1000}}, 0, 0, 12500, 500, "10000+3000"},
    {"gap_of_exactly_2000_stays_separate", {{10000, 1000}}, 0, 0, 13000, 500,
     "10000+1000 13000+500"},
    {"new_trim_over_several_replaces_them",
     {{2000, 1000}, {5000, 1000}, {30000, 1000}}, 0, 0, 1000, 19000, "1000+19000 30000+1000"},
    {"placed_before_a_later_trim", {{20000, 500}}, 0, 0, 5000, 500, "5000+500 20000+500"},
    {"only_the_first_neighbour_merges_by_proximity", {{10000, 1000}, {14000, 1000}}, 0, 0,
     12000, 1500, "10000+3500 14000+1000"},
    {"merged_range_swallows_overlapped_trims", {{10000, 1000}, {12000, 1000}, {16000, 500}}, 0,
     0, 11500, 5000, "10000+6500"},
};

class TrimAddTest : public TimelineTest, public ::testing::WithParamInterface<TrimAddCase> {};

TEST_P(TrimAddTest, AddsByTheTrimRules) {
  const TrimAddCase& c = GetParam();
  // The branding must be in place before Add, which cuts the new trim by it. A duration of 0 in
  // the row switches the clip off.
  QVTNBrandingInfo& branding = m_context->GetBrandingInfoRW();
  branding.m_beginBrandVideo.m_on = c.beginMS != 0;
  branding.m_beginBrandVideo.m_durationMS = c.beginMS;
  branding.m_endBrandVideo.m_on = c.endMS != 0;
  branding.m_endBrandVideo.m_durationMS = c.endMS;
  SetTrims(c.present);
  // A new trim is first stretched to 500 ms, then cut by the branding, so a result may still be
  // shorter. It merges with a trim less than 2000 ms away: 12500 is 1500 after the end of
  // 10000+1000 and gives 10000+3000, while 13000, exactly 2000 after, stays separate.
  m_context->GetTrimsManager().Add(c.start, c.duration);
  // Nearness joins one neighbour only. A trim 12000+1500 joins the one ending at 11000 and ends at
  // 13500, yet the trim at 14000 stays. Overlap is different: 11500+5000 grows to 10000 to 16500
  // and swallows the trims at 12000 and 16000.
  EXPECT_EQ(Text(m_context->GetTrimEntries()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimAddTest, ::testing::ValuesIn(kTrimAddCases),
                         qvtest::CaseName());

// Trims as a project file stored them, held to the editor's rules when it opens: what the
// editor makes stays as it is, shorter ones are made as Add makes them.
struct StoredTrimsCase {
  const char* name;
  std::vector<std::pair<int, int>> stored;
  // There is no field for an end clip, because SetUp has switched it off. The stored trim
  // 59900+100 is therefore short on account of the project's end at 60000.
  int beginMS;  // begin-branding clip, 0: none
  const char* expected;
};
QV_PRINT_CASE_NAME(StoredTrimsCase)

const StoredTrimsCase kStoredTrimsCases[] = {
    // Short where the branding's end and the project's end cut them; 1500 ms apart as a
    // merge can leave them.
    {"editors_own_trims_stay", {{8000, 100}, {10000, 1000}, {12500, 1000}, {59900, 100}}, 8000,
     "8000+100 10000+1000 12500+1000 59900+100"},
    {"trim_of_10_ms_is_made_500", {{5000, 10}}, 0, "5000+500"},
    {"short_trim_merges_with_the_one_before", {{10000, 1000}, {11500, 10}}, 0, "10000+2000"},
    {"overlapping_trims_join", {{10000, 1000}, {10500, 2000}}, 0, "10000+2500"},
};

class StoredTrimsTest : public TimelineTest,
                        public ::testing::WithParamInterface<StoredTrimsCase> {};

TEST_P(StoredTrimsTest, FollowTheEditorsRules) {
  const StoredTrimsCase& c = GetParam();
  QVTNBrandingInfo& branding = m_context->GetBrandingInfoRW();
  branding.m_beginBrandVideo.m_on = c.beginMS != 0;
  branding.m_beginBrandVideo.m_durationMS = c.beginMS;
  // The trims go in as a file would hold them, without passing through Add, so short and
  // overlapping ones reach the call below unchanged.
  SetTrims(c.stored);
  // A trim of 11500+10 is stretched to 500 ms and then lies within 2000 ms of the one ending at
  // 11000, so the two become 10000+2000. The trims 1500 ms apart in the first row are long enough
  // already and are not merged.
  m_context->GetTrimsManager().ApplyRulesToStored();
  // For overlaps the later end counts: 10000 to 11000 and 10500 to 12500 become 10000+2500, not
  // the sum of both durations.
  EXPECT_EQ(Text(m_context->GetTrimEntries()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredTrimsTest, ::testing::ValuesIn(kStoredTrimsCases),
                         qvtest::CaseName());

TEST_F(TimelineTest, TrimAddAndDeleteAreLogged) {
  const auto log = qvtest::TempPath("log.txt");
  gQVLogger.SetLogFilePath(log.string());
  // The path is set first, so that what is logged from here on goes to this test's own file.
  gQVLogger.LogEnableAtRuntime(true);
  m_context->GetTrimsManager().Add(5000, 100);
  m_context->GetTrimsManager().Delete(4000);  // no such trim: no change
  EXPECT_EQ(Text(m_context->GetTrimEntries()), "5000+500");
  m_context->GetTrimsManager().Delete(5000);
  EXPECT_EQ(Text(m_context->GetTrimEntries()), "");
  // The logger is global and outlives the test. Left on, it would keep recording what later tests
  // do.
  gQVLogger.LogEnableAtRuntime(false);
  const std::string text = qvtest::ReadFileBytes(log);
  EXPECT_NE(text.find("QVTNTrims::Add @5000"), std::string::npos) << text;
  EXPECT_NE(text.find("QVTNTrims::Delete(timeMS: 5000)"), std::string::npos) << text;
}

struct MarkerCase {
  const char* name;
  // The trims in the test run from 10000 to 11000 and from 30000 to 31000, so a time of 12500 lies
  // 1500 after the end of the first and 8000 lies 2000 before its start.
  int time;
  // Adds an unfinished trim at 7000. It is expected to win even at 10500, which lies inside a
  // finished trim.
  bool pending;
  bool startEnabled;
  bool endEnabled;
  int selectedStart;  // -2: selection left alone
};
QV_PRINT_CASE_NAME(MarkerCase)

const MarkerCase kMarkerCases[] = {
    {"inside_the_trim", 10500, false, true, true, 10000},
    {"at_the_trim_start", 10000, false, true, true, 10000},
    {"at_the_trim_end", 11000, false, true, true, 10000},
    {"1500_after_the_end", 12500, false, true, true, 10000},
    {"2001_after_the_end", 13001, false, true, false, -2},
    {"2000_before_the_start", 8000, false, true, false, 10000},
    {"far_from_any_trim", 1000, false, true, false, -2},
    {"pending_trim_wins", 10500, true, false, true, 7000},
};

class TrimMarkerTest : public TimelineTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(TrimMarkerTest, EnablesMarkersForTheNearTrim) {
  const MarkerCase& c = GetParam();
  SetTrims({{10000, 1000}, {30000, 1000}});
  QVTNTrimsManager& trims = m_context->GetTrimsManager();
  // The duration of -1 marks a trim whose end is not set yet. That is why the row expects the
  // start marker to be off and the end marker to be on.
  if (c.pending) trims.pendingTrim = std::make_unique<QVTNTrimEntry>(7000, -1);
  // Both start with the opposite of what a time far from any trim gives, so that case fails unless
  // the call writes both of them.
  bool start = false;
  bool end = true;
  // The value -2 cannot be a real start, so finding it afterwards shows that the call left the
  // selection alone.
  QVTNTrimEntry selected(-2, -2);
  trims.GetStartEndMarkerEnabledAndSelectedEntry(c.time, start, end, &selected);
  EXPECT_EQ(start, c.startEnabled);
  EXPECT_EQ(end, c.endEnabled);
  // Selection and end marker are separate results. 2000 ms before a trim it is selected but its
  // end marker is off, while 1500 ms after it both hold. At 2001 ms after the end neither does.
  EXPECT_EQ(selected.startTimeMS, c.selectedStart);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimMarkerTest, ::testing::ValuesIn(kMarkerCases),
                         qvtest::CaseName());

// ---- Pan and zoom ----------------------------------------------------------------------------

struct PanZoomCase {
  const char* name;
  std::vector<QVTNPanZoomEntry> present;
  QVTNPanZoomEntry change;  // time, speed, x, y, zoom of the edit
  // How far apart keys may be and still count as near depends on this scale: the smaller it is,
  // the wider the limits in milliseconds. Zero, negative and huge values are valid input and end
  // at one of the extremes.
  double scale;
  // The keys in time order, written as time:speed:(x,y)xzoom.
  const char* expected;
};
QV_PRINT_CASE_NAME(PanZoomCase)

const QVTNPanZoomSpeed kS1 = kQVTNPanZoomSpeed1;
// Edits beside an existing key use speed 3 while the existing keys have speed 1, so the expected
// text shows whose speed was kept.
const QVTNPanZoomSpeed kS3 = kQVTNPanZoomSpeed3;

// With scale 0.01 and a key at 5000, an edit at 5390 is near and changes the key in place, one at
// 6000 removes it and sets its own key, and one at 7600 leaves it and adds a second. With scale
// 0.001, even 6900 is near, as 1900 is below 2000.
const PanZoomCase kPanZoomCases[] = {
    {"first_key", {}, {5000, kS1, .3, .3, 2}, 0.01, "5000:1:(0.3,0.3)x2"},
    {"first_key_unzoomed_disappears", {}, {5000, kS1, 0, 0, 1}, 0.01, ""},
    {"near_key_takes_the_values_and_keeps_its_time", {{5000, kS1, .3, .3, 2}},
     {5390, kS3, .6, .6, 3}, 0.01, "5000:3:(0.6,0.6)x3"},
    {"key_within_far_is_replaced", {{5000, kS1, .3, .3, 2}}, {6000, kS3, .6, .6, 3}, 0.01,
     "6000:3:(0.6,0.6)x3"},
    {"key_beyond_far_stays", {{5000, kS1, .3, .3, 2}}, {7600, kS3, .6, .6, 3}, 0.01,
     "5000:1:(0.3,0.3)x2 7600:3:(0.6,0.6)x3"},
    {"same_values_as_the_previous_key_change_its_speed", {{5000, kS1, .3, .3, 2}},
     {9000, kS3, .3, .3, 2}, 0.01, "5000:3:(0.3,0.3)x2"},
    {"invisible_change_is_thinned_out", {{5000, kS1, .3, .3, 2}}, {9000, kS3, .32, .3, 2}, 0.01,
     "5000:1:(0.3,0.3)x2"},
    {"next_key_without_visible_change_is_thinned_out",
     {{5000, kS1, .3, .3, 2}, {12000, kS1, .6, .6, 3}}, {9000, kS3, .61, .6, 3}, 0.01,
     "5000:1:(0.3,0.3)x2 9000:3:(0.61,0.6)x3"},
    {"scale_0_001_has_near_2000", {{5000, kS1, .3, .3, 2}}, {6900, kS3, .6, .6, 3}, 0.001,
     "5000:3:(0.6,0.6)x3"},
    {"scale_0_001_has_far_15000", {{5000, kS1, .3, .3, 2}}, {19000, kS3, .6, .6, 3}, 0.001,
     "19000:3:(0.6,0.6)x3"},
    {"zero_scale_uses_the_widest_limits", {{5000, kS1, .3, .3, 2}}, {6900, kS3, .6, .6, 3}, 0.0,
     "5000:3:(0.6,0.6)x3"},
    {"negative_scale_uses_the_narrowest_limits", {{5000, kS1, .3, .3, 2}},
     {5300, kS3, .6, .6, 3}, -1.0, "5300:3:(0.6,0.6)x3"},
    {"huge_scale_uses_the_narrowest_limits", {{5000, kS1, .3, .3, 2}}, {5300, kS3, .6, .6, 3},
     1e300, "5300:3:(0.6,0.6)x3"},
};

class PanZoomChangeTest : public TimelineTest, public ::testing::WithParamInterface<PanZoomCase> {
};

TEST_P(PanZoomChangeTest, ChangesByTheKeyRules) {
  const PanZoomCase& c = GetParam();
  QVTNPanZoomsManager& manager = m_context->GetPresenterPanZoomsManager();
  SetKeys(manager, c.present);
  // The arguments are passed in the order x, y, zoom, speed, which differs from the order of the
  // fields in an entry, where the speed comes right after the time.
  manager.Change(c.change.time, c.change.x, c.change.y, c.change.zoom, c.change.speed, c.scale);
  // After the edit, keys that change nothing visible are removed. A shift from 0.3 to 0.32 at zoom
  // 2 leaves no new key. Values equal to the previous key's are a special case: they add no key
  // but pass their speed to it.
  EXPECT_EQ(Text(manager.GetEntries()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanZoomChangeTest, ::testing::ValuesIn(kPanZoomCases),
                         qvtest::CaseName());

TEST_F(TimelineTest, PanZoomChangeRefusesTimeMinusOneAndAScaleThatIsNotANumber) {
  qvtest::AssertRecorder asserts;
  QVTNPanZoomsManager& manager = m_context->GetPresentationPanZoomsManager();
  SetKeys(manager, {{5000, kS1, .3, .3, 2}});
  manager.Change(-1, .6, .6, 3, kS3, 0.01);
  EXPECT_TRUE(asserts.Saw("invalid time in QVTNPanZoomsManager::Change"));
  // Every ordered comparison with NaN is false, so limits alone would not catch it the way they
  // catch negative or huge scales. It has to be refused by a check of its own.
  manager.Change(5000, .6, .6, 3, kS3, std::numeric_limits<double>::quiet_NaN());
  // One assertion for the time and one for the scale. Both calls return normally, and the key
  // stays as it was.
  EXPECT_EQ(asserts.Count(), 2u);
  EXPECT_EQ(Text(manager.GetEntries()), "5000:1:(0.3,0.3)x2");
}

TEST_F(TimelineTest, InsertedRecordingShowsUnzoomedThenTheZoomComesBack) {
  QVTNPanZoomsManager& manager = m_context->GetPresenterPanZoomsManager();
  manager.InsertUnzoomedRegion(10000, 5000);  // no keys: nothing
  EXPECT_EQ(Text(manager.GetEntries()), "");
  SetKeys(manager, {{0, kS1, .3, .3, 2}});
  manager.InsertUnzoomedRegion(10000, 5000);
  // The region from 10000 to 15000 gets an unzoomed key at its start and, at its end, a copy of
  // the view that was in force, taken from the key at 0.
  EXPECT_EQ(Text(manager.GetEntries()),
            "0:1:(0.3,0.3)x2 10000:2:(0,0)x1 15000:1:(0.3,0.3)x2");
  SetKeys(manager, {{0, kS1, .3, .3, 2}, {8000, kS1, 0, 0, 1}});
  // The key in force at 10000 is the unzoomed one at 8000, so there is nothing to suspend and no
  // keys are added. The zoomed key at 0 does not count any more.
  manager.InsertUnzoomedRegion(10000, 5000);  // not zoomed there: nothing
  EXPECT_EQ(Text(manager.GetEntries()), "0:1:(0.3,0.3)x2 8000:1:(0,0)x1");
}

// ---- Switch-overs -------------------------------------------------------------------------

struct SwitchOverCase {
  const char* name;
  // Type 6 is the entry without a layout that stands at a branding clip. The other numbers are
  // layouts. The expected text writes the entries as type@time.
  std::vector<std::pair<int, int>> present;  // type, time
  int type;
  int time;
  const char* expected;
};
QV_PRINT_CASE_NAME(SwitchOverCase)

const SwitchOverCase kSwitchOverCases[] = {
    {"first_recording_entry_takes_the_new_type", {{6, 0}, {1, 8000}}, 2, 8500, "6@0 2@8000"},
    {"new_layout_later", {{6, 0}, {1, 8000}}, 0, 20000, "6@0 1@8000 0@20000"},
    {"entry_within_the_transition_is_dropped", {{6, 0}, {1, 8000}, {0, 20000}}, 2, 20500,
     "6@0 1@8000 2@20500"},
    {"layout_in_force_moves_to_the_new_time", {{6, 0}, {1, 8000}, {0, 20000}}, 0, 25000,
     "6@0 1@8000 0@25000"},
    {"layout_in_force_at_the_first_recording_stays", {{6, 0}, {1, 8000}}, 1, 12000,
     "6@0 1@8000"},
    {"first_entry_without_branding_takes_the_new_type", {{0, 0}}, 3, 500, "3@0"},
    {"next_entry_within_the_transition_is_dropped", {{0, 0}, {1, 10000}}, 2, 9500,
     "0@0 2@9500"},
    {"next_entry_of_the_same_type_is_dropped", {{0, 0}, {1, 5000}, {2, 10000}}, 2, 5000,
     "0@0 2@5000"},
    {"next_branding_entry_stays", {{0, 0}, {6, 10000}}, 1, 9500, "0@0 1@9500 6@10000"},
    {"layout_already_in_force_adds_nothing", {{0, 0}, {1, 5000}, {0, 10000}}, 0, 5000, "0@0"},
    {"runs_of_one_layout_collapse", {{0, 0}, {0, 5000}}, 1, 20000, "0@0 1@20000"},
};

class SwitchOverChangeTest : public TimelineTest,
                             public ::testing::WithParamInterface<SwitchOverCase> {};

TEST_P(SwitchOverChangeTest, ChangesByTheSpacingRules) {
  const SwitchOverCase& c = GetParam();
  SetSwitchOvers(c.present);
  // An entry closer than the 1000 ms transition gives way: a change at 20500 drops the one at
  // 20000, and one at 9500 drops the one at 10000. The first entry of the recording is the
  // exception. It takes the new type and keeps its time, so a change at 8500 alters the entry at
  // 8000.
  m_context->GetSwitchOversManager().Change(static_cast<QVTNSwitchOverEntryType>(c.type), c.time);
  // Neighbours with the same layout are joined afterwards. Setting layout 0 at 5000 in 0@0 1@5000
  // 0@10000 leaves three equal entries in a row, of which 0@0 remains. A branding entry is not
  // dropped even when it is 500 ms away.
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchOverChangeTest, ::testing::ValuesIn(kSwitchOverCases),
                         qvtest::CaseName());

TEST_F(TimelineTest, SpacingFollowsTheTransitionTime) {
  // The context already exists at this point, so the spacing has to be read when Change runs. The
  // entries are 2500 ms apart, which is less than 3000, so the one at 10000 goes. With 1000 it
  // would stay.
  QVTNTransformManager::m_switchOverTransitionTimeMS = 3000;
  SetSwitchOvers({{0, 0}, {1, 10000}});
  m_context->GetSwitchOversManager().Change(kQVTNSwitchOverPIPLeft, 12500);
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "0@0 4@12500");
}

TEST_F(TimelineTest, MirroringTheNextLayoutSetsTheDefaultPosition) {
  SetSwitchOvers({{6, 0}, {2, 8000}, {5, 20000}});
  QVTNSwitchOversManager& manager = m_context->GetSwitchOversManager();
  // The call changes the first entry later than the given time, here the one at 8000. Type 2 turns
  // into its mirror image 3, and the default side follows for side-by-side layouts.
  manager.ToggleSwitchoverLeftRight(7999);
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 3@8000 5@20000");
  EXPECT_EQ(m_context->GetDefaultPresenterPositionInSideBySide(), kQVTNSpatialPositionRight);
  // An entry exactly at the given time does not count as later, so this call reaches the one at
  // 20000. It turns 5 into 4 and sets the separate default for picture-in-picture.
  manager.ToggleSwitchoverLeftRight(8000);
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 3@8000 4@20000");
  EXPECT_EQ(m_context->GetDefaultPresenterPositionInPIP(), kQVTNSpatialPositionTopLeft);
  manager.ToggleSwitchoverLeftRight(20000);  // nothing later
  manager.ToggleSwitchoverLeftRight(-1);     // a branding entry: nothing
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 3@8000 4@20000");
}

TEST_F(TimelineTest, NoLayoutEntriesAreRemovedFromEitherEnd) {
  SetSwitchOvers({{6, 0}, {1, 8000}, {6, 52000}});
  QVTNSwitchOversManager& manager = m_context->GetSwitchOversManager();
  manager.RemoveLastNoLayoutEntry();
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 1@8000");
  manager.RemoveFirstNoLayoutEntry();
  // The second call finds a real layout in first place and must leave it. Removing entries without
  // looking at their type would empty the set here.
  manager.RemoveFirstNoLayoutEntry();
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "1@8000");
}

// ---- Clips and the timeline shift -------------------------------------------------------------

class ClipsTest : public TimelineTest {
 protected:
  // One 10000 ms recording with one entry of each kind at 2000 ms.
  void SetUp() override {
    // The base class has to run first, since it creates the context that the lines below fill.
    TimelineTest::SetUp();
    m_context->SetProjectDuration(10000);
    // The entry is assigned directly and not passed to Add, so nothing on the timeline shifts. For
    // the same reason the project duration had to be set by hand above.
    m_context->GetClipsManager().GetEntries() = {{0, 10000, kClipTypeRecording, 1}};
    m_context->GetTriggersManager().Add(2000, "Slide 2", kQVTNTriggerSlideChange);
    SetSwitchOvers({{1, 0}, {0, 2000}});
    m_context->GetLowerThirdsManager().Add(2000, 1000, {"Name", "Role"});
    m_context->GetTitleTextsManager().Add(2000, 1000, Texts("Title"), kQVTNTextPositionCenter);
    m_context->GetClosedCaptionManager().Add(2000, 1000, Texts("Caption"), 1);
    SetKeys(m_context->GetPresenterPanZoomsManager(), {{2000, kS1, .3, .3, 2}});
    SetKeys(m_context->GetPresentationPanZoomsManager(), {{2000, kS1, .3, .3, 2}});
    // The trim starts at 3000 and not at 2000 like the other entries, so its expected times are
    // 1000 ms later throughout the tests.
    SetTrims({{3000, 500}});
  }
  // Puts everything a clip change may move into one text, so a single comparison also catches
  // entries that should have stayed. For pan and zoom it reads the time of the first key, so both
  // sets must hold at least one.
  std::string Timeline() const {
    return "triggers " + Text(m_context->GetTriggerEntries()) + " | switch " +
           Text(m_context->GetSwitchOverEntries()) + " | lower " +
           Text(m_context->GetLowerThirdEntries()) + " | titles " +
           Text(m_context->GetTitleTextEntries()) + " | captions " +
           Text(m_context->GetClosedCaptionEntries()) + " | presenter " +
           std::to_string(m_context->GetPresenterPanZoomsManager().GetEntries().begin()->time) +
           " | presentation " +
           std::to_string(m_context->GetPresentationPanZoomsManager().GetEntries().begin()->time) +
           " | trims " + Text(m_context->GetTrimEntries()) + " | duration " +
           std::to_string(m_context->GetProjectDuration());
  }
};

TEST_F(ClipsTest, BeginBrandingClipGoesFirstAndMovesAllButTitlesAndCaptions) {
  m_context->GetClipsManager().Add(8000, kClipTypeBrandBegin, -1, -1);
  EXPECT_EQ(Text(m_context->GetClipEntries()), "1:0-8000:-1 3:0-10000:1");
  // Entries move by the clip's 8000 ms, for example the trigger from 2000 to 10000. The titles
  // stay because their timeline includes the opening clip whether it is on or off. A new entry 6@0
  // covers the clip itself.
  EXPECT_EQ(Timeline(),
            "triggers 10000 | switch 6@0 1@8000 0@10000 | lower 10000 | titles 2000 | "
            "captions 2000 | presenter 10000 | presentation 10000 | trims 11000+500 | "
            "duration 18000");
}

TEST_F(ClipsTest, EndBrandingClipGoesLastWithItsNoLayoutEntry) {
  m_context->GetClipsManager().Add(8000, kClipTypeBrandEnd, -1, -1);
  EXPECT_EQ(Text(m_context->GetClipEntries()), "3:0-10000:1 2:0-8000:-1");
  // The recording ends at 10000, so the entry for the closing clip is placed there and nothing
  // before it moves.
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "1@0 0@2000 6@10000");
  EXPECT_EQ(m_context->GetProjectDuration(), 18000u);
}

TEST_F(ClipsTest, RecordingInsideARecordingSplitsIt) {
  m_context->GetClipsManager().Add(4000, kClipTypeRecording, 2, 1500);
  // The insertion point is 1500 ms into the only clip, which becomes 0-1500 and 1500-10000 around
  // the new 4000 ms. Both parts keep recording number 1.
  EXPECT_EQ(Text(m_context->GetClipEntries()), "3:0-1500:1 3:0-4000:2 3:1500-10000:1");
  // What lies after 1500 moves by 4000, from 2000 to 6000, while the layout at 0 stays in front.
  // Titles move this time, unlike for a branding clip. Captions do not.
  EXPECT_EQ(Timeline(),
            "triggers 6000 | switch 1@0 0@6000 | lower 6000 | titles 6000 | captions 2000 | "
            "presenter 6000 | presentation 6000 | trims 7000+500 | duration 14000");
}

TEST_F(ClipsTest, RecordingAtABoundaryOrPastTheEndIsPlacedThere) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  // The time 8000 is the boundary between the opening clip and the recording, so the new take fits
  // between them and neither clip is split.
  clips.Add(3000, kClipTypeRecording, 2, 8000);
  // The project is 21000 ms long by now. A time beyond that puts the take behind the last clip and
  // leaves no gap.
  clips.Add(1000, kClipTypeRecording, 3, 99999);
  EXPECT_EQ(Text(m_context->GetClipEntries()),
            "1:0-8000:-1 3:0-3000:2 3:0-10000:1 3:0-1000:3");
}

TEST_F(ClipsTest, SplittingABrandingClipIsRefusedAndChangesNothing) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  // Taken before the refused call, so the comparison at the end proves that neither clips nor
  // timeline entries were touched before the error was raised.
  const std::string before = Text(m_context->GetClipEntries()) + Timeline();
  qvtest::AssertRecorder asserts;
  // The time 3000 lies inside the opening clip, which runs from 0 to 8000. It would have to be cut
  // in two to make room.
  QV_EXPECT_KEY(clips.Add(4000, kClipTypeRecording, 2, 3000), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Spliting non-rec clips not allowed"));
  EXPECT_EQ(Text(m_context->GetClipEntries()) + Timeline(), before);
}

TEST_F(ClipsTest, OnlyBrandingClipsAreResizedOrRemoved) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  qvtest::AssertRecorder asserts;
  // In this fixture the first entry is the recording, the kind of clip for which both resizing and
  // removing are errors.
  QV_EXPECT_KEY(clips.Update(clips.GetEntries().begin(), 5000), "kQVErrorInternal");
  QV_EXPECT_KEY(clips.Remove(clips.GetEntries().begin()), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw(
      "QVTNClipsManager::Update:: clip.m_clipType != kClipTypeBrandBegin && clip.m_clipType != "
      "kClipTypeBrandEnd"));
  EXPECT_TRUE(asserts.Saw(
      "QVTNClipsManager::Remove:: clip.m_clipType != kClipTypeBrandBegin && clip.m_clipType != "
      "kClipTypeBrandEnd"));
  EXPECT_EQ(Text(m_context->GetClipEntries()), "3:0-10000:1");
}

TEST_F(ClipsTest, ResizingBrandingClipsMovesWhatFollowsThem) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  clips.Add(8000, kClipTypeBrandEnd, -1, -1);  // 26000 ms; its no-layout entry at 18000
  // The clip shrinks by 3000, so what follows it moves forward by as much: 8000 to 5000, 10000 to
  // 7000, and the closing entry from 18000 to 15000.
  clips.Update(clips.GetEntries().begin(), 5000);
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 1@5000 0@7000 6@15000");
  // The closing clip has nothing behind it, so shortening it by 4000 moves no entry and just
  // reduces the duration, from 23000 to 19000.
  clips.Update(std::prev(clips.GetEntries().end()), 4000);
  EXPECT_EQ(Text(m_context->GetClipEntries()), "1:0-5000:-1 3:0-10000:1 2:0-4000:-1");
  EXPECT_EQ(Text(m_context->GetSwitchOverEntries()), "6@0 1@5000 0@7000 6@15000");
  EXPECT_EQ(m_context->GetProjectDuration(), 19000u);
  EXPECT_EQ(Text(m_context->GetTitleTextEntries()), "2000");  // before both clip ends
}

// The branding switch removes both clips and adds them again. Titles are drawn only while
// the begin clip is on and stay where they are on its timeline (over the opening clip, the
// recording or the closing clip); the rest keeps its place on the recording while the clips
// are off, and everything is back where it was once they are on again.
TEST_F(ClipsTest, SwitchingTheBrandingClipsOffAndOnLeavesEveryTextWhereItWas) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  clips.Add(8000, kClipTypeBrandEnd, -1, -1);  // 26000 ms; the closing clip from 18000
  QVTNGenericTextEntriesManager& titles = m_context->GetTitleTextsManager();
  // Together with the title at 2000 from SetUp, there is now a title over the opening clip, the
  // recording and the closing clip.
  titles.Add(1000, 500, Texts("Opening"), kQVTNTextPositionCenter);
  titles.Add(12000, 3000, Texts("Talk"), kQVTNTextPositionCenter);
  titles.Add(20000, 500, Texts("Closing"), kQVTNTextPositionCenter);
  const std::string on = Timeline();
  // An ASSERT, since the comparison after switching on again uses this text and would mean nothing
  // if it were wrong from the start.
  ASSERT_EQ(on,
            "triggers 10000 | switch 6@0 1@8000 0@10000 6@18000 | lower 10000 | "
            "titles 1000 2000 12000 20000 | captions 2000 | presenter 10000 | "
            "presentation 10000 | trims 11000+500 | duration 26000");

  clips.Remove(clips.GetEntries().begin());
  // After the first removal the closing clip is still the last entry, so it is fetched again from
  // the end of the list and not through an iterator kept from before.
  clips.Remove(std::prev(clips.GetEntries().end()));
  // Entries on the recording go back by 8000 and both type 6 entries are gone. The titles keep
  // their times, so the one at 20000 now lies beyond the project's end at 10000 and must not be
  // dropped.
  EXPECT_EQ(Timeline(),
            "triggers 2000 | switch 1@0 0@2000 | lower 2000 | titles 1000 2000 12000 20000 | "
            "captions 2000 | presenter 2000 | presentation 2000 | trims 3000+500 | "
            "duration 10000");

  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  clips.Add(8000, kClipTypeBrandEnd, -1, -1);
  EXPECT_EQ(Timeline(), on);
}

// Takes inserted while the opening clip is off (before the take, inside it) move only the
// titles after them on the titles' timeline, which still starts with that clip: once it is
// on again the opening titles are over it and the title over the talk over the same moment.
TEST_F(ClipsTest, TakesInsertedWhileTheOpeningClipIsOffMoveOnlyTheTitlesAfterThem) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);  // the take from 8000 to 18000
  m_context->GetTitleTextsManager().Add(1000, 500, Texts("Opening"), kQVTNTextPositionCenter);
  m_context->GetTitleTextsManager().Add(12000, 500, Texts("Talk"), kQVTNTextPositionCenter);
  clips.Remove(clips.GetEntries().begin());
  // On the titles' timeline the take still starts at 8000, so inserting 3000 ms before it moves
  // "Talk" from 12000 to 15000. The titles at 1000 and 2000 lie over the opening clip and stay.
  clips.Add(3000, kClipTypeRecording, 2, 0);     // before the take
  // Project time 5000 is 13000 on the titles' timeline. "Talk" at 15000 is behind that point and
  // moves on to 16000.
  clips.Add(1000, kClipTypeRecording, 3, 5000);  // 2 s into it
  EXPECT_EQ(Text(m_context->GetTitleTextEntries()), "1000 2000 16000");
  // Adding the clip must not move the titles a second time, since their times already allow for
  // it.
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  EXPECT_EQ(Text(m_context->GetClipEntries()),
            "1:0-8000:-1 3:0-3000:2 3:0-2000:1 3:0-1000:3 3:2000-10000:1");
  // "Talk" was 4 s into the take: 8000 + 3000 + 2000 + 1000 + 2000.
  EXPECT_EQ(Text(m_context->GetTitleTextEntries()), "1000 2000 16000");
}

TEST_F(ClipsTest, ShiftedPanZoomKeyOnATakenTimeIsDropped) {
  QVTNClipsManager& clips = m_context->GetClipsManager();
  clips.Add(8000, kClipTypeBrandBegin, -1, -1);
  SetKeys(m_context->GetPresenterPanZoomsManager(),
          {{0, kS1, .1, .1, 2}, {8000, kS1, .2, .2, 3}});
  // Removing the opening clip moves the key from 8000 to 0, where another key stands. The key
  // already there keeps its place and values, as times must be unique in the set.
  clips.Remove(clips.GetEntries().begin());
  EXPECT_EQ(Text(m_context->GetPresenterPanZoomsManager().GetEntries()), "0:1:(0.1,0.1)x2");
}

// ---- Timed texts and triggers ------------------------------------------------------------------

TEST_F(TimelineTest, EachTextKindGetsItsPositionAndRecording) {
  m_context->GetLowerThirdsManager().Add(1000, 500, {"Name", "Role"});
  // The value 7 is cast to the enumeration to show that a title's position is stored as passed.
  m_context->GetTitleTextsManager().Add(1000, 500, Texts("Title"),
                                        static_cast<QVTNTextPosition>(7));
  m_context->GetClosedCaptionManager().Add(1000, 500, Texts("Caption"), 3);
  m_context->GetClosedCaptionManager().Add(2000, 500, {});  // no texts: nothing
  const QVTNGenericTextEntry& lower = *m_context->GetLowerThirdEntries().begin();
  const QVTNGenericTextEntry& title = *m_context->GetTitleTextEntries().begin();
  const QVTNGenericTextEntry& caption = *m_context->GetClosedCaptionEntries().begin();
  // Lower thirds and captions take no position and both get 5. The recording number is kept for
  // captions alone, and the other two kinds hold -1.
  EXPECT_EQ(lower.position, 5);
  EXPECT_EQ(lower.recordingNumber, -1);
  EXPECT_EQ(lower.m_textStrings.size(), 2u);
  EXPECT_EQ(title.position, 7);
  EXPECT_EQ(title.recordingNumber, -1);
  EXPECT_EQ(caption.position, 5);
  EXPECT_EQ(caption.recordingNumber, 3);
  EXPECT_EQ(m_context->GetClosedCaptionEntries().size(), 1u);
}

TEST_F(TimelineTest, TextAtATakenStartIsNotAddedAndADuplicateIsAFault) {
  QVTNGenericTextEntriesManager& lower = m_context->GetLowerThirdsManager();
  lower.Add(1000, 500, {"First", ""});
  // The start is taken but the duration differs, so the text is left out without an error and the
  // first one stays.
  lower.Add(1000, 800, {"Second", ""});
  ASSERT_EQ(lower.GetEntries().size(), 1u);
  EXPECT_EQ(lower.GetEntries().begin()->m_textStrings[0], QVString("First"));
  qvtest::AssertRecorder asserts;
  // Start and duration both match the first entry this time, and that is treated as an internal
  // error even though the strings differ.
  QV_EXPECT_KEY(lower.Add(1000, 500, {"Third", ""}), "kQVErrorInternal");
  EXPECT_EQ(asserts.Count(), 1u);
  EXPECT_EQ(lower.GetEntries().begin()->m_textStrings[0], QVString("First"));
}

// A text without a duration would fail every frame of its window; it is refused on entry.
TEST_F(TimelineTest, TextWithoutADurationIsRefusedWithAnAssertion) {
  qvtest::AssertRecorder asserts;
  m_context->GetLowerThirdsManager().Add(1000, 0, {"Name", "Role"});
  // A negative duration is refused in the same way as 0. The three calls cover the three kinds of
  // text, and each one raises its own assertion without throwing.
  m_context->GetTitleTextsManager().Add(2000, -5, Texts("Title"), kQVTNTextPositionCenter);
  m_context->GetClosedCaptionManager().Add(3000, 0, Texts("Caption"), 1);
  EXPECT_TRUE(m_context->GetLowerThirdsManager().GetEntries().empty());
  EXPECT_TRUE(m_context->GetTitleTextsManager().GetEntries().empty());
  EXPECT_TRUE(m_context->GetClosedCaptionEntries().empty());
  EXPECT_EQ(asserts.Count(), 3u);
  EXPECT_TRUE(asserts.Saw("QVTNGenericTextEntriesManager::Add, entry.durationMS <= 0"));
  // One millisecond is the shortest duration accepted, and the refused entry at the same start has
  // left nothing behind to block it.
  m_context->GetTitleTextsManager().Add(2000, 1, Texts("Title"), kQVTNTextPositionCenter);
  EXPECT_EQ(m_context->GetTitleTextsManager().GetEntries().size(), 1u);
}

TEST_F(TimelineTest, TextIsDeletedByItsIndexInStartOrder) {
  QVTNGenericTextEntriesManager& titles = m_context->GetTitleTextsManager();
  // The starts are added out of order, so the index below cannot refer to the order of adding.
  for (int start : {3000, 1000, 2000}) titles.Add(start, 500, Texts("T"), kQVTNTextPositionCenter);
  titles.Delete(1);
  EXPECT_EQ(Text(titles.GetEntries()), "1000 3000");
  qvtest::AssertRecorder asserts;
  // Two entries are left, so 2 is the first index past the end. The negative index is caught by
  // the same check and not counted from the end.
  QV_EXPECT_KEY(titles.Delete(2), "kQVErrorInternal");
  QV_EXPECT_KEY(titles.Delete(-1), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVTNGenericTextEntriesManager::Delete, invalid index passed."));
  EXPECT_EQ(Text(titles.GetEntries()), "1000 3000");
}

TEST_F(TimelineTest, ApplicationChangesKeepTheirDistanceFromOtherTriggers) {
  QVTNTriggersManager& triggers = m_context->GetTriggersManager();
  triggers.Add(10000, "Slide 1", kQVTNTriggerSlideChange);
  // An application change needs 5000 ms to its neighbours on both sides, so this one and the next
  // are dropped. The limit does not apply to slide changes, as the one just 1000 ms after the
  // first shows.
  triggers.Add(14999, "Editor", kQVTNTriggerApplicationChange);  // 4999 ms after
  triggers.Add(5001, "Browser", kQVTNTriggerApplicationChange);  // 4999 ms before
  triggers.Add(11000, "Slide 2", kQVTNTriggerSlideChange);       // slides always count
  triggers.Add(11000, "Slide 3", kQVTNTriggerSlideChange);       // taken time: dropped
  triggers.Add(16000, "Editor", kQVTNTriggerApplicationChange);  // 5000 ms after 11000
  EXPECT_EQ(Text(triggers.GetEntries()), "10000 11000 16000");
  // For two slide changes at the same time the first one stays, and the later call does not
  // replace its name.
  EXPECT_EQ(std::next(triggers.GetEntries().begin())->name, QVString("Slide 2"));
}

}  // namespace
