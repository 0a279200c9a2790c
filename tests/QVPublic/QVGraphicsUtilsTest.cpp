// The foundation's graphics helpers: the edge-mask curve, line-plane intersections, the
// constant-coloured quad and the vector interpolation the shadow passes use.
#include "QVGraphicsUtils.h"

#include "QVLargeTexturedQuad3D.h"
#include "QVRenderDefaults.h"

#include "PixelRecordingRenderer.h"

#include <gtest/gtest.h>

namespace {

TEST(QVGraphicsUtilsTest, EdgeMaskIsOpaqueInsideItsRectangleAndFadesToTheBorders) {
  qvtest::PixelRecordingRenderer renderer;
  QVTexture2D mask;
  QVGraphicsUtils::GetEdgeMaskTexture(renderer, 100, 50, QVTextureCoord2D(0.2, 0.2, 0.8, 0.8), mask);
  ASSERT_EQ(renderer.Loaded().size(), 1u);
  const qvtest::LoadedTexture& t = renderer.LastLoaded();
  EXPECT_EQ(mask.m_width, 100);
  EXPECT_EQ(mask.m_height, 50);
  EXPECT_EQ(t.params.m_pixelFormat, kQVPixelFormatBGRA);
  EXPECT_EQ(t.Alpha(50, 25), 255);
  EXPECT_EQ(t.Alpha(20, 10), 255);  // the rectangle's corner pixel
  EXPECT_EQ(t.Alpha(79, 39), 255);
  EXPECT_LE(t.Alpha(0, 25), 3);     // the border
  EXPECT_LE(t.Alpha(99, 25), 3);
  EXPECT_LE(t.Alpha(50, 0), 5);
  // The fall is monotonic across the margin, and the horizontal and vertical falls multiply.
  for (int x = 1; x < 20; ++x) EXPECT_GE(t.Alpha(x, 25), t.Alpha(x - 1, 25)) << x;
  EXPECT_LT(t.Alpha(5, 5), t.Alpha(5, 25));
  // Ink is white: only the alpha carries the mask.
  EXPECT_EQ(t.pixels[0], 255);
  EXPECT_EQ(t.pixels[1], 255);
  EXPECT_EQ(t.pixels[2], 255);
}

TEST(QVGraphicsUtilsTest, FullRectangleMaskIsOpaqueEverywhereAndRegeneratingReusesTheTexture) {
  qvtest::PixelRecordingRenderer renderer;
  QVTexture2D mask;
  QVGraphicsUtils::GetEdgeMaskTexture(renderer, 8, 4, kDefaultTextureCoord2D, mask);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(renderer.LastLoaded().Alpha(x, y), 255);
  }
  for (int i = 0; i < 10; ++i) {
    QVGraphicsUtils::GetEdgeMaskTexture(renderer, 8, 4, QVTextureCoord2D(0.1, 0.1, 0.9, 0.9), mask);
  }
  EXPECT_EQ(renderer.GetFakeTextureManager().LiveTextures().size(), 1u);
  // Nothing to make for an empty size.
  QVTexture2D none;
  QVGraphicsUtils::GetEdgeMaskTexture(renderer, 0, 4, kDefaultTextureCoord2D, none);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(QVGraphicsUtilsTest, LineMeetsPlaneWhereTheEquationHolds) {
  // The floor y = -180 (normal (0, 1, 0), distance 180); light above.
  const QVPlanef floor(0.0f, 1.0f, 0.0f, 180.0f);
  const QVVector3f p =
      QVGraphicsUtils::GetIntersectionOfLineWithPlane({0, 720, 0}, {100, 0, 0}, floor);
  EXPECT_FLOAT_EQ(p.y, -180.0f);
  EXPECT_FLOAT_EQ(p.x, 125.0f);
  // A line along the plane has no single point: the second point itself.
  const QVVector3f along =
      QVGraphicsUtils::GetIntersectionOfLineWithPlane({0, 5, 0}, {10, 5, 3}, floor);
  EXPECT_EQ(along, QVVector3f(10, 5, 3));
}

TEST(QVGraphicsUtilsTest, ConstColoredQuadIsCentredWithOneTextureOfItsColour) {
  qvtest::PixelRecordingRenderer renderer;
  QVLargeTexturedQuad3D quad;
  const QVTextureCoord2D coord(0.1, 0.2, 0.9, 0.8);
  QVGraphicsUtils::GetConstColoredQuad(renderer, 240, 72, QVColor4f(1.0f, 0.5f, 0.0f, 1.0f), coord,
                                       quad);
  ASSERT_EQ(quad.GetTexturedQuadVector().size(), 1u);
  const QVTexturedQuad3D& tile = quad.GetTexturedQuadVector()[0];
  EXPECT_EQ(tile.GetQuad(), QVQuad3D::Centered(240, 72));
  EXPECT_EQ(quad.GetQuad(), QVQuad3D::Centered(240, 72));
  ASSERT_EQ(tile.GetTextureVector().size(), 1u);
  EXPECT_FALSE(tile.GetTextureVector()[0].IsEmpty());
  EXPECT_EQ(tile.GetTextureCoordVector()[0], coord);
  const qvtest::LoadedTexture& t = renderer.LastLoaded();
  EXPECT_EQ(t.width, 240);
  EXPECT_EQ(t.height, 72);
  EXPECT_EQ(std::vector<unsigned char>(t.pixels.begin(), t.pixels.begin() + 4),
            (std::vector<unsigned char>{0, 128, 255, 255}));
  QVGraphicsUtils::GetConstColoredQuad(renderer, 0, 72, kBlackColor, coord, quad);
  EXPECT_TRUE(quad.IsEmpty());
}

TEST(QVGraphicsUtilsTest, VectorInterpolationIsLinearAndUnclamped) {
  EXPECT_EQ(QVVector3f::Interpolate({0, 0, 0}, {4, 8, -4}, 0.25f), QVVector3f(1, 2, -1));
  EXPECT_EQ(QVVector3f::Interpolate({0, 0, 0}, {4, 8, -4}, 1.5f), QVVector3f(6, 12, -6));
}

}  // namespace
