// The font renderer on llvmpipe: a small hand-made bitmap font (pen, kerning, characters it
// lacks drawn from outlines, opacity, rebuilding after a mode change), outline text from the system's fonts
// (border, every character drawn, a failed draw) and Free.
#include "RendererFixture.h"

#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVWGLTesting.h"
#include "WQVOpenGLFontRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qvtest::BGRA;
using qvtest::PixelAt;
using qvtest::RendererTest;

using qvtest::kOpenGLErrorKey;

// Bitmap font of size 8: one 16×8 BGRA page, "A" a red block in columns 0-7 (advance 17,
// kerning -2 before "V"), "V" a green block in columns 8-15 (advance 9).
QVTexturedFont MakeBlockFont() {
  QVTexturedFont font;
  font.m_descriptor = QVFontDescriptor(u"Blocks", 8, 8);
  QVTexturedFontPage page;
  page.m_width = 16;
  page.m_height = 8;
  page.m_pixelFormat = kQVPixelFormatBGRA;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool red = x < 8;
      page.m_pixels.insert(page.m_pixels.end(),
                           {0, static_cast<uint8_t>(red ? 0 : 255),
                            static_cast<uint8_t>(red ? 255 : 0), 255});
    }
  }
  font.m_pages.push_back(page);
  QVFontCharacterInfo a;
  a.width = 8;
  a.height = 8;
  a.xadvance = 17;
  a.m_kerning[u'V'] = -2;
  QVFontCharacterInfo v = a;
  v.x = 8;
  v.xadvance = 9;
  v.m_kerning.clear();
  font.m_fontCharacterInfo[u'A'] = a;
  font.m_fontCharacterInfo[u'V'] = v;
  return font;
}

QVRenderString Text(const QVString& text, int size, const QVColor4f& color = {1, 1, 1, 1},
                    float x = -160.0f, float y = 0.0f) {
  return QVRenderString(text, QVVector3f(x, y, 0.0f), color, QVFontDescriptor(u"Blocks", size),
                        0, QVColor4f(0, 0, 0, 1));
}

// The first column of the row whose pixel is the colour; -1 when there is none.
int FirstColumn(const uint8_t* frame, int width, int row, const BGRA& colour) {
  for (int x = 0; x < width; ++x) {
    if (PixelAt(frame, width, x, row) == colour) {
      return x;
    }
  }
  return -1;
}


class FontRendererTest : public RendererTest {
 protected:
  // Strings drawn on a black frame, read back.
  const uint8_t* DrawStrings(const std::vector<QVRenderString>& strings) {
    renderer->PreRender();
    renderer->RenderStrings(strings);
    return Finish();
  }
  std::vector<uint8_t> FrameCopy(const std::vector<QVRenderString>& strings) {
    const uint8_t* frame = DrawStrings(strings);
    return frame ? std::vector<uint8_t>(frame, frame + kWidth * kHeight * 4)
                 : std::vector<uint8_t>();
  }

  // How many pixels of the frame are the colour.
  static int CountColour(const uint8_t* frame, const BGRA& colour) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) count += PixelAt(frame, kWidth, x, y) == colour ? 1 : 0;
    }
    return count;
  }

  QVTexturedFont blocks = MakeBlockFont();
};

struct PenCase {
  const char* name;
  const char16_t* text;
  int redColumn;
  int greenColumn;
};
QV_PRINT_CASE_NAME(PenCase)

const PenCase kPenCases[] = {
    {"kerning_pulls_v_back", u"AV", 0, 15},
    {"no_kerning_the_other_way", u"VA", 9, 0},
};

class TexturedPenTest : public FontRendererTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(TexturedPenTest, PlacesEachGlyphAtThePen) {
  Start();
  renderer->InitializeTexturedFont(&blocks);
  const uint8_t* frame = DrawStrings({Text(GetParam().text, 8)});
  ASSERT_NE(frame, nullptr);
  // The baseline at y 0 is row 120; the glyphs stand on it, 8 rows high.
  for (int row : {120, 127}) {
    EXPECT_EQ(FirstColumn(frame, kWidth, row, qvtest::kOpaqueRed), GetParam().redColumn) << "row " << row;
    EXPECT_EQ(FirstColumn(frame, kWidth, row, qvtest::kOpaqueGreen), GetParam().greenColumn) << "row " << row;
  }
  EXPECT_EQ(PixelAt(frame, kWidth, GetParam().redColumn, 119), (BGRA{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(frame, kWidth, GetParam().redColumn, 128), (BGRA{0, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TexturedPenTest, ::testing::ValuesIn(kPenCases),
                         qvtest::CaseName());

// A character the bitmap font lacks is drawn from the system's outlines of the font's size,
// in the string's colour, and the pen moves on by its advance; kerning then looks at the
// next character of the text, which is the drawn one.
TEST_F(FontRendererTest, CharacterTheBitmapFontLacksIsDrawnFromOutlines) {
  Start();
  renderer->InitializeTexturedFont(&blocks);
  const std::vector<uint8_t> first = FrameCopy({Text(u"\u0416A", 8, {0, 0, 1, 1})});
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts, "
                     "texturedFont->m_fontCharacterInfo.find(1046) == "
                     "texturedFont->m_fontCharacterInfo.end()"));
  // The Cyrillic letter (of the font's 8 pixels) in blue, then the red block after its
  // advance.
  const BGRA blue{255, 0, 0, 255};
  EXPECT_GT(CountColour(first.data(), blue), 8) << "the outline letter is drawn";
  const int advance = FirstColumn(first.data(), kWidth, 120, qvtest::kOpaqueRed);
  EXPECT_GT(advance, 3);
  EXPECT_LT(advance, 16);
  for (int x = 0; x < advance; ++x) {
    ASSERT_NE(PixelAt(first.data(), kWidth, x, 120), qvtest::kOpaqueRed) << x;
  }
  const uint8_t* between = DrawStrings({Text(u"A\u0416V", 8, {0, 0, 1, 1})});
  ASSERT_NE(between, nullptr);
  EXPECT_EQ(FirstColumn(between, kWidth, 120, qvtest::kOpaqueGreen), 17 + advance);
  EXPECT_EQ(FirstColumn(between, kWidth, 120, qvtest::kOpaqueRed), 0);
}

TEST_F(FontRendererTest, StringAlphaFadesThePageColoursWhateverItsColour) {
  Start();
  renderer->InitializeTexturedFont(&blocks);
  const uint8_t* frame = DrawStrings({Text(u"A", 8, {0.2f, 0.9f, 0.3f, 0.5f})});
  ASSERT_NE(frame, nullptr);
  const BGRA pixel = PixelAt(frame, kWidth, 3, 124);
  EXPECT_NEAR(pixel[0], 0, 1);
  EXPECT_NEAR(pixel[1], 0, 1);
  EXPECT_NEAR(pixel[2], 128, 2);
}

TEST_F(FontRendererTest, StringWithoutAFontOfItsSizeFails) {
  Start();
  renderer->InitializeTexturedFont(&blocks);
  QV_EXPECT_KEY(renderer->RenderStrings({Text(u"AV", 12)}), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts, Font (name:Blocks, "
                     "size:12, flags:0) was not initialized."));
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, Font (name:Blocks, "
                     "size:12, flags:0) was not initialized."));
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::RenderString, Failed to render the string."));
}

TEST_F(FontRendererTest, TexturedFontIsRebuiltAfterTheNullModeAndBack) {
  Start();
  renderer->InitializeTexturedFont(&blocks);
  renderer->GetTextureManager().FreeTextures();  // as the video renderer does before a change
  renderer->SetRenderingMode(kNullRenderingMode);
  renderer->SetRenderingMode(kOffScreenRenderingMode);
  renderer->SetViewport(0, 0, kWidth, kHeight);
  renderer->SetPerspective(kWidth, kHeight);
  const uint8_t* frame = DrawStrings({Text(u"AV", 8)});
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(FirstColumn(frame, kWidth, 124, qvtest::kOpaqueRed), 0);
  EXPECT_EQ(FirstColumn(frame, kWidth, 124, qvtest::kOpaqueGreen), 15);
}

TEST_F(FontRendererTest, ShortPageIsRefusedAndLeavesNoTextures) {
  Start();
  QVTexturedFont font = MakeBlockFont();
  font.m_pages.push_back(font.m_pages[0]);
  font.m_pages[1].m_pixels.resize(10);
  QV_EXPECT_KEY(renderer->InitializeTexturedFont(&font), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::InitializeTexturedFont, page 1 holds 10 bytes for "
                     "16 x 8 pixels."));
  QV_EXPECT_KEY(renderer->RenderStrings({Text(u"A", 8)}), kOpenGLErrorKey) << "nothing was kept";
  QVTexture2D probe;
  probe.m_textureName = 1;  // the first page's name, deleted again
  EXPECT_FALSE(renderer->GetTextureManager().DeleteTexture(probe, false));
}

struct OutlineFailureCase {
  const char* name;
  const char* failingCall;
  const char* logLine;
};
QV_PRINT_CASE_NAME(OutlineFailureCase)

const OutlineFailureCase kOutlineFailureCases[] = {
    {"create_font", "CreateFontW",
     "WQVOpenGLFontRenderer::InitializeOutlineFont, CreateFont returned NULL when trying to "
     "create DejaVu Sans."},
    {"select_font", "SelectObject",
     "WQVOpenGLFontRenderer::InitializeOutlineFont, SelectObject failed to select newly created "
     "font."},
    {"outlines", "wglUseFontOutlinesW",
     "WQVOpenGLFontRenderer::InitializeOutlineFont, wglUseFontOutlines failed."},
    {"glyph_metrics", "GetGlyphOutlineW",
     "WQVOpenGLFontRenderer::InitializeOutlineFont, GetGlyphOutline failed."},
};

class OutlineFailureTest : public FontRendererTest,
                           public ::testing::WithParamInterface<OutlineFailureCase> {};

TEST_P(OutlineFailureTest, FontThatCannotBeMadeIsNotKept) {
  Start();
  QVWGLFailNextCallsForTesting(GetParam().failingCall, 1);
  QV_EXPECT_KEY(renderer->InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 20)),
                kOpenGLErrorKey);
  EXPECT_TRUE(LogHas(GetParam().logLine));
  QV_EXPECT_KEY(renderer->RenderStrings({Text(u"a", 20)}), kOpenGLErrorKey);
  // The same font can be made once the call works again.
  renderer->InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 20));
  renderer->RenderStrings({Text(u"a", 20)});
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineFailureTest, ::testing::ValuesIn(kOutlineFailureCases),
                         qvtest::CaseName());

TEST_F(FontRendererTest, OutlineStringDrawsItsBorderFirstAroundEverySide) {
  Start();
  renderer->InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 48));
  QVRenderString text = Text(u"I", 48, {1.0f, 1.0f, 1.0f, 1.0f}, -20.0f, -20.0f);
  text.m_borderWidthPercentage = 10;
  text.m_borderColor = QVColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  const uint8_t* frame = DrawStrings({text});
  ASSERT_NE(frame, nullptr);
  // The extent of each colour: left, right, bottom and top rows and columns.
  struct Extent {
    int count = 0, left = kWidth, right = -1, bottom = kHeight, top = -1;
    void Add(int x, int y) {
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::min(bottom, y);
      top = std::max(top, y);
    }
  };
  Extent white;
  Extent red;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const BGRA pixel = PixelAt(frame, kWidth, x, y);
      if (pixel == BGRA{255, 255, 255, 255}) {
        white.Add(x, y);
      } else if (pixel == qvtest::kOpaqueRed) {
        red.Add(x, y);
      }
    }
  }
  EXPECT_GT(white.count, 100) << "the glyph in the string's colour, over its border";
  EXPECT_GT(red.count, 10) << "the border shows around it";
  // The border rims the glyph on every side, by a pixel or two, the side nearest the
  // glyph's origin too (a copy enlarged from the origin leaves that side bare).
  EXPECT_LT(red.left, white.left);
  EXPECT_GT(red.right, white.right);
  EXPECT_LT(red.bottom, white.bottom);
  EXPECT_GT(red.top, white.top);
  EXPECT_LE(white.left - red.left, 4);
  EXPECT_LE(red.top - white.top, 4);
  // Baseline at y -20 is row 100; the letter stands on it.
  EXPECT_GE(white.top, 100 + 30);
}

// Control characters stand as a space; every other character is drawn, beyond ASCII from the
// face the system finds for it (a Japanese character from a Japanese face, a Korean one from
// a Korean face).
TEST_F(FontRendererTest, OutlineTextDrawsEveryCharacter) {
  Start();
  renderer->InitializeOutlineFont(QVFontDescriptor(u"Calibri", 24));  // falls back
  const std::vector<uint8_t> tab = FrameCopy({Text(u"a\tb", 24)});
  const std::vector<uint8_t> space = FrameCopy({Text(u"a b", 24)});
  const std::vector<uint8_t> accented = FrameCopy({Text(u"\u00e9", 24)});
  const std::vector<uint8_t> plain = FrameCopy({Text(u"e", 24)});
  const std::vector<uint8_t> asked = FrameCopy({Text(u"?", 24)});
  const std::vector<uint8_t> japanese = FrameCopy({Text(u"\u65e5", 24)});
  // Hangul, which no face of a bare machine's Japanese fonts has, and a character no face has.
  const std::vector<uint8_t> korean = FrameCopy({Text(u"\ud55c", 24)});
  const std::vector<uint8_t> missing = FrameCopy({Text(u"\U000ffffd", 24)});
  const std::vector<uint8_t> nothing = FrameCopy({Text(u"", 24)});
  ASSERT_FALSE(tab.empty());
  EXPECT_TRUE(tab == space);
  EXPECT_FALSE(accented == plain);
  EXPECT_FALSE(accented == asked);
  EXPECT_FALSE(japanese == asked);
  const BGRA white{255, 255, 255, 255};
  // 日 is a box with a bar: far more ink than a question mark.
  EXPECT_GT(CountColour(japanese.data(), white), CountColour(asked.data(), white) * 2);
  EXPECT_EQ(CountColour(nothing.data(), white), 0);
  // 한 from a Korean face: not the missing-glyph box, and more ink than a question mark.
  EXPECT_FALSE(korean == missing);
  EXPECT_GT(CountColour(korean.data(), white), CountColour(asked.data(), white));
}

TEST_F(FontRendererTest, FailedOutlineDrawLeavesTheMatrixStackAsItWas) {
  Start();
  renderer->InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 24));
  renderer->PreRender();
  gQVOpenGLErrorCheck = true;
  GLint maxDepth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth);
  // Room for the string's matrix but not for a glyph's.
  while (MatrixDepth() < maxDepth - 1) {
    glPushMatrix();
  }
  const int depth = MatrixDepth();
  QV_EXPECT_KEY(renderer->RenderStrings({Text(u"ab", 24)}), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, glPushMatrix() failed."));
  EXPECT_EQ(MatrixDepth(), depth);
  while (MatrixDepth() > 1) {
    glPopMatrix();
  }
}

TEST_F(FontRendererTest, TexturedFontWinsOverAnOutlineFontOfTheSameSize) {
  Start();
  renderer->InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 8));
  renderer->InitializeTexturedFont(&blocks);
  const uint8_t* frame = DrawStrings({Text(u"AV", 8)});
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(FirstColumn(frame, kWidth, 124, qvtest::kOpaqueGreen), 15);
}

TEST_F(FontRendererTest, FreeDeletesEveryListAndPageTexture) {
  Start();
  WQVOpenGLFontRenderer fonts(renderer.get());
  fonts.InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 24), &renderer->GetEngine());
  fonts.InitializeOutlineFont(QVFontDescriptor(u"DejaVu Sans", 32), &renderer->GetEngine());
  fonts.InitializeOutlineFont(QVFontDescriptor(u"Calibri", 24), &renderer->GetEngine());
  EXPECT_TRUE(LogHas("WQVOpenGLFontRenderer::InitializeOutlineFont, font already initialized."));
  fonts.InitializeTexturedFont(&blocks);
  const std::vector<unsigned> bases = fonts.GetOutlineListBasesForTesting();
  const std::vector<QVTexture2D> pages = fonts.GetFontTexturesForTesting();
  ASSERT_EQ(bases.size(), 2u);
  ASSERT_EQ(pages.size(), 1u);
  for (unsigned base : bases) {
    EXPECT_TRUE(glIsList(base));
    EXPECT_TRUE(glIsList(base + 94));
  }
  EXPECT_TRUE(glIsTexture(pages[0].m_textureName));

  fonts.Free();
  for (unsigned base : bases) {
    for (unsigned list = base; list < base + 95; ++list) {
      EXPECT_FALSE(glIsList(list)) << list;
    }
  }
  EXPECT_FALSE(glIsTexture(pages[0].m_textureName));
  EXPECT_TRUE(fonts.GetOutlineListBasesForTesting().empty());
  EXPECT_TRUE(fonts.GetFontTexturesForTesting().empty());
  fonts.Free();  // nothing left: does nothing
}

}  // namespace
