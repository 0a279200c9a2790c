/*
 * Owns a copy of a bitmap's bytes, or `size` zeros for a null source; an empty one gives a null
 * buffer.
 */
#include "QVBitmapData.h"

#include <cstring>

QVBitmapData::QVBitmapData(const unsigned char* bytes, uint32_t size) : m_bytes(size, 0) {
  if (bytes != nullptr && size > 0) {
    std::memcpy(m_bytes.data(), bytes, size);
  }
}

QVBitmapData::~QVBitmapData() = default;

unsigned char* QVBitmapData::GetDataBuffer() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
