// Automatic annotation settings (settings keys ANNOTATION_* and LINE_ANNOTATION_*).
// Durations are 100-ns ticks; sizes are percentages of the frame.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>

class TENARECCORE_EXPORT QVTNAnnotationParams {
 public:
  QVTNAnnotationParams();
  QVTNAnnotationParams(const QVTNAnnotationParams& other);
  QVTNAnnotationParams& operator=(const QVTNAnnotationParams& other);
  ~QVTNAnnotationParams();

  uint64_t m_maxDuration = 50000000;     // 5 s
  uint64_t m_minDuration = 5000000;      // 0.5 s
  uint64_t m_minSeparation = 10000000;   // 1 s
  double m_maxWidthPercentage = 80.0;
  double m_maxHeightPercentage = 80.0;
  double m_minWidthPercentage = 5.0;
  double m_minHeightPercentage = 5.0;
  double m_extraScale = 1.0;
  double m_lineCorrelationTolerancePercentage = 20.0;
  double m_lineAngleToleranceDegrees = 0.0;
  int16_t m_lineAnnotationEnable = 0;
};
