// Outline fonts of the WGL layer on the machine's fonts: faces found by family with a
// fallback, selection into DCs, glyph metrics in pixels and display lists of filled glyphs
// in em units.
#include "OpenGLTestSupport.h"
#include "wingdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qvtest::BGRA;

// Creates outline fonts, selects them into the DC of a 64 by 64 window and checks the metrics and
// pixels they give. A negative height asks for that many pixels per em, so -40 makes a 40 pixel em
// and expected sizes follow as fractions of it. The selection and metrics tests need no GL
// context; the display list test makes one midway, after checking the refusal without it. A
// selected font cannot be deleted, so tests put the stock font back first.
HFONT Font(const char16_t* family, int height, int weight = FW_NORMAL) {
  return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, family);
}

// The value members hold the whole part of fixed-point numbers; the zeroed rest leaves the
// fractions and off-diagonal entries at 0.
MAT2 Identity() {
  MAT2 matrix{};
  matrix.eM11.value = 1;
  matrix.eM22.value = 1;
  return matrix;
}

class WGLFontTest : public qvtest::OpenGLTest {
 protected:
  // Sets no pixel format; MakeContextCurrent does that for the test that draws.
  void SetUp() override {
    OpenGLTest::SetUp();
    window = qvtest::CreateGLTestWindow(64, 64);
    dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    if (context) {
      wglDeleteContext(context);
    }
    ReleaseDC(window, dc);
  }
  // Call it at most once in a test: it overwrites the stored handle, and TearDown deletes only the
  // last one. The pixel format has to be set before the context is created.
  void MakeContextCurrent() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(request);
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), nullptr));
    context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
  }

  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

TEST_F(WGLFontTest, MissingFamilyFallsBackToTheMatchedFace) {
  HFONT dejavu = Font(u"DejaVu Sans", -24);
  ASSERT_NE(dejavu, nullptr);
  EXPECT_EQ(QVWGLFontFamilyForTesting(dejavu), "DejaVu Sans");
  HFONT calibri = Font(u"Calibri", -24);
  ASSERT_NE(calibri, nullptr) << "a missing face falls back, never fails";
  // Which face replaces the missing one depends on the machine, so only a non-empty name is
  // required.
  EXPECT_FALSE(QVWGLFontFamilyForTesting(calibri).empty());
  EXPECT_TRUE(DeleteObject(dejavu));
  EXPECT_TRUE(DeleteObject(calibri));
  EXPECT_FALSE(DeleteObject(calibri));
}

TEST_F(WGLFontTest, SelectionReturnsThePreviousFontAndKeepsTheFontAlive) {
  HFONT font = Font(u"DejaVu Sans", -16);
  const HGDIOBJ stock = SelectObject(dc, font);
  ASSERT_NE(stock, nullptr);
  // Selecting the same font again must not hold it twice: going back to the stock font once is
  // enough for the deletion below to succeed.
  EXPECT_EQ(SelectObject(dc, font), font);
  EXPECT_FALSE(DeleteObject(font)) << "still selected";
  EXPECT_EQ(SelectObject(dc, stock), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(SelectObject(nullptr, stock), nullptr);
}

TEST_F(WGLFontTest, GlyphMetricsInPixelsWithABlankGlyphOfOnePixel) {
  const MAT2 identity = Identity();
  GLYPHMETRICS metrics{};
  EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_METRICS, &metrics, 0, nullptr, &identity), GDI_ERROR)
      << "the stock font has no glyphs";
  HFONT font = Font(u"DejaVu Sans", -40);
  const HGDIOBJ stock = SelectObject(dc, font);
  ASSERT_NE(GetGlyphOutlineW(dc, 'H', GGO_METRICS, &metrics, 0, nullptr, &identity), GDI_ERROR);
  // DejaVu Sans: capitals stand about 0.73 em high.
  EXPECT_NEAR(static_cast<double>(metrics.gmBlackBoxY), 0.73 * 40, 2.0);
  EXPECT_GT(metrics.gmBlackBoxX, 15u);
  EXPECT_GT(metrics.gmCellIncX, static_cast<short>(metrics.gmBlackBoxX));

  // A space has no ink but still moves the pen, so its box is one pixel while its advance is a
  // real width.
  ASSERT_NE(GetGlyphOutlineW(dc, ' ', GGO_METRICS, &metrics, 0, nullptr, &identity), GDI_ERROR);
  EXPECT_EQ(metrics.gmBlackBoxX, 1u);
  EXPECT_EQ(metrics.gmBlackBoxY, 1u);
  EXPECT_GT(metrics.gmCellIncX, 5);

  MAT2 doubled = identity;
  // Stretching only the x axis is enough to be refused; unscaled metrics would be a wrong answer
  // to this request.
  doubled.eM11.value = 2;
  EXPECT_EQ(GetGlyphOutlineW(dc, 'H', GGO_METRICS, &metrics, 0, nullptr, &doubled), GDI_ERROR);
  SelectObject(dc, stock);
  DeleteObject(font);
}

TEST_F(WGLFontTest, OutlineListsDrawFilledGlyphsInEmUnits) {
  HFONT font = Font(u"DejaVu Sans", -32);
  const HGDIOBJ stock = SelectObject(dc, font);
  // Codes 32 to 126 are the printable ASCII characters, so a glyph's index is its code minus 32.
  std::vector<GLYPHMETRICSFLOAT> metrics(95);
  EXPECT_FALSE(wglUseFontOutlinesW(dc, 32, 95, 1, 0.0f, 0.0f, WGL_FONT_POLYGONS, metrics.data()))
      << "no current context";
  MakeContextCurrent();
  // List names can be generated only with a current context, which is why the call above passes a
  // plain 1.
  const GLuint base = glGenLists(95);
  EXPECT_FALSE(wglUseFontOutlinesW(dc, 32, 95, base, 0.0f, 0.2f, WGL_FONT_POLYGONS,
                                   metrics.data()))
      << "extruded glyphs are not made";
  ASSERT_TRUE(wglUseFontOutlinesW(dc, 32, 95, base, 0.0f, 0.0f, WGL_FONT_POLYGONS,
                                  metrics.data()));
  const GLYPHMETRICSFLOAT& h = metrics['H' - 32];
  // In em units the height stays near 0.73 whatever the font's pixel size, here 32.
  EXPECT_NEAR(h.gmfBlackBoxY, 0.73f, 0.02f);
  EXPECT_GT(h.gmfCellIncX, h.gmfBlackBoxX);
  EXPECT_FLOAT_EQ(metrics[0].gmfBlackBoxX, 1.0f / 32.0f) << "a blank glyph has a box of a pixel";

  // "H" at 40 pixels an em, from the lower left of a 64×64 window: its ink is filled,
  // the space between its stems is not.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  // The scale applies to the glyph first and the move after it, so the offset stays 4 pixels. In
  // the opposite order it would be 4 * 40 = 160 pixels, outside the window.
  glTranslatef(4.0f, 4.0f, 0.0f);
  glScalef(40.0f, 40.0f, 1.0f);
  glCallList(base + 'H' - 32);
  std::vector<uint8_t> pixels(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  // The origin is the gap in ems between the pen position and the ink, so it is scaled by 40 and
  // moved by 4 just as the drawing was.
  const float left = 4.0f + 40.0f * h.gmfptGlyphOrigin.x;
  const float right = left + 40.0f * h.gmfBlackBoxX;
  const int middle = static_cast<int>((left + right) / 2);
  // Two pixels in from the edge lands inside the stem. Row 10 is 6 pixels above the baseline at
  // row 4, well below the bar.
  EXPECT_EQ(qvtest::PixelAt(pixels.data(), 64, static_cast<int>(left) + 2, 10),
            (BGRA{255, 255, 255, 255}))
      << "the left stem";
  EXPECT_EQ(qvtest::PixelAt(pixels.data(), 64, middle, 10), (BGRA{0, 0, 0, 255}))
      << "between the stems";
  // 14 pixels above the baseline is 0.35 em, close to half the capital height, where the bar
  // crosses.
  EXPECT_EQ(qvtest::PixelAt(pixels.data(), 64, middle, 4 + 14), (BGRA{255, 255, 255, 255}))
      << "the bar";
  // Done while the context is still current, since TearDown releases it.
  glDeleteLists(base, 95);
  SelectObject(dc, stock);
  DeleteObject(font);
}

}  // namespace
