// One pan-and-zoom key of a picture: from its time on, the picture moves to the pan point
// (x, y) at the zoom, at the key's speed. Ordered by time.
#pragma once

#include "tenareccore/base/QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVReal.h"

#include <set>

class TENARECCORE_EXPORT QVTNPanZoomEntry {
 public:
  QVTNPanZoomEntry() = default;
  QVTNPanZoomEntry(int timeMS, QVTNPanZoomSpeed speedCode, QVReal panX, QVReal panY,
                   QVReal zoomLevel)
      : time(timeMS), speed(speedCode), x(panX), y(panY), zoom(zoomLevel) {}
  QVTNPanZoomEntry(const QVTNPanZoomEntry& other) = default;
  // Assigning a key to itself is reported as a fault and copies nothing.
  QVTNPanZoomEntry& operator=(const QVTNPanZoomEntry& other);

  bool operator<(const QVTNPanZoomEntry& o) const { return time < o.time; }
  // Same time and speed, and x, y and zoom each within 0.00001.
  bool operator==(const QVTNPanZoomEntry& o) const;
  bool operator!=(const QVTNPanZoomEntry& o) const { return !(*this == o); }

  // The length of the move toward this key, which ends at its time: speed 1 gives 2000 ms,
  // 0 gives 2500, 2 gives 1500, 3 gives 1000, 5 none. A speed past the codes there are
  // (which the loader and the calls refuse) is held to the nearest, so that no length is
  // negative.
  int MoveLengthMS() const;

  // The values a key may hold, where it enters from a project file or a call: the pan point
  // in picture fractions, each from 0 to 1, and a zoom of 0 (sent by the page for "not
  // zoomed", shown as 1) or from 1 (the whole picture) to 20 (the page's smallest window, a
  // twentieth of the picture). Outside them the window would leave the picture or the
  // numbers stop meaning a place.
  static constexpr double kLowestPan = 0.0;
  static constexpr double kHighestPan = 1.0;
  static constexpr double kLowestZoom = 1.0;
  static constexpr double kHighestZoom = 20.0;
  static bool IsPan(double value) { return value >= kLowestPan && value <= kHighestPan; }
  static bool IsZoom(double value) {
    return value == 0.0 || (value >= kLowestZoom && value <= kHighestZoom);
  }

  int time = 0;  // ms
  QVTNPanZoomSpeed speed = kQVTNPanZoomSpeedNone;
  QVReal x = 0.0;
  QVReal y = 0.0;
  QVReal zoom = 1.0;  // 1.0: not zoomed
};

using QVTNPanZoomEntrySet = std::set<QVTNPanZoomEntry>;
