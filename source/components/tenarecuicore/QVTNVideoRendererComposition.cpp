// Frame composition of the video renderer. Stub until the composition lands: draws the
// background only.
#include "QVTNVideoRenderer.h"

#include "tenareccore/QVTNAnnotation.h"

// The two renderer calls form a pair and must stay in this order, PreRender before PostRender.
// `force` changes nothing: true and false draw the same.
void QVTNVideoRenderer::RenderCurrentFrame(bool force) {
  (void)force;
  m_renderer.PreRender();
  m_renderer.PostRender();
}

void QVTNVideoRenderer::FetchVideoFrames(bool /*force*/) {}

// False for any source and time, so a caller never takes the path for a changed size.
bool QVTNVideoRenderer::HasVideoDimensionChanged(QVTNRendererSource& /*source*/,
                                                 double /*seconds*/) {
  return false;
}

void QVTNVideoRenderer::ComposeBackgroundAndOverlay() {}

void QVTNVideoRenderer::ComposePanZoom(QVTextureCoord2D& /*presenterRect*/,
                                       QVTextureCoord2D& /*presentationRect*/) {}

void QVTNVideoRenderer::ComposeVideoLayers() {}

void QVTNVideoRenderer::ComposeTexts() {}

// Returns null and leaves imageSize as it was, so the caller must test the pointer before it reads
// the size.
const unsigned char* QVTNVideoRenderer::GetAnnotationImage(QVTNAnnotation& /*annotation*/,
                                                           QVSize& /*imageSize*/) {
  return nullptr;
}

// The pointer is borrowed: the presentation source's frame buffer keeps ownership, so it must not
// be freed, and it is valid only while that buffer lives. It is null when the source holds no
// buffer.
const unsigned char* QVTNVideoRenderer::GetAnnotatedPresentationBuffer() {
  return GetSource(kQVTNRendererSourcePresentation).m_frameBuffer.get();
}

void QVTNVideoRenderer::LoadBrandingIcons() {}

void QVTNVideoRenderer::LoadBackground() {}

// Stands for "no entry"; the three switch-over lookups below return it when nothing matches, so
// their callers have to tell it from a real entry.
QVTNSwitchOverEntry QVTNVideoRenderer::NullSwitchOverEntry() {
  return QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, -1);
}

// The pan-and-zoom counterpart, returned by the two pan-and-zoom lookups when nothing matches.
QVTNPanZoomEntry QVTNVideoRenderer::NullPanZoomEntry() {
  return QVTNPanZoomEntry(-1, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0);
}

// Finds the last entry at or before timeMS. With entries at 0, 5000 and 9000, a time of 5000 gives
// the entry at 5000 and 4999 gives the one at 0.
QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryAtTime(
    const QVTNSwitchOverEntrySet& entries, int timeMS) {
  QVTNSwitchOverEntry found = NullSwitchOverEntry();
  for (const QVTNSwitchOverEntry& entry : entries) {
    // Stopping early relies on the set running in ascending time.
    if (entry.m_timeMs > timeMS) break;
    found = entry;
  }
  return found;
}

// Finds the last entry strictly earlier than the given one, comparing times alone, so `entry` need
// not be in the set. With 0, 5000 and 9000, the entry at 5000 gives the one at 0, and the entry at
// 0 gives the null entry.
QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryBefore(
    const QVTNSwitchOverEntrySet& entries, const QVTNSwitchOverEntry& entry) {
  QVTNSwitchOverEntry found = NullSwitchOverEntry();
  for (const QVTNSwitchOverEntry& e : entries) {
    if (e.m_timeMs >= entry.m_timeMs) break;
    found = e;
  }
  return found;
}

// The first later entry in ascending order is the nearest one. An entry exactly at timeMS is
// skipped: with 0, 5000 and 9000, a time of 5000 gives 9000, and 9000 gives the null entry.
QVTNSwitchOverEntry QVTNVideoRenderer::GetSwitchOverEntryAfterTime(
    const QVTNSwitchOverEntrySet& entries, int timeMS) {
  for (const QVTNSwitchOverEntry& entry : entries) {
    if (entry.m_timeMs > timeMS) return entry;
  }
  return NullSwitchOverEntry();
}

// Strictly before, unlike GetSwitchOverEntryAtTime: a key exactly at timeMS is not returned, but
// the one preceding it.
QVTNPanZoomEntry QVTNVideoRenderer::GetPanZoomEntryBeforeTime(const QVTNPanZoomEntrySet& entries,
                                                              int timeMS) {
  QVTNPanZoomEntry found = NullPanZoomEntry();
  for (const QVTNPanZoomEntry& entry : entries) {
    if (entry.time >= timeMS) break;
    found = entry;
  }
  return found;
}

// Together with GetPanZoomEntryBeforeTime this brackets a time. A key exactly at timeMS is in
// neither answer.
QVTNPanZoomEntry QVTNVideoRenderer::GetPanZoomEntryAfterTime(const QVTNPanZoomEntrySet& entries,
                                                             int timeMS) {
  for (const QVTNPanZoomEntry& entry : entries) {
    if (entry.time > timeMS) return entry;
  }
  return NullPanZoomEntry();
}
