// A flat-coloured copy of a layer drawn before it (underlay) or after it (overlay): its
// colour and texture rectangle. Transparent means no copy is drawn.
#pragma once

#include "QVColor4f.h"
#include "QVRenderDefaults.h"
#include "QVTextureCoord2D.h"

struct QVTNLayerEffectParams {
  QVColor4f m_color = kTransparentColor;
  QVTextureCoord2D m_textureCoord = kDefaultTextureCoord2D;

  bool operator==(const QVTNLayerEffectParams& o) const {
    return m_color == o.m_color && m_textureCoord == o.m_textureCoord;
  }
  bool operator!=(const QVTNLayerEffectParams& o) const { return !(*this == o); }
};
