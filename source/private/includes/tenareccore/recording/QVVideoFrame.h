// A camera frame handed to the camera-frame receiver. The buffer is not owned: a copy
// points at the same pixels.
#pragma once

#include "TenarecCoreExport.h"

#include <cstddef>

class TENARECCORE_EXPORT QVVideoFrame {
 public:
  QVVideoFrame();
  QVVideoFrame(const QVVideoFrame& other);
  QVVideoFrame& operator=(const QVVideoFrame& other);
  ~QVVideoFrame();

  unsigned char* m_pBuffer = nullptr;
  size_t m_size = 0;  // bytes
};
