// A layer's shadow: the light moves from its start to its end point over the passes, and
// the layer is projected onto the plane in the colour.
#pragma once

#include "QVColor4f.h"
#include "QVPlanef.h"
#include "QVVector3f.h"

#include <cstdint>

struct QVTNShadowEffectParams {
  QVVector3f m_lightStart;
  QVVector3f m_lightEnd;
  QVColor4f m_color{0.0f, 0.0f, 0.0f, 0.2f};  // the shadow colour's default
  QVPlanef m_plane;
  uint32_t m_passCount = 4;

  bool operator==(const QVTNShadowEffectParams& o) const {
    return m_lightStart == o.m_lightStart && m_lightEnd == o.m_lightEnd && m_color == o.m_color &&
           m_plane == o.m_plane && m_passCount == o.m_passCount;
  }
  bool operator!=(const QVTNShadowEffectParams& o) const { return !(*this == o); }
};
