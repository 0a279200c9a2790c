/*
 * Computes a rectangle's proportions and tests containment; shared edges count as inside, zero
 * height gives 0.
 */
#include "QVRect.h"

double QVRect::AspectRatio() const {
  const double height = Height();
  return height == 0.0 ? 0.0 : Width() / height;
}

bool QVRect::RectIn(const QVRect& outer) const {
  return left >= outer.left && top >= outer.top && right <= outer.right &&
         bottom <= outer.bottom;
}
