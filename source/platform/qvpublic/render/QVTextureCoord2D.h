// The part of a texture to show, as fractions of the texture: {low u, low v, high u,
// high v}. The default is the whole texture.
#pragma once

struct QVTextureCoord2D {
  double lowU = 0.0;
  double lowV = 0.0;
  double highU = 1.0;
  double highV = 1.0;

  QVTextureCoord2D() = default;
  QVTextureCoord2D(double lowUValue, double lowVValue, double highUValue, double highVValue)
      : lowU(lowUValue), lowV(lowVValue), highU(highUValue), highV(highVValue) {}

  // The rectangle {x, y, width, height} (the form of the settings file) as corners:
  // {x, y, x + width, y + height}.
  static QVTextureCoord2D FromOriginAndSize(double x, double y, double width, double height) {
    return QVTextureCoord2D(x, y, x + width, y + height);
  }

  bool operator==(const QVTextureCoord2D& o) const {
    return lowU == o.lowU && lowV == o.lowV && highU == o.highU && highV == o.highV;
  }
  bool operator!=(const QVTextureCoord2D& o) const { return !(*this == o); }
};
