// A picture held in memory as one block of bytes; a video sample can own one in place of
// a raw buffer. Deleted through its virtual destructor by whoever owns it.
#pragma once

#include "QVMediaFrameworkExport.h"

#include <cstdint>
#include <vector>

class QVMEDIAFRAMEWORK_EXPORT QVBitmapData {
 public:
  QVBitmapData() = default;
  // A copy of `size` bytes (zeroed when `bytes` is null).
  QVBitmapData(const unsigned char* bytes, uint32_t size);
  virtual ~QVBitmapData();
  QVBitmapData(const QVBitmapData&) = delete;
  QVBitmapData& operator=(const QVBitmapData&) = delete;

  virtual unsigned char* GetDataBuffer();
  uint32_t GetDataSize() const { return static_cast<uint32_t>(m_bytes.size()); }

 private:
  std::vector<unsigned char> m_bytes;
};
