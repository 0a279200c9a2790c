/*
 * Joins blocks of 16-bit PCM bytes into whole frames. Append first completes the frame left in
 * m_pending, then converts the frames lying wholly inside the block straight from the caller's
 * memory, and keeps the tail for the next call. Held bytes carry over between calls, so blocks
 * must come in stream order, with one object per stream.
 */
#include "detail/QVPCMByteStream.h"

#include <algorithm>
#include <cmath>

// Counts below 1 are taken as one channel. m_pending is sized from m_frameBytes, so that member
// must stay declared first.
QVPCMByteStream::QVPCMByteStream(int channels)
    : m_frameBytes(static_cast<size_t>(std::max(channels, 1)) * 2), m_pending(m_frameBytes) {}

void QVPCMByteStream::Append(const uint8_t* bytes, size_t size, float gain,
                             std::vector<int16_t>& out) {
  if (m_pendingSize > 0) {
    const size_t take = std::min(size, m_frameBytes - m_pendingSize);
    std::copy(bytes, bytes + take, m_pending.begin() + static_cast<ptrdiff_t>(m_pendingSize));
    m_pendingSize += take;
    bytes += take;
    size -= take;
    if (m_pendingSize < m_frameBytes) {
      return;
    }
    AppendFrames(m_pending.data(), 1, gain, out);
    m_pendingSize = 0;
  }
  // With two channels a frame is 4 bytes: 10 bytes give 2 frames and leave 2 bytes pending.
  const size_t frames = size / m_frameBytes;
  AppendFrames(bytes, frames, gain, out);
  const size_t rest = size - frames * m_frameBytes;
  std::copy(bytes + frames * m_frameBytes, bytes + size, m_pending.begin());
  m_pendingSize = rest;
}

void QVPCMByteStream::AppendFrames(const uint8_t* bytes, size_t frames, float gain,
                                   std::vector<int16_t>& out) const {
  const size_t count = frames * (m_frameBytes / 2);
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    // Little-endian whatever the machine: the bytes are a file format, not memory.
    const auto value = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i]) |
                                            static_cast<uint16_t>(bytes[2 * i + 1]) << 8);
    if (gain == 1.0f) {
      out.push_back(value);
      continue;
    }
    // The clamp must come before the cast, as an out-of-range float has no defined int16_t value:
    // 30000 at gain 2 is stored as 32767.
    const float scaled = std::nearbyint(static_cast<float>(value) * gain);
    out.push_back(static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f)));
  }
}
