// The H.264 settings record of the MP4 writers. Callers reach it through
// IQVVideoEncoderSettings and test its kind with dynamic_cast; it is copied by value.
#pragma once

#include "IQVVideoEncoderSettings.h"
#include "QVMP4EncoderExport.h"

#include "QVIntRect.h"

#include <cstdint>

class QVMP4ENCODER_EXPORT QVH264VideoSettings : public IQVVideoEncoderSettings {
 public:
  QVH264VideoSettings();
  ~QVH264VideoSettings() override;
  QVH264VideoSettings(const QVH264VideoSettings&);
  QVH264VideoSettings& operator=(const QVH264VideoSettings&);

  double GetFrameRate() const override;

  int32_t m_width = 0;  // pixels, above 0; frames are cut or refused to fit (QVMP4Writer)
  int32_t m_height = 0;
  double m_frameRate = 30.0;       // frames per second
  bool m_boolOption = false;       // carried for the callers; the encoder does not read it
  int32_t m_keyFrameInterval = 0;  // frames between key frames; 0 or less: the encoder's own
  QVIntRect m_cropRect;            // source crop, read by the callers' frame resizer
  int32_t m_option1 = 0;           // carried for the callers; the encoder does not read it
  int32_t m_option2 = 2;           // carried for the callers; the encoder does not read it
  int32_t m_level = 41;            // H.264 level × 10 (41: level 4.1)
  int32_t m_quality = 50;          // 25, 50, 75 or 100; QVMP4EncoderUtils maps it to x264
};
