// A picture that may be larger than one texture: the whole quad and the textured tiles
// that cover it. A new one holds no tile, and a renderer draws nothing for it.
#pragma once

#include "QVLoadTextureParams.h"
#include "QVPublicExport.h"
#include "QVQuad3D.h"
#include "QVTextureCoord2D.h"
#include "QVTexturedQuad3D.h"

#include <cstddef>
#include <vector>

class IQVRenderer;

class QVPUBLIC_EXPORT QVLargeTexturedQuad3D {
 public:
  QVLargeTexturedQuad3D() = default;

  // Shows the part `coord` of a width x height picture (top row first, in the layout of
  // params.m_pixelFormat) on a quadWidth x quadHeight quad centred on the origin. The
  // picture is cut into tiles no larger than the renderer's largest texture; the textures
  // this quad already holds are refilled or deleted, so loading every frame adds none.
  // Null pixels or a size of 0 delete them and leave the quad empty.
  void Load(const unsigned char* pixels, int width, int height, float quadWidth, float quadHeight,
            const IQVRenderer& renderer, const QVTextureCoord2D& coord,
            const QVLoadTextureParams& params);
  // A quadWidth x quadHeight quad without a texture: drawn in its transform's colour.
  void Load(float quadWidth, float quadHeight, const IQVRenderer& renderer);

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
  // Deletes every texture the tiles hold from index `first` on (names already gone count
  // as deleted) and keeps the earlier ones.
  static void DeleteTextures(const IQVRenderer& renderer, std::vector<QVTexture2D>& textures,
                             size_t first);
  std::vector<QVTexture2D> TakeTextures();

  QVQuad3D m_quad;
  std::vector<QVTexturedQuad3D> m_tiles;
};
