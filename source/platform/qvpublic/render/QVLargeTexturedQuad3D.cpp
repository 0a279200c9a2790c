/*
 * Cuts a picture into textures the renderer can hold and lays the pieces out on one quad. Both
 * Load calls first take the texture names out of the old tiles, because rebuilding the list would
 * otherwise lose them. The picture loader then refills those names in order and deletes the rest
 * last, once it knows how many were needed.
 */
#include "QVLargeTexturedQuad3D.h"

#include "IQVRenderer.h"
#include "IQVTextureManager.h"
#include "QVGraphicsUtils.h"

#include <algorithm>
#include <memory>

namespace {

// Where fraction `at` of the shown part [low, high] of the picture falls on a quad side of
// `size` centred on 0 (a part given high to low mirrors the picture).
float Place(double at, double low, double high, float size) {
  // With low 0.25 and high 0.75, 0.5 lands on 0, the middle. With low 1 and high 0, 0 lands on
  // +size/2, the right edge. Equal bounds would divide by zero; the tile loop skips such parts
  // before calling this.
  return static_cast<float>(size * ((at - low) / (high - low) - 0.5));
}

}  // namespace

// The caller must reuse or delete each returned handle, as the tiles forget them here.
std::vector<QVTexture2D> QVLargeTexturedQuad3D::TakeTextures() {
  std::vector<QVTexture2D> textures;
  for (const QVTexturedQuad3D& tile : m_tiles) {
    for (const QVTexture2D& texture : tile.GetTextureVector()) {
      if (!texture.IsEmpty()) textures.push_back(texture);
    }
  }
  m_tiles.clear();
  return textures;
}

void QVLargeTexturedQuad3D::DeleteTextures(const IQVRenderer& renderer,
                                           std::vector<QVTexture2D>& textures, size_t first) {
  for (size_t i = first; i < textures.size(); ++i) {
    renderer.GetTextureManager().DeleteTexture(textures[i], false);
  }
  // The min keeps resize from adding empty handles when `first` lies past the end.
  textures.resize(std::min(first, textures.size()));
}

void QVLargeTexturedQuad3D::Load(float quadWidth, float quadHeight, const IQVRenderer& renderer) {
  std::vector<QVTexture2D> old = TakeTextures();
  DeleteTextures(renderer, old, 0);
  m_quad = QVQuad3D::Centered(quadWidth, quadHeight);
  m_tiles.emplace_back(m_quad);
}

void QVLargeTexturedQuad3D::Load(const unsigned char* pixels, int width, int height,
                                 float quadWidth, float quadHeight, const IQVRenderer& renderer,
                                 const QVTextureCoord2D& coord,
                                 const QVLoadTextureParams& params) {
  std::vector<QVTexture2D> old = TakeTextures();
  Clear();
  if (!pixels || width <= 0 || height <= 0) {
    DeleteTextures(renderer, old, 0);
    return;
  }
  const IQVTextureManager& textures = renderer.GetTextureManager();
  const int largest = textures.GetMaxTextureSize();
  // Without a positive limit the longer side becomes the tile size, so the picture stays in one
  // piece.
  const int tileSize = largest > 0 ? largest : std::max(width, height);
  size_t reused = 0;
  auto nextTexture = [&]() { return reused < old.size() ? old[reused++] : QVTexture2D(); };
  const QVQuad3D whole = QVQuad3D::Centered(quadWidth, quadHeight);

  if (width <= tileSize && height <= tileSize) {
    QVTexture2D texture = nextTexture();
    textures.LoadTexture(pixels, width, height, texture, params);
    QVTexturedQuad3D tile(whole);
    tile.AddTexture(texture, coord);
    m_tiles.push_back(tile);
  } else {
    // Texture space: u to the right, v upwards, so the picture's top rows are near v = 1.
    const double lowU = std::min(coord.lowU, coord.highU);
    const double highU = std::max(coord.lowU, coord.highU);
    const double lowV = std::min(coord.lowV, coord.highV);
    const double highV = std::max(coord.lowV, coord.highV);
    for (int top = 0; top < height; top += tileSize) {
      // For height 3000 and tile size 2048 the rows are 0 to 2048 and 2048 to 3000; the upper one
      // spans v from about 0.317 to 1.
      const int bottom = std::min(height, top + tileSize);
      const double v0 = 1.0 - static_cast<double>(bottom) / height;
      const double v1 = 1.0 - static_cast<double>(top) / height;
      for (int left = 0; left < width; left += tileSize) {
        const int right = std::min(width, left + tileSize);
        const double u0 = static_cast<double>(left) / width;
        const double u1 = static_cast<double>(right) / width;
        const double ua = std::max(u0, lowU), ub = std::min(u1, highU);
        const double va = std::max(v0, lowV), vb = std::min(v1, highV);
        // A tile outside the shown part is skipped before it uses up a texture.
        if (ua >= ub || va >= vb) continue;
        const std::unique_ptr<unsigned char[]> part = QVGraphicsUtils::GetSubImage(
            pixels, width, height, left, height - bottom, right - left, bottom - top,
            params.m_pixelFormat);
        QVTexture2D texture = nextTexture();
        textures.LoadTexture(part.get(), right - left, bottom - top, texture, params);
        const float xa = Place(ua, coord.lowU, coord.highU, quadWidth);
        const float xb = Place(ub, coord.lowU, coord.highU, quadWidth);
        const float ya = Place(va, coord.lowV, coord.highV, quadHeight);
        const float yb = Place(vb, coord.lowV, coord.highV, quadHeight);
        // For a mirrored part xa lies right of xb, so the corners do the mirroring and the texture
        // coordinates still rise.
        QVTexturedQuad3D tile(QVQuad3D({xa, ya, 0.0f}, {xb, ya, 0.0f}, {xb, yb, 0.0f}, {xa, yb, 0.0f}));
        // Picture fractions become tile fractions: u0 0.5, u1 1 and ua 0.75 give 0.5.
        tile.AddTexture(texture, QVTextureCoord2D((ua - u0) / (u1 - u0), (va - v0) / (v1 - v0),
                                                  (ub - u0) / (u1 - u0), (vb - v0) / (v1 - v0)));
        m_tiles.push_back(tile);
      }
    }
  }
  // If six textures were held and four refilled, old[4] and old[5] go.
  DeleteTextures(renderer, old, reused);
  m_quad = whole;
}
