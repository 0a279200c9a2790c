// A transform that an animation reaches at a time (ms).
#pragma once

#include "QVTransform.h"

struct QVKeyframe {
  QVTransform m_transform;
  int m_timeMS = 0;

  QVKeyframe() = default;
  QVKeyframe(const QVTransform& transform, int timeMS) : m_transform(transform), m_timeMS(timeMS) {}
};
