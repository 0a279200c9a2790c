// The video details a frame decoder reports: size, rate, duration, frame count and the
// key-frame and frame-time tables. Copied whole by GetMediaDetails.
#pragma once

#include "QVMediaFrameworkExport.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QVMEDIAFRAMEWORK_EXPORT IQVVideoDecoderData {
 public:
  IQVVideoDecoderData() = default;
  virtual ~IQVVideoDecoderData();
  IQVVideoDecoderData(const IQVVideoDecoderData&) = default;
  IQVVideoDecoderData& operator=(const IQVVideoDecoderData&) = default;

  int32_t m_width = -1;
  int32_t m_height = -1;
  int32_t m_bitsPerPixel = -1;
  double m_frameRate = -1.0;
  double m_durationSec = -1.0;
  int64_t m_frameCount = -1;
  int32_t m_frameSizeBytes = -1;           // bytes of one decoded frame
  std::vector<int32_t> m_keyFrameNumbers;  // ascending
  bool m_isConstantFrameRate = true;
  std::set<uint64_t> m_keyFrameTimes;      // 100-ns units
  std::map<uint64_t, int64_t> m_frameTimes;  // time (100 ns) -> frame number
};
