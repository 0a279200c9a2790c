/*
 * Assigns, compares and times a single pan/zoom key; assigning a key to itself is reported and
 * changes nothing.
 */
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

#include "QVAssert.h"

#include <algorithm>
#include <cmath>

QVTNPanZoomEntry& QVTNPanZoomEntry::operator=(const QVTNPanZoomEntry& other) {
  if (this == &other) {
    QV_ASSERT_FAILED("Self assignment in QVTNPanZoomEntry& operator=");
    return *this;
  }
  time = other.time;
  speed = other.speed;
  x = other.x;
  y = other.y;
  zoom = other.zoom;
  return *this;
}

bool QVTNPanZoomEntry::operator==(const QVTNPanZoomEntry& o) const {
  const double kTolerance = 0.00001;
  // Time and speed must match exactly; only the real-valued fields get a tolerance.
  return time == o.time && speed == o.speed && std::fabs(x - o.x) < kTolerance &&
         std::fabs(y - o.y) < kTolerance && std::fabs(zoom - o.zoom) < kTolerance;
}

int QVTNPanZoomEntry::MoveLengthMS() const {
  const int code = std::clamp(static_cast<int>(speed), static_cast<int>(kQVTNPanZoomSpeedNone),
                              static_cast<int>(kQVTNPanZoomSpeed5));
  // Code 1 gives 2000 ms and each step up takes off 500, so code 3 gives 1000.
  return 2000 - (code - 1) * 2000 / 4;
}
