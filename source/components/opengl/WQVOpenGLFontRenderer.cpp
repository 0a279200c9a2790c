/*
 * Draws strings in two ways: as textured quads cut from a bitmap font's pages, or as polygon
 * glyphs that Windows turns into display lists. RenderString tries the textured font first and the
 * outline font second, both looked up by the string's descriptor, so one of them has to be
 * initialized beforehand. Characters missing from the bitmap pages fall back to an outline font
 * made on demand. Lists and textures belong to the OpenGL context, so Free has to run while it is
 * current, and ReinitializeFonts rebuilds the fonts for a new one.
 */
#include "WQVOpenGLFontRenderer.h"

#include "QVOpenGLRenderer.h"
#include "QVOpenGLUtils.h"
#include "WQVOpenGLEngine.h"

#include "QVLogger.h"
#include "QVPrimitiveRenderModel.h"
#include "QVRendererParams.h"
#include "QVWGLOpenGL.h"
#include "wingdi.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Used as an index after subtracting kFirstOutlineCharacter, so it has to stay within the prebuilt
// range.
constexpr int kAtSign = 64;  // its scales stand for every glyph of an outline font

std::string FontName(const QVFontDescriptor& font) { return font.m_name.GetUTF8String(); }

// Only logs: a font missing from one way of drawing is normal, as RenderString may still succeed
// with the other.
void LogNotInitialized(const char* way, const QVFontDescriptor& font) {
  QV_LOG("WQVOpenGLFontRenderer::%s, Font (name:%s, size:%d, flags:%d) was not initialized.", way,
         FontName(font).c_str(), font.m_size, static_cast<int>(font.m_style));
}

// The character that starts at `*at` of the text (a surrogate pair counts as one), moving
// `*at` past it. A control character (a tab) stands as a space.
uint32_t NextCharacter(const QVString& text, size_t* at) {
  const uint32_t unit = text[*at];
  *at += 1;
  // Control characters have no outline of their own; as a space they still advance the pen.
  if (unit < WQVOpenGLFontRenderer::kFirstOutlineCharacter) {
    return ' ';
  }
  // A high surrogate is joined only with a low surrogate right after it; the length test keeps the
  // look-ahead inside the text.
  if (unit >= 0xD800 && unit <= 0xDBFF && *at < text.GetLength()) {
    const uint32_t low = text[*at];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      *at += 1;
      // Each half carries ten bits. For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  // An unpaired surrogate comes back as it is, with just one unit consumed, so the caller's loop
  // still moves on.
  return unit;
}

// The system font of the descriptor, at its size in pixels (a negative height asks for the
// character height, not the cell's).
HFONT CreateOutlineFont(const QVFontDescriptor& font) {
  // The caller owns the returned font and has to deselect it from any DC before deleting it.
  const int weight = (font.m_style & kQVFontBold) ? FW_BOLD : FW_NORMAL;
  // The zero width lets Windows choose the natural proportions. Outline precision is asked for
  // because wglUseFontOutlines works only with outline fonts, not with raster ones.
  return CreateFontW(-font.m_size, 0, 0, 0, weight, (font.m_style & kQVFontItalic) ? 1 : 0,
                     (font.m_style & kQVFontUnderline) ? 1 : 0,
                     (font.m_style & kQVFontStrikeOut) ? 1 : 0, DEFAULT_CHARSET,
                     OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0,
                     font.m_name.GetBuffer());
}

// GetGlyphOutline requires a transform. Ones on the diagonal, with all fractions zero, leave the
// metrics in unscaled pixels.
MAT2 IdentityMatrix() {
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  return identity;
}

// What InitializeOutlineFont made so far, undone unless the font is kept: a font that
// cannot be made leaves no font object, selection or display lists behind.
struct OutlineFontBuild {
  // The members stay null or 0 until their step has succeeded, so the destructor undoes just the
  // steps that were taken.
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
  GLuint lists = 0;
  // Has to equal the number passed to glGenLists; the single-glyph path sets it to 1.
  GLsizei listCount = WQVOpenGLFontRenderer::kOutlineCharacterCount;
  // Set as the very last step, when the lists pass to the font's record; by then the font and the
  // selection have already been given back.
  bool kept = false;

  // Runs on every way out, including a thrown failure.
  ~OutlineFontBuild() {
    if (kept) {
      return;
    }
    if (lists != 0) {
      glDeleteLists(lists, listCount);
    }
    // The old font goes back first, because GDI does not properly delete a font that is still
    // selected into a DC.
    if (previous) {
      SelectObject(dc, previous);
    }
    if (font) {
      DeleteObject(font);
    }
  }
};

}  // namespace

// Keeps the pointer without owning it. The renderer supplies the texture manager and the engine
// and has to outlive this object.
WQVOpenGLFontRenderer::WQVOpenGLFontRenderer(QVOpenGLRenderer* renderer) : m_renderer(renderer) {}

WQVOpenGLFontRenderer::~WQVOpenGLFontRenderer() {
  // A destructor cannot pass a failure on; Free logs what goes wrong.
  try {
    // Needs the context current and the renderer alive, as page textures are deleted through its
    // texture manager.
    Free();
  } catch (...) {
  }
}

// Guarded entry for outside callers; the work is in the unguarded version, which code already
// under a guard calls directly.
void WQVOpenGLFontRenderer::InitializeOutlineFont(const QVFontDescriptor& font,
                                                  IQVRenderEngine* engine) {
  QV_OPENGL_GUARD({ InitializeOutlineFontUnguarded(font, engine); });
}

// Makes display lists and pixel metrics for the fixed character range in one go. The font is
// recorded only at the end, so a failure at any step leaves the map unchanged and the build object
// cleans up.
void WQVOpenGLFontRenderer::InitializeOutlineFontUnguarded(const QVFontDescriptor& font,
                                                           IQVRenderEngine* engine) {
  const char* kName = "WQVOpenGLFontRenderer::InitializeOutlineFont";
  if (!engine) {
    QVOpenGLFail("%s, !inEngine", kName);
  }
  QV_LOG("%s, Name:%s,Size:%d,Flags:%d", kName, FontName(font).c_str(), font.m_size,
         static_cast<int>(font.m_style));
  // Without this test a second call would make a new set of lists whose names emplace would then
  // drop.
  if (m_initializedOutlineFontsMap.count(font) != 0) {
    QV_LOG("%s, font already initialized.", kName);
    return;
  }
  // Only the Windows engine has the DC that both GDI and the wgl call need, so any other engine is
  // refused.
  auto* winEngine = dynamic_cast<WQVOpenGLEngine*>(engine);
  if (!winEngine) {
    QVOpenGLFail("%s, winOpenGLEngine is NULL.", kName);
  }
  // Declared before the first resource is taken, so every failure below unwinds through its
  // destructor.
  OutlineFontBuild build;
  build.dc = winEngine->GetDeviceContext();
  if (!build.dc) {
    QVOpenGLFail("%s, deviceContext is NULL.", kName);
  }
  build.font = CreateOutlineFont(font);
  if (!build.font) {
    QVOpenGLFail("%s, CreateFont returned NULL when trying to create %s.", kName,
                 FontName(font).c_str());
  }
  // The wgl and metrics calls below take no font argument: both read the one selected in the DC.
  build.previous = SelectObject(build.dc, build.font);
  if (!build.previous) {
    QVOpenGLFail("%s, SelectObject failed to select newly created font.", kName);
  }
  // One contiguous block, so a character's list follows from its code by addition.
  build.lists = glGenLists(kOutlineCharacterCount);
  CheckGLError("WQVOpenGLFontRenderer::InitInitializeOutlineFontializeFont, glGenLists failed to "
               "create %d display lists.",
               kOutlineCharacterCount);
  GLYPHMETRICSFLOAT outlineMetrics[kOutlineCharacterCount] = {};
  // Fills the lists with flat polygons, as the extrusion is 0. Sizes come back in em units, where
  // 1.0 is the font's em height, so the glyphs need scaling to pixels when drawn.
  const BOOL made = wglUseFontOutlinesW(build.dc, kFirstOutlineCharacter, kOutlineCharacterCount,
                                        build.lists, 0.0f, 0.0f, WGL_FONT_POLYGONS,
                                        outlineMetrics);
  CheckGLError("%s, wglUseFontOutlines failed.", kName);
  if (made != TRUE) {
    QVOpenGLFail("%s, wglUseFontOutlines failed.", kName);
  }
  OutlineFont record;
  record.descriptor = font;
  // Lets a character code be added directly. With a base of 1001 and a first character of 32 the
  // offset is 969, and 'A' (65) calls list 1034. It is signed because a low base makes it
  // negative.
  record.listOffset = static_cast<int>(build.lists) - kFirstOutlineCharacter;
  const MAT2 identity = IdentityMatrix();
  for (int i = 0; i < kOutlineCharacterCount; ++i) {
    GLYPHMETRICS pixelMetrics{};
    // GGO_METRICS fetches measurements only, hence the empty buffer. The results are in pixels of
    // the selected font.
    if (GetGlyphOutlineW(build.dc, static_cast<UINT>(kFirstOutlineCharacter + i), GGO_METRICS,
                         &pixelMetrics, 0, nullptr, &identity) == GDI_ERROR) {
      QVOpenGLFail("%s, GetGlyphOutline failed.", kName);
    }
    const GLYPHMETRICSFLOAT& em = outlineMetrics[i];
    // Both values are divisors below, so a zero box fails the whole font.
    if (em.gmfBlackBoxX == 0.0f || em.gmfBlackBoxY == 0.0f) {
      QVOpenGLFail("%s, glGlyphMetrics[currentChar].gmfBlackBoxX == 0 || "
                   "glGlyphMetrics[currentChar].gmfBlackBoxY == 0",
                   kName);
    }
    // Pixels per em: a box 20 pixels wide that measures 0.625 em gives a scale of 32.
    record.horizontalScale[i] = static_cast<float>(pixelMetrics.gmBlackBoxX) / em.gmfBlackBoxX;
    record.verticalScale[i] = static_cast<float>(pixelMetrics.gmBlackBoxY) / em.gmfBlackBoxY;
    // Kept in pixels, so it is applied to the pen outside the glyph's scaling.
    record.advance[i] = static_cast<float>(pixelMetrics.gmCellIncX);
  }
  // Cleared before the call, so the destructor does not repeat the selection if this one fails.
  const HGDIOBJ previous = build.previous;
  build.previous = nullptr;
  if (!SelectObject(build.dc, previous)) {
    QVOpenGLFail("%s, SelectObject failed to select the old font.", kName);
  }
  // The lists hold finished geometry and no longer need the GDI font. The handle is handed over
  // first so that it is not deleted twice.
  const HFONT created = build.font;
  build.font = nullptr;
  if (!DeleteObject(created)) {
    QVOpenGLFail("%s, DeleteObject failed to delete the newly created font.", kName);
  }
  // From here the lists belong to the record, and FreeUnguarded deletes them.
  build.kept = true;
  m_initializedOutlineFontsMap.emplace(font, record);
}

// Keeps the pointer and not a copy of the font, so the font has to stay alive until Free or for as
// long as strings are drawn with it.
void WQVOpenGLFontRenderer::InitializeTexturedFont(QVTexturedFont* font) {
  QV_OPENGL_GUARD({ InitializeTexturedFontUnguarded(font); });
}

// Uploads the pages in order, since a character's m_page is an index into the resulting vector.
// Both maps are filled only after every page has loaded, so they always gain their entries
// together.
void WQVOpenGLFontRenderer::InitializeTexturedFontUnguarded(QVTexturedFont* font) {
  const char* kName = "WQVOpenGLFontRenderer::InitializeTexturedFont";
  if (!font) {
    QVOpenGLFail("%s, !inFont", kName);
  }
  // The descriptor decides: another font object with an equal descriptor is ignored while the
  // first is registered.
  if (m_initializedTexturedFontsMap.count(font->m_descriptor) != 0) {
    return;
  }
  IQVTextureManager& textureManager = m_renderer->GetTextureManager();
  QVLoadTextureParams params;
  params.m_isPBORequired = true;
  params.m_isBordered = false;
  params.m_isLinearFilterRequired = true;
  params.m_isMipMapRequired = false;
  params.m_isAnisotropicFilterRequired = false;
  params.m_rowLength = 0;
  std::vector<QVTexture2D> textures;
  try {
    for (size_t page = 0; page < font->m_pages.size(); ++page) {
      const QVTexturedFontPage& source = font->m_pages[page];
      // The texture manager reads width × height pixels; a shorter page must not be read past.
      const int bytesPerPixel = source.m_pixelFormat == kQVPixelFormatBGRA   ? 4
                                : source.m_pixelFormat == kQVPixelFormatAlpha ? 1
                                                                              : 3;
      // A negative dimension counts as 0 and cannot wrap in the unsigned product. A 256 x 128 BGRA
      // page needs 256 * 128 * 4 = 131072 bytes.
      const size_t needed = static_cast<size_t>(std::max(source.m_width, 0)) *
                            static_cast<size_t>(std::max(source.m_height, 0)) *
                            static_cast<size_t>(bytesPerPixel);
      if (source.m_pixels.size() < needed) {
        QVOpenGLFail("%s, page %zu holds %zu bytes for %d x %d pixels.", kName, page,
                     source.m_pixels.size(), source.m_width, source.m_height);
      }
      params.m_pixelFormat = source.m_pixelFormat;
      QVTexture2D texture;
      textureManager.LoadTexture(source.m_pixels.empty() ? nullptr : source.m_pixels.data(),
                                 source.m_width, source.m_height, texture, params);
      // Remembered at once, so the handler below can delete it if a later page fails.
      textures.push_back(texture);
    }
  } catch (...) {
    // A font that cannot be made keeps none of its pages.
    for (QVTexture2D& texture : textures) {
      textureManager.DeleteTexture(texture, false);
    }
    // The failure still reaches the caller after the cleanup.
    throw;
  }
  m_initializedTexturedFontsMap[font->m_descriptor] = font;
  m_initializedTexturedFontTexturesMap[font->m_descriptor] = std::move(textures);
}

// False from either way means only that the font is not registered there; errors while drawing are
// raised instead. The string fails when neither way knows the font.
void WQVOpenGLFontRenderer::RenderString(const QVRenderString& text) {
  QV_OPENGL_GUARD({
    if (!RenderStringUsingTexturedFonts(text) && !RenderStringUsingWGLFonts(text)) {
      QVOpenGLFail("WQVOpenGLFontRenderer::RenderString, Failed to render the string.");
    }
  });
}

// Walks the text once, building a quad for each page character and setting the others aside with
// their pen positions. The quads are then drawn together, and the set-aside glyphs follow from
// outlines. Returns false, with nothing drawn, if the font is unknown.
bool WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts(const QVRenderString& text) {
  const char* kName = "WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts";
  const auto fontIt = m_initializedTexturedFontsMap.find(text.m_font);
  if (fontIt == m_initializedTexturedFontsMap.end()) {
    LogNotInitialized("RenderStringUsingTexturedFonts", text.m_font);
    return false;
  }
  const QVTexturedFont* texturedFont = fontIt->second;
  if (!texturedFont) {
    QVOpenGLFail("%s, !texturedFont", kName);
  }
  const auto texturesIt = m_initializedTexturedFontTexturesMap.find(text.m_font);
  if (texturesIt == m_initializedTexturedFontTexturesMap.end()) {
    QVOpenGLFail("%s, initializedTexturedFontTexturesMapIt == "
                 "m_initializedTexturedFontTexturesMap.end()",
                 kName);
  }
  const std::vector<QVTexture2D>& textures = texturesIt->second;
  const float size = static_cast<float>(texturedFont->m_descriptor.m_size);
  const float base = static_cast<float>(texturedFont->m_descriptor.m_base);

  QVPrimitiveRenderModel model;
  // Characters the pages lack, drawn from outlines after the page glyphs: pen and glyph.
  std::vector<std::pair<int, OutlineGlyph>> outlined;
  // Fetched at the first missing character, so a string the pages cover completely never creates
  // an outline font.
  OutlineFont* outlineFont = nullptr;
  int pen = 0;
  const size_t length = text.m_text.GetLength();
  for (size_t i = 0; i < length; ++i) {
    // Pages are searched by single UTF-16 unit; surrogate pairs are joined only on the outline
    // path below.
    const char16_t ch = text.m_text[i];
    const auto infoIt = texturedFont->m_fontCharacterInfo.find(ch);
    if (infoIt == texturedFont->m_fontCharacterInfo.end()) {
      QV_LOG("%s, texturedFont->m_fontCharacterInfo.find(%d) == "
             "texturedFont->m_fontCharacterInfo.end()",
             kName, static_cast<int>(ch));
      size_t at = i;
      const uint32_t character = NextCharacter(text.m_text, &at);
      // The loop adds one more. For a pair at index 3, at becomes 5, i becomes 4, and the next
      // round starts at 5.
      i = at - 1;
      if (!outlineFont) {
        outlineFont = OutlineFontFor(texturedFont->m_descriptor);
      }
      OutlineGlyph glyph;
      if (outlineFont && OutlineGlyphFor(*outlineFont, character, &glyph)) {
        outlined.emplace_back(pen, glyph);
        // Rounded to keep the pen on whole pixels. A character that cannot be drawn either way
        // leaves the pen where it is.
        pen += static_cast<int>(std::lround(glyph.advance));
      }
      continue;
    }
    const QVFontCharacterInfo& info = infoIt->second;
    // The character data comes from the font, so its page number is checked before it indexes the
    // textures.
    if (info.m_page < 0 || static_cast<size_t>(info.m_page) >= textures.size()) {
      QVOpenGLFail("%s, fontCharacterInfo.m_page < 0 || fontCharacterInfo.m_page >= "
                   "textures.size()",
                   kName);
    }
    const QVTexture2D& page = textures[static_cast<size_t>(info.m_page)];
    const float left = static_cast<float>(info.xoffset);
    const float right = static_cast<float>(info.xoffset + info.width);
    // Page metrics count downwards from the line's top, while the scene's y grows upwards. With
    // size 32, yoffset 6 and height 20 the quad runs from 32 - 26 = 6 up to 32 - 6 = 26.
    const float bottom = size - static_cast<float>(info.yoffset + info.height);
    const float top = size - static_cast<float>(info.yoffset);
    QVTexturedQuad3D quad(QVQuad3D({left, bottom, 0.0f}, {right, bottom, 0.0f},
                                   {right, top, 0.0f}, {left, top, 0.0f}));
    const double pageWidth = page.m_width;
    const double pageHeight = page.m_height;
    // Turns the glyph's pixel box into fractions of the page, with v flipped the same way. On a
    // 256 x 256 page, x 64, y 32, width 16 and height 32 give u from 0.25 to 0.3125 and v from
    // 0.75 to 0.875.
    quad.AddTexture(page, QVTextureCoord2D(info.x / pageWidth,
                                           1.0 - (info.y + info.height) / pageHeight,
                                           (info.x + info.width) / pageWidth,
                                           1.0 - info.y / pageHeight));
    // Opaque black under the blend texture environment shows the page's own colours; the
    // string's alpha fades them.
    const QVTransform transform(
        QVVector3f(static_cast<float>(pen) + text.m_position.x,
                   text.m_position.y - (size - base), text.m_position.z),
        QVVector3f(1.0f, 1.0f, 1.0f), QVVector3f(0.0f, 0.0f, 1.0f), 0.0f,
        QVColor4f(0.0f, 0.0f, 0.0f, text.m_color.a));
    int kerning = 0;
    // Only a following character up to 255 is looked up; other pairs, and the last character, get
    // no kerning.
    if (i + 1 < length && text.m_text[i + 1] <= 255) {
      const auto kern = info.m_kerning.find(text.m_text[i + 1]);
      if (kern != info.m_kerning.end()) {
        kerning = kern->second;
      }
    }
    // The kerning may be negative: an advance of 18 with a kerning of -2 moves the pen by 16. It
    // takes effect from the next character, as this one's transform is already fixed.
    pen += kerning + info.xadvance;
    model.GetRenderObjectVector().emplace_back(quad, transform);
  }
  QVRendererParams params;
  params.m_flags = kQVRendererBlend | kQVRendererTexture;
  params.m_passCount = 1;
  params.m_passIndex = 1;
  params.m_clipPlane = {0.0f, 0.0f, 0.0f, 0.0f};
  m_renderer->Render(model, params);
  // Outlines need different state, so a string with none of them stops here and leaves the state
  // as Render left it.
  if (outlined.empty()) {
    return true;
  }
  // Outline glyphs are plain coloured polygons, so texturing goes off; blending stays on for the
  // string's alpha.
  glDisable(GL_DEPTH_TEST);
  CheckGLError("%s, glDisable( GL_DEPTH_TEST ) failed.", kName);
  glDisable(GL_TEXTURE_2D);
  CheckGLError("%s, glDisable( GL_TEXTURE_2D ) failed.", kName);
  glEnable(GL_BLEND);
  CheckGLError("%s, glEnable( GL_BLEND ) failed.", kName);
  glMatrixMode(GL_MODELVIEW);
  CheckGLError("%s, glMatrixMode( GL_MODELVIEW ) failed.", kName);
  // Each glyph carries its own pen position, so every one starts again from the string's matrix
  // and nothing accumulates.
  for (const auto& [glyphPen, glyph] : outlined) {
    QVOpenGLPushedMatrix glyphMatrix("WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts, "
                                     "glPushMatrix() failed.");
    // No shift by size and base here: the outlines already have their origin on the baseline,
    // which is where that shift puts the page glyphs.
    glTranslatef(static_cast<float>(glyphPen) + text.m_position.x, text.m_position.y,
                 text.m_position.z);
    CheckGLError("%s, glTranslatef failed.", kName);
    DrawOutlineGlyph(*outlineFont, glyph, text);
    glyphMatrix.Pop("WQVOpenGLFontRenderer::RenderStringUsingTexturedFonts, glPopMatrix() "
                    "failed.");
  }
  return true;
}

// Finds the outline font for a descriptor or makes it on first use; null means it cannot be made.
// The pointer leads into the map, so it must not be kept beyond a Free.
WQVOpenGLFontRenderer::OutlineFont* WQVOpenGLFontRenderer::OutlineFontFor(
    const QVFontDescriptor& font) {
  auto it = m_initializedOutlineFontsMap.find(font);
  if (it == m_initializedOutlineFontsMap.end()) {
    // Without this memory, a font that cannot be made would be attempted again for every missing
    // character of every frame.
    if (m_failedOutlineFonts.count(font) != 0) return nullptr;
    try {
      // The font joins the same map as those initialized explicitly, so Free and ReinitializeFonts
      // handle it too.
      InitializeOutlineFontUnguarded(font, &m_renderer->GetEngine());
    } catch (...) {
      QV_LOG("WQVOpenGLFontRenderer::OutlineFontFor, no outline font (name:%s, size:%d): "
             "characters the bitmap font lacks are not drawn.",
             FontName(font).c_str(), font.m_size);
      m_failedOutlineFonts.insert(font);
      // The failure ends here, so the characters that the pages do have are still drawn.
      return nullptr;
    }
    it = m_initializedOutlineFontsMap.find(font);
  }
  return it == m_initializedOutlineFontsMap.end() ? nullptr : &it->second;
}

// Finds or makes the list and advance of one character. The prebuilt range is answered by
// arithmetic, anything else from font.more, which grows as new characters turn up. False means the
// character is to be skipped.
bool WQVOpenGLFontRenderer::OutlineGlyphFor(OutlineFont& font, uint32_t character,
                                            OutlineGlyph* glyph) {
  if (character >= static_cast<uint32_t>(kFirstOutlineCharacter) &&
      character < static_cast<uint32_t>(kFirstOutlineCharacter + kOutlineCharacterCount)) {
    glyph->list = static_cast<unsigned>(font.listOffset + static_cast<int>(character));
    glyph->advance = font.advance[character - kFirstOutlineCharacter];
    return true;
  }
  const auto known = font.more.find(character);
  if (known != font.more.end()) {
    *glyph = known->second;
    // List 0 is the mark for a failed character, as glGenLists never returns it for a real list.
    return glyph->list != 0;  // a character that could not be made is not tried again
  }
  const char* kName = "WQVOpenGLFontRenderer::OutlineGlyphFor";
  // Made once, from the font's face or the face the system links for the character.
  try {
    auto* winEngine = dynamic_cast<WQVOpenGLEngine*>(&m_renderer->GetEngine());
    OutlineFontBuild build;
    // Set before any list exists, so that a cleanup deletes this one list and not a whole range of
    // neighbours.
    build.listCount = 1;
    build.dc = winEngine ? winEngine->GetDeviceContext() : nullptr;
    if (!build.dc) {
      QVOpenGLFail("%s, deviceContext is NULL.", kName);
    }
    // The GDI font was deleted after the range was built, so it is made again from the stored
    // descriptor for this one glyph.
    build.font = CreateOutlineFont(font.descriptor);
    if (!build.font) {
      QVOpenGLFail("%s, CreateFont returned NULL when trying to create %s.", kName,
                   FontName(font.descriptor).c_str());
    }
    build.previous = SelectObject(build.dc, build.font);
    if (!build.previous) {
      QVOpenGLFail("%s, SelectObject failed to select newly created font.", kName);
    }
    build.lists = glGenLists(1);
    CheckGLError("%s, glGenLists failed.", kName);
    GLYPHMETRICSFLOAT outlineMetrics{};
    // The zero test comes first, so the outline call never runs without a valid list.
    if (build.lists == 0 ||
        wglUseFontOutlinesW(build.dc, character, 1, build.lists, 0.0f, 0.0f, WGL_FONT_POLYGONS,
                            &outlineMetrics) != TRUE) {
      QVOpenGLFail("%s, wglUseFontOutlines failed for character %u.", kName, character);
    }
    GLYPHMETRICS pixelMetrics{};
    const MAT2 identity = IdentityMatrix();
    if (GetGlyphOutlineW(build.dc, character, GGO_METRICS, &pixelMetrics, 0, nullptr,
                         &identity) == GDI_ERROR) {
      QVOpenGLFail("%s, GetGlyphOutline failed for character %u.", kName, character);
    }
    // As in the range setup, each handle is cleared before it is released, so the destructor does
    // not release it again.
    const HGDIOBJ previous = build.previous;
    build.previous = nullptr;
    SelectObject(build.dc, previous);
    const HFONT created = build.font;
    build.font = nullptr;
    DeleteObject(created);
    build.kept = true;
    glyph->list = build.lists;
    glyph->advance = static_cast<float>(pixelMetrics.gmCellIncX);
    // The list is now owned by the font's record and deleted in FreeUnguarded.
    font.more.emplace(character, *glyph);
    return true;
  } catch (...) {
    QV_LOG("%s, character %u cannot be drawn in %s.", kName, character,
           FontName(font.descriptor).c_str());
    // Stores an empty glyph, so the work is not repeated on each frame; the entry lasts until the
    // fonts are freed.
    font.more.emplace(character, OutlineGlyph{});
    return false;
  }
}

// Draws one glyph at the current modelview origin, its border first so that the glyph covers the
// middle. Every push is matched by a pop, so the caller's matrix comes back unchanged and the
// caller has to advance the pen.
void WQVOpenGLFontRenderer::DrawOutlineGlyph(const OutlineFont& font, const OutlineGlyph& glyph,
                                             const QVRenderString& text) {
  const char* kName = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts";
  const char* kPush = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, glPushMatrix() failed.";
  const char* kPop = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, glPopMatrix() failed.";
  const QVColor4f& color = text.m_color;
  auto setColor = [&](float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    CheckGLError("%s, glColor4f( r=%f, g=%f, b=%f, alpha=%f ) failed.", kName,
                 static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
                 static_cast<double>(a));
  };
  auto scale = [&](float x, float y) {
    glScalef(x, y, 1.0f);
    CheckGLError("%s, glScalef( x=%f, y=%f, z=%f ) failed.", kName, static_cast<double>(x),
                 static_cast<double>(y), 1.0);
  };
  auto callList = [&]() {
    glCallList(glyph.list);
    CheckGLError("%s, glCallList failed with list %u.", kName, glyph.list);
  };
  // Every glyph of an outline font is drawn with the scales of the commercial at.
  const float scaleX = font.horizontalScale[kAtSign - kFirstOutlineCharacter];
  // One shared pair keeps the glyphs in proportion to each other, where separate pixel boxes would
  // each round differently.
  const float scaleY = font.verticalScale[kAtSign - kFirstOutlineCharacter];
  if (text.m_borderWidthPercentage != 0) {
    // The border is the glyph drawn in the border colour shifted a little in eight
    // directions, so it rims every stroke evenly. (A copy enlarged from the glyph's origin
    // misses the strokes near the origin and covers the gaps between the strokes of the far
    // side: dense glyphs, the East Asian ones above all, read as broken strokes.) Its width
    // is the percentage of half the font's size, at least a pixel.
    const float width = std::max(1.0f, static_cast<float>(text.m_borderWidthPercentage) * 0.01f *
                                           static_cast<float>(font.descriptor.m_size) * 0.5f);
    // About the square root of one half, which puts the diagonal copies at the same distance as
    // the straight ones. At 10 percent and size 32 the width is 0.1 * 32 * 0.5 = 1.6 and the
    // diagonal step about 1.13; at 4 percent, 0.64 is raised to 1.
    const float diagonal = width * 0.7071f;
    // The border's alpha is multiplied by the text's, so both fade together: 0.8 with a text alpha
    // of 0.5 gives 0.4.
    setColor(text.m_borderColor.r, text.m_borderColor.g, text.m_borderColor.b,
             text.m_borderColor.a * color.a);
    const float offsets[8][2] = {{-width, 0.0f},       {width, 0.0f},        {0.0f, -width},
                                 {0.0f, width},        {-diagonal, -diagonal}, {diagonal, -diagonal},
                                 {-diagonal, diagonal}, {diagonal, diagonal}};
    for (const auto& offset : offsets) {
      QVOpenGLPushedMatrix borderMatrix(kPush);
      // Comes before the scaling, so the shift is in pixels and is not enlarged with the glyph.
      glTranslatef(offset[0], offset[1], 0.0f);
      CheckGLError("%s, glTranslatef( x=%f, y=%f, z=%f ) failed.", kName,
                   static_cast<double>(offset[0]), static_cast<double>(offset[1]), 0.0);
      scale(scaleX, scaleY);
      callList();
      borderMatrix.Pop(kPop);
    }
  }
  QVOpenGLPushedMatrix glyphMatrix(kPush);
  scale(scaleX, scaleY);
  // Set again after the border, because the matrix stack does not restore the colour.
  setColor(color.r, color.g, color.b, color.a);
  callList();
  glyphMatrix.Pop(kPop);
}

// Draws a whole string from outlines, moving the matrix along as the pen. Returns false only when
// the font has not been initialized; unlike the textured way, it does not create one.
bool WQVOpenGLFontRenderer::RenderStringUsingWGLFonts(const QVRenderString& text) {
  const char* kName = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts";
  const auto fontIt = m_initializedOutlineFontsMap.find(text.m_font);
  if (fontIt == m_initializedOutlineFontsMap.end()) {
    LogNotInitialized("RenderStringUsingWGLFonts", text.m_font);
    return false;
  }
  glDisable(GL_DEPTH_TEST);
  CheckGLError("QVOpenGLRenderer::RenderStrings, glDisable( GL_DEPTH_TEST ) failed.");
  glDisable(GL_TEXTURE_2D);
  CheckGLError("QVOpenGLRenderer::RenderStrings, glDisable( GL_TEXTURE_2D ) failed.");
  glEnable(GL_BLEND);
  CheckGLError("QVOpenGLRenderer::RenderStrings, glEnable( GL_BLEND ) failed.");
  glMatrixMode(GL_MODELVIEW);
  CheckGLError("%s, glMatrixMode( GL_MODELVIEW ) failed.", kName);
  const char* kPush = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, glPushMatrix() failed.";
  const char* kPop = "WQVOpenGLFontRenderer::RenderStringUsingWGLFonts, glPopMatrix() failed.";
  // One push around the whole string undoes the position and all advances at the end.
  QVOpenGLPushedMatrix stringMatrix(kPush);
  glTranslatef(text.m_position.x, text.m_position.y, text.m_position.z);
  CheckGLError("%s, glTranslatef( x=%f, y=%f, z=%f ) failed.", kName,
               static_cast<double>(text.m_position.x), static_cast<double>(text.m_position.y),
               static_cast<double>(text.m_position.z));
  OutlineFont& outline = fontIt->second;
  const size_t length = text.m_text.GetLength();
  // There is no increment here because NextCharacter moves the index, by two for a surrogate pair.
  for (size_t i = 0; i < length;) {
    const uint32_t character = NextCharacter(text.m_text, &i);
    OutlineGlyph glyph;
    if (!OutlineGlyphFor(outline, character, &glyph)) {
      // The pen does not move, so a character that cannot be made leaves no gap.
      continue;
    }
    DrawOutlineGlyph(outline, glyph, text);
    // Made outside the glyph's own push and pop, so the advance stays in unscaled pixels.
    glTranslatef(glyph.advance, 0.0f, 0.0f);
    CheckGLError("%s, glTranslatef( x=%f, y=%f, z=%f ) failed.", kName,
                 static_cast<double>(glyph.advance), 0.0, 0.0);
  }
  stringMatrix.Pop(kPop);
  return true;
}

// Afterwards no font is registered, and drawing a string fails until one is initialized again.
void WQVOpenGLFontRenderer::Free() {
  QV_OPENGL_GUARD({ FreeUnguarded(); });
}

// Deletes the OpenGL objects and empties all the maps. Run it while the context that made the
// lists is current: list names are plain numbers and could mean other lists elsewhere.
void WQVOpenGLFontRenderer::FreeUnguarded() {
  for (const auto& entry : m_initializedOutlineFontsMap) {
    // Undoes the subtraction made when the font was recorded: 969 + 32 gives the base 1001 again.
    const int first = entry.second.listOffset + kFirstOutlineCharacter;
    glDeleteLists(static_cast<GLuint>(first), kOutlineCharacterCount);
    CheckGLError("WQVOpenGLFontRenderer::Free, glDeleteLists( %d, %d ) failed.", first,
                 kOutlineCharacterCount);
    for (const auto& more : entry.second.more) {
      // A remembered failure has no list to delete.
      if (more.second.list == 0) continue;
      glDeleteLists(more.second.list, 1);
      CheckGLError("WQVOpenGLFontRenderer::Free, glDeleteLists( %u, 1 ) failed.",
                   more.second.list);
    }
  }
  m_initializedOutlineFontsMap.clear();
  // Forgetting the failures gives those fonts another try, which may succeed with a new context.
  m_failedOutlineFonts.clear();
  // Drops the pointers only; the font objects belong to whoever passed them in.
  m_initializedTexturedFontsMap.clear();
  if (!m_initializedTexturedFontTexturesMap.empty()) {
    IQVTextureManager& textureManager = m_renderer->GetTextureManager();
    for (auto& entry : m_initializedTexturedFontTexturesMap) {
      for (QVTexture2D& texture : entry.second) {
        textureManager.DeleteTexture(texture, false);
      }
    }
  }
  m_initializedTexturedFontTexturesMap.clear();
}

// Rebuilds every registered font, for use when the context has been replaced. The keys and
// pointers are copied out first because FreeUnguarded empties the maps they come from.
void WQVOpenGLFontRenderer::ReinitializeFonts(IQVRenderEngine* engine) {
  QV_OPENGL_GUARD({
    std::vector<QVFontDescriptor> outlineFonts;
    for (const auto& entry : m_initializedOutlineFontsMap) {
      outlineFonts.push_back(entry.first);
    }
    std::vector<QVTexturedFont*> texturedFonts;
    for (const auto& entry : m_initializedTexturedFontsMap) {
      texturedFonts.push_back(entry.second);
    }
    FreeUnguarded();
    for (const QVFontDescriptor& font : outlineFonts) {
      // Restores the fixed range only; single characters made on demand are made again when next
      // drawn.
      InitializeOutlineFontUnguarded(font, engine);
    }
    for (QVTexturedFont* font : texturedFonts) {
      InitializeTexturedFontUnguarded(font);
    }
  });
}

// Returns the first list of each font's fixed range, without the lists made for single characters.
std::vector<unsigned> WQVOpenGLFontRenderer::GetOutlineListBasesForTesting() const {
  std::vector<unsigned> bases;
  for (const auto& entry : m_initializedOutlineFontsMap) {
    bases.push_back(static_cast<unsigned>(entry.second.listOffset + kFirstOutlineCharacter));
  }
  return bases;
}

// Gathers the page textures of all fonts into one list, with each font's pages kept in order.
std::vector<QVTexture2D> WQVOpenGLFontRenderer::GetFontTexturesForTesting() const {
  std::vector<QVTexture2D> textures;
  for (const auto& entry : m_initializedTexturedFontTexturesMap) {
    textures.insert(textures.end(), entry.second.begin(), entry.second.end());
  }
  return textures;
}
