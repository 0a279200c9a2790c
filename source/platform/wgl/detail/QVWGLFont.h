// The outline fonts under the WGL layer's GDI font calls, in plain C++ types: a face found
// by fontconfig and read by FreeType, its glyph metrics in pixels and in em units, and
// display lists of its filled glyphs. A character the face lacks is taken from a face that
// fontconfig finds for it, as the system's font linking does. Only QVWGLFont_freetype.cpp
// sees the font libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qvwgl {

struct FontFace;

// What GDI reports for a glyph at the font's pixel size (GGO_METRICS).
struct GlyphPixelMetrics {
  unsigned blackBoxX = 0;
  unsigned blackBoxY = 0;
  int originX = 0;
  int originY = 0;
  int cellIncX = 0;
  int cellIncY = 0;
};

// The same in units of one em, as the outline lists are drawn.
struct GlyphEmMetrics {
  float blackBoxX = 0.0f;
  float blackBoxY = 0.0f;
  float originX = 0.0f;
  float originY = 0.0f;
  float cellIncX = 0.0f;
  float cellIncY = 0.0f;
};

// The face fontconfig matches best for the family (any installed face when the family is
// missing), at `pixelsPerEm`. Null, with the reason in `error`, only when no font file can
// be found or read.
std::shared_ptr<FontFace> FontOpen(const std::string& familyUTF8, int pixelsPerEm, bool bold,
                                   bool italic, std::string* error);
// The family of the face actually used, for logs and tests.
std::string FontFamilyName(const FontFace& face);

bool FontPixelMetrics(FontFace& face, uint32_t character, GlyphPixelMetrics* metrics,
                      std::string* error);

// Compiles lists listBase .. listBase + count - 1 in the current OpenGL context: each the
// filled outline of character first + i in em units, ending with a move by its advance.
bool FontBuildOutlineLists(FontFace& face, uint32_t first, uint32_t count, uint32_t listBase,
                           GlyphEmMetrics* metrics, std::string* error);

}  // namespace qvwgl
