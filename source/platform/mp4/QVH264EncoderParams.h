// The x264 parameters the MP4 writers derive from an H.264 settings record
// (QVMP4EncoderUtils::CheckAndCorrectEncoderSettings), for callers that want to know them
// (a benchmark encoding the same way with another tool).
#pragma once

#include <cstdint>
#include <string>

struct QVH264EncoderParams {
  int32_t m_rateFactor = 23;  // x264 constant rate factor
  std::string m_preset = "veryfast";
  int32_t m_threadCount = 0;       // 0: x264 picks from the number of cores
  int32_t m_keyFrameInterval = 0;  // 0: x264's own (250 frames)
  int32_t m_level = 41;            // level_idc
};
