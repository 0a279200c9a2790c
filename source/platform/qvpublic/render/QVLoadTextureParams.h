// How a pixel buffer is uploaded into a texture. The defaults are those of a video frame:
// through a pixel-buffer object, no border, linear filtering, no mipmaps, no anisotropic
// filtering, rows directly after each other, and no pixel format chosen yet.
#pragma once

#include <cstdint>

// Layouts of the source pixels, 8 bits a component.
enum QVPixelFormatEnum : int32_t {
  kQVPixelFormatRGB = 0,
  kQVPixelFormatBGR = 1,
  kQVPixelFormatBGRA = 2,
  kQVPixelFormatAlpha = 3,
  kQVPixelFormatNone = 4,  // the default: the caller sets the source's own format
};

struct QVLoadTextureParams {
  bool m_isPBORequired = true;
  bool m_isBordered = false;
  bool m_isLinearFilterRequired = true;
  bool m_isMipMapRequired = false;
  bool m_isAnisotropicFilterRequired = false;
  int32_t m_rowLength = 0;  // pixels; 0: rows follow each other directly
  QVPixelFormatEnum m_pixelFormat = kQVPixelFormatNone;

  bool operator==(const QVLoadTextureParams& o) const {
    return m_isPBORequired == o.m_isPBORequired && m_isBordered == o.m_isBordered &&
           m_isLinearFilterRequired == o.m_isLinearFilterRequired &&
           m_isMipMapRequired == o.m_isMipMapRequired &&
           m_isAnisotropicFilterRequired == o.m_isAnisotropicFilterRequired &&
           m_rowLength == o.m_rowLength && m_pixelFormat == o.m_pixelFormat;
  }
  bool operator!=(const QVLoadTextureParams& o) const { return !(*this == o); }
};
