// The effects drawn with one layer of the render model, copied by value: the flag bits say
// which of the records below apply.
#pragma once

#include "QVTNLayerEffectParams.h"
#include "QVTNReflectionEffectParams.h"
#include "QVTNShadowEffectParams.h"

#include "QVTexture2D.h"

#include <cstdint>

// Bits of QVTNRenderEffectParams::m_flags.
enum QVTNRenderEffectFlags : int32_t {
  kQVTNEffectEdgeMask = 1,
  kQVTNEffectReflection = 2,
  kQVTNEffectShadow = 4,
  kQVTNEffectUnderlay = 8,
  kQVTNEffectOverlay = 16,
};

struct QVTNRenderEffectParams {
  int32_t m_flags = 0;
  // Alpha mask laid over the layer's picture as a second texture (flag 1).
  QVTexture2D m_edgeMaskTexture;
  QVTNReflectionEffectParams m_reflection;
  QVTNShadowEffectParams m_shadow;
  QVTNLayerEffectParams m_underlay;
  QVTNLayerEffectParams m_overlay;

  bool operator==(const QVTNRenderEffectParams& o) const {
    return m_flags == o.m_flags && m_edgeMaskTexture == o.m_edgeMaskTexture &&
           m_reflection == o.m_reflection && m_shadow == o.m_shadow && m_underlay == o.m_underlay &&
           m_overlay == o.m_overlay;
  }
  bool operator!=(const QVTNRenderEffectParams& o) const { return !(*this == o); }
};
