// Camera encoder settings (settings keys WMV_*), read by the camera encoder.
#pragma once

#include "QVWindowsMediaExport.h"

class QVWINDOWSMEDIA_EXPORT QVEncoderParams {
 public:
  QVEncoderParams();
  QVEncoderParams(const QVEncoderParams& other);
  QVEncoderParams& operator=(const QVEncoderParams& other);
  ~QVEncoderParams();

  int m_keyFrameGap = 1;
  int m_complexity = 3;
  int m_quality = 100;
  bool m_isIndexFile = true;
  float m_frameDropFactor = 0.0f;
  bool m_isOverrideCameraTS = true;
};
