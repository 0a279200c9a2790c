// The capture stamp the synthetic screen and camera draw into their pictures: the time the
// picture was captured, in milliseconds, as a band of black and white blocks across the top
// (most significant bit on the left). Blocks, not digits, so that a reader of the encoded
// video gets the time back exactly: each block is wide and tall enough to survive the
// encoders' compression, and is read at its centre.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qvcapturestamp {

constexpr int kBits = 24;  // 2^24 ms: four and a half hours

inline int BlockWidth(int width) { return std::max(1, width / kBits); }
inline int BandHeight(int height) { return std::max(1, std::min(height, std::max(8, height / 12))); }

// Calls `paint(x, y, white)` for every pixel of the band.
template <typename Paint>
void Draw(uint64_t milliseconds, int width, int height, Paint paint) {
  const int block = BlockWidth(width);
  const int band = BandHeight(height);
  for (int y = 0; y < band; ++y) {
    for (int x = 0; x < std::min(width, block * kBits); ++x) {
      const int bit = kBits - 1 - x / block;
      paint(x, y, ((milliseconds >> bit) & 1u) != 0);
    }
  }
}

// The milliseconds of a picture's band; `luma(x, y)` gives a pixel's brightness (0..255).
template <typename Luma>
uint64_t Read(int width, int height, Luma luma) {
  const int block = BlockWidth(width);
  const int y = BandHeight(height) / 2;
  uint64_t milliseconds = 0;
  for (int i = 0; i < kBits; ++i) {
    milliseconds = (milliseconds << 1) | (luma(i * block + block / 2, y) >= 128 ? 1u : 0u);
  }
  return milliseconds;
}

}  // namespace qvcapturestamp
