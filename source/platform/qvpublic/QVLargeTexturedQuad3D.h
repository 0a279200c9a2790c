// A picture that may be larger than one texture: the whole quad and the textured tiles
// that cover it. A new one holds no tile, and a renderer draws nothing for it.
#pragma once

#include "QVQuad3D.h"
#include "QVTexturedQuad3D.h"

#include <vector>

class QVLargeTexturedQuad3D {
 public:
  QVLargeTexturedQuad3D() = default;

  // The quad the tiles cover together.
  const QVQuad3D& GetQuad() const { return m_quad; }
  void SetQuad(const QVQuad3D& quad) { m_quad = quad; }

  const std::vector<QVTexturedQuad3D>& GetTexturedQuadVector() const { return m_tiles; }
  std::vector<QVTexturedQuad3D>& GetTexturedQuadVector() { return m_tiles; }
  void AddTexturedQuad(const QVTexturedQuad3D& tile) { m_tiles.push_back(tile); }
  bool IsEmpty() const { return m_tiles.empty(); }
  // No tiles and a quad at the origin again.
  void Clear() {
    m_tiles.clear();
    m_quad = QVQuad3D();
  }

  bool operator==(const QVLargeTexturedQuad3D& o) const {
    return m_quad == o.m_quad && m_tiles == o.m_tiles;
  }
  bool operator!=(const QVLargeTexturedQuad3D& o) const { return !(*this == o); }

 private:
  QVQuad3D m_quad;
  std::vector<QVTexturedQuad3D> m_tiles;
};
