// One automatic annotation: a highlight stroke drawn over the presentation picture.
// Times are 100-ns ticks.
#pragma once

#include "TenarecCoreExport.h"

#include "QVRect.h"

#include <cstdint>

// Which stroke is drawn: 0 anticlockwise and 1 clockwise closed strokes, 2 to 5 lines.
enum QVTNAnnotationDirection : int {
  kQVTNAnnotationAntiClockwise = 0,
  kQVTNAnnotationClockwise = 1,
  kQVTNAnnotationLine2 = 2,
  kQVTNAnnotationLine3 = 3,
  kQVTNAnnotationLine4 = 4,
  kQVTNAnnotationLine5 = 5,
};

class TENARECCORE_EXPORT QVTNAnnotation {
 public:
  QVTNAnnotation() = default;
  QVTNAnnotation(const QVRect& rect, uint64_t timestampNS100, uint64_t durationNS100,
                 QVTNAnnotationDirection dir)
      : rectangle(rect), timestamp(timestampNS100), duration(durationNS100), direction(dir) {}

  bool operator==(const QVTNAnnotation& o) const {
    return rectangle == o.rectangle && timestamp == o.timestamp && duration == o.duration &&
           direction == o.direction;
  }
  bool operator!=(const QVTNAnnotation& o) const { return !(*this == o); }

  QVRect rectangle;  // presentation-picture coordinates
  uint64_t timestamp = 0;
  uint64_t duration = 0;
  QVTNAnnotationDirection direction = kQVTNAnnotationAntiClockwise;
};
