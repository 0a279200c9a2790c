// Places the presenter (camera) and presentation (screen) layers of a frame: the
// transform of each in every layout and during the animated switch-over between two, which
// of them shows, the presenter's crop, the pan-and-zoom texture rectangle and the texture
// upload options. The layout tables are computed once from the sizes and the settings; the
// video renderer then queries them for every frame with the switch-over entries in force.
#pragma once

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/records/QVTNTransformInitializationParams.h"
#include "tenareccore/model/records/QVTNVideoRendererState.h"
#include "TenarecCoreExport.h"

#include "QVLoadTextureParams.h"
#include "QVTextureCoord2D.h"
#include "QVTransform.h"
#include "QVUINTSize.h"

#include <array>

class IQVRenderer;

class TENARECCORE_EXPORT QVTNTransformManager {
 public:
  QVTNTransformManager();

  // Computes every layout table. A zero output size is logged and raises
  // "kQVErrorInternal" with nothing changed; a zero presenter or presentation size leaves
  // that track's tables as they were.
  void InitializeTransforms(const QVUINTSize& inOutputSize, const QVUINTSize& inPresentationSize,
                            const QVUINTSize& inPresenterSize,
                            const QVTNTransformInitializationParams& params);

  // The queries take the previous switch-over entry (or the null entry), the entry in force
  // at the playhead and the playhead in ms.
  QVTransform GetPresenterTransform(const QVTNSwitchOverEntry& inPreviousEntry,
                                    const QVTNSwitchOverEntry& inCurrentEntry,
                                    const int& inTimeMS) const;
  QVTransform GetPresentationTransform(const QVTNSwitchOverEntry& inPreviousEntry,
                                       const QVTNSwitchOverEntry& inCurrentEntry,
                                       const int& inTimeMS) const;
  QVTextureCoord2D GetPresenterCropCoord(const QVTNSwitchOverEntry& inPreviousEntry,
                                         const QVTNSwitchOverEntry& inCurrentEntry,
                                         const int& inTimeMS) const;
  // Not supported: always raises "kQVErrorInternal".
  QVTextureCoord2D GetPresentationCropCoord(const QVTNSwitchOverEntry& inPreviousEntry,
                                            const QVTNSwitchOverEntry& inCurrentEntry,
                                            const int& inTimeMS) const;
  QVLoadTextureParams GetPresenterLoadTextureParams(const QVTNSwitchOverEntry& inPreviousEntry,
                                                    const QVTNSwitchOverEntry& inCurrentEntry,
                                                    const IQVRenderer& inRenderer,
                                                    const QVTNVideoRendererState& inState,
                                                    const int& inTimeMS) const;
  QVLoadTextureParams GetPresentationLoadTextureParams(const QVTNSwitchOverEntry& inPreviousEntry,
                                                       const QVTNSwitchOverEntry& inCurrentEntry,
                                                       const IQVRenderer& inRenderer,
                                                       const QVTNVideoRendererState& inState,
                                                       const int& inTimeMS) const;
  // The part of the picture to show for the pan-zoom keys around the playhead (the last
  // key at or before it and the next one; either may be the null key).
  QVTextureCoord2D GetPanZoomTextureCoord(const QVTNPanZoomEntry& inPreviousEntry,
                                          const QVTNPanZoomEntry& inNextEntry,
                                          const int& inTimeMS) const;

  bool IsPresenterVisible(const QVTNSwitchOverEntry& inPreviousEntry,
                          const QVTNSwitchOverEntry& inCurrentEntry, const int& inTimeMS) const;
  bool IsPresentationVisible(const QVTNSwitchOverEntry& inPreviousEntry,
                             const QVTNSwitchOverEntry& inCurrentEntry,
                             const int& inTimeMS) const;
  bool IsPresentationVisibleForPanZoom(const QVTNSwitchOverEntry& inPreviousEntry,
                                       const QVTNSwitchOverEntry& inCurrentEntry,
                                       const int& inTimeMS) const;

  // The transition time of one switch-over: 0 where the layout changes at once.
  static int GetSwitchOverTransitionTimeForEntryMS(const QVTNSwitchOverEntry& inPreviousEntry,
                                                   const QVTNSwitchOverEntry& inCurrentEntry);
  static int GetSwitchOverTransitionTimeMS();

  // Switch-over transition time in ms, shared by every manager: 1000 until the layouts are
  // first initialized from the project's settings. The switch-over manager reads it as the
  // minimum spacing of switch-overs.
  static int m_switchOverTransitionTimeMS;

 private:
  struct Track;

  QVTextureCoord2D GetPresenterCropCoordForEntry(const QVTNSwitchOverEntry& inEntry,
                                                 const QVTextureCoord2D& inFallback) const;
  QVTransform Animate(const Track& track, const QVTNSwitchOverEntry& inPreviousEntry,
                      const QVTNSwitchOverEntry& inCurrentEntry, int inTimeMS) const;
  void InitializePresenterTransforms(const QVTNTransformInitializationParams& params,
                                     float outputWidth, float outputHeight,
                                     const QVUINTSize& presenterSize);
  void InitializePresentationTransforms(const QVTNTransformInitializationParams& params,
                                        float outputWidth, float outputHeight,
                                        const QVUINTSize& presentationSize);

  // Indexed by switch-over type 0 to 6.
  using LayoutTable = std::array<QVTransform, 7>;

  QVTextureCoord2D m_presenterCropCoord;
  LayoutTable m_presenterTransforms;
  LayoutTable m_presentationTransforms;
  QVTransform m_presenterOffScreenLeft;
  QVTransform m_presenterOffScreenRight;
  QVTransform m_presenterHalfSizeCentre;
  QVTransform m_presentationOffScreenLeft;
  QVTransform m_presentationOffScreenRight;
  QVTransform m_presentationCentre;
  QVUINTSize m_outputSize;
  QVUINTSize m_presentationSize;
  QVUINTSize m_presenterSize;
};
