#include "QVTNCompositionRules.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"

#include "QVInterpolator.h"

namespace {

bool IsNull(const QVTNPanZoomEntry& key) { return key.time == -1; }

}  // namespace

int QVTNPanZoomDurationMS(const QVTNPanZoomEntry& key) {
  return 2000 - (static_cast<int>(key.speed) - 1) * 2000 / 4;
}

QVTNPanZoomEntry QVTNCurrentPanZoomKey(const QVTNPanZoomEntry& previous,
                                       const QVTNPanZoomEntry& next, int timeMS) {
  const int nextDuration = QVTNPanZoomDurationMS(next);
  if ((IsNull(previous) && IsNull(next)) ||
      (IsNull(previous) && timeMS < next.time - nextDuration)) {
    return QVTNPanZoomEntry(timeMS, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0);
  }
  if (!IsNull(next) && timeMS >= next.time - nextDuration) {
    // The move toward the next key is under way (its length is not 0 here: the next key
    // lies after timeMS).
    const QVTNPanZoomEntry& from = IsNull(previous) ? kNullPanZoomEntry : previous;
    const float fraction = static_cast<float>(timeMS - next.time + nextDuration) /
                           static_cast<float>(nextDuration);
    return QVTNPanZoomEntry(timeMS, next.speed,
                            QVInterpolator::Interpolate(from.x, next.x, static_cast<double>(fraction)),
                            QVInterpolator::Interpolate(from.y, next.y, static_cast<double>(fraction)),
                            QVInterpolator::Interpolate(from.zoom, next.zoom, static_cast<double>(fraction)));
  }
  return QVTNPanZoomEntry(timeMS, previous.speed, previous.x, previous.y, previous.zoom);
}
