// The recorded mouse positions and control-key states of one screen recording, in time
// order, as the annotation generator reads them. Filled by QVTNUtils::GetVideoMouseData.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>
#include <vector>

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

  std::vector<QVMouseSample> m_mouseSamples;
  std::vector<QVCtrlKeySample> m_ctrlKeySamples;
};
