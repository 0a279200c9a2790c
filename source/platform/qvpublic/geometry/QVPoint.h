// A point in floating-point coordinates (mouse hot spots, positions in a picture).
#pragma once

struct QVPoint {
  double x = 0.0;
  double y = 0.0;

  QVPoint() = default;
  QVPoint(double px, double py) : x(px), y(py) {}
  bool operator==(const QVPoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const QVPoint& other) const { return !(*this == other); }
};
