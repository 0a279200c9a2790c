// Four corners of a quad in object space, in drawing order (0 lower left, 1 lower right,
// 2 upper right, 3 upper left for a picture). A new quad has all corners at the origin.
#pragma once

#include "QVVector3f.h"

#include <array>

struct QVQuad3D {
  std::array<QVVector3f, 4> m_corners{};

  QVQuad3D() = default;
  QVQuad3D(const QVVector3f& c0, const QVVector3f& c1, const QVVector3f& c2, const QVVector3f& c3)
      : m_corners{c0, c1, c2, c3} {}

  // A width x height quad centred on the origin in the plane z = 0.
  static QVQuad3D Centered(float width, float height) {
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    return QVQuad3D({-w, -h, 0.0f}, {w, -h, 0.0f}, {w, h, 0.0f}, {-w, h, 0.0f});
  }

  bool operator==(const QVQuad3D& o) const { return m_corners == o.m_corners; }
  bool operator!=(const QVQuad3D& o) const { return !(*this == o); }
};
