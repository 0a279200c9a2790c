// A three-component vector of floats (positions and offsets of the render model).
#pragma once

struct QVVector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  QVVector3f() = default;
  QVVector3f(float px, float py, float pz) : x(px), y(py), z(pz) {}
  // The point the fraction of the way from start to end (not limited to [0, 1]).
  static QVVector3f Interpolate(const QVVector3f& start, const QVVector3f& end, float fraction) {
    return QVVector3f(start.x + (end.x - start.x) * fraction, start.y + (end.y - start.y) * fraction,
                      start.z + (end.z - start.z) * fraction);
  }

  bool operator==(const QVVector3f& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const QVVector3f& o) const { return !(*this == o); }
};
