// The transform manager: the layout tables, the transition-time rule, the animated
// switch-overs (picture-in-picture included), the presenter crop, the pan-and-zoom
// rectangle, visibility and texture options. Output 1280 x 720, presenter 640 x 480 and
// presentation 1280 x 720 unless a case says otherwise; presenter depth 0.
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "FakeRenderer.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The class-wide transition time is process state: every test starts from 1000.
QV_TEST_STATE_RESET([] { QVTNTransformManager::m_switchOverTransitionTimeMS = 1000; });

// Entry turns this number into the shared null entry before any cast. A test that wants an invalid
// negative type therefore has to use another one, such as -3.
const int kNull = -1;  // as a type in the tables below: the null entry
// Large enough for a fade or a move to begin before it, while Previous goes 60000 further back, so
// its entry starts at -50000 and any transition of its own is long over.
const int t0 = 10000;  // time of the current entry

// Casts the number without a check, which lets the error tests build entries of types such as 7 or
// 9 that the manager has to refuse.
QVTNSwitchOverEntry Entry(int type, int timeMS = t0) {
  if (type == kNull) {
    return kNullSwitchOverEntry;
  }
  return QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(type), timeMS);
}

// The entry before the current one lies well before it.
QVTNSwitchOverEntry Previous(int type) { return Entry(type, t0 - 60000); }

// The time comes first here, whereas Entry takes it second. The position and the window size are
// fractions of the picture: zoom 2 shows half of it in each direction.
QVTNPanZoomEntry Key(int timeMS, double x, double y, double zoom, int speed = 1) {
  return QVTNPanZoomEntry(timeMS, static_cast<QVTNPanZoomSpeed>(speed), x, y, zoom);
}

// A test changes a fresh one of these and passes it to Initialize, so each case names only what
// differs from the usual set-up.
struct Sizes {
  QVUINTSize output{1280, 720};
  QVUINTSize presentation{1280, 720};
  QVUINTSize presenter{640, 480};
  QVTNTransformInitializationParams params;

  // With depth 0 the presenter needs no correction for perspective, so the expected positions and
  // scales are plain pixel sums.
  Sizes() { params.m_presenterZPercentage = 0; }
};

// The constructor has already initialized the manager with the default sizes when a test begins;
// calling Initialize again replaces that set-up. The transition time this sets is shared by the
// whole class.
class TransformManagerTest : public qvtest::TestHome {
 protected:
  TransformManagerTest() { Initialize(Sizes()); }

  void Initialize(const Sizes& setup) {
    manager.InitializeTransforms(setup.output, setup.presentation, setup.presenter, setup.params);
  }
  // The table entry of a layout: the transform of an entry without a predecessor.
  QVTransform Presenter(int type) const {
    // Without a predecessor the pair has no transition time, so even its very first moment gives
    // the finished layout.
    return manager.GetPresenterTransform(kNullSwitchOverEntry, Entry(type), t0);
  }
  QVTransform Presentation(int type) const {
    return manager.GetPresentationTransform(kNullSwitchOverEntry, Entry(type), t0);
  }

  QVTNTransformManager manager;
  // Collects the reports made through the assertion hook, so a test can demand that there were
  // none or look for a certain text.
  qvtest::AssertRecorder asserts;
};

// Compares position, x scale, angle and alpha only. The y scale, the rotation axis and the other
// colour parts are left out, so a test that cares about them has to check them itself. Position is
// in pixels, hence the looser tolerance.
void ExpectTransformNear(const QVTransform& actual, const QVTransform& expected) {
  EXPECT_NEAR(actual.GetTranslation().x, expected.GetTranslation().x, 1e-3f);
  EXPECT_NEAR(actual.GetTranslation().y, expected.GetTranslation().y, 1e-3f);
  EXPECT_NEAR(actual.GetTranslation().z, expected.GetTranslation().z, 1e-3f);
  EXPECT_NEAR(actual.GetScale().x, expected.GetScale().x, 1e-5f);
  EXPECT_NEAR(actual.GetRotationAngle(), expected.GetRotationAngle(), 1e-4f);
  EXPECT_NEAR(actual.GetColor().a, expected.GetColor().a, 1e-5f);
}

// Coordinates are fractions of the picture, so an error of 1e-6 is about a thousandth of a pixel
// on a width of 1280.
void ExpectRectNear(const QVTextureCoord2D& actual, const QVTextureCoord2D& expected) {
  EXPECT_NEAR(actual.lowU, expected.lowU, 1e-6);
  EXPECT_NEAR(actual.lowV, expected.lowV, 1e-6);
  EXPECT_NEAR(actual.highU, expected.highU, 1e-6);
  EXPECT_NEAR(actual.highV, expected.highV, 1e-6);
}

// ---- Layout tables ----------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  // Runs on a default set-up just before the manager is initialized with it.
  std::function<void(Sizes&)> configure;
  // Chooses which of the two tables the type is looked up in; the same type number gives both a
  // presenter and a presentation layout.
  bool presenter;
  int type;
  float x, y, z, scale, angle, alpha;
};
QV_PRINT_CASE_NAME(LayoutCase)

const auto kDefaults = [](Sizes&) {};

// A side picture is scaled and then set 64 pixels from the edge: the presenter is 640 x 0.6 = 384
// wide, so x is -640 + 64 + 192 = -384. Depth is a percentage of half the height, and the
// correction shrinks by the same share: 10 % gives z 36, x -384 x 0.9 = -345.6 and scale 0.54. At
// 100 % the factor would be 0, so none is applied. A crop from 0.2 to 0.8 leaves a half width of
// 115.2, and x becomes -640 + 64 + 115.2 = -460.8.
const LayoutCase kLayoutCases[] = {
    {"presenter_only", kDefaults, true, 0, 0, 0, 0, 1, 0, 1},
    {"presenter_hidden_by_presentation_only", kDefaults, true, 1, 0, 0, 0, 1, 0, 0},
    {"presenter_side_left", kDefaults, true, 2, -384, 0, 0, 0.6f, 0, 1},
    {"presenter_side_right", kDefaults, true, 3, 384, 0, 0, 0.6f, 0, 1},
    {"presenter_pip_left", kDefaults, true, 4, -320, 72, 0, 0.6f, 0, 1},
    {"presenter_pip_right", kDefaults, true, 5, 320, 72, 0, 0.6f, 0, 1},
    {"presenter_no_layout", kDefaults, true, 6, 0, 0, 0, 1, 0, 0},
    // Presentation depth 5 %: z = 18, scale 0.95 keeps its size on screen.
    {"presentation_behind_presenter_at_min_alpha", kDefaults, false, 0, 0, 0, 18, 0.95f, 0, 0.4f},
    {"presentation_only", kDefaults, false, 1, 0, 0, 18, 0.95f, 0, 1},
    {"presentation_side_right_of_presenter", kDefaults, false, 2, 128, 0, 0, 0.7f, 0, 1},
    {"presentation_side_left_of_presenter", kDefaults, false, 3, -128, 0, 0, 0.7f, 0, 1},
    {"presentation_under_pip", kDefaults, false, 4, 0, 0, 18, 1, 0, 1},
    {"presentation_no_layout", kDefaults, false, 6, 0, 0, 18, 0.95f, 0, 1},
    {"presenter_depth_100_is_not_compensated",
     [](Sizes& s) { s.params.m_presenterZPercentage = 100; }, true, 0, 0, 0, 360, 1, 0, 1},
    {"presenter_depth_10_is_compensated", [](Sizes& s) { s.params.m_presenterZPercentage = 10; },
     true, 2, -345.6f, 0, 36, 0.54f, 0, 1},
    {"cropped_presenter_keeps_its_visible_edge_at_the_margin",
     [](Sizes& s) { s.params.m_presenterCropCoord = QVTextureCoord2D(0.2, 0, 0.8, 1); }, true, 2,
     -460.8f, 0, 0, 0.6f, 0, 1},
    {"wide_presenter_fitted_to_output",
     [](Sizes& s) {
       // Larger than the output, so it is shrunk to fit: 1280 / 1920 = 2/3.
       s.presenter = {1920, 1080};
     },
     true, 0, 0, 0, 0, 2.0f / 3, 0, 1},
    {"wide_presentation_fitted_to_output",
     [](Sizes& s) {
       s.presentation = {1920, 1080};
       // Depth 0 leaves the fitting factor by itself; the default of 5 % would multiply it by
       // 0.95.
       s.params.m_presentationZPercentage = 0;
     },
     false, 1, 0, 0, 0, 2.0f / 3, 0, 1},
    {"narrow_presentation_at_its_own_size",
     [](Sizes& s) {
       // Smaller than the output, but not enlarged: the scale stays 1.
       s.presentation = {640, 480};
       s.params.m_presentationZPercentage = 0;
     },
     false, 1, 0, 0, 0, 1, 0, 1},
    {"side_scale_never_above_one",
     [](Sizes& s) {
       s.presentation = {640, 480};
       // Even at 100 % a small picture is not blown up. At scale 1 its half width is 320, so it
       // stands at 640 - 320 - 64 = 256.
       s.params.m_sidePresentationPercentage = 100;
     },
     false, 2, 640 - 320 - 64, 0, 0, 1, 0, 1},
    // Turned by 30 degrees: half width cos(30)*448, depth -sin(30)*448.
    {"turned_presentation_right",
     [](Sizes& s) { s.params.m_presentationRotationAngleDegrees = 30; }, false, 2,
     640 - 387.979f - 64, 0, -224, 0.7f, -30, 1},
    {"turned_presentation_left", [](Sizes& s) { s.params.m_presentationRotationAngleDegrees = 30; },
     false, 3, -(640 - 387.979f - 64), 0, -224, 0.7f, 30, 1},
};

class LayoutTest : public TransformManagerTest, public ::testing::WithParamInterface<LayoutCase> {};

// Initializes again with the row's set-up and reads one table entry through the public getters,
// since a pair without a predecessor returns the table's layout unchanged.
TEST_P(LayoutTest, TableEntry) {
  const LayoutCase& c = GetParam();
  Sizes setup;
  c.configure(setup);
  Initialize(setup);
  const QVTransform transform = c.presenter ? Presenter(c.type) : Presentation(c.type);
  ExpectTransformNear(transform, QVTransform({c.x, c.y, c.z}, {c.scale, c.scale, 1}, kYAxis,
                                             c.angle, {0, 0, 0, c.alpha}));
  // The comparison above leaves out the axis and the y scale, so both are checked here, exactly.
  EXPECT_EQ(transform.GetRotationAxis(), kYAxis);
  EXPECT_EQ(transform.GetScale().x, transform.GetScale().y);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, ::testing::ValuesIn(kLayoutCases), qvtest::CaseName());

// ---- Transition time and initialisation -------------------------------------------------

struct PairCase {
  const char* name;
  int previous;
  int current;
  // False stands for a transition time of 0, which means that the new layout holds from its first
  // moment.
  bool transitions;
};
QV_PRINT_CASE_NAME(PairCase)

const PairCase kPairCases[] = {
    {"no_previous_entry", kNull, 2, false},
    {"into_no_layout", 2, 6, false},
    {"out_of_no_layout", 6, 2, false},
    {"presentation_only_to_presenter_only", 1, 0, false},
    {"presenter_only_to_presentation_only", 0, 1, false},
    {"side_to_side", 2, 3, true},
    {"presenter_only_to_side", 0, 2, true},
    {"pip_to_presenter_only", 4, 0, true},
    {"layout_to_itself", 3, 3, true},
};

class PairRuleTest : public TransformManagerTest, public ::testing::WithParamInterface<PairCase> {};

// The time is 0 without a predecessor, when either side is type 6, and for a direct change between
// types 0 and 1; the other rows get the full time, even a layout followed by itself.
TEST_P(PairRuleTest, TransitionTimeOfAPair) {
  Sizes setup;
  // Differs from the 1000 every test starts with, so the result must come from this
  // initialization.
  setup.params.m_switchOverTimeMS = 1500;
  Initialize(setup);
  const PairCase& c = GetParam();
  EXPECT_EQ(QVTNTransformManager::GetSwitchOverTransitionTimeForEntryMS(Previous(c.previous),
                                                                        Entry(c.current)),
            c.transitions ? 1500 : 0);
  EXPECT_EQ(QVTNTransformManager::GetSwitchOverTransitionTimeMS(), 1500);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairRuleTest, ::testing::ValuesIn(kPairCases), qvtest::CaseName());

// The size check has to come before anything is stored. Time and presenter share are both set to
// new values, so a partial set-up would show in the transition time or in the layout read again at
// the end.
TEST_F(TransformManagerTest, ZeroOutputSizeIsLoggedAndRaisedAndChangesNothing) {
  const auto log = TempDir() / "log.txt";
  gQVLogger.SetLogFilePath(QVString(log.string()));
  gQVLogger.LogEnableAtRuntime(true);
  const QVTransform before = Presenter(2);
  Sizes other;
  other.params.m_switchOverTimeMS = 3000;
  other.params.m_sidePresenterPercentage = 50;
  other.output = {0, 720};
  QV_EXPECT_KEY(Initialize(other), "kQVErrorInternal");
  other.output = {1280, 0};
  QV_EXPECT_KEY(Initialize(other), "kQVErrorInternal");
  // Logging stops before the file is read, so nothing is added in the meantime and the setting
  // does not leak into later tests.
  gQVLogger.LogEnableAtRuntime(false);
  // The whole file is compared: one line for each of the two failures and nothing else.
  EXPECT_EQ(qvtest::ReadFileBytes(log),
            "QVTNTransformManager::InitializeTransforms, inOutputSize.m_width == 0 || "
            "inOutputSize.m_height == 0\n"
            "QVTNTransformManager::InitializeTransforms, inOutputSize.m_width == 0 || "
            "inOutputSize.m_height == 0\n");
  EXPECT_EQ(QVTNTransformManager::GetSwitchOverTransitionTimeMS(), 1000);
  EXPECT_EQ(Presenter(2), before);
}

// One zero dimension is enough for a picture to count as missing. The shares of 50 % would change
// both layouts, so equal results show that the tables from the first initialization were left
// alone.
TEST_F(TransformManagerTest, AMissingTrackKeepsItsTables) {
  const QVTransform presenter = Presenter(3);
  const QVTransform presentation = Presentation(3);
  Sizes setup;
  setup.presenter = {0, 0};
  setup.presentation = {1280, 0};
  setup.params.m_sidePresenterPercentage = 50;
  setup.params.m_sidePresentationPercentage = 50;
  Initialize(setup);
  EXPECT_EQ(Presenter(3), presenter);
  EXPECT_EQ(Presentation(3), presentation);
}

// ---- Switch-over animation ---------------------------------------------------------------

TEST_F(TransformManagerTest, SideToSideSwitchPassesTheMiddleKeyframe) {
  const auto a = Previous(2);
  const auto b = Entry(3);
  // The presenter does not fill the output: it passes through its full-size layout.
  ExpectTransformNear(manager.GetPresenterTransform(a, b, t0), Presenter(2));
  ExpectTransformNear(manager.GetPresenterTransform(a, b, t0 + 500), Presenter(0));
  // A quarter of the way is half of the first leg, and the movement is linear: between -384 and 0
  // that is -192.
  EXPECT_NEAR(manager.GetPresenterTransform(a, b, t0 + 250).GetTranslation().x, -192, 1e-3f);
  ExpectTransformNear(manager.GetPresenterTransform(a, b, t0 + 1000), Presenter(3));
  // Long after the end the result stays at the target and does not run on past it.
  ExpectTransformNear(manager.GetPresenterTransform(a, b, t0 + 5000), Presenter(3));
  // The presentation passes the centre, facing the viewer.
  const QVTransform middle = manager.GetPresentationTransform(a, b, t0 + 500);
  EXPECT_NEAR(middle.GetTranslation().x, 0, 1e-3f);
  EXPECT_NEAR(middle.GetScale().x, 0.7f, 1e-5f);
  ExpectTransformNear(manager.GetPresentationTransform(a, b, t0 + 1000), Presentation(3));
}

// The direction depends on the side layout involved: type 2 holds the presenter on the left and
// the presentation on the right, type 3 the reverse.
TEST_F(TransformManagerTest, HiddenPicturesSlideInAndOutByTheirOwnSide) {
  // Off screen for the presenter: (1280 + 384) / 2 beside the centre.
  EXPECT_NEAR(manager.GetPresenterTransform(Previous(1), Entry(2), t0).GetTranslation().x, -832,
              1e-3f);
  EXPECT_NEAR(manager.GetPresenterTransform(Previous(1), Entry(3), t0).GetTranslation().x, 832,
              1e-3f);
  // The way out ends off screen on the side it came from and stays there, well after the
  // transition is over.
  EXPECT_NEAR(manager.GetPresenterTransform(Previous(2), Entry(1), t0 + 4000).GetTranslation().x,
              -832, 1e-3f);
  // A presentation behind a presenter smaller than the output grows from its own layout.
  ExpectTransformNear(manager.GetPresentationTransform(Previous(0), Entry(2), t0), Presentation(0));

  // A presenter as large as the output hides the presentation behind it, so the presentation can
  // no longer grow from there and slides in from outside instead.
  Sizes filling;
  filling.presenter = filling.output;
  Initialize(filling);
  // Off screen for the presentation: 640 + 448 beside the centre.
  EXPECT_NEAR(manager.GetPresentationTransform(Previous(0), Entry(2), t0).GetTranslation().x, 1088,
              1e-3f);
  // Leaves from the left-hand layout, so the same distance of 1088 carries the other sign.
  EXPECT_NEAR(manager.GetPresentationTransform(Previous(3), Entry(0), t0 + 1000).GetTranslation().x,
              -1088, 1e-3f);
  // A presenter that fills the output passes at half size between the side layouts.
  const QVTransform half = manager.GetPresenterTransform(Previous(2), Entry(3), t0 + 500);
  EXPECT_NEAR(half.GetScale().x, 0.5f, 1e-5f);
  EXPECT_NEAR(half.GetScale().y, 0.5f, 1e-5f);
}

// In the second check the earlier entry is only 100 ms into its own 1000 ms, yet the new switch
// starts from that entry's finished layout. The start of a switch thus depends on the two entries
// given and on nothing before them.
TEST_F(TransformManagerTest, ASwitchStartsFromThePreviousLayoutsTableEntry) {
  // Presenter only to presentation only changes at once.
  ExpectTransformNear(manager.GetPresenterTransform(Previous(0), Entry(1), t0), Presenter(1));
  // A switch right after another one starts from its predecessor's layout, not from where
  // the earlier transition had got to.
  ExpectTransformNear(manager.GetPresenterTransform(Entry(3, t0 - 100), Entry(2), t0),
                      Presenter(3));
}

// Walks through each pair that has type 4 or 5 on at least one side: 2 x 7 with it before, and 6 x
// 2 with it only after, 26 pairs in all.
TEST_F(TransformManagerTest, EveryPictureInPictureFrameAndTransitionRenders) {
  Sizes cropped;
  // A real crop gives the crop rectangle something to animate; with the whole picture on both
  // sides a mistake there would not show.
  cropped.params.m_presenterCropCoord = QVTextureCoord2D(0.2, 0, 0.8, 1);
  Initialize(cropped);
  const int types[] = {kNull, 0, 1, 2, 3, 4, 5, 6};
  for (int from : types) {
    // The current entry is never the null entry here, since that raises; only the previous one may
    // be missing.
    for (int to = 0; to <= 6; ++to) {
      if (from != 4 && from != 5 && to != 4 && to != 5) {
        continue;
      }
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      const auto a = Previous(from);
      const auto b = Entry(to);
      // Either 0 or the full transition time, depending on the pair. With 0 the checks at t0 + 3 *
      // D fall on t0 itself and so demand the final layout at once.
      const int D = QVTNTransformManager::GetSwitchOverTransitionTimeForEntryMS(a, b);
      // The start, a point in each leg or on the middle keyframe, the exact end, and a time long
      // after it.
      for (int t : {t0, t0 + 250, t0 + 500, t0 + 1000, t0 + 3000}) {
        EXPECT_NO_THROW(manager.GetPresenterTransform(a, b, t));
        EXPECT_NO_THROW(manager.GetPresentationTransform(a, b, t));
        EXPECT_NO_THROW(manager.GetPresenterCropCoord(a, b, t));
        EXPECT_NO_THROW(manager.IsPresenterVisible(a, b, t));
        EXPECT_NO_THROW(manager.IsPresentationVisible(a, b, t));
      }
      ExpectTransformNear(manager.GetPresenterTransform(a, b, t0 + 3 * D), Presenter(to));
      ExpectTransformNear(manager.GetPresentationTransform(a, b, t0 + 3 * D), Presentation(to));
      ExpectRectNear(manager.GetPresenterCropCoord(a, b, t0 + 3 * D),
                     manager.GetPresenterCropCoord(kNullSwitchOverEntry, b, t0));
      // Only a pair with a transition starts from the old layout. The condition also keeps the
      // missing predecessor out, for which there is no table entry to look up.
      if (D != 0) {
        ExpectTransformNear(manager.GetPresenterTransform(a, b, t0), Presenter(from));
        ExpectTransformNear(manager.GetPresentationTransform(a, b, t0), Presentation(from));
      }
    }
  }
  // None of the queries may have reported anything either, which the absence of exceptions would
  // not reveal.
  EXPECT_EQ(asserts.Count(), 0u);
}

// Type 6 is the last valid one. The presenter refuses a bad type on either side of the pair, the
// presentation only in the current entry.
TEST_F(TransformManagerTest, InvalidEntriesRaise) {
  QV_EXPECT_KEY(manager.GetPresenterTransform(Previous(0), kNullSwitchOverEntry, t0),
                "kQVErrorInternal");
  QV_EXPECT_KEY(manager.GetPresenterTransform(Previous(0), Entry(7), t0), "kQVErrorInternal");
  QV_EXPECT_KEY(manager.GetPresenterTransform(Previous(7), Entry(0), t0), "kQVErrorInternal");
  // Not -1, which Entry would turn into the null entry and so test a different failure.
  QV_EXPECT_KEY(manager.GetPresenterTransform(Previous(0), Entry(-3), t0), "kQVErrorInternal");
  QV_EXPECT_KEY(manager.GetPresentationTransform(Previous(0), kNullSwitchOverEntry, t0),
                "kQVErrorInternal");
  QV_EXPECT_KEY(manager.GetPresentationTransform(Previous(0), Entry(9), t0), "kQVErrorInternal");
  // The presentation ignores a damaged previous entry and stands at its layout.
  ExpectTransformNear(manager.GetPresentationTransform(Previous(8), Entry(2), t0), Presentation(2));
  QV_EXPECT_KEY(manager.GetPresenterCropCoord(Previous(0), Entry(7), t0), "kQVErrorInternal");
  // The presentation has no crop rectangle to give: the call raises for a valid current entry
  // whatever came before it.
  for (int type : {kNull, 0, 2, 4}) {
    QV_EXPECT_KEY(manager.GetPresentationCropCoord(Previous(type), Entry(1), t0),
                  "kQVErrorInternal");
  }
}

// ---- Presenter crop ----------------------------------------------------------------------

struct CropCase {
  const char* name;
  int previous;
  int current;
  // Added to the start of the current entry, so 0 is the first moment of the switch and 1000 its
  // end.
  int elapsedMS;
  QVTextureCoord2D expected;
};
QV_PRINT_CASE_NAME(CropCase)

const QVTextureCoord2D kCrop(0.2, 0, 0.8, 1);
// Also what the pan-and-zoom tests further down expect of an unzoomed picture.
const QVTextureCoord2D kWhole(0, 0, 1, 1);

// Types 2 to 5 use the crop, the others the whole picture, and a transition moves each edge
// linearly: half way the left edge is at 0.1 and the right one at 0.9. The rows at 3000 ms guard
// the end of the movement. Carried on at the same rate the edges would reach 0.6 and 0.4 and
// change places, which would turn the picture inside out.
const CropCase kCropCases[] = {
    {"into_side_starts_whole", 0, 2, 0, kWhole},
    {"into_side_half_way", 0, 2, 500, {0.1, 0, 0.9, 1}},
    {"into_side_reaches_the_crop", 0, 2, 1000, kCrop},
    {"long_after_stays_the_crop_not_inside_out", 0, 2, 3000, kCrop},
    {"out_of_side_half_way", 3, 0, 500, {0.1, 0, 0.9, 1}},
    {"out_of_side_long_after", 3, 0, 3000, kWhole},
    {"pip_is_cropped_like_side", kNull, 4, 0, kCrop},
    {"side_to_pip_keeps_the_crop", 2, 5, 500, kCrop},
    {"pip_to_presentation_only_half_way", 4, 1, 500, {0.1, 0, 0.9, 1}},
    {"without_a_previous_entry_at_once", kNull, 3, 0, kCrop},
    {"no_layout_is_whole", 2, 6, 0, kWhole},
    {"presentation_only_is_whole", 0, 1, 0, kWhole},
};

class CropTest : public TransformManagerTest, public ::testing::WithParamInterface<CropCase> {};

// Without a predecessor, or with equal crops on both sides, the elapsed time makes no difference.
TEST_P(CropTest, PresenterCropAtThePlayhead) {
  Sizes setup;
  setup.params.m_presenterCropCoord = kCrop;
  Initialize(setup);
  const CropCase& c = GetParam();
  ExpectRectNear(
      manager.GetPresenterCropCoord(Previous(c.previous), Entry(c.current), t0 + c.elapsedMS),
      c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CropTest, ::testing::ValuesIn(kCropCases), qvtest::CaseName());

// ---- Pan and zoom ------------------------------------------------------------------------

struct SpeedCase {
  const char* name;
  int speed;
  // How long before its key a move begins, so that the picture arrives exactly at the key's time.
  // A higher number means a faster and therefore shorter move.
  int leadMS;
};
QV_PRINT_CASE_NAME(SpeedCase)

const SpeedCase kSpeedCases[] = {
    {"speed_1", 1, 2000},
    {"speed_0", 0, 2500},
    {"speed_2", 2, 1500},
    {"speed_3", 3, 1000},
};

class PanZoomSpeedTest : public TransformManagerTest,
                         public ::testing::WithParamInterface<SpeedCase> {};

// The second key's speed sets the lead time. At speed 1 the move runs from 18000 to 20000; at
// 19000 each edge is half way, so the left one is at 0.125 and the right one at 0.875.
TEST_P(PanZoomSpeedTest, TheMoveStartsItsLeadTimeBeforeTheKey) {
  const SpeedCase& c = GetParam();
  const auto k0 = Key(0, 0, 0, 1);
  const auto k1 = Key(20000, 0.25, 0.25, 2, c.speed);
  // One millisecond before the move and its first moment must look the same, which rules out a
  // jump where the animation sets in.
  ExpectRectNear(manager.GetPanZoomTextureCoord(k0, k1, 20000 - c.leadMS - 1), kWhole);
  ExpectRectNear(manager.GetPanZoomTextureCoord(k0, k1, 20000 - c.leadMS), kWhole);
  ExpectRectNear(manager.GetPanZoomTextureCoord(k0, k1, 20000 - c.leadMS / 2),
                 {0.125, 0.125, 0.875, 0.875});
  ExpectRectNear(manager.GetPanZoomTextureCoord(k0, k1, 20000), {0.25, 0.25, 0.75, 0.75});
}

INSTANTIATE_TEST_SUITE_P(Cases, PanZoomSpeedTest, ::testing::ValuesIn(kSpeedCases),
                         qvtest::CaseName());

TEST_F(TransformManagerTest, PanZoomRectangleOfAKey) {
  ExpectRectNear(manager.GetPanZoomTextureCoord(kNullPanZoomEntry, kNullPanZoomEntry, 5000),
                 kWhole);
  // Before the first key's move only the null key lies behind: the whole picture.
  ExpectRectNear(manager.GetPanZoomTextureCoord(kNullPanZoomEntry, Key(9000, 0.25, 0.25, 2), 5000),
                 kWhole);
  // The move to this key ended at 1000, so with no later key its window simply stays.
  ExpectRectNear(manager.GetPanZoomTextureCoord(Key(1000, 0.25, 0.25, 2), kNullPanZoomEntry, 5000),
                 {0.25, 0.25, 0.75, 0.75});
  // x counts from the left and y from the top: the window of y = 0.1 ends 0.1 below the top.
  ExpectRectNear(manager.GetPanZoomTextureCoord(Key(1000, 0.8, 0.1, 2), kNullPanZoomEntry, 5000),
                 {0.8, 0.4, 1.0, 0.9});
  // The window would reach from -0.2 to 0.3 in both directions. The part outside the picture is
  // cut off and the window is not pushed back in, so the result is smaller than zoom 2 alone would
  // give.
  ExpectRectNear(manager.GetPanZoomTextureCoord(Key(1000, -0.2, 0.7, 2), kNullPanZoomEntry, 5000),
                 {0.0, 0.0, 0.3, 0.3});
  // A move that takes no time (speed 5) is reached at once instead of giving no number.
  ExpectRectNear(manager.GetPanZoomTextureCoord(Key(0, 0, 0, 1), Key(9000, 0.25, 0.25, 2, 5), 9000),
                 {0.25, 0.25, 0.75, 0.75});
  EXPECT_EQ(asserts.Count(), 0u);
}

// A zoom of 0 is a key's "not zoomed", which the readers of files and calls take: it counts
// as 1 without a report. A zoom that is no positive number otherwise is reported, and counts
// as 1 as well.
TEST_F(TransformManagerTest, ZoomOfZeroCountsAsOne) {
  // Each of these must give the same rectangle as zoom 1 at the same position. NaN needs a test of
  // its own because it compares false with everything, so a check for "less than or equal to zero"
  // would let it through.
  for (double zoom : {0.0, -2.0, std::nan("")}) {
    ExpectRectNear(
        manager.GetPanZoomTextureCoord(Key(1000, 0.1, 0.2, zoom), kNullPanZoomEntry, 5000),
        manager.GetPanZoomTextureCoord(Key(1000, 0.1, 0.2, 1), kNullPanZoomEntry, 5000));
  }
  // Here the zero is in the key being moved to. Counted as 1, its window is 0.5 to 1 across and 0
  // to 0.5 up; the move runs from 2000 to 4000, so at 3000 each edge is half way there from the
  // whole picture.
  ExpectRectNear(manager.GetPanZoomTextureCoord(Key(0, 0, 0, 1), Key(4000, 0.5, 0.5, 0), 3000),
                 {0.25, 0.0, 1.0, 0.75});
  // One report each for -2 and NaN. The zeros, including the one in the moving key, must add none.
  EXPECT_EQ(asserts.Count(), 2u);
  EXPECT_TRUE(
      asserts.Saw("QVTNTransformManager::GetPanZoomTextureCoord, zoom is not a positive number"));
}

// The previous key's move would start at 10000 - 1500 = 8500, still after the playhead at 5000.
// The caller has to choose the keys so that the previous one's move has already begun.
TEST_F(TransformManagerTest, APreviousKeyLaterThanThePlayheadIsReportedAndRaised) {
  QV_EXPECT_KEY(
      manager.GetPanZoomTextureCoord(Key(10000, 0.25, 0.25, 2, 2), kNullPanZoomEntry, 5000),
      "kQVErrorInternal");
  EXPECT_TRUE(
      asserts.Saw("QVTNTransformManager::GetPanZoomTextureCoord, elapsedTimeSinceZoomStartMS < 0"));
}

// ---- Visibility --------------------------------------------------------------------------

struct VisibilityCase {
  const char* name;
  // A presenter that covers the output leaves nothing of the presentation to be seen behind it,
  // once no transition is running.
  bool presenterFillsOutput;
  int previous;
  int current;
  // 999 is the last millisecond of a transition and 1000 the first moment after it, so these rows
  // fix on which side the end falls.
  int elapsedMS;
  bool presenter;
  bool presentation;
  // Differs from the column before in one row only: a presentation that merely shows around a
  // small presenter is visible but takes no pan and zoom.
  bool presentationForPanZoom;
};
QV_PRINT_CASE_NAME(VisibilityCase)

const VisibilityCase kVisibilityCases[] = {
    {"presenter_only_small_presenter", false, kNull, 0, 0, true, true, false},
    {"presenter_only_filling_presenter", true, kNull, 0, 0, true, false, false},
    {"presenter_only_leaving_presentation", true, 1, 0, 999, true, true, true},
    {"presenter_only_after_the_transition", true, 1, 0, 1000, true, false, false},
    {"presentation_only_leaving_presenter", false, 0, 1, 999, true, true, true},
    {"presentation_only_after_the_transition", false, 0, 1, 1000, false, true, true},
    {"presentation_only_leaving_no_layout", false, 6, 1, 0, false, true, true},
    {"side_by_side", false, kNull, 2, 0, true, true, true},
    {"picture_in_picture", false, 0, 5, 0, true, true, true},
    {"no_layout_even_in_transition", false, 2, 6, 0, false, false, false},
};

class VisibilityTest : public TransformManagerTest,
                       public ::testing::WithParamInterface<VisibilityCase> {};

// Asks all three questions about the same pair and moment, so a row describes one consistent
// picture.
TEST_P(VisibilityTest, WhichPicturesShow) {
  const VisibilityCase& c = GetParam();
  if (c.presenterFillsOutput) {
    Sizes setup;
    setup.presenter = setup.output;
    Initialize(setup);
  }
  const auto a = Previous(c.previous);
  const auto b = Entry(c.current);
  const int t = t0 + c.elapsedMS;
  EXPECT_EQ(manager.IsPresenterVisible(a, b, t), c.presenter);
  EXPECT_EQ(manager.IsPresentationVisible(a, b, t), c.presentation);
  EXPECT_EQ(manager.IsPresentationVisibleForPanZoom(a, b, t), c.presentationForPanZoom);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibilityTest, ::testing::ValuesIn(kVisibilityCases),
                         qvtest::CaseName());

// The null entry carries type 0, the same number as the presenter-only layout. It must therefore
// be recognized as the null entry and not by its type, or it would pass for a valid layout.
TEST_F(TransformManagerTest, VisibilityWithoutACurrentEntryIsLoggedAndRaised) {
  const auto log = TempDir() / "log.txt";
  gQVLogger.SetLogFilePath(QVString(log.string()));
  gQVLogger.LogEnableAtRuntime(true);
  QV_EXPECT_KEY(manager.IsPresenterVisible(Previous(0), kNullSwitchOverEntry, t0),
                "kQVErrorInternal");
  QV_EXPECT_KEY(manager.IsPresentationVisible(Previous(0), kNullSwitchOverEntry, t0),
                "kQVErrorInternal");
  QV_EXPECT_KEY(manager.IsPresentationVisibleForPanZoom(Previous(0), kNullSwitchOverEntry, t0),
                "kQVErrorInternal");
  gQVLogger.LogEnableAtRuntime(false);
  // All three calls raise, but together they leave a single line in the file, so only one of them
  // writes to the log.
  EXPECT_EQ(qvtest::ReadFileBytes(log),
            "inCurrentEntry == kNullSwitchOverEntry: m_timeMs:-1 m_type:0\n");
}

// ---- Texture options ---------------------------------------------------------------------

TEST_F(TransformManagerTest, PresenterAsksForTheMipmapsOfTheRenderingMode) {
  qvtest::FakeRenderer renderer;
  // Only the publishing extension is offered, so the two rendering modes must come out
  // differently.
  renderer.SetSupportedExtensions(kPublishMipMap);
  const QVLoadTextureParams publishing = manager.GetPresenterLoadTextureParams(
      Previous(0), Entry(2), renderer, kQVTNVideoRendererPublishing, t0);
  // Exactly one question, and for the extension of this mode; asking for others as well would fail
  // the comparison.
  EXPECT_EQ(renderer.Calls(), std::vector<std::string>{"IsExtensionSupported(64)"});
  EXPECT_TRUE(publishing.m_isMipMapRequired);
  EXPECT_FALSE(publishing.m_isPBORequired) << "the texture manager refuses mipmaps with PBO";
  // Clears the record so that the next check sees the second request alone.
  renderer.ClearCalls();
  const QVLoadTextureParams playing = manager.GetPresenterLoadTextureParams(
      Previous(0), Entry(2), renderer, kQVTNVideoRendererPlaying, t0);
  EXPECT_EQ(renderer.Calls(), std::vector<std::string>{"IsExtensionSupported(32)"});
  // The extension for playing is missing, so mipmaps are left off and no error is raised.
  EXPECT_FALSE(playing.m_isMipMapRequired);
  QVLoadTextureParams expected;
  EXPECT_EQ(playing, expected) << "otherwise the default upload options";
}

struct TextureCase {
  const char* name;
  int previous;
  int current;
  int elapsedMS;
  // Whether mipmaps and the anisotropic filter are wanted. It holds for the side layouts, and for
  // as long as a transition out of one is running.
  bool turned;
};
QV_PRINT_CASE_NAME(TextureCase)

const TextureCase kTextureCases[] = {
    {"side_by_side", kNull, 3, 0, true},
    {"leaving_side_by_side", 2, 0, 999, true},
    {"after_leaving_side_by_side", 2, 0, 1000, false},
    {"presentation_only", kNull, 1, 0, false},
    {"picture_in_picture", 2, 4, 5000, false},
};

class PresentationTextureTest : public TransformManagerTest,
                                public ::testing::WithParamInterface<TextureCase> {};

TEST_P(PresentationTextureTest, MipmapsOnlyWhileTurnedOrSmall) {
  const TextureCase& c = GetParam();
  qvtest::FakeRenderer renderer;
  // Both extensions are available, so the outcome depends on the layout and the time alone and not
  // on the hardware.
  renderer.SetSupportedExtensions(kStageMipMap | kAF);
  const QVLoadTextureParams params =
      manager.GetPresentationLoadTextureParams(Previous(c.previous), Entry(c.current), renderer,
                                               kQVTNVideoRendererStopped, t0 + c.elapsedMS);
  EXPECT_EQ(params.m_isMipMapRequired, c.turned);
  EXPECT_EQ(params.m_isAnisotropicFilterRequired, c.turned);
  // Always the opposite of the mipmap flag, since the two cannot be combined: the layouts without
  // mipmaps get the buffered upload.
  EXPECT_EQ(params.m_isPBORequired, !c.turned) << "the texture manager refuses mipmaps with PBO";
  // Two questions, for mipmaps and for the filter, and none at all when the layout needs neither.
  EXPECT_EQ(renderer.Calls().size(), c.turned ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresentationTextureTest, ::testing::ValuesIn(kTextureCases),
                         qvtest::CaseName());

}  // namespace
