// A layer's reflection: the light point (output pixels), the plane it is mirrored in, its
// colour and an optional mask texture over it.
#pragma once

#include "QVColor4f.h"
#include "QVPlanef.h"
#include "QVTexture2D.h"
#include "QVVector3f.h"

struct QVTNReflectionEffectParams {
  QVVector3f m_lightPoint;
  QVPlanef m_plane;
  QVColor4f m_color{0.0f, 0.0f, 0.0f, 0.18f};  // the reflection colour's default
  QVTexture2D m_maskTexture;

  bool operator==(const QVTNReflectionEffectParams& o) const {
    return m_lightPoint == o.m_lightPoint && m_plane == o.m_plane && m_color == o.m_color &&
           m_maskTexture == o.m_maskTexture;
  }
  bool operator!=(const QVTNReflectionEffectParams& o) const { return !(*this == o); }
};
