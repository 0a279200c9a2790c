#include "detail/QVNoiseReducer.h"

#include "QVAudioFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kBlockFrames = 441;  // 10 ms
constexpr double kFloorPercentile = 0.1;
constexpr double kThresholdOverFloor = 2.0;
constexpr double kMinimumGain = 0.1;
constexpr double kSilentRMS = 1.0;  // digital silence has no noise to reduce

}  // namespace

void QVReduceNoise(std::vector<int16_t>& stereo) {
  const size_t frames = stereo.size() / kQVAudioClipChannels;
  const size_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
  if (blocks == 0) return;
  std::vector<double> rms(blocks, 0.0);
  for (size_t b = 0; b < blocks; ++b) {
    const size_t from = b * kBlockFrames * kQVAudioClipChannels;
    const size_t to = std::min(stereo.size(), from + kBlockFrames * kQVAudioClipChannels);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
    rms[b] = std::sqrt(sum / static_cast<double>(to - from));
  }
  std::vector<double> sorted = rms;
  const size_t k = static_cast<size_t>(kFloorPercentile * (blocks - 1));
  std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
  const double threshold = std::max(sorted[k], kSilentRMS) * kThresholdOverFloor;

  // The gain of each block, reached by a linear ramp over the block so no step is heard.
  double gain = 1.0;
  for (size_t b = 0; b < blocks; ++b) {
    const double ratio = rms[b] / threshold;
    const double target = ratio >= 1.0 ? 1.0 : std::max(kMinimumGain, ratio * ratio);
    const size_t from = b * kBlockFrames;
    const size_t to = std::min(frames, from + kBlockFrames);
    for (size_t f = from; f < to; ++f) {
      const double g = gain + (target - gain) * static_cast<double>(f - from + 1) / (to - from);
      for (int c = 0; c < kQVAudioClipChannels; ++c) {
        int16_t& s = stereo[f * kQVAudioClipChannels + c];
        s = static_cast<int16_t>(std::lround(s * g));
      }
    }
    gain = target;
  }
}
