// Checks of the MP4 library's settings records.
#pragma once

#include "QVMP4EncoderExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

class IQVVideoEncoderSettings;
struct QVH264EncoderParams;

class QVMP4ENCODER_EXPORT QVMP4EncoderUtils {
 public:
  // Makes an H.264 record encodable: an odd width or height loses its last pixel (1281 →
  // 1280, so a frame of the old size is cut, never stretched), and a frame rate that is
  // zero, negative or not finite becomes 30. With `refuseCorrections` a record that would
  // need one is left as it is and refused instead. When `encoderParams` is given it
  // receives the x264 parameters the writers use for the (corrected) record; the quality
  // maps to the rate factor: up to 25 → 28, up to 50 → 23, up to 75 → 20, above → 17.
  // 0 on success; 1 for a null record, one that is not a QVH264VideoSettings, a width or
  // height below 2, or a refused correction.
  static QVErrorCodeEnum CheckAndCorrectEncoderSettings(IQVVideoEncoderSettings* settings,
                                                        QVH264EncoderParams* encoderParams,
                                                        bool refuseCorrections);
  static int32_t RateFactorForQuality(int32_t quality);
};
