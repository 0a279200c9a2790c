// Camera encoder settings (settings keys WMV_*), read by the camera encoder.
#pragma once

#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVEncoderParams {
 public:
  QVEncoderParams();
  QVEncoderParams(const QVEncoderParams& other);
  QVEncoderParams& operator=(const QVEncoderParams& other);
  ~QVEncoderParams();

  int m_keyFrameGap = 1;
  int m_complexity = 3;
  int m_quality = 100;
  bool m_indexFile = true;
  float m_frameDropFactor = 0.0f;
  bool m_overrideCameraTimeStamps = true;
};
