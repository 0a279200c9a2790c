// Loads the bitmap fonts of the text overlays (BMFont XML descriptions with PNG pages) and
// keeps them, decoded, for its whole life. Fonts are keyed by size: two files whose fonts
// have the same size give one font. The application object owns one and lends it to each
// video renderer.
#pragma once

#include "TenarecCoreExport.h"

#include "QVFontDescriptor.h"
#include "QVString.h"
#include "QVTexturedFont.h"

#include <map>
#include <memory>

// The most page images one font may have.
const int MAX_FONT_TEXTURE_PAGES = 32;

class TENARECCORE_EXPORT QVFontManager {
 public:
  QVFontManager();
  ~QVFontManager();
  QVFontManager(const QVFontManager&) = delete;
  QVFontManager& operator=(const QVFontManager&) = delete;

  // The font of the file, read on the first request for that path only. The manager keeps
  // owning it. Failures log their line and raise "kQVErrorInternal", adding nothing.
  QVTexturedFont* InitializeFont(const QVString& path);
  // The glyph of the character's byte value (0-255) in the font of the descriptor's size;
  // a character without one gets a new all-zero glyph. No such font: "kQVErrorInternal".
  const QVFontCharacterInfo& GetFontCharacterInfo(const QVFontDescriptor& descriptor,
                                                  const char& character);

 private:
  std::unique_ptr<QVTexturedFont> LoadTexturedFont(const QVString& path);
  void Free();

  std::map<QVString, QVFontDescriptor> m_pathMap;
  std::map<QVFontDescriptor, std::unique_ptr<QVTexturedFont>> m_fontMap;
};
