// The effect manager: records from the settings, the masks of the two video layers and of
// the reflection, their deletion order, the masks' margins during switch-overs and the
// presenter's shadow fade. Output 1280 x 720; masks are generated at small sizes.
#include "tenareccore/compositing/QVTNRenderEffectManager.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "PixelRecordingRenderer.h"

#include <gtest/gtest.h>

namespace {

// Drives the effect manager through times on a made-up clock and checks the effect parameters it
// returns together with the mask textures it loads. The manager is set up in two steps, the effect
// records first and then the textures. After that, each query takes the previous and the current
// switch-over entry and a time, and may load a new mask as a side effect. The manager keeps its
// masks between queries, so the order of the queries within a test matters. Masks are measured by
// counting fully opaque pixels, shadows by their alpha.
const int T = 1000;  // the switch-over transition time
const int kNowMS = 10000;

// Without a time the switch-over happens at kNowMS, so a query at kNowMS + T / 2 is halfway
// through its transition.
QVTNSwitchOverEntry SwitchOver(QVTNSwitchOverEntryType type, int timeMS = kNowMS) {
  return QVTNSwitchOverEntry(type, timeMS);
}

// The smoothstep fall leaves a pixel or two beside the rectangle fully opaque.
const int kColumnTolerance = 4;

void ExpectNear(const QVVector3f& actual, const QVVector3f& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

// Fully opaque pixels along the middle row of the last mask loaded.
int OpaqueColumns(const qvtest::PixelRecordingRenderer& r) {
  const qvtest::LoadedTexture& t = r.LastLoaded();
  int count = 0;
  // Counts only alpha 255, so the faded margins are left out. A configured mask covering 0.25 to
  // 0.75 of 200 columns gives about 100.
  for (int x = 0; x < t.width; ++x) count += t.Alpha(x, t.height / 2) == 255 ? 1 : 0;
  return count;
}

class RenderEffectManagerTest : public ::testing::Test {
 protected:
  // Gives both video layers a mask that is opaque over the middle half in each direction, leaving
  // margins of 50 columns at the left and right.
  RenderEffectManagerTest() {
    m_params.m_presentationEdgeMaskEnable = true;
    m_params.m_presentationEdgeMaskCoord = QVTextureCoord2D(0.25, 0.25, 0.75, 0.75);
    m_params.m_presenterEdgeMaskEnable = true;
    m_params.m_presenterEdgeMaskCoord = QVTextureCoord2D(0.25, 0.25, 0.75, 0.75);
    m_params.m_reflectionEdgeMaskEnable = true;
    m_manager.InitializeRenderEffects(kOutput, m_params);
    // Both tracks are 200 x 20, a size the reflection mask does not share because it is made at
    // the output size. That is what lets Loads pick out the video masks by size alone.
    m_manager.InitializeEffectTextures(kOutput, {200, 20}, {200, 20}, m_params);
    // Drops the loads made during setup, so a test counts only its own.
    m_renderer.ClearCalls();
  }

  // Mask loads made by one call, and the opaque width of the last one.
  size_t Loads() const { return m_renderer.CountCalls("TextureManager.LoadTexture(200x20)"); }

  const QVUINTSize kOutput{1280, 720};
  qvtest::PixelRecordingRenderer m_renderer;
  QVTNRenderEffectInitializationParams m_params;
  // Takes the renderer, so it is declared after it; being last, it is also destroyed first, while
  // the renderer still exists.
  QVTNRenderEffectManager m_manager{m_renderer};
};

TEST_F(RenderEffectManagerTest, SettingsBecomeFlagsShadowsReflectionAndUnderlays) {
  QVTNRenderEffectInitializationParams p;
  // Depths are percentages of half the output height, so 10 means z = 36 of 360, which as a plane
  // has distance -36.
  p.m_shadowPlaneZPercentage = 10;
  // x is a percentage of the output width, y of its height and z of half its height: -5, -5 and
  // 100 become -64, -36 and 360.
  p.m_shadowLightSourceStart = {-5, -5, 100};
  p.m_shadowLightSourceEnd = {5, 5, 100};
  p.m_shadowRenderPasses = 3;
  p.m_presentationEdgeMaskEnable = false;
  // A percentage of the full height: -25 puts the floor at y = -180, so the plane's distance is
  // +180.
  p.m_reflectionPlaneYPercentage = -25;
  p.m_reflectionLightSource = {0, 100, -50};
  qvtest::FakeRenderer renderer;
  QVTNRenderEffectManager manager(renderer);
  manager.InitializeRenderEffects(kOutput, p);
  // A frame size of 0 x 0 stands for a track that isn't there.
  manager.InitializeEffectTextures(kOutput, {0, 0}, {64, 48}, p);
  const QVTNRenderEffectParams presentation =
      manager.GetPresentationEffectParams(kNullSwitchOverEntry, SwitchOver(kQVTNSwitchOverSideBySideLeft), kNowMS, p);
  const QVTNRenderEffectParams presenter =
      manager.GetPresenterEffectParams(kNullSwitchOverEntry, SwitchOver(kQVTNSwitchOverSideBySideLeft), kNowMS, p);
  // Compares the whole flag word, so it also shows that no underlay flag is set, although the
  // underlay colours are copied into the records.
  EXPECT_EQ(presentation.m_flags, kQVTNEffectShadow | kQVTNEffectReflection);
  EXPECT_EQ(presenter.m_flags, kQVTNEffectEdgeMask | kQVTNEffectShadow | kQVTNEffectReflection);
  EXPECT_EQ(presenter.m_shadow.m_plane.z, 1.0f);
  EXPECT_NEAR(presenter.m_shadow.m_plane.distance, -36.0f, 1e-3f);
  ExpectNear(presenter.m_shadow.m_lightStart, QVVector3f(-64.0f, -36.0f, 360.0f));
  ExpectNear(presenter.m_shadow.m_lightEnd, QVVector3f(64.0f, 36.0f, 360.0f));
  EXPECT_EQ(presenter.m_shadow.m_passCount, 3u);
  EXPECT_EQ(presenter.m_shadow.m_color, p.m_shadowColor);
  EXPECT_EQ(presentation.m_underlay.m_color, p.m_presentationUnderlayColor);
  EXPECT_EQ(presenter.m_underlay.m_color, p.m_presenterUnderlayColor);
  EXPECT_EQ(presenter.m_reflection.m_plane.y, 1.0f);
  EXPECT_NEAR(presenter.m_reflection.m_plane.distance, 180.0f, 1e-3f);
  // The height of 100 percent becomes 720 and the depth of -50 percent of 360 becomes -180.
  ExpectNear(presenter.m_reflection.m_lightPoint, QVVector3f(0.0f, 720.0f, -180.0f));
  EXPECT_EQ(presenter.m_reflection.m_color, p.m_reflectionColor);
  // Presenter mask at its frame size, reflection mask at the output size, none for the
  // missing presentation track.
  EXPECT_TRUE(presentation.m_edgeMaskTexture.IsEmpty());
  EXPECT_EQ(presenter.m_edgeMaskTexture.m_width, 64);
  EXPECT_EQ(presenter.m_reflection.m_maskTexture.m_width, 1280);
  // Both layers have a reflection, yet only one mask of the output size is loaded.
  EXPECT_EQ(renderer.CountCalls("TextureManager.LoadTexture(1280x720)"), 1u);
}

TEST_F(RenderEffectManagerTest, DeleteEffectTexturesDeletesPresentationPresenterAndReflectionMasks) {
  const QVTNSwitchOverEntry b = SwitchOver(kQVTNSwitchOverSideBySideLeft);
  // The names are fetched before the deletion, because afterwards the handles are reset.
  const uint32_t presentation =
      m_manager.GetPresentationEffectParams(kNullSwitchOverEntry, b, kNowMS, m_params).m_edgeMaskTexture.m_textureName;
  const QVTNRenderEffectParams presenter = m_manager.GetPresenterEffectParams(kNullSwitchOverEntry, b, kNowMS, m_params);
  m_renderer.ClearCalls();
  m_manager.DeleteEffectTextures();
  const auto texture = [](uint32_t name) {
    return "TextureManager.DeleteTexture(" + std::to_string(name) + ", false)";
  };
  std::vector<std::string> deletes;
  for (const std::string& c : m_renderer.Calls()) {
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    if (c.rfind("TextureManager.DeleteTexture", 0) == 0) deletes.push_back(c);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{texture(presentation),
                                               texture(presenter.m_edgeMaskTexture.m_textureName),
                                               texture(presenter.m_reflection.m_maskTexture.m_textureName)}));
  EXPECT_TRUE(m_renderer.GetFakeTextureManager().LiveTextures().empty());
  // Again: every handle is already 0.
  m_manager.DeleteEffectTextures();
  // The second call still issues its three deletes, now for name 0. The first round used real
  // names, so the three counted here all come from the second.
  EXPECT_EQ(m_renderer.CountCalls("TextureManager.DeleteTexture(0, false)"), 3u);
}

TEST_F(RenderEffectManagerTest, PresentationMaskMarginsShrinkIntoPresentationOnlyAndGrowBackAfter) {
  const QVTNSwitchOverEntry into = SwitchOver(kQVTNSwitchOverPresentationOnly);
  // A minute earlier, so the transition into this layout is long over and cannot mix with the one
  // under test.
  const QVTNSwitchOverEntry before = SwitchOver(kQVTNSwitchOverSideBySideLeft, kNowMS - 60000);
  // Configured mask: opaque over half the width; no fading at all gives 200 columns.
  const int expected[] = {100, 150, 200, 200};
  const int times[] = {kNowMS, kNowMS + T / 2, kNowMS + T, kNowMS + 3 * T};
  for (int i = 0; i < 4; ++i) {
    m_renderer.ClearCalls();
    m_manager.GetPresentationEffectParams(before, into, times[i], m_params);
    EXPECT_EQ(Loads(), 1u) << "every frame regenerates, " << times[i];
    EXPECT_NEAR(OpaqueColumns(m_renderer), expected[i], kColumnTolerance) << times[i];
  }
  // Away from presentation only at t1: the margins grow back over T.
  const int t1 = kNowMS + 20000;
  const QVTNSwitchOverEntry away = SwitchOver(kQVTNSwitchOverSideBySideRight, t1);
  // The way back mirrors the way in, from no margins at t1 to half of them at t1 + T / 2.
  const int backTimes[] = {t1, t1 + T / 2};
  const int backExpected[] = {200, 150};
  for (int i = 0; i < 2; ++i) {
    m_renderer.ClearCalls();
    m_manager.GetPresentationEffectParams(into, away, backTimes[i], m_params);
    EXPECT_EQ(Loads(), 1u);
    EXPECT_NEAR(OpaqueColumns(m_renderer), backExpected[i], kColumnTolerance) << backTimes[i];
  }
  // After T the configured mask once more, then no more textures.
  m_renderer.ClearCalls();
  // The end of the transition still loads once. Without that load the mask would keep the narrower
  // margins of the last frame before T.
  m_manager.GetPresentationEffectParams(into, away, t1 + T, m_params);
  EXPECT_EQ(Loads(), 1u);
  EXPECT_NEAR(OpaqueColumns(m_renderer), 100, kColumnTolerance);
  m_renderer.ClearCalls();
  m_manager.GetPresentationEffectParams(into, away, t1 + T + 40, m_params);
  EXPECT_EQ(Loads(), 0u);
  // The seven masks loaded above replaced one another: what remains is one mask each for the
  // presentation, the presenter and the reflection.
  EXPECT_EQ(m_renderer.GetFakeTextureManager().LiveTextures().size(), 3u);
}

TEST_F(RenderEffectManagerTest, PresenterMaskHasNoFadingInPresenterOnlyAndFadesBackAfter) {
  const QVTNSwitchOverEntry presenterOnly = SwitchOver(kQVTNSwitchOverPresenterOnly);
  // Only 5 ms into the switch-over the margins are already gone. Unlike the presentation's mask,
  // this one does not shrink over T.
  m_manager.GetPresenterEffectParams(SwitchOver(kQVTNSwitchOverSideBySideLeft, 0), presenterOnly, kNowMS + 5, m_params);
  // Compared exactly, since a mask without fading has no soft edge that could blur the count.
  EXPECT_EQ(OpaqueColumns(m_renderer), 200);
  const int t1 = kNowMS + 20000;
  const QVTNSwitchOverEntry away = SwitchOver(kQVTNSwitchOverSideBySideLeft, t1);
  m_manager.GetPresenterEffectParams(presenterOnly, away, t1 + T / 2, m_params);
  EXPECT_NEAR(OpaqueColumns(m_renderer), 150, kColumnTolerance);
  // The log is cleared once for the two calls that follow, so the single load expected at the end
  // belongs to the one at T and the later one adds none.
  m_renderer.ClearCalls();
  m_manager.GetPresenterEffectParams(presenterOnly, away, t1 + T, m_params);
  EXPECT_NEAR(OpaqueColumns(m_renderer), 100, kColumnTolerance);
  m_manager.GetPresenterEffectParams(presenterOnly, away, t1 + T + 40, m_params);
  EXPECT_EQ(Loads(), 1u);
}

TEST_F(RenderEffectManagerTest, PresenterShadowFadesOutOverTheTransitionIntoPresenterOnly) {
  // Read from the settings instead of written out, so the test checks the fade and not the default
  // shadow colour.
  const float alpha = m_params.m_shadowColor.a;
  const QVTNSwitchOverEntry sideBySide = SwitchOver(kQVTNSwitchOverSideBySideLeft, kNowMS - 60000);
  const QVTNSwitchOverEntry presenterOnly = SwitchOver(kQVTNSwitchOverPresenterOnly);
  const auto shadowAlpha = [&](const QVTNSwitchOverEntry& a, const QVTNSwitchOverEntry& b, int t) {
    return m_manager.GetPresenterEffectParams(a, b, t, m_params).m_shadow.m_color.a;
  };
  // The fade is linear in time: the full alpha at the switch-over, half of it after 500 of the
  // 1000 ms and 0 at the end. The query at 5 * T shows that it stays at 0 and does not go
  // negative.
  EXPECT_FLOAT_EQ(shadowAlpha(sideBySide, presenterOnly, kNowMS), alpha);
  EXPECT_FLOAT_EQ(shadowAlpha(sideBySide, presenterOnly, kNowMS + T / 2), alpha / 2);
  EXPECT_FLOAT_EQ(shadowAlpha(sideBySide, presenterOnly, kNowMS + T), 0.0f);
  EXPECT_FLOAT_EQ(shadowAlpha(sideBySide, presenterOnly, kNowMS + 5 * T), 0.0f);
  // From presentation only the layout changes at once (D = 0): no shadow from the start.
  EXPECT_FLOAT_EQ(shadowAlpha(SwitchOver(kQVTNSwitchOverPresentationOnly, 0), presenterOnly, kNowMS), 0.0f);
  // Leaving presenter only, it fades back in.
  const QVTNSwitchOverEntry away = SwitchOver(kQVTNSwitchOverSideBySideRight, kNowMS + 20000);
  // 250 of 1000 ms into the new layout a quarter of the alpha is back, and all of it at T.
  EXPECT_FLOAT_EQ(shadowAlpha(presenterOnly, away, kNowMS + 20000 + T / 4), alpha / 4);
  EXPECT_FLOAT_EQ(shadowAlpha(presenterOnly, away, kNowMS + 20000 + T), alpha);
}

}  // namespace
