// Makes the effect records of the two video layers (presentation, presenter) from the
// effect settings: edge masks as generated textures, reflections, shadows and underlays,
// and changes the masks and the presenter's shadow while a switch-over runs. The video
// renderer holds one by value, bound to its renderer.
#pragma once

#include "tenareccore/model/records/QVTNRenderEffectInitializationParams.h"
#include "QVTNRenderEffectParams.h"
#include "QVTNReflectionEffectParams.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "TenarecCoreExport.h"

#include "QVTexture2D.h"
#include "QVTextureCoord2D.h"
#include "QVUINTSize.h"

class IQVRenderer;

class TENARECCORE_EXPORT QVTNRenderEffectManager {
 public:
  explicit QVTNRenderEffectManager(const IQVRenderer& renderer);
  QVTNRenderEffectManager(const QVTNRenderEffectManager& other);
  QVTNRenderEffectManager& operator=(const QVTNRenderEffectManager&) = delete;
  ~QVTNRenderEffectManager();

  // Flags, shadows and underlays from the settings (flags are only ever added).
  void InitializeRenderEffects(const QVUINTSize& inOutputSize,
                               const QVTNRenderEffectInitializationParams& params);
  // Deletes the masks, then makes them again in the current rendering context; a track of
  // size 0 x 0 gets no mask.
  void InitializeEffectTextures(const QVUINTSize& inOutputSize,
                                const QVUINTSize& inPresentationSize,
                                const QVUINTSize& inPresenterSize,
                                const QVTNRenderEffectInitializationParams& params);
  // Presentation, presenter and reflection masks, in that order.
  void DeleteEffectTextures();

  // The records for one frame: A the previous switch-over entry (time -1: none), B the one
  // in force, the playhead in ms.
  QVTNRenderEffectParams GetPresentationEffectParams(
      const QVTNSwitchOverEntry& inPreviousEntry, const QVTNSwitchOverEntry& inCurrentEntry,
      const int& inTimeMS, const QVTNRenderEffectInitializationParams& params);
  QVTNRenderEffectParams GetPresenterEffectParams(
      const QVTNSwitchOverEntry& inPreviousEntry, const QVTNSwitchOverEntry& inCurrentEntry,
      const int& inTimeMS, const QVTNRenderEffectInitializationParams& params);

 private:
  // The mask of the rectangle factored by g: g = 1 the rectangle itself, g = 0 no fading.
  void GetFactoredEdgeMaskTexture(int width, int height, const QVTextureCoord2D& rect,
                                  float factor, QVTexture2D& texture);

  QVTNRenderEffectParams m_presentationEffectParams;
  bool m_isPresentationMaskFactored = false;
  QVTNRenderEffectParams m_presenterEffectParams;
  bool m_isPresenterMaskFactored = false;
  QVTNReflectionEffectParams m_reflectionTemplate;
  const IQVRenderer& m_renderer;
};
