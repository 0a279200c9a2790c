// Reflection, shadow, edge-mask, underlay and highlight settings (settings keys EFFECT_*).
// Positions are percentages of the output frame.
#pragma once

#include "TenarecCoreExport.h"

#include "QVColor4f.h"
#include "QVTextureCoord2D.h"
#include "QVVector3f.h"

// Holds plain public values for the picture effects, each preset by its initializer. Nothing here
// checks a range or ties one field to another: clearing an enable flag leaves the colours and
// coordinates that go with it as they were.
class TENARECCORE_EXPORT QVTNRenderEffectInitializationParams {
 public:
  QVTNRenderEffectInitializationParams();
  // Defined out of line, like the assignment below, so a field added to the class must be carried
  // by both if they copy field by field.
  QVTNRenderEffectInitializationParams(const QVTNRenderEffectInitializationParams& other);
  QVTNRenderEffectInitializationParams& operator=(const QVTNRenderEffectInitializationParams& other);
  ~QVTNRenderEffectInitializationParams();

  bool m_presentationReflectionEnable = true;
  bool m_presenterReflectionEnable = true;
  QVColor4f m_reflectionColor{0, 0, 0, 0.18f};
  int m_reflectionPlaneYPercentage = -25;
  QVVector3f m_reflectionLightSource{0, 100, -50};
  bool m_reflectionEdgeMaskEnable = true;
  QVTextureCoord2D m_reflectionEdgeMaskCoord{0, 0, 1, 1};
  bool m_presentationShadowEnable = true;
  bool m_presenterShadowEnable = true;
  QVColor4f m_shadowColor{0, 0, 0, 0.2f};
  int m_shadowPlaneZPercentage = 0;
  QVVector3f m_shadowLightSourceStart{-5, -5, 100};
  // Differs from the start position only in x and y, by 10 each (-5 to 5); z stays at 100.
  QVVector3f m_shadowLightSourceEnd{5, 5, 100};
  unsigned m_shadowRenderPasses = 4;
  bool m_presentationEdgeMaskEnable = false;
  QVTextureCoord2D m_presentationEdgeMaskCoord{0, 0, 1, 1};
  bool m_presenterEdgeMaskEnable = true;
  QVTextureCoord2D m_presenterEdgeMaskCoord{0, 0, 1, 1};
  QVColor4f m_presentationUnderlayColor{0, 0, 0, 1};
  QVColor4f m_presenterUnderlayColor{0, 0, 0, 0};
  QVColor4f m_highlightColor{1, 1, 1, 1};
};
