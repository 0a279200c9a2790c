/*
 * Lowers the quiet stretches of a recording in two stages. The first pass measures the RMS level
 * of each block, takes a low percentile of the levels as the noise floor and turns the levels into
 * gains. Reads then fetch frames from the source and scale them in place by those gains. Gains are
 * indexed by block number from the recording's start, so both stages must use the same frame
 * count.
 */
#include "detail/QVNoiseReducer.h"

#include "QVAudioFormat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int64_t kBlockFrames = 441;  // 10 ms
// 441000 frames, ten seconds, are held at a time, so the sample buffer does not grow with the
// recording.
constexpr int64_t kBlocksPerRead = 1000;
constexpr double kFloorPercentile = 0.1;
constexpr double kThresholdOverFloor = 2.0;
constexpr double kMinimumGain = 0.1;
constexpr double kSilentRMS = 1.0;  // digital silence has no noise to reduce

}  // namespace

bool QVNoiseReductionGains(int64_t frames, const QVFrameReader& read, std::vector<double>& gains) {
  // Rounded up so a short tail gets its own block: 1000 frames make three blocks, the last of 118
  // frames.
  const int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
  std::vector<double> rms(static_cast<size_t>(blocks), 0.0);
  if (blocks == 0) {
    gains.clear();
    return true;
  }
  std::vector<int16_t> chunk;
  for (int64_t at = 0; at < blocks; at += kBlocksPerRead) {
    const int64_t from = at * kBlockFrames;
    const int64_t to = std::min(frames, from + kBlocksPerRead * kBlockFrames);
    chunk.resize(static_cast<size_t>(to - from) * kQVAudioClipChannels);
    if (!read(from, to - from, chunk.data())) return false;
    for (int64_t b = at; b < std::min(blocks, at + kBlocksPerRead); ++b) {
      const size_t begin = static_cast<size_t>((b - at) * kBlockFrames * kQVAudioClipChannels);
      // The last block may be short; its mean is taken over the samples it has, at least one
      // frame.
      const size_t end =
          std::min(chunk.size(), begin + static_cast<size_t>(kBlockFrames * kQVAudioClipChannels));
      double sum = 0.0;
      for (size_t i = begin; i < end; ++i) sum += static_cast<double>(chunk[i]) * chunk[i];
      rms[static_cast<size_t>(b)] = std::sqrt(sum / static_cast<double>(end - begin));
    }
  }
  // nth_element reorders its input, while rms must stay in time order to become the gains.
  std::vector<double> sorted = rms;
  // For 101 blocks k is 10, so the floor is the eleventh lowest level.
  const size_t k = static_cast<size_t>(kFloorPercentile * static_cast<double>(blocks - 1));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
  const double threshold = std::max(sorted[k], kSilentRMS) * kThresholdOverFloor;
  for (double& value : rms) {
    // With a floor of 50 the threshold is 100: a block at 100 or more keeps gain 1, one at 50 gets
    // 0.25, and one at 20 would get 0.04 but is held at 0.1.
    const double ratio = value / threshold;
    value = ratio >= 1.0 ? 1.0 : std::max(kMinimumGain, ratio * ratio);
  }
  gains = std::move(rms);
  return true;
}

void QVApplyNoiseReductionGains(const std::vector<double>& gains, int64_t frames, int64_t first,
                                int64_t count, int16_t* stereo) {
  for (int64_t f = std::max<int64_t>(first, 0); f < std::min(first + count, frames); ++f) {
    const int64_t b = f / kBlockFrames;
    const int64_t from = b * kBlockFrames;
    const int64_t to = std::min(frames, from + kBlockFrames);
    // The first block has none before it, so its ramp starts from full level.
    const double gain = b == 0 ? 1.0 : gains[static_cast<size_t>(b - 1)];
    const double target = gains[static_cast<size_t>(b)];
    // The ramp depends on the frame's place in the recording, not on where the read began, so
    // splitting a read changes nothing. The block's last frame reaches the target exactly, even in
    // a short last block.
    const double g = gain + (target - gain) * static_cast<double>(f - from + 1) /
                                static_cast<double>(to - from);
    for (int c = 0; c < kQVAudioClipChannels; ++c) {
      int16_t& s = stereo[(f - first) * kQVAudioClipChannels + c];
      // Gains lie between 0.1 and 1, so the product stays within 16 bits.
      s = static_cast<int16_t>(std::lround(s * g));
    }
  }
}

std::shared_ptr<QVNoiseReducedFrames> QVNoiseReducedFrames::Make(
    std::shared_ptr<const QVAudioFrameSource> source,
    const std::function<bool(int64_t framesDone)>& goOn) {
  std::vector<double> gains;
  // The reader reports progress after the samples have arrived, and a false from goOn ends the
  // pass before gains is filled. It borrows source by reference, so source is moved away only
  // after the pass.
  const bool whole = QVNoiseReductionGains(
      source->GetFrameCount(),
      [&source, &goOn](int64_t first, int64_t count, int16_t* out) {
        source->Read(first, count, out);
        return goOn(first + count);
      },
      gains);
  if (!whole) return nullptr;
  return std::shared_ptr<QVNoiseReducedFrames>(
      new QVNoiseReducedFrames(std::move(source), std::move(gains)));
}

QVNoiseReducedFrames::QVNoiseReducedFrames(std::shared_ptr<const QVAudioFrameSource> source,
                                           std::vector<double> gains)
    : m_source(std::move(source)), m_gains(std::move(gains)) {}

void QVNoiseReducedFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  m_source->Read(first, count, out);
  QVApplyNoiseReductionGains(m_gains, GetFrameCount(), first, count, out);
}
