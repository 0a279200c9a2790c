// Draws a render model through the renderer: the ten layers in their fixed order, each with
// the effects its record asks for (edge mask, reflection, shadow, underlay, overlay), and
// the model's texts just before the last layer. Stateless apart from its renderer.
#pragma once

#include "QVTNLayerEffectParams.h"
#include "QVTNReflectionEffectParams.h"
#include "QVTNShadowEffectParams.h"
#include "TenarecCoreExport.h"

#include "QVLargeRenderObject3D.h"
#include "QVRendererParams.h"

class IQVRenderer;
class QVTNRenderModel;

class TENARECCORE_EXPORT QVTNEffectsRenderer {
 public:
  explicit QVTNEffectsRenderer(const IQVRenderer& renderer);
  ~QVTNEffectsRenderer();

  // Order 5, 0, 9, 1, 2, 3, 4, 8, 7, 6; the texts are drawn before layer 6 even when it
  // is hidden. Renderer failures pass through.
  void Render(const QVTNRenderModel& model) const;

 private:
  void RenderReflection(const QVLargeRenderObject3D& object,
                        const QVTNReflectionEffectParams& reflection,
                        const QVRendererParams& params) const;
  void RenderShadow(const QVLargeRenderObject3D& object, const QVTNShadowEffectParams& shadow,
                    const QVRendererParams& params) const;
  void RenderLayer(const QVLargeRenderObject3D& object, const QVTNLayerEffectParams& layer,
                   const QVRendererParams& params) const;
  void RenderObject(const QVLargeRenderObject3D& object, const QVRendererParams& params) const;

  const IQVRenderer& m_renderer;
};
