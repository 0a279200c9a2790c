// The fake renderer keeps the renderer contract its users rely on: supported features by
// bit, the texture manager's deletion rules, and the failures of a missing font renderer.
#include "FakeRenderer.h"

#include "ExpectKey.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeRendererTest, AnswersExtensionQueriesFromItsSwitchesAndRecordsThem) {
  qvtest::FakeRenderer renderer;
  EXPECT_FALSE(renderer.IsExtensionSupported(kStageMipMap));
  renderer.SetExtensionSupported(kStageMipMap, true);
  renderer.SetExtensionSupported(kAF, true);
  EXPECT_TRUE(renderer.IsExtensionSupported(kStageMipMap));
  EXPECT_FALSE(renderer.IsExtensionSupported(kPublishMipMap));
  // Turning one feature off must leave the other alone, so kAF is asked again after kStageMipMap
  // has been cleared.
  renderer.SetExtensionSupported(kStageMipMap, false);
  EXPECT_FALSE(renderer.IsExtensionSupported(kStageMipMap));
  EXPECT_TRUE(renderer.IsExtensionSupported(kAF));
  // Queries are logged by the feature's number: kStageMipMap, asked before, during and after its
  // switch is on, makes the three entries for 32, and the last query, for kAF, ends the log with
  // 16.
  EXPECT_EQ(renderer.CountCalls("IsExtensionSupported(32)"), 3u);
  EXPECT_EQ(renderer.Calls().back(), "IsExtensionSupported(16)");
}

TEST(FakeRendererTest, TextureManagerDeletesOnlyItsOwnTexturesAndClearsEveryName) {
  qvtest::FakeRenderer renderer;
  IQVTextureManager& textures = renderer.GetTextureManager();
  const unsigned char pixels[16] = {};
  QVTexture2D mine;
  textures.LoadTexture(pixels, 2, 2, mine, QVLoadTextureParams());
  EXPECT_NE(mine.m_textureName, 0u);
  EXPECT_EQ(mine.m_width, 2);

  QVTexture2D foreign;
  // A name this manager did not hand out, standing for a texture made elsewhere.
  foreign.m_textureName = 999;
  QVTexture2D none;
  // Both refusals happen while `mine` is still live, so the later check for no live textures also
  // shows that they did not disturb its bookkeeping.
  EXPECT_FALSE(textures.DeleteTexture(none, false));
  EXPECT_FALSE(textures.DeleteTexture(foreign, false));
  // A refused deletion still sets the caller's name to 0; the false result tells only that the
  // manager did not own the texture.
  EXPECT_EQ(foreign.m_textureName, 0u);
  EXPECT_TRUE(textures.DeleteTexture(mine, false));
  EXPECT_EQ(mine.m_textureName, 0u);
  EXPECT_TRUE(renderer.GetFakeTextureManager().LiveTextures().empty());
  QV_EXPECT_KEY(textures.LoadTexture(nullptr, 2, 2, mine, QVLoadTextureParams()),
                "kQVTNOpenGLError");
}

TEST(FakeRendererTest, RecordsDrawnModelsAndStringsAndFailsWithoutAFontRenderer) {
  qvtest::FakeRenderer renderer;
  QVPrimitiveRenderModel model;
  // Two objects, so that the size check below can tell a recorded model with its contents from an
  // empty one.
  model.GetRenderObjectVector().resize(2);
  QVRendererParams params;
  params.m_flags = kQVRendererBlend;
  renderer.Render(model, params);
  renderer.RenderStrings({QVRenderString()});
  ASSERT_EQ(renderer.RenderCalls().size(), 1u);
  EXPECT_EQ(renderer.RenderCalls()[0].model.GetRenderObjectVector().size(), 2u);
  EXPECT_EQ(renderer.RenderCalls()[0].params, params);
  EXPECT_EQ(renderer.StringCalls().size(), 1u);

  renderer.SetHasFontRenderer(false);
  // The list is empty on purpose: the missing font renderer is an error even when there is nothing
  // to draw, and it has another key than the outline font's failure.
  QV_EXPECT_KEY(renderer.RenderStrings({}), "kQVErrorInternal");
  QV_EXPECT_KEY(renderer.InitializeOutlineFont(QVFontDescriptor("Calibri", 26)),
                "kQVTNOpenGLError");
}

}  // namespace
