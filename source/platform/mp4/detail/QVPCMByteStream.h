// Turns PCM that arrives in blocks cut anywhere (not only between sample frames) into whole
// sample frames of signed 16-bit little-endian samples, with each block's gain applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QVPCMByteStream {
 public:
  explicit QVPCMByteStream(int channels);

  // Appends the sample frames completed by `bytes` to `out`. A sample frame begun in an
  // earlier block gets the gain of the block that completes it. Results are rounded and
  // clipped to the 16-bit range. The gain must be finite.
  void Append(const uint8_t* bytes, size_t size, float gain, std::vector<int16_t>& out);
  // Bytes of an unfinished sample frame held for the next block.
  size_t GetPendingBytes() const { return m_pendingSize; }

 private:
  void AppendFrames(const uint8_t* bytes, size_t frames, float gain,
                    std::vector<int16_t>& out) const;

  size_t m_frameBytes;
  std::vector<uint8_t> m_pending;
  size_t m_pendingSize = 0;
};
