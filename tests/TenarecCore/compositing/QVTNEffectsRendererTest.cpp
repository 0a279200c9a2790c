// The effects renderer: the fixed drawing order with the texts before the overlay, hidden
// and empty layers, the edge mask as a second texture, reflections, shadow passes with and
// without accumulation, underlays and overlays. Each layer's picture carries texture name
// 100 + its index, so a draw call tells which layer it came from.
#include "tenareccore/compositing/QVTNEffectsRenderer.h"

#include "tenareccore/compositing/QVTNRenderModel.h"

#include "AssertRecorder.h"
#include "FakeRenderer.h"

#include "QVRenderDefaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the effects renderer against a fake that logs its calls, then reads the log back. MakeModel
// builds a visible ten-layer model; a test hides what it doesn't need, sets flags and effect
// values on the layer under test, states which extensions exist, and renders. The effects renderer
// only reads the model, so the checks look at the temporary models and parameters recorded by the
// fake. Within one layer the draws come in the order reflection, shadow passes, picture, and a
// test picks a draw by that position. A second frame in the same test needs ClearCalls first, or
// its draws are appended to the old ones.
QVLargeRenderObject3D& ObjectOf(QVTNRenderModel& m, size_t layer) {
  switch (layer) {
    case kQVTNPresentationLayer: return m.GetPresentationRenderObject();
    case kQVTNPresenterLayer: return m.GetPresenterRenderObject();
    case kQVTNLeftBrandingIconLayer: return m.GetLeftBrandingIconRenderObject();
    case kQVTNRightBrandingIconLayer: return m.GetRightBrandingIconRenderObject();
    case kQVTNLowerThirdBackgroundLayer: return m.GetLowerThirdBackgroundRenderObject();
    case kQVTNProjectBackgroundLayer: return m.GetProjectBackgroundRenderObject();
    case kQVTNVideoOverlayLayer: return m.GetVideoOverlayRenderObject();
    case kQVTNClosedCaptionBackgroundLayer: return m.GetClosedCaptionBackgroundRenderObject();
    case kQVTNTitleTextBackgroundLayer: return m.GetTitleTextBackgroundRenderObject();
    default: return m.GetAnnotationRenderObject();
  }
}

// Hides the ten layers but leaves the render strings alone, so a frame still makes its
// RenderStrings call. Tests that hide everything and show one layer therefore count entries of
// RenderCalls, which hold no text draws.
void HideAll(QVTNRenderModel& m) {
  m.SetPresentationVisibility(false);
  m.SetPresenterVisibility(false);
  m.SetLeftBrandingIconVisibility(false);
  m.SetRightBrandingIconVisibility(false);
  m.SetLowerThirdBackgroundVisibility(false);
  m.SetProjectBackgroundVisibility(false);
  m.SetVideoOverlayVisibility(false);
  m.SetClosedCaptionBackgroundVisibility(false);
  m.SetTitleTextBackgroundVisibility(false);
  m.SetAnnotationVisibility(false);
}

// Fills in a handle by hand without loading anything, so the name is the only thing that tells two
// of these textures apart.
QVTexture2D Texture(uint32_t name) {
  QVTexture2D t;
  t.m_textureName = name;
  t.m_width = 64;
  t.m_height = 32;
  return t;
}

// One 100 x 50 picture per layer, texture 100 + layer.
QVTNRenderModel MakeModel() {
  QVTNRenderModel model;
  for (size_t layer = 0; layer < kQVTNRenderLayerCount; ++layer) {
    // A reference into the model, so the tile added below lands in the layer itself and not in a
    // copy.
    QVLargeTexturedQuad3D& quad = ObjectOf(model, layer).GetLargeTexturedQuad();
    QVTexturedQuad3D tile(QVQuad3D::Centered(100, 50));
    tile.AddTexture(Texture(static_cast<uint32_t>(100 + layer)), kDefaultTextureCoord2D);
    // The overall quad and its single tile have the same size, which makes the layer an untiled
    // picture. The edge mask depends on this: a layer with two tiles is drawn without one.
    quad.SetQuad(QVQuad3D::Centered(100, 50));
    quad.AddTexturedQuad(tile);
  }
  // One string is enough to check that the texts reach the renderer unchanged.
  model.GetRenderStrings().push_back(QVRenderString("Hello", {}, kWhiteColor, {}, 0, kBlackColor));
  return model;
}

// Returns the texture name and not the layer index, so the presenter, layer 1, gives 101. It looks
// only at the first texture of the first object, which is the picture's own texture in a picture
// draw. A shadow draw has an empty texture or the edge mask there, so this must not be used to
// identify one.
uint32_t LayerOf(const qvtest::FakeRenderer::RenderCall& call) {
  return call.model.GetRenderObjectVector().at(0).GetTexturedQuad().GetTextureVector().at(0).m_textureName;
}

// Turns texture names back into layer indices. The subtraction is unsigned, so it is meaningful
// only for frames in which the draws are plain pictures with names from 100 up.
std::vector<uint32_t> DrawnLayers(const qvtest::FakeRenderer& r) {
  std::vector<uint32_t> layers;
  for (const auto& call : r.RenderCalls()) layers.push_back(LayerOf(call) - 100);
  return layers;
}

// The calls to Render and RenderStrings only, in order.
std::vector<std::string> DrawCalls(const qvtest::FakeRenderer& r) {
  std::vector<std::string> calls;
  // The log also holds calls to other parts of the renderer. Comparing whole names keeps just the
  // two kinds of draw whose relative order matters here.
  for (const std::string& c : r.Calls()) {
    if (c == "Render" || c == "RenderStrings") calls.push_back(c);
  }
  return calls;
}

class EffectsRendererTest : public ::testing::Test {
 protected:
  qvtest::FakeRenderer m_renderer;
  // Built from m_renderer and so declared after it, since members are initialised in declaration
  // order. googletest creates a new fixture for each test, so flags and hidden layers don't leak
  // from one test to the next.
  QVTNEffectsRenderer m_effects{m_renderer};
  QVTNRenderModel m_model = MakeModel();
};

TEST_F(EffectsRendererTest, DrawsTheLayersInTheFixedOrderWithTheTextsJustBeforeTheOverlay) {
  m_effects.Render(m_model);
  // The model was not told to show anything, so this also pins that the ten layers are visible by
  // default. Index 5 is the project background, drawn first, and 6 is the video overlay, drawn
  // last.
  EXPECT_EQ(DrawnLayers(m_renderer), (std::vector<uint32_t>{5, 0, 9, 1, 2, 3, 4, 8, 7, 6}));
  // Nine layers, then the texts, then the overlay: eleven draw calls in all.
  std::vector<std::string> expected(9, "Render");
  expected.push_back("RenderStrings");
  expected.push_back("Render");
  EXPECT_EQ(DrawCalls(m_renderer), expected);
  ASSERT_EQ(m_renderer.StringCalls().size(), 1u);
  EXPECT_EQ(m_renderer.StringCalls()[0], m_model.GetRenderStrings());
  EXPECT_EQ(m_renderer.RenderCalls()[0].params, m_model.GetProjectBackgroundRendererParams());
}

TEST_F(EffectsRendererTest, HiddenOverlayStillGetsItsTextsAndAllHiddenDrawsOnlyTheTexts) {
  m_model.SetVideoOverlayVisibility(false);
  m_effects.Render(m_model);
  EXPECT_EQ(DrawnLayers(m_renderer), (std::vector<uint32_t>{5, 0, 9, 1, 2, 3, 4, 8, 7}));
  // The place of the texts in the order does not hang on an overlay being drawn after them.
  EXPECT_EQ(DrawCalls(m_renderer).back(), "RenderStrings");

  m_renderer.ClearCalls();
  HideAll(m_model);
  m_effects.Render(m_model);
  EXPECT_EQ(DrawCalls(m_renderer), std::vector<std::string>{"RenderStrings"});
}

TEST_F(EffectsRendererTest, LayerWithoutTilesIsSkipped) {
  // The layer stays visible and only its tile list is emptied, so index 9 drops out between 0 and
  // 1 while the rest keep their order.
  m_model.GetAnnotationTexturedQuad().Clear();
  m_effects.Render(m_model);
  EXPECT_EQ(DrawnLayers(m_renderer), (std::vector<uint32_t>{5, 0, 1, 2, 3, 4, 8, 7, 6}));
}

TEST_F(EffectsRendererTest, EdgeMaskBecomesTheSecondTextureOfASinglePicture) {
  HideAll(m_model);
  m_model.SetPresenterVisibility(true);
  m_model.GetPresenterEffectParams().m_flags = kQVTNEffectEdgeMask;
  m_model.GetPresenterEffectParams().m_edgeMaskTexture = Texture(77);
  // The mask needs a second texture unit, so the fake must report multitexture before the frame is
  // rendered.
  m_renderer.SetExtensionSupported(kMultitexture, true);
  m_effects.Render(m_model);
  ASSERT_EQ(m_renderer.RenderCalls().size(), 1u);
  // Refers into the fake's own record of the call, so it must not be read after ClearCalls further
  // down.
  const QVTexturedQuad3D& tile =
      m_renderer.RenderCalls()[0].model.GetRenderObjectVector()[0].GetTexturedQuad();
  ASSERT_EQ(tile.GetTextureVector().size(), 2u);
  EXPECT_EQ(tile.GetTextureVector()[1].m_textureName, 77u);
  EXPECT_EQ(tile.GetTextureCoordVector()[1], kDefaultTextureCoord2D);
  // The model itself is left as it was.
  EXPECT_EQ(m_model.GetPresenterTexturedQuad().GetTexturedQuadVector()[0].GetTextureVector().size(), 1u);

  m_renderer.ClearCalls();
  // Without multitexture the picture is still drawn, just with its own texture alone.
  m_renderer.SetExtensionSupported(kMultitexture, false);
  m_effects.Render(m_model);
  EXPECT_EQ(m_renderer.RenderCalls()[0].model.GetRenderObjectVector()[0].GetTexturedQuad()
                .GetTextureVector().size(), 1u);
}

TEST_F(EffectsRendererTest, TiledPictureGetsNoEdgeMaskButItsReflectionAndShadow) {
  HideAll(m_model);
  m_model.SetPresentationVisibility(true);
  QVLargeTexturedQuad3D& quad = m_model.GetPresentationTexturedQuad();
  // A second tile, here a copy of the first, is what makes the picture count as tiled.
  quad.AddTexturedQuad(quad.GetTexturedQuadVector()[0]);
  QVTNRenderEffectParams& effects = m_model.GetPresentationEffectParams();
  effects.m_flags = kQVTNEffectEdgeMask | kQVTNEffectReflection | kQVTNEffectShadow;
  effects.m_edgeMaskTexture = Texture(77);
  effects.m_shadow.m_passCount = 1;
  m_renderer.SetExtensionSupported(kMultitexture, true);
  m_effects.Render(m_model);
  // Reflection, one shadow pass, the picture.
  ASSERT_EQ(m_renderer.RenderCalls().size(), 3u);
  // Call 1 is the shadow pass and is left out. In the reflection and the picture, the two objects
  // are the two tiles, and a single texture on each shows that mask 77 was not attached.
  for (const auto& call : {m_renderer.RenderCalls()[0], m_renderer.RenderCalls()[2]}) {
    ASSERT_EQ(call.model.GetRenderObjectVector().size(), 2u);
    for (const QVRenderObject3D& object : call.model.GetRenderObjectVector()) {
      EXPECT_EQ(object.GetTexturedQuad().GetTextureVector().size(), 1u);
    }
  }
}

TEST_F(EffectsRendererTest, ReflectionIsTheProjectedPictureInTheReflectionColourWithoutDepthWrites) {
  HideAll(m_model);
  m_model.SetPresentationVisibility(true);
  // The picture is 50 high and centred, so moving it up by 100 puts its edges at y = 75 and y =
  // 125.
  m_model.GetPresentationTransform().SetTranslation({0, 100, 0});
  m_model.GetPresentationTransform().SetColor({0, 0, 0, 0.5f});
  QVTNRenderEffectParams& effects = m_model.GetPresentationEffectParams();
  effects.m_flags = kQVTNEffectReflection;
  effects.m_reflection.m_lightPoint = {0, 720, 0};
  effects.m_reflection.m_plane = QVPlanef(0, 1, 0, 180);  // the floor y = -180
  effects.m_reflection.m_color = {0, 0, 0, 0.18f};
  effects.m_reflection.m_maskTexture = Texture(55);
  m_renderer.SetExtensionSupported(kMultitexture, true);
  m_effects.Render(m_model);
  ASSERT_EQ(m_renderer.RenderCalls().size(), 2u);
  const auto& reflection = m_renderer.RenderCalls()[0];
  const QVRenderObject3D& object = reflection.model.GetRenderObjectVector()[0];
  // The corners are already projected into world space, so the layer's own transform must not be
  // applied to them a second time.
  EXPECT_EQ(object.GetTransform().GetMatrix(), QVMatrix4x4f::Identity());
  // The layer's alpha is multiplied by the reflection's: 0.5 * 0.18 = 0.09.
  EXPECT_FLOAT_EQ(object.GetTransform().GetColor().a, 0.09f);
  for (const QVVector3f& corner : object.GetTexturedQuad().GetQuad().m_corners) {
    EXPECT_FLOAT_EQ(corner.y, -180.0f);
  }
  // The lower-right corner (50, 75) seen from (0, 720) lands at x = 50 * 900 / 645.
  EXPECT_NEAR(object.GetTexturedQuad().GetQuad().m_corners[1].x, 50.0f * 900.0f / 645.0f, 1e-3f);
  // The reflection mask comes last, after the picture's own texture.
  EXPECT_EQ(object.GetTexturedQuad().GetTextureVector().back().m_textureName, 55u);
  // Bit 4 is cleared and the layer's other flags are kept.
  EXPECT_EQ(reflection.params.m_flags, m_model.GetPresentationRendererParams().m_flags & ~4u);
}

TEST_F(EffectsRendererTest, ShadowPassesAccumulateWithFallingAlphas) {
  HideAll(m_model);
  m_model.SetPresenterVisibility(true);
  QVTNRenderEffectParams& effects = m_model.GetPresenterEffectParams();
  effects.m_flags = kQVTNEffectShadow;
  effects.m_shadow.m_passCount = 4;
  effects.m_shadow.m_color = {0, 0, 0, 0.2f};
  m_renderer.SetExtensionSupported(kAccum, true);
  m_effects.Render(m_model);
  ASSERT_EQ(m_renderer.RenderCalls().size(), 5u);
  // Four passes starting from alpha 0.2: the first gets 0.2 / 4 = 0.05 and each later one a
  // quarter of the one before, so pass n has 0.2 / 4^n.
  const float expected[] = {0.05f, 0.0125f, 0.003125f, 0.00078125f};
  // Pass numbers start at 1 while the recorded calls start at 0.
  for (uint32_t pass = 1; pass <= 4; ++pass) {
    const auto& call = m_renderer.RenderCalls()[pass - 1];
    EXPECT_EQ(call.params.m_passIndex, pass);
    EXPECT_EQ(call.params.m_passCount, 4u);
    EXPECT_NE(call.params.m_flags & kQVRendererAccumulate, 0u);
    EXPECT_FLOAT_EQ(call.model.GetRenderObjectVector()[0].GetTransform().GetColor().a,
                    expected[pass - 1]);
  }
  // The picture comes after its four shadow passes; 101 is the presenter's texture.
  EXPECT_EQ(LayerOf(m_renderer.RenderCalls()[4]), 101u);
}

TEST_F(EffectsRendererTest, WithoutAccumulationOneShadowPassWithTheLightAQuarterOfTheWay) {
  HideAll(m_model);
  m_model.SetPresenterVisibility(true);
  m_model.GetPresenterTransform().SetTranslation({0, 0, 10});
  QVTNRenderEffectParams& effects = m_model.GetPresenterEffectParams();
  effects.m_flags = kQVTNEffectShadow;
  effects.m_shadow.m_passCount = 4;
  // A quarter of the way from x = 0 to x = 40 puts the light at (10, 0, 100).
  effects.m_shadow.m_lightStart = {0, 0, 100};
  effects.m_shadow.m_lightEnd = {40, 0, 100};
  effects.m_shadow.m_plane = QVPlanef(0, 0, 1, 0);
  m_effects.Render(m_model);
  ASSERT_EQ(m_renderer.RenderCalls().size(), 2u);
  const auto& shadow = m_renderer.RenderCalls()[0];
  // The setting asks for 4 passes, but the parameters handed to the renderer must describe the
  // single pass that is really drawn.
  EXPECT_EQ(shadow.params.m_passCount, 1u);
  EXPECT_EQ(shadow.params.m_passIndex, 1u);
  EXPECT_FLOAT_EQ(shadow.model.GetRenderObjectVector()[0].GetTransform().GetColor().a, 0.2f * 0.25f);
  // Corner (50, -25, 10) from the light (10, 0, 100) onto z = 0.
  const QVVector3f corner = shadow.model.GetRenderObjectVector()[0].GetTexturedQuad().GetQuad().m_corners[1];
  // The ray falls 90 from the light to the corner and 100 to the plane, so offsets from the light
  // grow by 100 / 90: x = 10 + 44.44 = 54.44 and y = -27.78.
  EXPECT_NEAR(corner.x, 10.0f + 40.0f * 100.0f / 90.0f, 1e-3f);
  EXPECT_NEAR(corner.y, -25.0f * 100.0f / 90.0f, 1e-3f);
  EXPECT_NEAR(corner.z, 0.0f, 1e-4f);
  const QVTexturedQuad3D& tile = shadow.model.GetRenderObjectVector()[0].GetTexturedQuad();
  ASSERT_EQ(tile.GetTextureVector().size(), 1u);
  // The picture's texture is replaced by an empty one, so the shadow shows only its colour.
  EXPECT_TRUE(tile.GetTextureVector()[0].IsEmpty());

  m_renderer.ClearCalls();
  // The shadow flag is still set, but zero passes draw no shadow and leave just the picture.
  effects.m_shadow.m_passCount = 0;
  m_effects.Render(m_model);
  EXPECT_EQ(m_renderer.RenderCalls().size(), 1u);
}

TEST_F(EffectsRendererTest, ShadowCarriesTheLayersEdgeMask) {
  HideAll(m_model);
  m_model.SetPresenterVisibility(true);
  QVTNRenderEffectParams& effects = m_model.GetPresenterEffectParams();
  effects.m_flags = kQVTNEffectEdgeMask | kQVTNEffectShadow;
  effects.m_edgeMaskTexture = Texture(77);
  effects.m_shadow.m_passCount = 1;
  m_renderer.SetExtensionSupported(kMultitexture, true);
  m_effects.Render(m_model);
  const QVTexturedQuad3D& tile =
      m_renderer.RenderCalls()[0].model.GetRenderObjectVector()[0].GetTexturedQuad();
  // The mask takes the first slot, where a shadow without a mask has its empty texture. In the
  // picture draw the same mask sits in the second slot.
  EXPECT_EQ(tile.GetTextureVector().at(0).m_textureName, 77u);
}

TEST_F(EffectsRendererTest, UnderlayIsAFlatCopyBeforeTheLayerAndTransparentDrawsNothing) {
  HideAll(m_model);
  m_model.SetPresentationVisibility(true);
  QVTNRenderEffectParams& effects = m_model.GetPresentationEffectParams();
  effects.m_flags = kQVTNEffectUnderlay;
  // With alpha 0 the underlay is skipped in spite of its flag, so only the picture is drawn.
  effects.m_underlay.m_color = QVColor4f(0, 0, 0, 0);
  m_effects.Render(m_model);
  EXPECT_EQ(m_renderer.RenderCalls().size(), 1u);

  m_renderer.ClearCalls();
  effects.m_underlay.m_color = QVColor4f(0, 0, 0, 1);
  m_effects.Render(m_model);
  ASSERT_EQ(m_renderer.RenderCalls().size(), 2u);
  const auto& underlay = m_renderer.RenderCalls()[0];
  EXPECT_EQ(underlay.model.GetRenderObjectVector()[0].GetTransform().GetColor(), QVColor4f(0, 0, 0, 1));
  // Without the texture bit the quad is filled with the underlay colour. Without the depth-write
  // bit it leaves no depth values for the picture that follows to be tested against.
  EXPECT_EQ(underlay.params.m_flags,
            m_model.GetPresentationRendererParams().m_flags & ~(kQVRendererDepthWrite | kQVRendererTexture));
}

TEST_F(EffectsRendererTest, OverlayIsReportedAndStillDrawnAfterTheLayer) {
  HideAll(m_model);
  m_model.SetPresentationVisibility(true);
  QVTNRenderEffectParams& effects = m_model.GetPresentationEffectParams();
  effects.m_flags = kQVTNEffectOverlay;
  effects.m_overlay.m_color = QVColor4f(1, 1, 1, 0.5f);
  // Anything other than the whole texture brings up the second message checked below.
  effects.m_overlay.m_textureCoord = QVTextureCoord2D(0, 0, 0.5, 0.5);
  // Must exist before Render runs, so that it sees the messages raised during the frame.
  qvtest::AssertRecorder asserts;
  m_effects.Render(m_model);
  EXPECT_TRUE(asserts.Saw("QVTNEffectsRenderer::Render, Overlays have not been implemented correctly."));
  EXPECT_TRUE(asserts.Saw(
      "QVTNEffectsRenderer::RenderLayer, Only layers with kDefaultTextureCoord2D have been implemented."));
  // The messages don't stop the frame: the picture is call 0 and the overlay call 1.
  ASSERT_EQ(m_renderer.RenderCalls().size(), 2u);
  EXPECT_EQ(m_renderer.RenderCalls()[1].model.GetRenderObjectVector()[0].GetTransform().GetColor(),
            QVColor4f(1, 1, 1, 0.5f));
}

}  // namespace
