// Frame composition of the video renderer: from the playhead to one drawn frame (decode the
// sources that show, fill the ten-layer render model, draw it), the still image of the
// pan-zoom editor, and the branding icons and background. Runs on the thread that draws:
// the UI thread in screen mode, the publishing thread in off-screen mode.
#include "QVTNVideoRenderer.h"

#include "IQVTNMiniDomHostObjectCommunicator.h"
#include "QVTNCleanUpStep.h"
#include "QVTNAnnotationImageManager.h"
#include "renderer/detail/QVTNAnnotationBlit.h"
#include "renderer/detail/QVTNCompositionRules.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"
#include "tenareccore/model/timeline/QVTNAnnotation.h"
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/records/QVTNAnnotationParams.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/compositing/QVTNRenderDefaults.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AutoColor.h"
#include "AutoContrast.h"
#include "AutoTone.h"
#include "IQVGenericVideoDecoder.h"
#include "QVGenericMultiVideoDecoder.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVGraphicsUtils.h"
#include "QVInterpolator.h"
#include "QVIntRect.h"
#include "QVLogger.h"
#include "QVRendererInitializationParams.h"
#include "QVTNException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

const float kLineAnnotationThickness = 30.0f;

// Rounds a non-negative size or position to whole pixels by adding 0.5 and truncating.
int RoundPixels(double value) { return static_cast<int>(value + 0.5); }

// A timeline time from 100-ns ticks plus an offset in ms, held to the range of int.
int TicksToTimelineMS(uint64_t ticks, int64_t offsetMS) {
  const double ms = ticks / 10000.0 + static_cast<double>(offsetMS);
  return static_cast<int>(std::clamp(ms, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Images of files and of the annotation cache: blue, green, red, alpha.
QVLoadTextureParams ImageParams() {
  QVLoadTextureParams params;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  return params;
}

// Decodes an image file into the quad, whole and at its own pixel size; gives the size.
QVSize LoadImageFile(const IQVRenderer& renderer, const QVString& path,
                     QVLargeTexturedQuad3D& quad) {
  unsigned char* pixels = nullptr;
  unsigned width = 0;
  unsigned height = 0;
  QVTNUtils::LoadImageW(path, &pixels, width, height);
  const std::unique_ptr<unsigned char[]> image(pixels);
  quad.Load(image.get(), static_cast<int>(width), static_cast<int>(height),
            static_cast<float>(width), static_cast<float>(height), renderer, QVTextureCoord2D(),
            ImageParams());
  return QVSize(static_cast<int>(width), static_cast<int>(height));
}

void LoadEmpty(const IQVRenderer& renderer, QVLargeTexturedQuad3D& quad, QVTransform& transform) {
  quad.Load(nullptr, 0, 0, 0.0f, 0.0f, renderer, QVTextureCoord2D(), ImageParams());
  transform = QVTransform();
}

// A pipe or a huge picture kept in the preferences is left out as a missing one is: the
// player still opens (the choice of such a file was refused in words).
bool IsReadablePicture(const QVString& path) {
  try {
    QVTNUtils::CheckPictureFiles({path});
    return true;
  } catch (const QVTNException& e) {
    QV_LOG("Picture '%s' left out: %s", path.GetUTF8String().c_str(),
           e.GetReason().GetUTF8String().c_str());
    return false;
  }
}

// Loads a branding icon at its own pixel size into the bottom corner of `side` (-1 left,
// 1 right), or empties the layer when the icon is off; an icon that is on but missing
// leaves the layer as it was.
void LoadBrandingIcon(const IQVRenderer& renderer, bool on, const QVFile& file, float side,
                      const QVUINTSize& projectSize, QVLargeTexturedQuad3D& quad,
                      QVTransform& transform) {
  if (!on) {
    LoadEmpty(renderer, quad, transform);
    return;
  }
  if (!file.Exists() || !IsReadablePicture(file.GetPathString())) return;
  const QVSize size = LoadImageFile(renderer, file.GetPathString(), quad);
  const float x = side * (static_cast<float>(projectSize.width) - static_cast<float>(size.width)) * 0.5f;
  const float y = -(static_cast<float>(projectSize.height) - static_cast<float>(size.height)) * 0.5f;
  transform = QVTransform(QVVector3f(x, y, 0.0f), QVVector3f(1.0f, 1.0f, 1.0f),
                          QVVector3f(0.0f, 1.0f, 0.0f), 0.0f, QVColor4f(0.0f, 0.0f, 0.0f, 1.0f));
}

// Runs one picture filter on the presenter frame and logs the clock ticks it took.
template <typename Filter>
void RunTimedFilter(bool enabled, const char* logFormat, Filter filter) {
  if (!enabled) return;
  const std::clock_t start = std::clock();
  filter();
  QV_LOG(logFormat, static_cast<int>(std::clock() - start));
}

}  // namespace

// ---- Entry lookups ----

QVTNSwitchOverEntry QVTNVideoRenderer::NullSwitchOverEntry() { return kNullSwitchOverEntry; }

QVTNPanZoomEntry QVTNVideoRenderer::NullPanZoomEntry() { return kNullPanZoomEntry; }

QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryAtTime(
    const QVTNSwitchOverEntrySet& entries, int timeMS) {
  auto it = entries.upper_bound(QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, timeMS));
  return it == entries.begin() ? NullSwitchOverEntry() : *--it;
}

QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryBefore(
    const QVTNSwitchOverEntrySet& entries, const QVTNSwitchOverEntry& entry) {
  auto it = entries.lower_bound(entry);
  return it == entries.begin() ? NullSwitchOverEntry() : *--it;
}

QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryAfterTime(
    const QVTNSwitchOverEntrySet& entries, int timeMS) {
  auto it = entries.upper_bound(QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, timeMS));
  return it == entries.end() ? NullSwitchOverEntry() : *it;
}

// The key in force: the last one at or before the time. A key's move ends at its time, so
// at that time the picture shows the key's window (a key set at the playhead shows there).
QVTNPanZoomEntry QVTNVideoRenderer::GetPanZoomEntryBeforeTime(const QVTNPanZoomEntrySet& entries,
                                                              int timeMS) {
  QVTNPanZoomEntry probe = NullPanZoomEntry();
  probe.time = timeMS;
  auto it = entries.upper_bound(probe);
  return it == entries.begin() ? NullPanZoomEntry() : *--it;
}

QVTNPanZoomEntry QVTNVideoRenderer::GetPanZoomEntryAfterTime(const QVTNPanZoomEntrySet& entries,
                                                             int timeMS) {
  QVTNPanZoomEntry probe = NullPanZoomEntry();
  probe.time = timeMS;
  auto it = entries.upper_bound(probe);
  return it == entries.end() ? NullPanZoomEntry() : *it;
}

// ---- One frame ----

void QVTNVideoRenderer::RenderCurrentFrame(bool force) {
  // A publish that ended left nothing to draw on: whatever draws first (an edit's refresh as
  // much as a play or a seek) takes the screen back. The publishing thread draws off screen.
  LeaveNullRenderingMode();
  try {
    FetchVideoFrames(force);
    ComposeBackgroundAndOverlay();
    ComposeVideoLayers();
    ComposeTexts();
    m_renderer.PreRender();
    m_effectsRenderer.Render(m_renderModel);
    m_renderer.PostRender();
  } catch (...) {
    // The fetch may have handed the next frames to the decoders' threads; a frame that
    // fails after it leaves none of them reading on while the failure is handled.
    StopDecodingAhead();
    throw;
  }
}

void QVTNVideoRenderer::StopDecodingAhead() noexcept {
  for (auto& source : m_sources) {
    if (!source->m_pVideoDecoder) continue;
    RunCleanUpStep("stop decoding ahead", [&source] { source->m_pVideoDecoder->StopDecodingAhead(); });
  }
}

bool QVTNVideoRenderer::HasVideoDimensionChanged(QVTNRendererSource& source, double seconds) {
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  if (source.m_pVideoDecoder->GetVideoDetailsAtTime(seconds, &video, &audio) != 0) {
    QV_ASSERT_FAILED("m_pVideoDecoder->GetVideoDetails");
    QVTN_THROW("kQVTNExceptionProjectNameIsEmpty");
  }
  if (video.m_width == source.m_videoDetails.m_width &&
      video.m_height == source.m_videoDetails.m_height) {
    return false;
  }
  source.m_videoDetails = video;
  return true;
}

void QVTNVideoRenderer::ThrowUnreadableFrame(QVTNRendererSource& source, double seconds) {
  QVString file = source.m_path;
  if (auto* clips = dynamic_cast<QVGenericMultiVideoDecoder*>(source.m_pVideoDecoder.get())) {
    const QVString played = clips->GetMediaFileAtTime(seconds);
    if (!played.IsEmpty()) file = played;
  }
  QVTNException unreadable("kQVTNPublishFrameUnreadable", __FILE__, __LINE__);
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", seconds);
  unreadable.SetDetail(QVString(("The frame at " + std::string(at) +
                                 " s of the timeline cannot be read from " +
                                 file.GetUTF8String() + ".")
                                    .c_str()));
  QV_LOG("Publish: %s", unreadable.GetDetail().GetUTF8String().c_str());
  throw unreadable;
}

void QVTNVideoRenderer::FetchVideoFrames(bool force) {
  const int playhead = m_playheadMS;
  // The playhead is a whole millisecond, rounded from the frame's true time: a source frame
  // due at 133.33 ms must show at 133 ms, so sources are asked for the middle of that
  // millisecond. Asked at its start, a source at the publish rate would lose every third
  // frame and show the one before it twice.
  const double seconds = (playhead + 0.5) * 0.001;
  const QVTNSwitchOverEntrySet& entries = m_context.GetSwitchOverEntries();
  const QVTNSwitchOverEntry current = GetSwitchOverEntryAtTime(entries, playhead);
  const QVTNSwitchOverEntry previous = GetSwitchOverEntryBefore(entries, current);

  const auto fetch = [&](QVTNRendererSource& source, const char* dimensionLog) {
    if (HasVideoDimensionChanged(source, seconds)) {
      QV_LOG("%s", dimensionLog);
      UpdateFrameBuffer(source);
      InitializeTransforms();
    }
    const QVErrorCodeEnum read = source.m_pVideoDecoder->GetVideoDataAtTime(
        source.m_frameBuffer.get(), static_cast<int>(source.m_frameSize), seconds, false,
        nullptr);
    // A published frame drawn without its recording would show the background in its place
    // and the publish would say it finished: it fails, naming the file. The end of a
    // recording is no such failure: its last frame is held to the clip's end (a camera on a
    // busy machine ends a few frames before its sound).
    if (!QVIsFrameDelivered(read) && GetState() == kQVTNVideoRendererPublishing) {
      ThrowUnreadableFrame(source, seconds);
    }
  };

  QVTNRendererSource& presenter = GetSource(kQVTNRendererSourcePresenter);
  if (m_context.HasPresenter() && presenter.m_pVideoDecoder &&
      (presenter.m_lastFetchedTimeMS != playhead || force) &&
      m_transformManager.IsPresenterVisible(previous, current, playhead)) {
    fetch(presenter, "Presenter video dimension changed");
    // The picture filters improve the published video only; the preview shows the plain
    // camera picture. Their results are not acted on: a failed filter leaves the picture.
    if (GetState() == kQVTNVideoRendererPublishing) {
      unsigned char* pixels = presenter.m_frameBuffer.get();
      const int width = presenter.m_videoDetails.m_width;
      const int height = presenter.m_videoDetails.m_height;
      const int bitsPerChannel = presenter.m_videoDetails.m_bitsPerPixel / 3;
      RunTimedFilter(m_context.GetAutoColorEnabled(), "time taken for auto color render: %d",
                     [&] { AutoColor::Render(pixels, width, height, bitsPerChannel); });
      RunTimedFilter(m_context.GetAutoContrastEnabled(), "time taken for auto contrast render: %d",
                     [&] { AutoContrast::Render(pixels, width, height, bitsPerChannel); });
      RunTimedFilter(m_context.GetAutoToneEnabled(), "time taken for auto tone render: %d",
                     [&] { AutoTone::Render(pixels, width, height, bitsPerChannel); });
    }
    presenter.m_lastFetchedTimeMS = playhead;
  }

  QVTNRendererSource& presentation = GetSource(kQVTNRendererSourcePresentation);
  // A branding span always refetches: its picture is the branding video, not a recording.
  if (m_context.HasPresentation() && presentation.m_pVideoDecoder &&
      (((presentation.m_lastFetchedTimeMS != playhead || force) &&
        m_transformManager.IsPresentationVisible(previous, current, playhead)) ||
       current.m_type == kQVTNSwitchOverNoLayout)) {
    fetch(presentation, "Presentation video dimension changed");
    presentation.m_lastFetchedTimeMS = playhead;
  }
}

void QVTNVideoRenderer::ComposeBackgroundAndOverlay() {
  const int playhead = m_playheadMS;
  const QVTNSwitchOverEntrySet& entries = m_context.GetSwitchOverEntries();
  const QVTNSwitchOverEntry current = GetSwitchOverEntryAtTime(entries, playhead);
  const QVTNSwitchOverEntry previous = GetSwitchOverEntryBefore(entries, current);
  const QVTNVideoRendererState state = GetState();
  const bool branding = current.m_type == kQVTNSwitchOverNoLayout;

  m_renderModel.SetLeftBrandingIconVisibility(!branding);
  m_renderModel.SetRightBrandingIconVisibility(!branding);
  m_renderModel.SetProjectBackgroundVisibility(!branding);

  const QVTNAVEffectInitializationParams& fades = m_context.GetAVEffectInitializationParams();
  const int fadeMS = static_cast<int>(fades.m_normalFadeDurationMS);
  float overlayAlpha = 0.0f;
  if (QVTNFadeApplies(fades.m_videoRecordingFadeMode, state) && fadeMS != 0) {
    const int start = QVTNUtils::GetTrimmedRecordingVideoStartTimeMS(m_context);
    const int end = QVTNUtils::GetTrimmedRecordingVideoEndTimeMS(m_context);
    if (start <= playhead && playhead < start + fadeMS) {
      overlayAlpha = QVInterpolator::Interpolate(
          1.0f, 0.0f, static_cast<float>(playhead - start) / static_cast<float>(fadeMS));
    } else if (end - fadeMS < playhead && playhead <= end) {
      overlayAlpha = QVInterpolator::Interpolate(
          0.0f, 1.0f, static_cast<float>(playhead + fadeMS - end) / static_cast<float>(fadeMS));
    }
  }
  if (branding && QVTNFadeApplies(fades.m_videoBrandingFadeMode, state) && fadeMS != 0) {
    const QVTNSwitchOverEntry next = GetSwitchOverEntryAfterTime(entries, playhead);
    const int64_t spanEnd = next.m_timeMs == -1
                                ? static_cast<int64_t>(m_context.GetProjectDuration())
                                : static_cast<int64_t>(next.m_timeMs);
    const int64_t span = spanEnd - current.m_timeMs;
    // A span shorter than two fades fades in over its first half and out over its second.
    const int64_t fade = span < 2 * static_cast<int64_t>(fadeMS)
                             ? static_cast<int64_t>(span * 0.5 + 0.5)
                             : static_cast<int64_t>(fadeMS);
    const int64_t into = playhead - current.m_timeMs;
    if (fade > 0 && into < fade) {
      overlayAlpha = QVInterpolator::Interpolate(
          1.0f, 0.0f, static_cast<float>(into) / static_cast<float>(fade));
    } else if (fade > 0 && span - fade < into) {
      overlayAlpha = QVInterpolator::Interpolate(
          0.0f, 1.0f, static_cast<float>(into - (span - fade)) / static_cast<float>(fade));
    }
  }

  if (overlayAlpha != 0.0f) {
    const QVUINTSize& size = m_context.GetProjectVideoSize();
    m_renderModel.GetVideoOverlayTexturedQuad().Load(static_cast<float>(size.width),
                                                     static_cast<float>(size.height), m_renderer);
    QVTransform& overlay = m_renderModel.GetVideoOverlayTransform();
    QVColor4f color = overlay.GetColor();
    color.a = overlayAlpha;
    overlay.SetColor(color);
    m_renderModel.SetVideoOverlayVisibility(true);
  } else {
    m_renderModel.SetVideoOverlayVisibility(false);
  }

  // Behind the presenter alone the background fades out over the switch-over.
  float backgroundAlpha = m_context.GetRendererInitializationParams().m_backgroundColor.a;
  if (current.m_type == kQVTNSwitchOverPresenterOnly) {
    const int transitionMS = QVTNTransformManager::GetSwitchOverTransitionTimeForEntryMS(previous, current);
    const float fraction =
        transitionMS == 0
            ? 1.0f
            : std::min(1.0f, static_cast<float>(playhead - current.m_timeMs) /
                                 static_cast<float>(transitionMS));
    backgroundAlpha = QVInterpolator::Interpolate(backgroundAlpha, 0.0f, fraction);
  }
  QVTransform& background = m_renderModel.GetProjectBackgroundTransform();
  QVColor4f color = background.GetColor();
  color.a = backgroundAlpha;
  background.SetColor(color);
}

void QVTNVideoRenderer::ComposePanZoom(QVTextureCoord2D& presenterRect,
                                       QVTextureCoord2D& presentationRect) {
  presenterRect = QVTextureCoord2D();
  presentationRect = QVTextureCoord2D();
  const int playhead = m_playheadMS;
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const int64_t duration = m_context.GetProjectDuration();
  const bool inBranding =
      (branding.m_beginBrandVideo.m_on &&
       playhead < static_cast<int64_t>(branding.m_beginBrandVideo.m_durationMS)) ||
      (branding.m_endBrandVideo.m_on &&
       duration - static_cast<int64_t>(branding.m_endBrandVideo.m_durationMS) < playhead);

  QVTNPanZoomEntry presenterKey = NullPanZoomEntry();
  QVTNPanZoomEntry presentationKey = NullPanZoomEntry();
  if (!inBranding) {
    const auto track = [&](const IQVTNPanZoomsManager& manager, QVTextureCoord2D& rect) {
      const QVTNPanZoomEntrySet& keys = manager.GetEntries();
      const QVTNPanZoomEntry previous = GetPanZoomEntryBeforeTime(keys, playhead);
      const QVTNPanZoomEntry next = GetPanZoomEntryAfterTime(keys, playhead);
      rect = m_transformManager.GetPanZoomTextureCoord(previous, next, playhead);
      return QVTNCurrentPanZoomKey(previous, next, playhead);
    };
    presenterKey = track(m_context.GetPresenterPanZoomsManager(), presenterRect);
    presentationKey = track(m_context.GetPresentationPanZoomsManager(), presentationRect);
  }
  // The communicator belongs to the UI thread; while publishing, this runs on the
  // publishing thread and the editor shows nothing anyway, so the keys are not handed over.
  if (GetState() == kQVTNVideoRendererPublishing) return;
  m_domHostCommunicator.SetPresenterPanZoom(presenterKey);
  m_domHostCommunicator.SetPresentationPanZoom(presentationKey);
}

void QVTNVideoRenderer::ComposeVideoLayers() {
  QVTextureCoord2D presenterRect;
  QVTextureCoord2D presentationRect;
  ComposePanZoom(presenterRect, presentationRect);

  const int playhead = m_playheadMS;
  const QVTNSwitchOverEntrySet& entries = m_context.GetSwitchOverEntries();
  const QVTNSwitchOverEntry current = GetSwitchOverEntryAtTime(entries, playhead);
  const QVTNSwitchOverEntry previous = GetSwitchOverEntryBefore(entries, current);
  const QVTNVideoRendererState state = GetState();
  const QVTNRenderEffectInitializationParams& effects = m_context.GetRenderEffectInitializationParams();

  QVTNRendererSource& presenter = GetSource(kQVTNRendererSourcePresenter);
  if (m_context.HasPresenter() && m_transformManager.IsPresenterVisible(previous, current, playhead)) {
    QVLoadTextureParams params = m_transformManager.GetPresenterLoadTextureParams(
        previous, current, m_renderer, state, playhead);
    params.m_pixelFormat = presenter.m_pixelFormat;
    const QVTextureCoord2D crop = m_transformManager.GetPresenterCropCoord(previous, current, playhead);
    // The crop is a part of the pan-zoomed part; both are in texture space (v upwards).
    const QVTextureCoord2D& zoom = presenterRect;
    const double zoomWidth = zoom.highU - zoom.lowU;
    const double zoomHeight = zoom.highV - zoom.lowV;
    const double left = zoom.lowU + zoomWidth * crop.lowU;
    const double right = left + zoomWidth * (crop.highU - crop.lowU);
    const double bottom = zoom.lowV + zoomHeight * crop.lowV;
    const double top = bottom + zoomHeight * (crop.highV - crop.lowV);
    const int width = presenter.m_videoDetails.m_width;
    const int height = presenter.m_videoDetails.m_height;
    // Rounding may carry the cut one pixel past the picture's edge; it is pulled back in.
    const int cutX = std::clamp(RoundPixels(width * left), 0, std::max(width, 0));
    const int cutY = std::clamp(RoundPixels(height * bottom), 0, std::max(height, 0));
    const int cutWidth = std::min(RoundPixels(width * (right - left)), width - cutX);
    const int cutHeight = std::min(RoundPixels(height * (top - bottom)), height - cutY);
    const std::unique_ptr<unsigned char[]> cut =
        QVGraphicsUtils::GetSubImage(presenter.m_frameBuffer.get(), width, height, cutX, cutY,
                                     cutWidth, cutHeight, presenter.m_pixelFormat);
    const int quadWidth = RoundPixels(width * (crop.highU - crop.lowU));
    const int quadHeight = RoundPixels(height * (crop.highV - crop.lowV));
    // Every decoder delivers the top row first, so the whole cut shows upright as it is.
    m_renderModel.GetPresenterTexturedQuad().Load(
        cut.get(), cutWidth, cutHeight, static_cast<float>(quadWidth),
        static_cast<float>(quadHeight), m_renderer, QVTextureCoord2D(0, 0, 1, 1), params);
    m_renderModel.GetPresenterTransform() =
        m_transformManager.GetPresenterTransform(previous, current, playhead);
    m_renderModel.GetPresenterEffectParams() =
        m_renderEffectManager.GetPresenterEffectParams(previous, current, playhead, effects);
    m_renderModel.SetPresenterVisibility(true);
  } else {
    m_renderModel.SetPresenterVisibility(false);
  }

  QVTNRendererSource& presentation = GetSource(kQVTNRendererSourcePresentation);
  m_renderModel.SetAnnotationVisibility(false);
  if (!m_context.HasPresentation() ||
      !(m_transformManager.IsPresentationVisible(previous, current, playhead) ||
        current.m_type == kQVTNSwitchOverNoLayout)) {
    m_renderModel.SetPresentationVisibility(false);
    return;
  }
  QVLoadTextureParams params = m_transformManager.GetPresentationLoadTextureParams(
      previous, current, m_renderer, state, playhead);
  params.m_pixelFormat = presentation.m_pixelFormat;
  const int width = presentation.m_videoDetails.m_width;
  const int height = presentation.m_videoDetails.m_height;
  m_renderModel.GetPresentationTexturedQuad().Load(
      presentation.m_frameBuffer.get(), width, height, static_cast<float>(width),
      static_cast<float>(height), m_renderer, presentationRect, params);
  m_renderModel.GetPresentationTransform() =
      m_transformManager.GetPresentationTransform(previous, current, playhead);
  m_renderModel.GetPresentationEffectParams() =
      m_renderEffectManager.GetPresentationEffectParams(previous, current, playhead, effects);
  m_renderModel.SetPresentationVisibility(true);

  // The annotation over the presentation, placed in the pan-zoomed picture's pixels (the
  // presentation's pixels divided by the shown fractions, y downwards).
  QVTNAnnotation annotation;
  QVSize imageSize;
  const unsigned char* image = GetAnnotationImage(annotation, imageSize);
  const double shownWidth = presentationRect.highU - presentationRect.lowU;
  const double shownHeight = presentationRect.highV - presentationRect.lowV;
  if (!image || shownWidth <= 0.0 || shownHeight <= 0.0) return;
  const QVRect scaled = m_context.GetScaledAnnotationPosition(annotation.rectangle,
                                                              QVRect(0, 0, width, height));
  const QVRect placed(scaled.left / shownWidth, scaled.top / shownHeight,
                      scaled.right / shownWidth, scaled.bottom / shownHeight);
  const QVRect window(width * presentationRect.lowU / shownWidth,
                      height * (1.0 - presentationRect.highV) / shownHeight,
                      width * presentationRect.highU / shownWidth,
                      height * (1.0 - presentationRect.lowV) / shownHeight);
  const QVRect shown = QVRect::Intersection(placed, window);
  // A rectangle without area (or wholly outside the shown part) is not drawn: it has no
  // texture rectangle and no line direction.
  if (shown.IsEmpty() || placed.Width() <= 0.0 || placed.Height() <= 0.0) return;
  const double centreX = window.CenterX();
  const double centreY = window.CenterY();

  QVTransform transform = m_renderModel.GetPresentationTransform();
  float quadWidth = 0.0f;
  float quadHeight = 0.0f;
  QVTextureCoord2D textureRect;
  float angleDegrees = 0.0f;
  const QVRect* anchor = &placed;
  switch (annotation.direction) {
    case kQVTNAnnotationAntiClockwise:
    case kQVTNAnnotationClockwise:
      // A box is cropped to the shown part.
      quadWidth = static_cast<float>(shown.Width());
      quadHeight = static_cast<float>(shown.Height());
      textureRect = QVTextureCoord2D((shown.left - placed.left) / placed.Width(),
                                     (placed.bottom - shown.bottom) / placed.Height(),
                                     (shown.right - placed.left) / placed.Width(),
                                     (placed.bottom - shown.top) / placed.Height());
      anchor = &shown;
      break;
    case kQVTNAnnotationLine2:
    case kQVTNAnnotationLine3:
    case kQVTNAnnotationLine4:
    case kQVTNAnnotationLine5: {
      // A line keeps its whole length across the rectangle's diagonal.
      const int length = static_cast<int>(std::min(
          std::sqrt(placed.Height() * placed.Height() + placed.Width() * placed.Width()), 1e6));
      if (length == 0) return;
      double sine = placed.Height() / length;
      double cosine = placed.Width() / length;
      m_context.LineAnnotationQuantizeAngleValues(sine, cosine);
      const bool negateSine = annotation.direction == kQVTNAnnotationLine3 ||
                              annotation.direction == kQVTNAnnotationLine4;
      const bool negateCosine = annotation.direction == kQVTNAnnotationLine4 ||
                                annotation.direction == kQVTNAnnotationLine5;
      angleDegrees = static_cast<float>(std::atan2(negateSine ? -sine : sine,
                                                   negateCosine ? -cosine : cosine) *
                                        180.0 / M_PI);
      quadWidth = static_cast<float>(length);
      quadHeight = kLineAnnotationThickness;
      break;
    }
    default:
      return;
  }
  transform.GetMatrix()
      .Translate(static_cast<float>(anchor->CenterX() - centreX),
                 static_cast<float>(-(anchor->CenterY() - centreY)), 0.0f)
      .Rotate(angleDegrees, 0.0f, 0.0f, 1.0f);
  m_renderModel.GetAnnotationTexturedQuad().Load(image, imageSize.width, imageSize.height,
                                                 quadWidth, quadHeight, m_renderer, textureRect,
                                                 ImageParams());
  m_renderModel.GetAnnotationTransform() = transform;
  m_renderModel.SetAnnotationVisibility(true);
}

const unsigned char* QVTNVideoRenderer::GetAnnotationImage(QVTNAnnotation& annotation,
                                                           QVSize& imageSize) {
  // The timeline runs ahead of the recording by the begin branding video, on or not.
  const int64_t offsetMS = m_context.GetBrandingInfo().m_beginBrandVideo.m_durationMS;
  const int64_t recordingMS = static_cast<int64_t>(m_playheadMS) - offsetMS;
  if (recordingMS <= 0) return nullptr;
  if (!std::as_const(m_context).GetAnnotationManager().GetAnnotationForTimeinMS(
          static_cast<int>(recordingMS), annotation)) {
    return nullptr;
  }
  const int startMS = TicksToTimelineMS(annotation.timestamp, offsetMS);
  const int endMS = TicksToTimelineMS(annotation.timestamp + annotation.duration, offsetMS);
  if (QVTNUtils::DoesTimeIntervalIntersectWithTrim(m_context, startMS, endMS)) return nullptr;
  const uint64_t timeNS100 = static_cast<uint64_t>(recordingMS) * 10000u;
  const double frameRate = GetSource(kQVTNRendererSourcePresentation).m_videoDetails.m_frameRate;
  return QVTNAnnotationImageManager::GetManager()->GetImageBufferForFrame(
      timeNS100, frameRate, annotation, imageSize, m_context.GetAnnotationParams().m_maxDuration);
}

void QVTNVideoRenderer::ComposeTexts() {
  const int playhead = m_playheadMS;
  const QVTNSwitchOverEntry current =
      GetSwitchOverEntryAtTime(m_context.GetSwitchOverEntries(), playhead);
  if (current == NullSwitchOverEntry()) QVTN_THROW("kQVErrorInternal");

  m_renderModel.GetRenderStrings().clear();
  m_renderModel.GetTitleTextBackgroundTexturedQuad().GetTexturedQuadVector().clear();
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const auto inWindow = [playhead](const QVTNGenericTextEntry& entry, int fadeMS) {
    const int64_t start = entry.startTimeMS;
    return start - fadeMS <= playhead && playhead <= start + entry.durationMS + fadeMS;
  };
  std::vector<QVRenderString>& strings = m_renderModel.GetRenderStrings();
  // The titles shown: their place among the strings and their place on the grid.
  std::vector<std::pair<size_t, int>> titles;

  if (branding.m_beginBrandVideo.m_on) {
    const int fadeMS = QVTNRenderStringParamsManager::GetTitleTextFadeDurationMS();
    for (const QVTNGenericTextEntry& entry : m_context.GetTitleTextEntries()) {
      if (!inWindow(entry, fadeMS)) continue;
      QVRenderString title = m_renderStringParamsManager.GetTitleTextRenderString(entry, playhead);
      if (title.m_text.IsEmpty()) continue;
      titles.emplace_back(strings.size(), entry.position);
      strings.push_back(title);
      m_renderModel.GetTitleTextBackgroundRenderObject() =
          m_renderStringParamsManager.GetTitleTextBackgroundRenderObject(m_renderer, entry, playhead);
      m_renderModel.GetTitleTextBackgroundEffectParams() =
          m_renderStringParamsManager.GetTitleTextBackgroundEffectParams();
    }
  }

  m_renderModel.GetLowerThirdBackgroundTexturedQuad().GetTexturedQuadVector().clear();
  m_renderModel.GetClosedCaptionBackgroundTexturedQuad().GetTexturedQuadVector().clear();
  // No lower thirds or captions over a branding video.
  if (current.m_type == kQVTNSwitchOverNoLayout) return;

  const int lowerThirdFadeMS = QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS();
  bool lowerThirdShown = false;
  for (const QVTNGenericTextEntry& entry : m_context.GetLowerThirdEntries()) {
    if (!inWindow(entry, lowerThirdFadeMS)) continue;
    lowerThirdShown = true;
    strings.push_back(m_renderStringParamsManager.GetLowerThirdTitleRenderString(entry, playhead));
    strings.push_back(m_renderStringParamsManager.GetLowerThirdSubTitleRenderString(entry, playhead));
    m_renderModel.GetLowerThirdBackgroundRenderObject() =
        m_renderStringParamsManager.GetLowerThirdBackgroundRenderObject(entry, playhead);
    m_renderModel.GetLowerThirdBackgroundEffectParams() =
        m_renderStringParamsManager.GetLowerThirdBackgroundEffectParams();
  }

  // What the lower third and the caption take from the bottom up (y from the centre).
  float top = lowerThirdShown ? m_renderStringParamsManager.GetLowerThirdTop() : 0.0f;
  // Caption times are recording times; the timeline starts with the begin branding video.
  const int64_t offsetMS = branding.m_beginBrandVideo.m_durationMS;
  // One caption at a time, the one that started last: captions drawn over each other cannot
  // be read.
  const QVTNGenericTextEntry* caption = nullptr;
  if (m_context.GetClosedCaptionEnabled()) {
    for (const QVTNGenericTextEntry& entry : m_context.GetClosedCaptionEntries()) {
      const int64_t start = entry.startTimeMS + offsetMS;
      if (start <= playhead && playhead < start + entry.durationMS) caption = &entry;
    }
  }
  if (caption != nullptr) {
    std::vector<QVRenderString> lines =
        m_renderStringParamsManager.GetClosedCaptionRenderStringVector(*caption, playhead);
    QVLargeRenderObject3D band =
        m_renderStringParamsManager.GetClosedCaptionBackgroundRenderObject();
    // Over a lower third's name the caption could not be read: it goes above the lower third.
    const float lift =
        lowerThirdShown ? m_renderStringParamsManager.LiftClosedCaptionOverLowerThird(lines, band)
                        : 0.0f;
    const float captionTop = m_renderStringParamsManager.GetClosedCaptionTop(lines, lift);
    top = lowerThirdShown ? std::max(top, captionTop) : captionTop;
    strings.insert(strings.end(), lines.begin(), lines.end());
    m_renderModel.GetClosedCaptionBackgroundRenderObject() = band;
    m_renderModel.GetClosedCaptionBackgroundEffectParams() =
        m_renderStringParamsManager.GetClosedCaptionBackgroundEffectParams();
  }
  if (!lowerThirdShown && caption == nullptr) return;
  // A title at the bottom of the picture goes above them both. (Its box is transparent.)
  QVLargeRenderObject3D unused;
  for (size_t i = 0; i < titles.size(); ++i) {
    m_renderStringParamsManager.LiftTitleTextOver(
        top, titles[i].second, strings[titles[i].first],
        i + 1 == titles.size() ? m_renderModel.GetTitleTextBackgroundRenderObject() : unused);
  }
}

// ---- Branding pictures ----

void QVTNVideoRenderer::LoadBrandingIcons() {
  // Their textures are the publishing thread's while it runs, and after it they are made on
  // the screen's drawing again.
  RequireNotPublishing();
  LeaveNullRenderingMode();
  LoadBrandingIconTextures();
}

void QVTNVideoRenderer::LoadBackground() {
  RequireNotPublishing();
  LeaveNullRenderingMode();
  LoadBackgroundTexture();
}

void QVTNVideoRenderer::LoadBrandingIconTextures() {
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const QVUINTSize& size = m_context.GetProjectVideoSize();
  LoadBrandingIcon(m_renderer, branding.m_leftBrandIconON, branding.m_leftBrandIcon, -1.0f, size,
                   m_renderModel.GetLeftBrandingIconTexturedQuad(),
                   m_renderModel.GetLeftBrandingIconTransform());
  LoadBrandingIcon(m_renderer, branding.m_rightBrandIconON, branding.m_rightBrandIcon, 1.0f, size,
                   m_renderModel.GetRightBrandingIconTexturedQuad(),
                   m_renderModel.GetRightBrandingIconTransform());
}

void QVTNVideoRenderer::LoadBackgroundTexture() {
  const QVPath path = QVTNBrandingInfo::GetBackgroundPath(m_context);
  QVLargeTexturedQuad3D& quad = m_renderModel.GetProjectBackgroundTexturedQuad();
  QVTransform& transform = m_renderModel.GetProjectBackgroundTransform();
  if (!m_context.GetBrandingInfo().m_backgroundON || !QVFileUtil::Exists(path) ||
      !IsReadablePicture(path.GetPathString())) {
    LoadEmpty(m_renderer, quad, transform);
    return;
  }
  LoadImageFile(m_renderer, path.GetPathString(), quad);
  QVColor4f color = transform.GetColor();
  color.a = m_context.GetRendererInitializationParams().m_backgroundColor.a;
  transform.SetColor(color);
}

// ---- The pan-zoom editor's still image ----

const unsigned char* QVTNVideoRenderer::GetAnnotatedPresentationBuffer() {
  QVTNRendererSource& source = GetSource(kQVTNRendererSourcePresentation);
  unsigned char* frame = source.m_frameBuffer.get();
  QVTNAnnotation annotation;
  QVSize imageSize;
  const unsigned char* image = GetAnnotationImage(annotation, imageSize);
  if (!image || !frame) return frame;
  const int bytesPerPixel = source.m_pixelFormat == kQVPixelFormatBGR    ? 3
                            : source.m_pixelFormat == kQVPixelFormatBGRA ? 4
                                                                         : 0;
  const int width = source.m_videoDetails.m_width;
  const int height = source.m_videoDetails.m_height;
  if (bytesPerPixel == 0 || width <= 0 || height <= 0) return frame;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel;
  if (bytes > source.m_capacity) return frame;

  s_annotatedPresentationBuffer.reset();
  auto annotated = std::make_unique<unsigned char[]>(bytes);
  std::memcpy(annotated.get(), frame, bytes);
  const QVRect scaled = m_context.GetScaledAnnotationPosition(annotation.rectangle,
                                                              QVRect(0, 0, width, height));
  // Rectangles come from the project file: held to a range an int holds before the cut to
  // whole pixels.
  const auto pixel = [](double value) { return static_cast<int>(std::clamp(value, -1e6, 1e6)); };
  const int left = pixel(scaled.left);
  const int top = pixel(scaled.top);
  QVTNBlitAnnotation(annotated.get(), width, height, bytesPerPixel, image, imageSize.width,
                     imageSize.height,
                     QVIntRect(left, top, left + pixel(scaled.Width()), top + pixel(scaled.Height())));
  s_annotatedPresentationBuffer = std::move(annotated);
  return s_annotatedPresentationBuffer.get();
}
