// The recorded mouse positions and control-key states of one screen recording, in time
// order, as the annotation generator reads them. Filled by QVTNUtils::GetVideoMouseData.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>
#include <vector>

struct QVRect;

struct QVMouseSample {
  double x = 0.0;
  double y = 0.0;
  uint64_t time = 0;   // 100-ns units from the start of the recording
  uint64_t index = 0;  // the sample's position in the list
};

struct QVCtrlKeySample {
  int16_t state = 0;  // non-zero while the key is held
  uint64_t time = 0;  // 100-ns units
};

class TENARECCORE_EXPORT QVMouseCoordinateHolder {
 public:
  // Appends the sample only when the list is empty or it is later than the last one.
  void AddCtrlKeySample(int16_t state, uint64_t time);

  // The bounding box of the mouse samples first to last inclusive; `rect` is left as it
  // was when `last` is past the end.
  void GetBoundingRect(uint64_t first, uint64_t last, QVRect& rect) const;
  // 1 when the stroke first to last turns clockwise on screen (y downwards), else 0 (also
  // when `last` is past the end). The turn is judged from the second sample on.
  int IsClockwiseStroke(uint64_t first, uint64_t last) const;

  std::vector<QVMouseSample> m_mouseSamples;
  std::vector<QVCtrlKeySample> m_ctrlKeySamples;
};
