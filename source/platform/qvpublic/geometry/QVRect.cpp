/*
 * Measures and compares rectangles by their edges, without reordering them.
 */
#include "QVRect.h"

#include <algorithm>

double QVRect::AspectRatio() const {
  const double height = Height();
  return height == 0.0 ? 0.0 : Width() / height;
}

bool QVRect::RectIn(const QVRect& outer) const {
  return left >= outer.left && top >= outer.top && right <= outer.right &&
         bottom <= outer.bottom;
}

QVRect QVRect::Intersection(const QVRect& a, const QVRect& b) {
  const QVRect shared(std::max(a.left, b.left), std::max(a.top, b.top),
                      std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  // {0, 0, 4, 4} and {2, 1, 6, 3} share {2, 1, 4, 3}; rectangles that only touch give zeros.
  return shared.IsEmpty() ? QVRect() : shared;
}
