/*
 * Reads and writes share one position over a growable byte string. Each call first checks the
 * closed flag, so after Close nothing moves the position or changes the bytes.
 */
#include "QVMemoryStream.h"

#include <algorithm>
#include <cstring>

uint64_t QVMemoryStream::Read(void* buffer, uint64_t size) {
  if (m_closed || m_position >= m_bytes.size()) {
    return 0;
  }
  const uint64_t count = std::min<uint64_t>(size, m_bytes.size() - m_position);
  std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(count));
  m_position += count;
  return count;
}

uint64_t QVMemoryStream::Write(const void* buffer, uint64_t size) {
  if (m_closed || size == 0) {
    return 0;
  }
  // Overwrites in place and grows the string only past its end: 4 bytes written at position 8 of a
  // 10-byte stream make it 12 long.
  const uint64_t end = m_position + size;
  if (end > m_bytes.size()) {
    m_bytes.resize(static_cast<size_t>(end));
  }
  std::memcpy(&m_bytes[static_cast<size_t>(m_position)], buffer, static_cast<size_t>(size));
  m_position = end;
  return size;
}

bool QVMemoryStream::Seek(int64_t offset, QVStreamSeekOrigin origin) {
  uint64_t target = 0;
  if (m_closed ||
      !SeekTarget(m_position, m_bytes.size(), offset, origin, m_bytes.size(), target)) {
    return false;
  }
  m_position = target;
  return true;
}

bool QVMemoryStream::Close() {
  // Only the first Close returns true.
  const bool wasOpen = !m_closed;
  m_closed = true;
  return wasOpen;
}
