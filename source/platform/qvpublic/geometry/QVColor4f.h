// A colour with red, green, blue and alpha components in [0, 1].
#pragma once

struct QVColor4f {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  QVColor4f() = default;
  QVColor4f(float red, float green, float blue, float alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  bool operator==(const QVColor4f& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
  bool operator!=(const QVColor4f& o) const { return !(*this == o); }
};
