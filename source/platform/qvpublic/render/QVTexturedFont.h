// A bitmap font: its descriptor, its page images (owned pixel buffers) and its glyph table
// keyed by UTF-16 code unit. Filled by the font manager, turned into textures by a renderer.
#pragma once

#include "QVFontDescriptor.h"
#include "QVLoadTextureParams.h"

#include <cstdint>
#include <map>
#include <vector>

// One glyph: its rectangle on its page, where it is drawn relative to the pen, how far the
// pen moves, and the kerning against each following character.
struct QVFontCharacterInfo {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  int32_t xadvance = 0;
  int32_t m_page = 0;
  std::map<uint16_t, int32_t> m_kerning;  // next character -> amount
};

struct QVTexturedFontPage {
  std::vector<unsigned char> m_pixels;
  int m_width = 0;
  int m_height = 0;
  QVPixelFormatEnum m_pixelFormat = kQVPixelFormatBGRA;
};

struct QVTexturedFont {
  QVFontDescriptor m_descriptor;
  std::vector<QVTexturedFontPage> m_pages;
  std::map<uint16_t, QVFontCharacterInfo> m_fontCharacterInfo;
};
