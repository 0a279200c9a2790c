// One recorded mouse state of a recorded MP4: where the pointer pointed (the cursor image's
// top-left corner on the screen plus its hot spot, in whole pixels), which cursor image it
// showed and the button state. The decoders keep these in a map by time.
#pragma once

#include "QVMouseButtonEnum.h"

#include <cstdint>

struct QVRDMP4MouseData {
  uint64_t m_time = 0;  // 100-ns units from the start of the recording
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_cursorId = -1;  // id in the cursor-image table; -1: no image recorded
  int16_t m_show = 1;       // 0 while the pointer is hidden
  QVMouseButtonEnum m_button = kQVMouseButtonNone;
  uint32_t m_clickCount = 0;
};
