// The scene of one composed output frame: ten layers, each a tiled object with its
// transform, effect record, renderer record and visible flag, plus the texts drawn with
// them. The video renderer owns one and refills it every frame; the model computes nothing.
#pragma once

#include "QVTNRenderEffectParams.h"
#include "TenarecCoreExport.h"

#include "QVCompositeRenderModel.h"
#include "QVLargeRenderObject3D.h"
#include "QVLargeTexturedQuad3D.h"
#include "QVRenderString.h"
#include "QVRendererParams.h"
#include "QVTransform.h"

#include <cstddef>
#include <vector>

// Layer indexes; the drawing order is the effects renderer's, not this one.
enum QVTNRenderLayer : size_t {
  kQVTNPresentationLayer = 0,
  kQVTNPresenterLayer = 1,
  kQVTNLeftBrandingIconLayer = 2,
  kQVTNRightBrandingIconLayer = 3,
  kQVTNLowerThirdBackgroundLayer = 4,
  kQVTNProjectBackgroundLayer = 5,
  kQVTNVideoOverlayLayer = 6,
  kQVTNClosedCaptionBackgroundLayer = 7,
  kQVTNTitleTextBackgroundLayer = 8,
  kQVTNAnnotationLayer = 9,
  kQVTNRenderLayerCount = 10,
};

// The accessors of one layer, named after it. Each checks the index against the vector it
// reads and raises std::out_of_range for a model damaged from outside.
#define QVTN_RENDER_MODEL_LAYER(Name, index)                                                  \
  QVLargeRenderObject3D& Get##Name##RenderObject() { return Object(index); }                  \
  const QVLargeRenderObject3D& Get##Name##RenderObject() const { return Object(index); }      \
  QVLargeTexturedQuad3D& Get##Name##TexturedQuad() { return Object(index).GetLargeTexturedQuad(); } \
  const QVLargeTexturedQuad3D& Get##Name##TexturedQuad() const {                              \
    return Object(index).GetLargeTexturedQuad();                                              \
  }                                                                                           \
  QVTNRenderEffectParams& Get##Name##EffectParams() { return Effect(index); }                 \
  const QVTNRenderEffectParams& Get##Name##EffectParams() const { return Effect(index); }     \
  const QVRendererParams& Get##Name##RendererParams() const { return Renderer(index); }       \
  bool Get##Name##Visibility() const { return IsVisible(index); }                             \
  void Set##Name##Visibility(const bool& visible) { SetVisible(index, visible); }
#define QVTN_RENDER_MODEL_LAYER_TRANSFORM(Name, index) \
  QVTransform& Get##Name##Transform() { return Object(index).GetTransform(); }

class TENARECCORE_EXPORT QVTNRenderModel : public QVCompositeRenderModel {
 public:
  // Ten default objects and effect records, all visible; renderer flags 15 (blending,
  // depth test, depth writes, texturing) for the two video layers and 9 (blending,
  // texturing) for the others, one accumulation pass, no clip plane; no texts.
  QVTNRenderModel();
  QVTNRenderModel(const QVTNRenderModel& other);
  QVTNRenderModel& operator=(const QVTNRenderModel& other);
  ~QVTNRenderModel();

  QVTN_RENDER_MODEL_LAYER(Presentation, kQVTNPresentationLayer)
  QVTN_RENDER_MODEL_LAYER(Presenter, kQVTNPresenterLayer)
  QVTN_RENDER_MODEL_LAYER(LeftBrandingIcon, kQVTNLeftBrandingIconLayer)
  QVTN_RENDER_MODEL_LAYER(RightBrandingIcon, kQVTNRightBrandingIconLayer)
  QVTN_RENDER_MODEL_LAYER(LowerThirdBackground, kQVTNLowerThirdBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER(ProjectBackground, kQVTNProjectBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER(VideoOverlay, kQVTNVideoOverlayLayer)
  QVTN_RENDER_MODEL_LAYER(ClosedCaptionBackground, kQVTNClosedCaptionBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER(TitleTextBackground, kQVTNTitleTextBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER(Annotation, kQVTNAnnotationLayer)
  // The two text-background layers (7, 8) have no transform accessor.
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(Presentation, kQVTNPresentationLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(Presenter, kQVTNPresenterLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(LeftBrandingIcon, kQVTNLeftBrandingIconLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(RightBrandingIcon, kQVTNRightBrandingIconLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(LowerThirdBackground, kQVTNLowerThirdBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(ProjectBackground, kQVTNProjectBackgroundLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(VideoOverlay, kQVTNVideoOverlayLayer)
  QVTN_RENDER_MODEL_LAYER_TRANSFORM(Annotation, kQVTNAnnotationLayer)

  // Drawn just before the last layer of the drawing order; emptied and refilled per frame.
  std::vector<QVRenderString>& GetRenderStrings() { return m_renderStrings; }
  const std::vector<QVRenderString>& GetRenderStrings() const { return m_renderStrings; }

  // Drops the edge-mask handles of layers 1, 0, 9, 2, 3, 4 and 5 (in that order) before
  // their textures are deleted; deletes no texture itself.
  void Free();

 private:
  QVLargeRenderObject3D& Object(size_t layer);
  const QVLargeRenderObject3D& Object(size_t layer) const;
  QVTNRenderEffectParams& Effect(size_t layer);
  const QVTNRenderEffectParams& Effect(size_t layer) const;
  const QVRendererParams& Renderer(size_t layer) const;
  bool IsVisible(size_t layer) const;
  void SetVisible(size_t layer, bool visible);

  std::vector<QVRenderString> m_renderStrings;
  std::vector<QVTNRenderEffectParams> m_effectParams;
  std::vector<QVRendererParams> m_rendererParams;
  std::vector<bool> m_visible;
};

#undef QVTN_RENDER_MODEL_LAYER
#undef QVTN_RENDER_MODEL_LAYER_TRANSFORM
