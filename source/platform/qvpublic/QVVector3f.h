// A three-component vector of floats (positions and offsets of the render model).
#pragma once

struct QVVector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  QVVector3f() = default;
  QVVector3f(float px, float py, float pz) : x(px), y(py), z(pz) {}
  bool operator==(const QVVector3f& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const QVVector3f& o) const { return !(*this == o); }
};
