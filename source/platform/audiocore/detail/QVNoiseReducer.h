// The noise-reducing importer's filter: a downward expander that lowers the stretches
// whose level stays near the recording's noise floor. Its gains come from one pass over
// the whole recording; they are applied to any stretch of it as it is read.
#pragma once

#include "detail/QVAudioFrameSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Reads `count` stereo frames from frame `first` into `out`; false stops the pass.
using QVFrameReader = std::function<bool(int64_t first, int64_t count, int16_t* out)>;

// The target gain of each 10 ms block of a recording of `frames` stereo frames at 44100 Hz;
// false, the gains unset, when `read` stopped the pass.
bool QVNoiseReductionGains(int64_t frames, const QVFrameReader& read, std::vector<double>& gains);
// Applies the gains to frames [first, first + count) of that recording, held in `stereo`:
// within each block the gain moves linearly from the block before's to its own, so no step
// is heard.
void QVApplyNoiseReductionGains(const std::vector<double>& gains, int64_t frames, int64_t first,
                                int64_t count, int16_t* stereo);

// A source's frames noise-reduced as they are read; the gains are found when it is made
// (one read of the whole source, in pieces).
class QVNoiseReducedFrames : public QVAudioFrameSource {
 public:
  // Told the frames read so far after each piece; null when it answered false (stop).
  static std::shared_ptr<QVNoiseReducedFrames> Make(
      std::shared_ptr<const QVAudioFrameSource> source,
      const std::function<bool(int64_t framesDone)>& goOn);
  int64_t GetFrameCount() const override { return m_source->GetFrameCount(); }
  void Read(int64_t first, int64_t count, int16_t* out) const override;

 private:
  QVNoiseReducedFrames(std::shared_ptr<const QVAudioFrameSource> source,
                       std::vector<double> gains);

  std::shared_ptr<const QVAudioFrameSource> m_source;
  std::vector<double> m_gains;
};
