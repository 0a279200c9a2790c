// The Windows font renderer: outline fonts as display lists of filled glyphs made from the
// system's fonts, and bitmap fonts whose pages become textures and whose glyphs are drawn as
// textured quads through the renderer. Owned by one renderer; fonts are matched by size.
// Every character is drawn: one that a bitmap font lacks, or that lies outside an outline
// font's 95 prepared glyphs, is drawn from the system's outlines, its glyph made on first use.
#pragma once

#include "IQVOpenGLFontRenderer.h"
#include "QVOpenGLFrameworkExport.h"

#include "QVTexture2D.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QVOpenGLRenderer;

class QVOPENGLFRAMEWORK_EXPORT WQVOpenGLFontRenderer : public IQVOpenGLFontRenderer {
 public:
  // Outline glyphs exist for the characters 32 to 126 only.
  static constexpr int kFirstOutlineCharacter = 32;
  static constexpr int kOutlineCharacterCount = 95;

  explicit WQVOpenGLFontRenderer(QVOpenGLRenderer* renderer);
  ~WQVOpenGLFontRenderer() override;
  WQVOpenGLFontRenderer(const WQVOpenGLFontRenderer&) = delete;
  WQVOpenGLFontRenderer& operator=(const WQVOpenGLFontRenderer&) = delete;

  void InitializeOutlineFont(const QVFontDescriptor& font, IQVRenderEngine* engine) override;
  void InitializeTexturedFont(QVTexturedFont* font) override;
  void RenderString(const QVRenderString& text) override;
  void ReinitializeFonts(IQVRenderEngine* engine) override;
  // Deletes every display list and font texture and forgets every font.
  virtual void Free();

  // The first display list of each outline font, by size, for tests.
  std::vector<unsigned> GetOutlineListBasesForTesting() const;
  std::vector<QVTexture2D> GetFontTexturesForTesting() const;

 private:
  // A glyph beyond the 95 prepared ones: its own display list and its advance in pixels.
  struct OutlineGlyph {
    unsigned list = 0;
    float advance = 0.0f;
  };
  struct OutlineFont {
    QVFontDescriptor descriptor;
    int listOffset = 0;  // first list - 32: offset + character names its list
    std::array<float, kOutlineCharacterCount> horizontalScale{};
    std::array<float, kOutlineCharacterCount> verticalScale{};
    std::array<float, kOutlineCharacterCount> advance{};
    std::map<uint32_t, OutlineGlyph> more;  // made on first use
  };

  void InitializeOutlineFontUnguarded(const QVFontDescriptor& font, IQVRenderEngine* engine);
  void InitializeTexturedFontUnguarded(QVTexturedFont* font);
  void FreeUnguarded();
  bool RenderStringUsingTexturedFonts(const QVRenderString& text);
  bool RenderStringUsingWGLFonts(const QVRenderString& text);
  // The outline font of the textured font's size, made from its face on first use; null
  // (logged) when none can be made.
  OutlineFont* OutlineFontFor(const QVFontDescriptor& font);
  // The list and advance of a character of an outline font; false (logged) when no glyph
  // can be made for it.
  bool OutlineGlyphFor(OutlineFont& font, uint32_t character, OutlineGlyph* glyph);
  // Draws one glyph at the current matrix in the string's colour and border.
  void DrawOutlineGlyph(const OutlineFont& font, const OutlineGlyph& glyph,
                        const QVRenderString& text);

  std::map<QVFontDescriptor, OutlineFont> m_initializedOutlineFontsMap;
  // Outline fonts that could not be made: not tried again on every frame.
  std::set<QVFontDescriptor> m_failedOutlineFonts;
  std::map<QVFontDescriptor, QVTexturedFont*> m_initializedTexturedFontsMap;
  std::map<QVFontDescriptor, std::vector<QVTexture2D>> m_initializedTexturedFontTexturesMap;
  QVOpenGLRenderer* m_renderer;
};
