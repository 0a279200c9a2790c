#include "detail/QVSpeechPieces.h"

#include "detail/QVSpeechAudio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kFrameSamples = 10 * kQVSpeechSamplesPerMS;
constexpr size_t kPauseFrames = 50;    // 500 ms
constexpr size_t kPaddingFrames = 20;  // 200 ms: the decoder needs silence around the words
constexpr size_t kShortestFrames = 5;  // a click of less than 50 ms is no speech
constexpr double kSilenceFloorDB = -60.0;
// Speech is what comes within this much of the loudest frame, and clearly above the noise
// floor (the quietest tenth of the frames).
constexpr double kSpeechRangeDB = 35.0;
constexpr double kAboveFloorDB = 10.0;

double FrameLevelDB(const int16_t* samples, size_t count) {
  double energy = 0;
  for (size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  const double mean = energy / static_cast<double>(count) / (32768.0 * 32768.0);
  return 10.0 * std::log10(mean + 1e-14);
}

}  // namespace

std::vector<QVSpeechPiece> QVFindSpeechPieces(const std::vector<int16_t>& samples) {
  const size_t frames = samples.size() / kFrameSamples;
  if (frames == 0) return {};
  std::vector<double> levels(frames);
  for (size_t f = 0; f < frames; ++f) {
    levels[f] = FrameLevelDB(samples.data() + f * kFrameSamples, kFrameSamples);
  }
  const double peak = *std::max_element(levels.begin(), levels.end());
  if (peak < kSilenceFloorDB) return {};
  std::vector<double> sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + frames / 10, sorted.end());
  const double floor = sorted[frames / 10];
  const double threshold =
      std::max({peak - kSpeechRangeDB, floor + kAboveFloorDB, kSilenceFloorDB});

  // Runs of speech frames [first, end), joined across gaps shorter than a pause.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t f = 0; f < frames; ++f) {
    if (levels[f] < threshold) continue;
    if (!runs.empty() && f - runs.back().second < kPauseFrames) {
      runs.back().second = f + 1;
    } else {
      runs.emplace_back(f, f + 1);
    }
  }
  std::vector<QVSpeechPiece> pieces;
  for (const auto& [first, end] : runs) {
    if (end - first < kShortestFrames) continue;
    // Runs are at least a pause apart, so the padding of two neighbours never overlaps.
    const size_t from = (first > kPaddingFrames ? first - kPaddingFrames : 0) * kFrameSamples;
    const size_t to = std::min(samples.size(), (end + kPaddingFrames) * kFrameSamples);
    pieces.push_back({from, to - from});
  }
  return pieces;
}
