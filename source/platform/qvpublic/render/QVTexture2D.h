// A handle of a texture made by a renderer's texture manager: its name in the rendering
// context (0: no texture), its size in pixels without a border, and the options it was
// last loaded with. The texture itself belongs to the texture manager.
#pragma once

#include "QVLoadTextureParams.h"

#include <cstdint>

struct QVTexture2D {
  uint32_t m_textureName = 0;
  int m_width = 0;
  int m_height = 0;
  QVLoadTextureParams m_loadParams;

  bool IsEmpty() const { return m_textureName == 0; }

  bool operator==(const QVTexture2D& o) const {
    return m_textureName == o.m_textureName && m_width == o.m_width && m_height == o.m_height &&
           m_loadParams == o.m_loadParams;
  }
  bool operator!=(const QVTexture2D& o) const { return !(*this == o); }
};
