/*
 * Looks up the keyframes on either side of a time in an ordered map and blends their transforms by
 * the share of the gap elapsed.
 */
#include "QVAnimation.h"

#include "QVInterpolator.h"

#include <iterator>

bool QVAnimation::AddKeyframe(const QVKeyframe& keyframe) {
  return m_keyframes.emplace(keyframe.m_timeMS, keyframe.m_transform).second;
}

QVTransform QVAnimation::GetTransform(int timeMS) const {
  if (m_keyframes.empty()) {
    return QVTransform();
  }
  // The first keyframe strictly later than the time; the one before it is therefore at or before
  // the time.
  auto next = m_keyframes.upper_bound(timeMS);
  if (next == m_keyframes.begin()) {
    return next->second;
  }
  auto previous = std::prev(next);
  if (next == m_keyframes.end() || previous->first == timeMS) {
    return previous->second;
  }
  // Widened, so that keyframes far apart cannot overflow the span.
  const double span = static_cast<double>(next->first) - previous->first;
  // With keyframes at 1000 and 3000, time 1500 gives 500 / 2000 = 0.25.
  const double elapsed = static_cast<double>(timeMS) - previous->first;
  return QVInterpolator::Interpolate(previous->second, next->second,
                                     static_cast<float>(elapsed / span));
}
