// The texture manager on llvmpipe: the pixel formats, the refill rule, the proxy test,
// borders, row lengths, mipmaps, deletion and the failures that leave the live set as it was.
#include "RendererFixture.h"

#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVOpenGLTextureManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qvtest::BGRA;
using qvtest::CountOtherPixels;
using qvtest::PixelAt;
using qvtest::RendererTest;

using qvtest::kOpenGLErrorKey;

// Starts the renderer in SetUp, because loading needs a current context; the tests below can load
// at once.
class TextureManagerTest : public RendererTest {
 protected:
  void SetUp() override {
    // The base class goes first, as Start builds on what it prepares.
    RendererTest::SetUp();
    Start();
  }
  IQVTextureManager& Textures() { return renderer->GetTextureManager(); }

  // Draws the texture over the whole frame (blending on) and reads back one pixel.
  BGRA DrawnPixel(const QVTexture2D& texture, const QVColor4f& background = {0, 0, 0, 1}) {
    // The background must be set before PreRender, which clears the frame with it.
    renderer->SetBackgroundColor(background);
    renderer->PreRender();
    QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
    object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D());
    Draw({object}, kQVRendererTexture | kQVRendererBlend);
    const uint8_t* frame = Finish();
    // No real channel is negative, so a frame that could not be read never equals an expected
    // colour.
    return frame ? PixelAt(frame, kWidth, kWidth / 2, kHeight / 2) : BGRA{-1, -1, -1, -1};
  }
};

// The pixel is given in the order of its own format, the expected colour in the frame's blue,
// green, red, alpha order. The bytes 255, 0, 0 thus come out red as RGB and blue as BGR.
struct FormatCase {
  const char* name;
  QVPixelFormatEnum format;
  std::vector<uint8_t> pixel;
  BGRA expected;  // over a white background; the frame's alpha is not compared
  bool mipmaps;
};
QV_PRINT_CASE_NAME(FormatCase)

const FormatCase kFormatCases[] = {
    {"rgb", kQVPixelFormatRGB, {255, 0, 0}, {0, 0, 255, 255}, false},
    {"bgr", kQVPixelFormatBGR, {255, 0, 0}, {255, 0, 0, 255}, false},
    {"bgra", kQVPixelFormatBGRA, {0, 255, 0, 255}, {0, 255, 0, 255}, false},
    // No colour, half opacity: black at half strength over white.
    {"alpha", kQVPixelFormatAlpha, {128}, {127, 127, 127, 255}, false},
    {"bgr_with_mipmaps", kQVPixelFormatBGR, {0, 0, 255}, {0, 0, 255, 255}, true},
};

class TextureFormatTest : public TextureManagerTest,
                          public ::testing::WithParamInterface<FormatCase> {};

// The colour is drawn and read back instead of inspecting the texture, so the upload format and
// the blending are tested together. For the alpha row, 255 × (1 - 128 / 255) = 127 remains of the
// white background.
TEST_P(TextureFormatTest, UploadsTheSourceLayout) {
  const FormatCase& row = GetParam();
  // A 6×5 picture of one colour, so mipmaps have levels to build.
  std::vector<uint8_t> pixels;
  // A BGR row takes 6 × 3 = 18 bytes, which is not a multiple of 4. An upload that kept OpenGL's
  // default row alignment would read 20 bytes per row and mix up the channels further down.
  for (int i = 0; i < 6 * 5; ++i) {
    pixels.insert(pixels.end(), row.pixel.begin(), row.pixel.end());
  }
  QVLoadTextureParams params = PlainParams(row.format);
  params.m_isMipMapRequired = row.mipmaps;
  QVTexture2D texture;
  Textures().LoadTexture(pixels.data(), 6, 5, texture, params);
  EXPECT_NE(texture.m_textureName, 0u);
  EXPECT_EQ(texture.m_width, 6);
  EXPECT_EQ(texture.m_height, 5);
  // The record keeps the parameters it was loaded with, next to its name and size.
  EXPECT_EQ(texture.m_loadParams, params);
  const BGRA pixel = DrawnPixel(texture, {1.0f, 1.0f, 1.0f, 1.0f});
  for (int channel = 0; channel < 3; ++channel) {
    // One step of tolerance covers rounding in the blend.
    EXPECT_NEAR(pixel[channel], row.expected[channel], 1) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureFormatTest, ::testing::ValuesIn(kFormatCases),
                         qvtest::CaseName());

// 3-byte pictures are widened to 4 bytes before the upload unless the shortcuts are off; the
// texture must hold the same texels either way, in whichever load path and row layout.
struct WidenCase {
  const char* name;
  QVPixelFormatEnum format;
  int rowLength;  // pixels; 0: as wide as the picture
  bool pixelBuffer;
};
QV_PRINT_CASE_NAME(WidenCase)

const WidenCase kWidenCases[] = {
    {"bgr_pixel_buffer", kQVPixelFormatBGR, 0, true},
    {"rgb_pixel_buffer", kQVPixelFormatRGB, 0, true},
    {"bgr_plain", kQVPixelFormatBGR, 0, false},
    {"rgb_plain_rows_of_a_wider_source", kQVPixelFormatRGB, 5, false},
};

// Compares texels directly instead of drawing them, so that no filter or blend can hide a small
// difference.
class TextureWidenTest : public TextureManagerTest,
                         public ::testing::WithParamInterface<WidenCase> {
 protected:
  // The texture's level 0 as red, green, blue, alpha bytes.
  static std::vector<uint8_t> Texels(const QVTexture2D& texture) {
    // Four bytes per texel keep each row a multiple of 4, so the default pack alignment adds no
    // padding between rows.
    std::vector<uint8_t> texels(static_cast<size_t>(texture.m_width) * texture.m_height * 4);
    glBindTexture(GL_TEXTURE_2D, texture.m_textureName);
    // A texture without alpha of its own reads back as 255 there, so 3-byte and widened textures
    // can be compared byte for byte.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
};

// The driver's own conversion, with the shortcuts off, gives the reference; the same two pictures
// then go through the shortcuts and must give identical texels.
TEST_P(TextureWidenTest, TextureHoldsTheDriversOwnTexels) {
  const WidenCase& row = GetParam();
  constexpr int kPictureWidth = 3;
  constexpr int kPictureHeight = 2;
  // With a row length of 5 the second row starts at byte 5 × 3 = 15, otherwise at 3 × 3 = 9.
  const int stride = row.rowLength > 0 ? row.rowLength : kPictureWidth;
  // Every byte its own value, so a swapped channel, a lost row offset or a shifted pixel shows.
  std::vector<uint8_t> first(static_cast<size_t>(stride) * kPictureHeight * 3);
  std::vector<uint8_t> second(first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // The largest buffer has 5 × 2 × 3 = 30 bytes, so the values run up to 10 + 7 × 29 = 213 and
    // the others down to 250 - 5 × 29 = 105. Neither wraps, so no value repeats within a picture.
    first[i] = static_cast<uint8_t>(10 + 7 * i);
    second[i] = static_cast<uint8_t>(250 - 5 * i);
  }
  QVLoadTextureParams params = PlainParams(row.format);
  params.m_isPBORequired = row.pixelBuffer;
  params.m_rowLength = row.rowLength;

  std::vector<uint8_t> expected[2];
  // The switch is global and read at load time, so it must be set before each group of loads.
  gQVOpenGLFastPaths = false;
  QVTexture2D reference;
  Textures().LoadTexture(first.data(), kPictureWidth, kPictureHeight, reference, params);
  expected[0] = Texels(reference);
  Textures().LoadTexture(second.data(), kPictureWidth, kPictureHeight, reference, params);
  expected[1] = Texels(reference);

  gQVOpenGLFastPaths = true;
  QVTexture2D widened;
  Textures().LoadTexture(first.data(), kPictureWidth, kPictureHeight, widened, params);
  EXPECT_EQ(expected[0], Texels(widened));
  // A second load refills a pixel-buffer texture in place and replaces a plain one.
  Textures().LoadTexture(second.data(), kPictureWidth, kPictureHeight, widened, params);
  // The second picture differs from the first, so a reload that left the old texels in place would
  // fail.
  EXPECT_EQ(expected[1], Texels(widened));
  EXPECT_EQ(widened.m_width, kPictureWidth);
  EXPECT_EQ(widened.m_height, kPictureHeight);
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  // The row length is context state: left at 5, it would skew the next upload of a picture with a
  // different width.
  EXPECT_EQ(rowLength, 0) << "put back after the upload";
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureWidenTest, ::testing::ValuesIn(kWidenCases),
                         qvtest::CaseName());

// Tells the two load paths apart by the texture's name: a refill keeps it, so other copies of the
// record stay usable, while a plain load makes those copies stale.
TEST_F(TextureManagerTest, PixelBufferReloadKeepsTheTextureAndAPlainLoadReplacesIt) {
  ASSERT_TRUE(renderer->IsExtensionSupported(kPBO));
  std::vector<uint8_t> red(8 * 4 * 4, 0);
  std::vector<uint8_t> green(8 * 4 * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) {
    // In BGRA order byte 2 is red, byte 1 is green and byte 3 the opacity.
    red[i + 2] = 255;
    red[i + 3] = 255;
    green[i + 1] = 255;
    green[i + 3] = 255;
  }
  QVLoadTextureParams params;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  QVTexture2D texture;
  Textures().LoadTexture(red.data(), 8, 4, texture, params);
  const uint32_t first = texture.m_textureName;
  Textures().LoadTexture(green.data(), 8, 4, texture, params);
  EXPECT_EQ(texture.m_textureName, first) << "refilled in place";
  // The name alone would also be unchanged if the reload did nothing; the green pixel shows that
  // the new picture arrived.
  EXPECT_EQ(DrawnPixel(texture), (BGRA{0, 255, 0, 255}));

  // Same size and format as before, so the pixel-buffer setting is the only reason for a new
  // texture.
  params.m_isPBORequired = false;
  Textures().LoadTexture(red.data(), 8, 4, texture, params);
  const uint32_t second = texture.m_textureName;
  EXPECT_NE(second, 0u);
  EXPECT_FALSE(glIsTexture(first)) << "the old texture is deleted";
  Textures().LoadTexture(red.data(), 8, 4, texture, params);
  // This also needs the new texture to get a different name, since a reused number would count as
  // a texture again.
  EXPECT_FALSE(glIsTexture(second)) << "every load without a pixel buffer makes a new texture";
  EXPECT_EQ(DrawnPixel(texture), (BGRA{0, 0, 255, 255}));
}

// The filters a load leaves on its texture. Anisotropic filtering is the driver's whole
// level or nothing: on llvmpipe its cost does not depend on the level (2 costs as much as 16),
// so no lower level is picked for speed.
struct FilterCase {
  const char* name;
  bool linear;
  bool anisotropic;
  bool pixelBuffer;
  GLint minFilter;
  bool driverLevel;  // else 1
};
QV_PRINT_CASE_NAME(FilterCase)

const FilterCase kFilterCases[] = {
    {"linear_anisotropic", true, true, false, GL_LINEAR, true},
    {"linear_anisotropic_refilled", true, true, true, GL_LINEAR, true},
    {"linear_only", true, false, true, GL_LINEAR, false},
    {"nearest_ignores_the_anisotropic_flag", false, true, true, GL_NEAREST, false},
};

class TextureFilterTest : public TextureManagerTest,
                          public ::testing::WithParamInterface<FilterCase> {};

// Filters are stored with the texture object, so they are read back from the driver after the
// loads and compared with what the row asked for.
TEST_P(TextureFilterTest, LeavesItsFiltersAndAnisotropyOnTheTexture) {
  const FilterCase& row = GetParam();
  ASSERT_TRUE(renderer->IsExtensionSupported(kAF));
  QVLoadTextureParams params = PlainParams(kQVPixelFormatBGR);
  params.m_isLinearFilterRequired = row.linear;
  params.m_isAnisotropicFilterRequired = row.anisotropic;
  params.m_isPBORequired = row.pixelBuffer;
  const std::vector<uint8_t> pixels(16 * 8 * 3, 90);
  QVTexture2D texture;
  // Twice: a pixel-buffer reload refills the same texture and sets its filters again.
  Textures().LoadTexture(pixels.data(), 16, 8, texture, params);
  Textures().LoadTexture(pixels.data(), 16, 8, texture, params);
  // The queries below read whichever texture is bound, so this one has to be bound by hand first.
  glBindTexture(GL_TEXTURE_2D, texture.m_textureName);
  GLint minFilter = 0;
  GLint magFilter = 0;
  GLint level = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(minFilter, row.minFilter);
  EXPECT_EQ(magFilter, row.linear ? GL_LINEAR : GL_NEAREST);
  const int maxLevel = renderer->GetExtensionsManager().m_maxAnisotropyLevel;
  // With a limit of 1 the two expected levels would be the same number and the check would prove
  // nothing.
  ASSERT_GT(maxLevel, 1);
  // Level 1 is OpenGL's default and means no anisotropic filtering.
  EXPECT_EQ(level, row.driverLevel ? maxLevel : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureFilterTest, ::testing::ValuesIn(kFilterCases),
                         qvtest::CaseName());

// The format is a plain int so that rows can hold values outside the enum, such as 4 and -1; the
// test casts it just before the load.
struct LoadFailureCase {
  const char* name;
  int width;
  int height;
  int format;
  bool pbo;
  bool bordered;
  bool errorCheck;
  const char* logLine;
};
QV_PRINT_CASE_NAME(LoadFailureCase)

const LoadFailureCase kLoadFailureCases[] = {
    {"too_wide_for_the_driver", 16385, 1, kQVPixelFormatAlpha, false, false, false,
     "QVOpenGLTextureManager::LoadTexture, proxyTextureWidth == 0"},
    {"too_wide_with_the_error_check_on", 16385, 1, kQVPixelFormatAlpha, false, false, true,
     "QVOpenGLTextureManager::LoadTexture, proxyTextureWidth == 0"},
    {"pixel_format_4", 2, 2, 4, false, false, false,
     "QVOpenGLTextureManager::LoadTexture, pixelFormatNumBytes == 0"},
    {"negative_pixel_format", 2, 2, -1, false, false, false,
     "QVOpenGLTextureManager::LoadTexture, pixelFormatNumBytes == 0"},
    {"no_height", 2, 0, kQVPixelFormatBGRA, false, false, false,
     "QVOpenGLTextureManager::LoadTexture, !inDataBuffer || inWidth <= 0 || inHeight <= 0"},
    {"pixel_buffer_with_a_border", 4, 4, kQVPixelFormatBGRA, true, true, false,
     "QVOpenGLTextureManager::LoadTexture, inParams.m_isPBORequired && ( inParams.m_isBordered "
     "|| inParams.m_isMipMapRequired )"},
};

class TextureLoadFailureTest : public TextureManagerTest,
                               public ::testing::WithParamInterface<LoadFailureCase> {};

// A failed load must leave three things in order: the record without a name, no OpenGL error
// pending, and a manager that can load the same record afterwards.
TEST_P(TextureLoadFailureTest, RaisesAfterItsLogLineAndKeepsNoName) {
  const LoadFailureCase& row = GetParam();
  // The renderer is already running by the time a test body starts, so the check is switched
  // through the global and not through the settings.
  gQVOpenGLErrorCheck = row.errorCheck;
  // Large enough for the widest row: 16385 × 4 × 4 = 262160 bytes, while 16385 alpha pixels need
  // one byte each. The failure is then about the size limit and not about a short buffer.
  std::vector<uint8_t> pixels(static_cast<size_t>(16385) * 4 * 4, 0);
  QVLoadTextureParams params;
  params.m_isPBORequired = row.pbo;
  params.m_isBordered = row.bordered;
  params.m_pixelFormat = static_cast<QVPixelFormatEnum>(row.format);
  QVTexture2D texture;
  QV_EXPECT_KEY(Textures().LoadTexture(pixels.data(), row.width, row.height, texture, params),
                kOpenGLErrorKey);
  EXPECT_TRUE(LogHas(row.logLine));
  EXPECT_EQ(texture.m_textureName, 0u);
  // The oversized picture is caught by asking for a proxy texture, which reports a width of 0
  // instead of raising an OpenGL error. That holds with the error check on as well.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The record can be loaded again: nothing half-made is left behind.
  Textures().LoadTexture(pixels.data(), 2, 2, texture, PlainParams(kQVPixelFormatBGRA));
  // In the row with the error check on, this second load also runs under the check and must pass
  // it.
  EXPECT_NE(texture.m_textureName, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureLoadFailureTest, ::testing::ValuesIn(kLoadFailureCases),
                         qvtest::CaseName());

// The border adds one pixel on each side, so 258 source pixels mean a picture of 256. The record
// must hold the inner size.
TEST_F(TextureManagerTest, BorderedSourceKeepsItsInnerSize) {
  std::vector<uint8_t> pixels(258 * 258 * 3, 200);
  QVLoadTextureParams params = PlainParams(kQVPixelFormatRGB);
  params.m_isBordered = true;
  QVTexture2D texture;
  Textures().LoadTexture(pixels.data(), 258, 258, texture, params);
  EXPECT_EQ(texture.m_width, 256);
  EXPECT_EQ(texture.m_height, 256);
  // Mesa keeps the inner picture and drops the border itself.
  GLint width = 0;
  // The level query works on the bound texture.
  glBindTexture(GL_TEXTURE_2D, texture.m_textureName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 256);
  // The source is one grey throughout, so this shows that the texture can be drawn; it does not
  // tell border from picture.
  EXPECT_EQ(DrawnPixel(texture), (BGRA{200, 200, 200, 255}));
}

// The columns the texture must skip are red, so one wrong row start puts red into the frame.
TEST_F(TextureManagerTest, RowLengthPicksTheRowsOutOfAWiderSource) {
  // A 4-pixel-wide source; the texture takes its left two columns, which are green.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      pixels.insert(pixels.end(), {0, static_cast<uint8_t>(left ? 255 : 0),
                                   static_cast<uint8_t>(left ? 0 : 255)});
    }
  }
  QVLoadTextureParams params = PlainParams(kQVPixelFormatRGB);
  // The row length counts pixels, so the second row starts at byte 4 × 3 = 12. Without it the
  // upload would go on at byte 2 × 3 = 6, the red half of the first row.
  params.m_rowLength = 4;
  QVTexture2D texture;
  Textures().LoadTexture(pixels.data(), 2, 2, texture, params);
  renderer->PreRender();
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D());
  Draw({object}, kQVRendererTexture);
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  // The whole frame is compared, so all four texels have to be green.
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, BGRA{0, 255, 0, 255}), 0);
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0) << "put back after the upload";
}

// The second argument decides what an unknown name does: false returns quietly, true raises. Name
// 0 returns false even with true.
TEST_F(TextureManagerTest, DeleteTextureOfAForeignName) {
  QVTexture2D none;
  EXPECT_FALSE(Textures().DeleteTexture(none, true)) << "name 0: nothing to delete";

  QVTexture2D foreign;
  // A number that the manager did not hand out, so it cannot be in its set.
  foreign.m_textureName = 4242;
  EXPECT_FALSE(Textures().DeleteTexture(foreign, false));
  // The record is cleared even though nothing was deleted.
  EXPECT_EQ(foreign.m_textureName, 0u);

  // Set again because the call above reset it; with name 0 the next call would return before it
  // looks in the set.
  foreign.m_textureName = 4242;
  QV_EXPECT_KEY(Textures().DeleteTexture(foreign, true), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("QVOpenGLTextureManager::DeleteTexture, Texture being deleted is not found "
                     "in the set. Are you double deleting?"));
}

// Deletes one texture by hand and the rest together, and mixes plain and pixel-buffer textures,
// since both kinds must be in the same set.
TEST_F(TextureManagerTest, FreeTexturesDeletesEveryLiveTexture) {
  Textures().FreeTextures();  // empty: nothing happens
  const uint8_t pixels[4] = {1, 2, 3, 4};
  std::vector<QVTexture2D> textures(3);
  for (QVTexture2D& texture : textures) {
    Textures().LoadTexture(pixels, 1, 1, texture, PlainParams(kQVPixelFormatBGRA));
  }
  QVTexture2D pboTexture;
  QVLoadTextureParams pboParams;
  pboParams.m_pixelFormat = kQVPixelFormatBGRA;
  Textures().LoadTexture(pixels, 1, 1, pboTexture, pboParams);
  // The copy carries the same name, so the loop at the end covers this texture too.
  textures.push_back(pboTexture);

  // Works on a copy, because DeleteTexture sets the name in its argument to 0; the entry in the
  // vector keeps the old number for the glIsTexture check.
  QVTexture2D deleted = textures[1];
  EXPECT_TRUE(Textures().DeleteTexture(deleted, true));
  EXPECT_EQ(deleted.m_textureName, 0u);
  EXPECT_FALSE(glIsTexture(textures[1].m_textureName));

  Textures().FreeTextures();
  for (QVTexture2D& texture : textures) {
    // Asked before DeleteTexture, which would reset the name. The hand-deleted texture goes
    // through the same checks, so FreeTextures must cope with one that has already left the set.
    EXPECT_FALSE(glIsTexture(texture.m_textureName));
    EXPECT_FALSE(Textures().DeleteTexture(texture, false)) << "no longer in the set";
  }
}

}  // namespace
