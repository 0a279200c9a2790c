/*
 * Blends numbers and whole transforms linearly, with the fraction held to 0 to 1 so that results
 * stay between start and end. Each overload comes down to the same scalar formula, applied to one
 * component at a time.
 */
#include "QVInterpolator.h"

namespace {

template <typename Real>
Real HoldToUnit(Real fraction) {
  // Written as a negated test because every comparison with a NaN is false; testing for fraction
  // <= 0 would let it through.
  if (!(fraction > 0)) {
    return 0;  // also a fraction that is not a number
  }
  return fraction > 1 ? 1 : fraction;
}

template <typename Real>
Real Line(Real start, Real end, Real fraction) {
  // From 10 to 20, a fraction of 0.25 gives 12.5 and 1.5 gives 20.
  return start + (end - start) * HoldToUnit(fraction);
}

QVVector3f Line(const QVVector3f& start, const QVVector3f& end, float fraction) {
  return QVVector3f(Line(start.x, end.x, fraction), Line(start.y, end.y, fraction),
                    Line(start.z, end.z, fraction));
}

}  // namespace

float QVInterpolator::Interpolate(float start, float end, float fraction) {
  return Line(start, end, fraction);
}

double QVInterpolator::Interpolate(double start, double end, double fraction) {
  return Line(start, end, fraction);
}

QVTransform QVInterpolator::Interpolate(const QVTransform& start, const QVTransform& end,
                                        float fraction) {
  const QVColor4f& c0 = start.GetColor();
  const QVColor4f& c1 = end.GetColor();
  // The constructor builds the matrix from the blended components, so a matrix set directly on
  // start or end has no effect on the result.
  return QVTransform(Line(start.GetTranslation(), end.GetTranslation(), fraction),
                     Line(start.GetScale(), end.GetScale(), fraction),
                     Line(start.GetRotationAxis(), end.GetRotationAxis(), fraction),
                     Line(start.GetRotationAngle(), end.GetRotationAngle(), fraction),
                     QVColor4f(Line(c0.r, c1.r, fraction), Line(c0.g, c1.g, fraction),
                               Line(c0.b, c1.b, fraction), Line(c0.a, c1.a, fraction)));
}
