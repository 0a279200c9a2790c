// A plane in single precision, in the form of OpenGL's clip planes: the points p with
// x * p.x + y * p.y + z * p.z + distance = 0.
#pragma once

struct QVPlanef {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float distance = 0.0f;

  QVPlanef() = default;
  QVPlanef(float nx, float ny, float nz, float d) : x(nx), y(ny), z(nz), distance(d) {}
  bool operator==(const QVPlanef& o) const {
    return x == o.x && y == o.y && z == o.z && distance == o.distance;
  }
  bool operator!=(const QVPlanef& o) const { return !(*this == o); }
};
