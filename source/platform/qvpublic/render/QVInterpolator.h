// The curve of every animation and fade: a straight line from the start value to the end
// value. The fraction is held to [0, 1] (a fraction that is not a number counts as 0), so a
// value never runs past its end points, however long after a transition it is asked for.
#pragma once

#include "QVPublicExport.h"
#include "QVTransform.h"

class QVPUBLIC_EXPORT QVInterpolator {
 public:
  static float Interpolate(float start, float end, float fraction);
  static double Interpolate(double start, double end, double fraction);
  // Component by component: translation, scale, rotation axis and angle, colour; the
  // matrix is built from the blended components.
  static QVTransform Interpolate(const QVTransform& start, const QVTransform& end, float fraction);
};
