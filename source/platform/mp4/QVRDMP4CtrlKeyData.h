// One recorded control-key state of a recorded MP4. The decoders keep these in a map by time.
#pragma once

#include <cstdint>

struct QVRDMP4CtrlKeyData {
  uint64_t m_time = 0;    // 100-ns units from the start of the recording
  int16_t m_pressed = 0;  // non-zero while the control key is down
};
