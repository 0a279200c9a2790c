// A bitmap font the build generates, read by the compositing model's font manager and drawn
// by the renderer: every pixel of the string is its glyph's page pixel, read back.
#include "RendererFixture.h"

#include "tenareccore/compositing/QVFontManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using qvtest::BGRA;
using qvtest::PixelAt;
using qvtest::RendererTest;

TEST_F(RendererTest, GeneratedBitmapFontDrawsItsPagePixels) {
  const std::filesystem::path path =
      std::filesystem::path(QV_BUILD_FONTS_DIR) / "Latin" / "closedCaptionSD.fnt";
  QVFontManager fonts;
  QVTexturedFont* font = fonts.InitializeFont(QVString(path.string()));
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->m_pages.at(0).m_pixelFormat, kQVPixelFormatBGRA);
  Start();
  renderer->InitializeTexturedFont(font);
  // Drawn again after a mode change, which rebuilds the font's page textures.
  renderer->GetTextureManager().FreeTextures();
  renderer->SetRenderingMode(kNullRenderingMode);
  renderer->SetRenderingMode(kOffScreenRenderingMode);
  renderer->SetViewport(0, 0, kWidth, kHeight);
  renderer->SetPerspective(kWidth, kHeight);
  renderer->PreRender();

  const int startX = -100;
  const int baselineY = -10;
  const std::u16string text = u"Tq";
  renderer->RenderStrings({QVRenderString(QVString(text), QVVector3f(startX, baselineY, 0),
                                          QVColor4f(1, 1, 1, 1), font->m_descriptor, 0,
                                          QVColor4f(0, 0, 0, 1))});
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);

  const QVTexturedFontPage& page = font->m_pages[0];
  const int base = font->m_descriptor.m_base;
  // The glyphs' columns in the frame: a glyph's border may reach into its neighbour's, where
  // the pixel is the neighbour's too, so only columns of one glyph alone are compared.
  std::vector<std::pair<int, int>> columns;
  for (int i = 0, pen = 0; i < static_cast<int>(text.size()); ++i) {
    const QVFontCharacterInfo& glyph = font->m_fontCharacterInfo.at(text[i]);
    const int left = kWidth / 2 + startX + pen + glyph.xoffset;
    columns.emplace_back(left, left + glyph.width);
    pen += glyph.xadvance;
  }
  auto sharedColumn = [&](size_t glyphIndex, int column) {
    for (size_t other = 0; other < columns.size(); ++other) {
      if (other != glyphIndex && columns[other].first <= column && column < columns[other].second) {
        return true;
      }
    }
    return false;
  };
  int pen = 0;
  int inked = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const QVFontCharacterInfo& glyph = font->m_fontCharacterInfo.at(text[i]);
    ASSERT_GT(glyph.width * glyph.height, 0);
    for (int gy = 0; gy < glyph.height; ++gy) {
      for (int gx = 0; gx < glyph.width; ++gx) {
        // Glyph rows run downwards from base - yoffset above the baseline.
        const int column = kWidth / 2 + startX + pen + glyph.xoffset + gx;
        const int row = kHeight / 2 + baselineY + base - glyph.yoffset - 1 - gy;
        if (sharedColumn(i, column)) continue;
        const uint8_t* texel =
            &page.m_pixels[((glyph.y + gy) * static_cast<size_t>(page.m_width) + glyph.x + gx) * 4];
        const BGRA drawn = PixelAt(frame, kWidth, column, row);
        for (int channel = 0; channel < 3; ++channel) {
          // The page's colour at the page's opacity, over black.
          const int expected = (texel[channel] * texel[3] + 127) / 255;
          ASSERT_NEAR(drawn[channel], expected, 2)
              << "glyph " << i << " pixel " << gx << "," << gy << " channel " << channel;
        }
        inked += texel[3] > 128 ? 1 : 0;
      }
    }
    pen += glyph.xadvance;  // no kerning pair in "Tq"
    ASSERT_EQ(glyph.m_kerning.count(text.size() > i + 1 ? text[i + 1] : 0), 0u);
  }
  EXPECT_GT(inked, 20) << "the glyphs have ink";
  // The page's ink is white with a black border: both are drawn.
}

}  // namespace
