// A rectangle in floating-point coordinates {left, top, right, bottom} (annotations,
// player placement).
#pragma once

#include "QVPublicExport.h"

struct QVPUBLIC_EXPORT QVRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  QVRect() = default;
  QVRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  double CenterX() const { return (left + right) / 2.0; }
  double CenterY() const { return (top + bottom) / 2.0; }
  // Width divided by height; 0 for a rectangle without height, so callers never divide
  // by zero.
  double AspectRatio() const;
  // True when this rectangle lies wholly inside `outer`; shared edges count as inside.
  bool RectIn(const QVRect& outer) const;
  // The part two rectangles share (top below bottom, as annotations are measured); the
  // empty rectangle {0, 0, 0, 0} when they share no area.
  static QVRect Intersection(const QVRect& a, const QVRect& b);
  bool IsEmpty() const { return !(right > left && bottom > top); }

  bool operator==(const QVRect& other) const {
    return left == other.left && top == other.top && right == other.right &&
           bottom == other.bottom;
  }
  bool operator!=(const QVRect& other) const { return !(*this == other); }
};
