// A square wave as a 16-bit PCM WAV file, and the check that stereo 44,100 Hz samples hold
// it: a low square wave keeps its sign pattern through any resampling, so tests of sound
// that was converted compare signs away from the edges instead of exact values.
#pragma once

#include "WavBytes.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// `halves` half periods a second at +/-12000, for `seconds`, starting high.
inline std::string SquareWaveWav(uint32_t rate, uint16_t channels, double seconds, int halves) {
  std::string data;
  const auto frames = static_cast<uint32_t>(seconds * rate);
  for (uint32_t i = 0; i < frames; ++i) {
    const bool high = (static_cast<uint64_t>(i) * halves / rate) % 2 == 0;
    for (uint16_t c = 0; c < channels; ++c) {
      AppendLE(data, static_cast<uint16_t>(high ? 12000 : -12000), 2);
    }
  }
  return WavFile(WavChunk("fmt ", WavFormat(channels, rate, 16)) + WavChunk("data", data));
}

// Frames of interleaved 44,100 Hz stereo `samples` that differ from that wave (both
// channels beyond +/-8000 with its sign) for its `seconds`, or from silence after them, or
// whose channels differ; 2 ms either side of each edge are left out (the resampler rings).
inline int SquareWaveMismatches(const std::vector<int16_t>& samples, double seconds, int halves) {
  const double half = 1.0 / halves;
  int mismatches = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    const double t = static_cast<double>(i / 2) / 44100.0;
    const double fromEdge = std::fmod(t, half);
    if (fromEdge < 0.002 || fromEdge > half - 0.002) {
      continue;
    }
    const int16_t left = samples[i];
    if (t < seconds) {
      const bool high = static_cast<int>(t * halves) % 2 == 0;
      mismatches += high ? left < 8000 : left > -8000;
    } else {
      mismatches += left != 0;
    }
    mismatches += left != samples[i + 1];
  }
  return mismatches;
}

}  // namespace qvtest
