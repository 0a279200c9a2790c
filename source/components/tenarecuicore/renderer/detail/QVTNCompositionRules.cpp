#include "QVTNCompositionRules.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"

#include "QVInterpolator.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsNull(const QVTNPanZoomEntry& key) { return key.time == -1; }

}  // namespace

int QVTNPanZoomDurationMS(const QVTNPanZoomEntry& key) { return key.MoveLengthMS(); }

QVTNPanZoomEntry QVTNCurrentPanZoomKey(const QVTNPanZoomEntry& previous,
                                       const QVTNPanZoomEntry& next, int timeMS) {
  // In 64 bits: a key's time less its move's length stays in range whatever the time.
  const int64_t nextDuration = QVTNPanZoomDurationMS(next);
  const int64_t moveStart = static_cast<int64_t>(next.time) - nextDuration;
  if ((IsNull(previous) && IsNull(next)) || (IsNull(previous) && timeMS < moveStart)) {
    return QVTNPanZoomEntry(timeMS, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0);
  }
  if (!IsNull(next) && timeMS >= moveStart) {
    // The move toward the next key is under way; a move that takes no time (speed 5) has
    // reached the key.
    const QVTNPanZoomEntry& from = IsNull(previous) ? kNullPanZoomEntry : previous;
    const float fraction =
        nextDuration > 0
            ? std::min(1.0f, static_cast<float>(timeMS - moveStart) / static_cast<float>(nextDuration))
            : 1.0f;
    return QVTNPanZoomEntry(timeMS, next.speed,
                            QVInterpolator::Interpolate(from.x, next.x, static_cast<double>(fraction)),
                            QVInterpolator::Interpolate(from.y, next.y, static_cast<double>(fraction)),
                            QVInterpolator::Interpolate(from.zoom, next.zoom, static_cast<double>(fraction)));
  }
  return QVTNPanZoomEntry(timeMS, previous.speed, previous.x, previous.y, previous.zoom);
}
