/*
 * Prepares the edge masks, shadows, reflections and underlay colours of two pictures, presentation
 * and presenter, and hands out their settings for a given moment. The Initialize methods write the
 * fixed settings into one record per picture and create the mask textures. The two getters then
 * adjust the mask, and for the presenter also the shadow, from the time and the previous and
 * current switch-over entries. A getter rebuilds the stored mask texture in place, so a flag per
 * picture remembers whether the mask differs from the configured one. The masks change over time
 * only once InitializeEffectTextures has made them.
 */
#include "tenareccore/compositing/QVTNRenderEffectManager.h"

#include "tenareccore/compositing/QVTNTransformManager.h"

#include "IQVRenderer.h"
#include "QVGraphicsUtils.h"
#include "QVInterpolator.h"

#include <algorithm>

namespace {

// A percentage triple of the settings as a point of the output: x of the width, y of the
// height, z of half the height.
QVVector3f PercentagePoint(const QVVector3f& percent, float width, float height) {
  // A z of 50 percent at a height of 720 gives 180, which is half of the half height 360.
  return QVVector3f(percent.x * 0.01f * width, percent.y * 0.01f * height,
                    percent.z * 0.01f * height * 0.5f);
}

// A start time of -1 marks an entry that stands for no switch-over; the getters test this before
// they trust the type of the previous entry.
bool IsNullEntry(const QVTNSwitchOverEntry& entry) { return entry.m_timeMs == -1; }

bool HasSize(const QVUINTSize& size) { return size.width != 0 || size.height != 0; }

// The getters test this first because they feed the size of the existing mask back in when they
// rebuild it.
bool HasMask(const QVTNRenderEffectParams& record) {
  return record.m_edgeMaskTexture.m_width != 0 && record.m_edgeMaskTexture.m_height != 0;
}

// How far into the switch-over transition the playhead is, held to [0, 1]; a transition
// time of 0 or less counts as over.
float TransitionFraction(int timeMS, int startMS, int transitionMS) {
  if (transitionMS <= 0) return 1.0f;
  // With a start of 2000 and a transition of 1000, time 2500 gives 0.5. A time before the start
  // comes out negative, and the clamp raises it to 0.
  const float g = static_cast<float>(timeMS - startMS) / static_cast<float>(transitionMS);
  return std::clamp(g, 0.0f, 1.0f);
}

}  // namespace

QVTNRenderEffectManager::QVTNRenderEffectManager(const IQVRenderer& renderer)
    : m_renderer(renderer) {}

QVTNRenderEffectManager::QVTNRenderEffectManager(const QVTNRenderEffectManager& other) = default;

QVTNRenderEffectManager::~QVTNRenderEffectManager() = default;

// Fills in settings only and makes no texture. Flags are added with OR, so a bit set elsewhere,
// such as the reflection bit from InitializeEffectTextures, is kept.
void QVTNRenderEffectManager::InitializeRenderEffects(
    const QVUINTSize& inOutputSize, const QVTNRenderEffectInitializationParams& params) {
  const float width = static_cast<float>(inOutputSize.width);
  const float height = static_cast<float>(inOutputSize.height);
  if (params.m_presentationEdgeMaskEnable) m_presentationEffectParams.m_flags |= kQVTNEffectEdgeMask;
  if (params.m_presenterEdgeMaskEnable) m_presenterEffectParams.m_flags |= kQVTNEffectEdgeMask;
  if (params.m_presentationShadowEnable) m_presentationEffectParams.m_flags |= kQVTNEffectShadow;
  if (params.m_presenterShadowEnable) m_presenterEffectParams.m_flags |= kQVTNEffectShadow;
  for (QVTNRenderEffectParams* record : {&m_presentationEffectParams, &m_presenterEffectParams}) {
    QVTNShadowEffectParams& shadow = record->m_shadow;
    shadow.m_color = params.m_shadowColor;
    // The z percentage is scaled by half the height, as in PercentagePoint, so that the plane and
    // the lights share one scale: 10 percent at height 720 gives a last term of -36.
    shadow.m_plane = QVPlanef(0.0f, 0.0f, 1.0f,
                              -static_cast<float>(params.m_shadowPlaneZPercentage) * 0.01f * height * 0.5f);
    shadow.m_lightStart = PercentagePoint(params.m_shadowLightSourceStart, width, height);
    shadow.m_lightEnd = PercentagePoint(params.m_shadowLightSourceEnd, width, height);
    shadow.m_passCount = params.m_shadowRenderPasses;
  }
  m_presentationEffectParams.m_underlay.m_color = params.m_presentationUnderlayColor;
  m_presenterEffectParams.m_underlay.m_color = params.m_presenterUnderlayColor;
}

void QVTNRenderEffectManager::InitializeEffectTextures(
    const QVUINTSize& inOutputSize, const QVUINTSize& inPresentationSize,
    const QVUINTSize& inPresenterSize, const QVTNRenderEffectInitializationParams& params) {
  // The old textures have to go first, because the calls below write new ones into the same
  // fields.
  DeleteEffectTextures();
  if (params.m_presentationEdgeMaskEnable && HasSize(inPresentationSize)) {
    QVGraphicsUtils::GetEdgeMaskTexture(m_renderer, static_cast<int>(inPresentationSize.width),
                                        static_cast<int>(inPresentationSize.height),
                                        params.m_presentationEdgeMaskCoord,
                                        m_presentationEffectParams.m_edgeMaskTexture);
  }
  if (params.m_presenterEdgeMaskEnable && HasSize(inPresenterSize)) {
    QVGraphicsUtils::GetEdgeMaskTexture(m_renderer, static_cast<int>(inPresenterSize.width),
                                        static_cast<int>(inPresenterSize.height),
                                        params.m_presenterEdgeMaskCoord,
                                        m_presenterEffectParams.m_edgeMaskTexture);
  }
  const float width = static_cast<float>(inOutputSize.width);
  const float height = static_cast<float>(inOutputSize.height);
  m_reflectionTemplate.m_color = params.m_reflectionColor;
  // The y percentage is taken of the full height, unlike the z of the shadow plane: 10 percent of
  // 720 gives -72.
  m_reflectionTemplate.m_plane = QVPlanef(
      0.0f, 1.0f, 0.0f, -static_cast<float>(params.m_reflectionPlaneYPercentage) * 0.01f * height);
  m_reflectionTemplate.m_lightPoint = PercentagePoint(params.m_reflectionLightSource, width, height);
  if (params.m_reflectionEdgeMaskEnable) {
    QVGraphicsUtils::GetEdgeMaskTexture(m_renderer, static_cast<int>(inOutputSize.width),
                                        static_cast<int>(inOutputSize.height),
                                        params.m_reflectionEdgeMaskCoord,
                                        m_reflectionTemplate.m_maskTexture);
  }
  // The template is copied only now that its mask is filled in; a copy taken earlier would miss
  // the new texture.
  if (params.m_presentationReflectionEnable) {
    m_presentationEffectParams.m_flags |= kQVTNEffectReflection;
    m_presentationEffectParams.m_reflection = m_reflectionTemplate;
  }
  if (params.m_presenterReflectionEnable) {
    m_presenterEffectParams.m_flags |= kQVTNEffectReflection;
    m_presenterEffectParams.m_reflection = m_reflectionTemplate;
  }
}

// For reflections only the template's mask is deleted, since the records got theirs by assignment
// from the template and not from a call of their own.
void QVTNRenderEffectManager::DeleteEffectTextures() {
  IQVTextureManager& textures = m_renderer.GetTextureManager();
  textures.DeleteTexture(m_presentationEffectParams.m_edgeMaskTexture, false);
  textures.DeleteTexture(m_presenterEffectParams.m_edgeMaskTexture, false);
  textures.DeleteTexture(m_reflectionTemplate.m_maskTexture, false);
}

QVTNRenderEffectParams QVTNRenderEffectManager::GetPresentationEffectParams(
    const QVTNSwitchOverEntry& inPreviousEntry, const QVTNSwitchOverEntry& inCurrentEntry,
    const int& inTimeMS, const QVTNRenderEffectInitializationParams& params) {
  QVTexture2D& mask = m_presentationEffectParams.m_edgeMaskTexture;
  if (params.m_presentationEdgeMaskEnable && HasMask(m_presentationEffectParams)) {
    const int transitionMS = QVTNTransformManager::GetSwitchOverTransitionTimeMS();
    const int startMS = inCurrentEntry.m_timeMs;
    const bool intoPresentationOnly = inCurrentEntry.m_type == kQVTNSwitchOverPresentationOnly;
    const bool outOfPresentationOnly = !IsNullEntry(inPreviousEntry) &&
                                       inPreviousEntry.m_type == kQVTNSwitchOverPresentationOnly &&
                                       inTimeMS < startMS + transitionMS;
    if (intoPresentationOnly || outOfPresentationOnly) {
      float g = TransitionFraction(inTimeMS, startMS, transitionMS);
      // Factor 1 is the configured mask and 0 a rectangle widened to the full 0 to 1 range. Going
      // into presentation-only, the factor falls from 1 to 0 and then stays there, because the
      // fraction is clamped; coming out, it rises from 0 to 1.
      if (intoPresentationOnly) g = 1.0f - g;
      GetFactoredEdgeMaskTexture(mask.m_width, mask.m_height, params.m_presentationEdgeMaskCoord,
                                 g, mask);
      m_isPresentationMaskFactored = true;
    } else if (m_isPresentationMaskFactored) {
      // The first call after a transition restores the configured mask once. Clearing the flag
      // then spares later calls the rebuild.
      GetFactoredEdgeMaskTexture(mask.m_width, mask.m_height, params.m_presentationEdgeMaskCoord,
                                 1.0f, mask);
      m_isPresentationMaskFactored = false;
    }
  }
  return m_presentationEffectParams;
}

QVTNRenderEffectParams QVTNRenderEffectManager::GetPresenterEffectParams(
    const QVTNSwitchOverEntry& inPreviousEntry, const QVTNSwitchOverEntry& inCurrentEntry,
    const int& inTimeMS, const QVTNRenderEffectInitializationParams& params) {
  const int startMS = inCurrentEntry.m_timeMs;
  const bool previousIsPresenterOnly =
      !IsNullEntry(inPreviousEntry) && inPreviousEntry.m_type == kQVTNSwitchOverPresenterOnly;
  QVTexture2D& mask = m_presenterEffectParams.m_edgeMaskTexture;
  if (params.m_presenterEdgeMaskEnable && HasMask(m_presenterEffectParams)) {
    const int transitionMS = QVTNTransformManager::GetSwitchOverTransitionTimeMS();
    if (inCurrentEntry.m_type == kQVTNSwitchOverPresenterOnly) {
      // The presenter's mask takes factor 0 at once here, with no ramp on the way in; only the way
      // back out is gradual.
      GetFactoredEdgeMaskTexture(mask.m_width, mask.m_height, params.m_presenterEdgeMaskCoord,
                                 0.0f, mask);
      m_isPresenterMaskFactored = true;
    } else if (previousIsPresenterOnly && inTimeMS < startMS + transitionMS) {
      GetFactoredEdgeMaskTexture(mask.m_width, mask.m_height, params.m_presenterEdgeMaskCoord,
                                 TransitionFraction(inTimeMS, startMS, transitionMS), mask);
      m_isPresenterMaskFactored = true;
    } else if (m_isPresenterMaskFactored) {
      GetFactoredEdgeMaskTexture(mask.m_width, mask.m_height, params.m_presenterEdgeMaskCoord,
                                 1.0f, mask);
      m_isPresenterMaskFactored = false;
    }
  }
  // The shadow fade works on a copy. Written into the member, the faded alpha would become the
  // starting value of the next call and the fade would compound.
  QVTNRenderEffectParams result = m_presenterEffectParams;
  if (params.m_presenterShadowEnable) {
    const int durationMS =
        QVTNTransformManager::GetSwitchOverTransitionTimeForEntryMS(inPreviousEntry, inCurrentEntry);
    // A duration of zero counts as a finished transition, which also avoids the division by zero.
    const float u = durationMS != 0
                        ? static_cast<float>(inTimeMS - startMS) / static_cast<float>(durationMS)
                        : 1.0f;
    float& alpha = result.m_shadow.m_color.a;
    if (inCurrentEntry.m_type == kQVTNSwitchOverPresenterOnly) {
      alpha = QVInterpolator::Interpolate(alpha, 0.0f, u);
    } else if (previousIsPresenterOnly && inTimeMS < startMS + durationMS) {
      alpha = QVInterpolator::Interpolate(0.0f, alpha, u);
    }
  }
  return result;
}

void QVTNRenderEffectManager::GetFactoredEdgeMaskTexture(int width, int height,
                                                         const QVTextureCoord2D& rect,
                                                         float factor, QVTexture2D& texture) {
  // Scales the distance of each edge from the border: a low of 0.1 and a high of 0.9 with factor
  // 0.5 become 0.05 and 0.95. Size and factor arrive by value, so callers may pass the size of the
  // very texture being replaced.
  const QVTextureCoord2D factored(rect.lowU * factor, rect.lowV * factor,
                                  1.0 - (1.0 - rect.highU) * factor,
                                  1.0 - (1.0 - rect.highV) * factor);
  QVGraphicsUtils::GetEdgeMaskTexture(m_renderer, width, height, factored, texture);
}
