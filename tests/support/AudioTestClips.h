// Small audio fixtures for the audio layer and the editing audio: stereo 16-bit frames
// with a recognisable value per frame, as WAV bytes, and a test clock the silent sink
// follows. Header-only.
#pragma once

#include "WavBytes.h"

#include "QVTime.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// `frames` stereo frames: left = value, right = -value.
inline std::vector<int16_t> ConstantStereo(int64_t frames, int16_t value) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    samples[2 * i] = value;
    samples[2 * i + 1] = static_cast<int16_t>(-value);
  }
  return samples;
}

// A canonical 16-bit PCM WAV file of the samples.
inline std::string Pcm16Wav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  return WavFile(WavChunk("fmt ", WavFormat(channels, rate, 16)) + WavChunk("data", data));
}

// Replaces the foundation's clock for the test's life; starts at 0 and moves only when told.
class ManualClock {
 public:
  ManualClock() {
    QVTime::SetClockForTesting([this] { return m_now.load(); });
  }
  ~ManualClock() { QVTime::SetClockForTesting(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void SetMS(uint64_t ms) { m_now = ms * 10000; }

 private:
  std::atomic<uint64_t> m_now{0};
};

}  // namespace qvtest
