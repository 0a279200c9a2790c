// The foundation's graphics helpers: the edge-mask curve, line-plane intersections, the
// constant-coloured quad, the vector interpolation the shadow passes use, sub-image cuts,
// tiled quad loads and rectangle intersection.
#include "QVGraphicsUtils.h"

#include "QVLargeTexturedQuad3D.h"
#include "QVRenderDefaults.h"

#include "QVRect.h"

#include "NamedCases.h"
#include "PixelRecordingRenderer.h"

#include <gtest/gtest.h>

#include <vector>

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

// A 4 x 3 blue-green-red picture, top row first, whose pixel (column c, buffer row r) holds
// the bytes (10 r + c, 100, 200).
std::vector<unsigned char> NumberedPicture() {
  std::vector<unsigned char> pixels;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) pixels.insert(pixels.end(), {static_cast<unsigned char>(10 * r + c), 100, 200});
  }
  return pixels;
}

struct SubImageCase {
  const char* name;
  int x, y, width, height;
  QVPixelFormatEnum format;
  std::vector<int> expectFirstBytes;  // first byte of each pixel of the cut; empty: null
};
QV_PRINT_CASE_NAME(SubImageCase)

// y counts from the picture's bottom (texture space), so y = 0 is buffer row 2.
const SubImageCase kSubImageCases[] = {
    {"bottom_row_middle", 1, 0, 2, 1, kQVPixelFormatBGR, {21, 22}},
    {"top_left_corner", 0, 2, 1, 1, kQVPixelFormatBGR, {0}},
    {"upper_two_rows_keep_top_first", 2, 1, 2, 2, kQVPixelFormatBGR, {2, 3, 12, 13}},
    {"whole_picture", 0, 0, 4, 3, kQVPixelFormatBGR, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}},
    {"past_the_right_edge_is_refused", 3, 0, 2, 1, kQVPixelFormatBGR, {}},
    {"past_the_top_is_refused", 0, 2, 1, 2, kQVPixelFormatBGR, {}},
    {"negative_origin_is_refused", -1, 0, 1, 1, kQVPixelFormatBGR, {}},
    {"empty_cut_is_refused", 0, 0, 0, 1, kQVPixelFormatBGR, {}},
    {"format_without_size_is_refused", 0, 0, 1, 1, kQVPixelFormatNone, {}},
};

class SubImageTest : public ::testing::TestWithParam<SubImageCase> {};

TEST_P(SubImageTest, CutsThePartCountedFromTheBottomLeft) {
  const SubImageCase& c = GetParam();
  const std::vector<unsigned char> picture = NumberedPicture();
  const std::unique_ptr<unsigned char[]> cut =
      QVGraphicsUtils::GetSubImage(picture.data(), 4, 3, c.x, c.y, c.width, c.height, c.format);
  if (c.expectFirstBytes.empty()) {
    EXPECT_EQ(cut, nullptr);
    return;
  }
  ASSERT_NE(cut, nullptr);
  for (size_t i = 0; i < c.expectFirstBytes.size(); ++i) {
    EXPECT_EQ(cut[i * 3], c.expectFirstBytes[i]) << i;
    EXPECT_EQ(cut[i * 3 + 2], 200) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SubImageTest, ::testing::ValuesIn(kSubImageCases), qvtest::CaseName());

TEST(QVLargeTexturedQuad3DTest, OneTextureShowsTheGivenPartAndReloadsAddNoTexture) {
  qvtest::PixelRecordingRenderer renderer;
  const std::vector<unsigned char> pixels(8 * 4 * 4, 7);
  QVLoadTextureParams params;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  QVLargeTexturedQuad3D quad;
  const QVTextureCoord2D part(0.25, 0.0, 0.75, 0.5);
  for (int i = 0; i < 5; ++i) quad.Load(pixels.data(), 8, 4, 80.0f, 40.0f, renderer, part, params);
  ASSERT_EQ(quad.GetTexturedQuadVector().size(), 1u);
  EXPECT_EQ(quad.GetQuad(), QVQuad3D::Centered(80.0f, 40.0f));
  EXPECT_EQ(quad.GetTexturedQuadVector()[0].GetQuad(), quad.GetQuad());
  EXPECT_EQ(quad.GetTexturedQuadVector()[0].GetTextureCoordVector()[0], part);
  EXPECT_EQ(renderer.GetFakeTextureManager().LiveTextures().size(), 1u);

  // An empty load deletes the texture; a plain quad has a tile and no texture.
  quad.Load(nullptr, 0, 0, 0.0f, 0.0f, renderer, part, params);
  EXPECT_TRUE(quad.IsEmpty());
  EXPECT_TRUE(renderer.GetFakeTextureManager().LiveTextures().empty());
  quad.Load(30.0f, 20.0f, renderer);
  ASSERT_EQ(quad.GetTexturedQuadVector().size(), 1u);
  EXPECT_TRUE(quad.GetTexturedQuadVector()[0].GetTextureVector().empty());
  EXPECT_EQ(quad.GetQuad(), QVQuad3D::Centered(30.0f, 20.0f));
}

TEST(QVLargeTexturedQuad3DTest, LargePicturesAreTiledAndOnlyTheShownTilesAreLoaded) {
  qvtest::PixelRecordingRenderer renderer;
  renderer.GetFakeTextureManager().SetMaxTextureSize(4);
  // 6 x 6 pixels: tiles of 4 and 2 columns, 4 and 2 rows; row 0 (top) is filled with 9.
  std::vector<unsigned char> pixels(6 * 6 * 4, 1);
  std::fill(pixels.begin(), pixels.begin() + 6 * 4, 9);
  QVLoadTextureParams params;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  QVLargeTexturedQuad3D quad;
  quad.Load(pixels.data(), 6, 6, 60.0f, 60.0f, renderer, QVTextureCoord2D(), params);
  ASSERT_EQ(quad.GetTexturedQuadVector().size(), 4u);
  // The first tile is the top-left one: 4 x 4 pixels starting with the top row, in the
  // quad's upper left (y upwards: from 60 * (1 - 4/6) - 30 = -10 to 30).
  const QVTexturedQuad3D& topLeft = quad.GetTexturedQuadVector()[0];
  EXPECT_EQ(renderer.Loaded()[0].width, 4);
  EXPECT_EQ(renderer.Loaded()[0].pixels[0], 9);
  EXPECT_EQ(renderer.Loaded()[0].pixels[4 * 4], 1);
  EXPECT_FLOAT_EQ(topLeft.GetQuad().m_corners[0].x, -30.0f);
  EXPECT_FLOAT_EQ(topLeft.GetQuad().m_corners[0].y, -10.0f);
  EXPECT_FLOAT_EQ(topLeft.GetQuad().m_corners[2].x, 10.0f);
  EXPECT_FLOAT_EQ(topLeft.GetQuad().m_corners[2].y, 30.0f);
  EXPECT_EQ(topLeft.GetTextureCoordVector()[0], QVTextureCoord2D());
  EXPECT_EQ(renderer.GetFakeTextureManager().LiveTextures().size(), 4u);

  // Showing the left half (u 0 to 0.5) needs only the left column of tiles, the first one
  // cut at u = 3/4 of its width; the two textures no longer needed are deleted.
  quad.Load(pixels.data(), 6, 6, 60.0f, 60.0f, renderer, QVTextureCoord2D(0.0, 0.0, 0.5, 1.0),
            params);
  ASSERT_EQ(quad.GetTexturedQuadVector().size(), 2u);
  EXPECT_DOUBLE_EQ(quad.GetTexturedQuadVector()[0].GetTextureCoordVector()[0].highU, 0.75);
  EXPECT_FLOAT_EQ(quad.GetTexturedQuadVector()[0].GetQuad().m_corners[2].x, 30.0f);
  EXPECT_EQ(renderer.GetFakeTextureManager().LiveTextures().size(), 2u);
}

TEST(QVRectTest, IntersectionIsTheSharedPartOrEmpty) {
  EXPECT_EQ(QVRect::Intersection(QVRect(0, 0, 10, 10), QVRect(5, -5, 20, 6)), QVRect(5, 0, 10, 6));
  EXPECT_EQ(QVRect::Intersection(QVRect(0, 0, 10, 10), QVRect(10, 0, 20, 10)), QVRect());
  EXPECT_TRUE(QVRect::Intersection(QVRect(0, 0, 1, 1), QVRect(2, 2, 3, 3)).IsEmpty());
}

}  // namespace
