// The time and state rules of frame composition: when a fade mode acts and which pan-zoom
// key is in force between two keys.
#include "renderer/detail/QVTNCompositionRules.h"
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

namespace {

// One row per pairing of fade mode and renderer state. Stopped and playing both count as preview,
// so a stage-only fade acts in either, while a publish-only fade acts only during publishing
// itself and is already off in the publish-finished state.
struct FadeCase {
  const char* name;
  QVTNFadeMode mode;
  QVTNVideoRendererState state;
  bool applies;
};
QV_PRINT_CASE_NAME(FadeCase)

const FadeCase kFadeCases[] = {
    {"on_in_the_preview", kQVTNFadeAlways, kQVTNVideoRendererStopped, true},
    {"on_while_publishing", kQVTNFadeAlways, kQVTNVideoRendererPublishing, true},
    {"off_while_publishing", kQVTNFadeNever, kQVTNVideoRendererPublishing, false},
    {"off_in_the_preview", kQVTNFadeNever, kQVTNVideoRendererPlaying, false},
    {"stage_while_stopped", kQVTNFadeStageOnly, kQVTNVideoRendererStopped, true},
    {"stage_while_playing", kQVTNFadeStageOnly, kQVTNVideoRendererPlaying, true},
    {"stage_not_while_publishing", kQVTNFadeStageOnly, kQVTNVideoRendererPublishing, false},
    {"publish_while_publishing", kQVTNFadePublishOnly, kQVTNVideoRendererPublishing, true},
    {"publish_not_in_the_preview", kQVTNFadePublishOnly, kQVTNVideoRendererPlaying, false},
    {"publish_not_after_publishing", kQVTNFadePublishOnly, kQVTNVideoRendererPublishFinished, false},
};

class FadeModeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeModeTest, ActsInTheStatesOfItsMode) {
  EXPECT_EQ(QVTNFadeApplies(GetParam().mode, GetParam().state), GetParam().applies);
}

INSTANTIATE_TEST_SUITE_P(Cases, FadeModeTest, ::testing::ValuesIn(kFadeCases), qvtest::CaseName());

TEST(PanZoomDurationTest, FallsBy500MSASpeedStep) {
  // Indexed by speed - 1: each step takes 500 ms off 2000, so speed 3 moves for 1000 ms and speed
  // 5 for 0, which makes it a jump.
  const int expected[] = {2000, 1500, 1000, 500, 0};
  for (int speed = 1; speed <= 5; ++speed) {
    EXPECT_EQ(QVTNPanZoomDurationMS(QVTNPanZoomEntry(0, static_cast<QVTNPanZoomSpeed>(speed), 0, 0, 1)),
              expected[speed - 1])
        << speed;
  }
}

// The keys on either side of timeMS and the view expected there. kNullPanZoomEntry stands for
// having no key on that side.
struct PanZoomKeyCase {
  const char* name;
  QVTNPanZoomEntry previous;
  QVTNPanZoomEntry next;
  int timeMS;
  // Carries timeMS as its time, not that of a key. Its speed is the next key's during a move, the
  // previous key's while that one holds, and speed 2 when unzoomed.
  QVTNPanZoomEntry expect;
};
QV_PRINT_CASE_NAME(PanZoomKeyCase)

const QVTNPanZoomEntry kZoomedIn(1000, kQVTNPanZoomSpeed1, 0.4, 0.2, 2.0);
// The move ends at the key's own time, so it fills 4000 to 5000: 3999 still shows the old view and
// 4500 is halfway.
const QVTNPanZoomEntry kNextAt5000(5000, kQVTNPanZoomSpeed3, 0.4, 0.2, 2.0);  // a 1000 ms move

// Position and zoom are interpolated linearly over the move. At 4750 a move ending at 5000 is
// three quarters done, so going from (0.4, 0.2, 2.0) to (0, 0, 1) leaves (0.1, 0.05, 1.25).
// Without a previous key the start is (0, 0, 1), giving (0.2, 0.1, 1.5) at 4500.
const PanZoomKeyCase kPanZoomKeyCases[] = {
    {"no_keys_is_unzoomed", kNullPanZoomEntry, kNullPanZoomEntry, 300,
     QVTNPanZoomEntry(300, kQVTNPanZoomSpeed2, 0, 0, 1)},
    {"before_the_first_move_is_unzoomed", kNullPanZoomEntry, kNextAt5000, 3999,
     QVTNPanZoomEntry(3999, kQVTNPanZoomSpeed2, 0, 0, 1)},
    {"first_move_starts_from_unzoomed", kNullPanZoomEntry, kNextAt5000, 4500,
     QVTNPanZoomEntry(4500, kQVTNPanZoomSpeed3, 0.2, 0.1, 1.5)},
    {"move_from_the_previous_key", kZoomedIn, QVTNPanZoomEntry(5000, kQVTNPanZoomSpeed3, 0.0, 0.0, 1.0),
     4750, QVTNPanZoomEntry(4750, kQVTNPanZoomSpeed3, 0.1, 0.05, 1.25)},
    {"between_moves_holds_the_previous_key", kZoomedIn, kNextAt5000, 3000,
     QVTNPanZoomEntry(3000, kQVTNPanZoomSpeed1, 0.4, 0.2, 2.0)},
    {"after_the_last_key_holds_it", kZoomedIn, kNullPanZoomEntry, 9000,
     QVTNPanZoomEntry(9000, kQVTNPanZoomSpeed1, 0.4, 0.2, 2.0)},
    {"a_jump_has_no_move_before_it", kZoomedIn,
     QVTNPanZoomEntry(5000, kQVTNPanZoomSpeed5, 0.0, 0.0, 1.0), 4999,
     QVTNPanZoomEntry(4999, kQVTNPanZoomSpeed1, 0.4, 0.2, 2.0)},
};

class PanZoomKeyTest : public ::testing::TestWithParam<PanZoomKeyCase> {};

TEST_P(PanZoomKeyTest, GivesTheViewInForce) {
  const PanZoomKeyCase& c = GetParam();
  EXPECT_EQ(QVTNCurrentPanZoomKey(c.previous, c.next, c.timeMS), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanZoomKeyTest, ::testing::ValuesIn(kPanZoomKeyCases),
                         qvtest::CaseName());

}  // namespace
