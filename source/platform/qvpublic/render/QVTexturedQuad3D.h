// A quad with its textures, one texture rectangle per texture (the first texture is the
// picture; a second one, when present, a mask laid over it).
#pragma once

#include "QVQuad3D.h"
#include "QVTexture2D.h"
#include "QVTextureCoord2D.h"

#include <vector>

class QVTexturedQuad3D {
 public:
  QVTexturedQuad3D() = default;
  explicit QVTexturedQuad3D(const QVQuad3D& quad) : m_quad(quad) {}

  const QVQuad3D& GetQuad() const { return m_quad; }
  QVQuad3D& GetQuad() { return m_quad; }
  const std::vector<QVTexture2D>& GetTextureVector() const { return m_textures; }
  std::vector<QVTexture2D>& GetTextureVector() { return m_textures; }
  const std::vector<QVTextureCoord2D>& GetTextureCoordVector() const { return m_textureCoords; }
  std::vector<QVTextureCoord2D>& GetTextureCoordVector() { return m_textureCoords; }

  void AddTexture(const QVTexture2D& texture, const QVTextureCoord2D& coord) {
    m_textures.push_back(texture);
    m_textureCoords.push_back(coord);
  }

  bool operator==(const QVTexturedQuad3D& o) const {
    return m_quad == o.m_quad && m_textures == o.m_textures && m_textureCoords == o.m_textureCoords;
  }
  bool operator!=(const QVTexturedQuad3D& o) const { return !(*this == o); }

 private:
  QVQuad3D m_quad;
  std::vector<QVTexture2D> m_textures;
  std::vector<QVTextureCoord2D> m_textureCoords;
};
