// The Windows font renderer: outline fonts as display lists of filled glyphs made from the
// system's fonts, and bitmap fonts whose pages become textures and whose glyphs are drawn as
// textured quads through the renderer. Owned by one renderer; fonts are matched by size.
#pragma once

#include "IQVOpenGLFontRenderer.h"
#include "QVOpenGLFrameworkExport.h"

#include "QVTexture2D.h"

#include <array>
#include <map>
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
  struct OutlineFont {
    int listOffset = 0;  // first list - 32: offset + character names its list
    std::array<float, kOutlineCharacterCount> horizontalScale{};
    std::array<float, kOutlineCharacterCount> verticalScale{};
    std::array<float, kOutlineCharacterCount> advance{};
  };

  void InitializeOutlineFontUnguarded(const QVFontDescriptor& font, IQVRenderEngine* engine);
  void InitializeTexturedFontUnguarded(QVTexturedFont* font);
  void FreeUnguarded();
  bool RenderStringUsingTexturedFonts(const QVRenderString& text);
  bool RenderStringUsingWGLFonts(const QVRenderString& text);

  std::map<QVFontDescriptor, OutlineFont> m_initializedOutlineFontsMap;
  std::map<QVFontDescriptor, QVTexturedFont*> m_initializedTexturedFontsMap;
  std::map<QVFontDescriptor, std::vector<QVTexture2D>> m_initializedTexturedFontTexturesMap;
  QVOpenGLRenderer* m_renderer;
};
