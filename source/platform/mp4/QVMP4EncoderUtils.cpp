/*
 * Makes an H.264 record fit for the encoder and derives the x264 parameters from the corrected
 * values. Refusal is decided before the first assignment, so a refused record keeps its values.
 */
#include "QVMP4EncoderUtils.h"

#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"

#include <cmath>

int32_t QVMP4EncoderUtils::RateFactorForQuality(int32_t quality) {
  if (quality <= 25) {
    return 28;
  }
  if (quality <= 50) {
    return 23;
  }
  return quality <= 75 ? 20 : 17;
}

QVErrorCodeEnum QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(
    IQVVideoEncoderSettings* settings, QVH264EncoderParams* encoderParams, bool refuseCorrections) {
  auto* h264 = dynamic_cast<QVH264VideoSettings*>(settings);
  if (!h264 || h264->m_width < 2 || h264->m_height < 2) {
    return kQVErrFailed;
  }
  // The finite test is needed beside the comparison, since infinity is greater than zero.
  const bool rateUsable = std::isfinite(h264->m_frameRate) && h264->m_frameRate > 0.0;
  const bool needsCorrection = h264->m_width % 2 || h264->m_height % 2 || !rateUsable;
  if (needsCorrection && refuseCorrections) {
    return kQVErrFailed;
  }
  // Sizes below 2 were refused above, so rounding down cannot reach 0: 3 becomes 2.
  h264->m_width -= h264->m_width % 2;
  h264->m_height -= h264->m_height % 2;
  if (!rateUsable) {
    h264->m_frameRate = 30.0;
  }
  if (encoderParams) {
    *encoderParams = QVH264EncoderParams();
    encoderParams->m_rateFactor = RateFactorForQuality(h264->m_quality);
    encoderParams->m_keyFrameInterval = h264->m_keyFrameInterval > 0 ? h264->m_keyFrameInterval : 0;
    encoderParams->m_level = h264->m_level;
  }
  return kQVErrSuccess;
}
