#include "detail/QVSpeechPieces.h"

#include "detail/QVSpeechAudio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kFrameSamples = 10 * kQVSpeechSamplesPerMS;
constexpr size_t kPauseFrames = 50;       // 500 ms
constexpr size_t kPaddingFrames = 20;     // 200 ms: the decoder needs silence around the words
constexpr size_t kShortestFrames = 5;     // a click of less than 50 ms is no speech
constexpr size_t kLongestFrames = 2000;   // 20 s
constexpr double kSilenceFloorDB = -60.0;
// Speech is what comes within this much of the loudest frame, and clearly above the noise
// floor (the quietest tenth of the frames).
constexpr double kSpeechRangeDB = 35.0;
constexpr double kAboveFloorDB = 10.0;
// The histogram's range and step: a frame's level lies between -140 dBFS (digital silence)
// and 0 dBFS (a full-scale square wave).
constexpr double kLowestDB = -141.0;
constexpr double kHighestDB = 1.0;
constexpr double kStepDB = 0.01;

double FrameLevelDB(const int16_t* samples, size_t count) {
  double energy = 0;
  for (size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  const double mean = energy / static_cast<double>(count) / (32768.0 * 32768.0);
  return 10.0 * std::log10(mean + 1e-14);
}

size_t HistogramBins() { return static_cast<size_t>((kHighestDB - kLowestDB) / kStepDB) + 1; }

// Hands the whole frames of `samples` to `frame`, keeping a frame's start in `partial` for
// the next call.
template <typename FrameFn>
void ForEachFrame(const int16_t* samples, size_t count, std::vector<int16_t>& partial,
                  FrameFn&& frame) {
  size_t at = 0;
  if (!partial.empty()) {
    const size_t take = std::min(count, kFrameSamples - partial.size());
    partial.insert(partial.end(), samples, samples + take);
    at = take;
    if (partial.size() < kFrameSamples) return;
    frame(partial.data());
    partial.clear();
  }
  for (; at + kFrameSamples <= count; at += kFrameSamples) frame(samples + at);
  partial.assign(samples + at, samples + count);
}

}  // namespace

QVSpeechLevels::QVSpeechLevels() : m_histogram(HistogramBins()), m_peakDB(kLowestDB) {}

void QVSpeechLevels::Add(const int16_t* samples, size_t count) {
  m_samples += count;
  ForEachFrame(samples, count, m_partial, [this](const int16_t* frame) {
    const double level = FrameLevelDB(frame, kFrameSamples);
    m_peakDB = std::max(m_peakDB, level);
    const double bin = std::floor((level - kLowestDB) / kStepDB);
    ++m_histogram[static_cast<size_t>(
        std::clamp(bin, 0.0, static_cast<double>(m_histogram.size() - 1)))];
    ++m_frames;
  });
}

bool QVSpeechLevels::SpeechThreshold(double& thresholdDB) const {
  if (m_frames == 0 || m_peakDB < kSilenceFloorDB) return false;
  // The level of the frame a tenth of the way up, to within a step.
  const uint64_t rank = m_frames / 10;
  uint64_t below = 0;
  size_t bin = 0;
  while (bin + 1 < m_histogram.size() && below + m_histogram[bin] <= rank) {
    below += m_histogram[bin++];
  }
  const double floorDB = kLowestDB + (static_cast<double>(bin) + 0.5) * kStepDB;
  thresholdDB = std::max({m_peakDB - kSpeechRangeDB, floorDB + kAboveFloorDB, kSilenceFloorDB});
  return true;
}

QVSpeechPieceFinder::QVSpeechPieceFinder(double thresholdDB) : m_threshold(thresholdDB) {}

void QVSpeechPieceFinder::Add(const int16_t* samples, size_t count,
                              std::vector<QVSpeechPiece>& done) {
  ForEachFrame(samples, count, m_partial,
               [&](const int16_t* frame) { AddFrame(frame, done); });
}

void QVSpeechPieceFinder::AddFrame(const int16_t* frame, std::vector<QVSpeechPiece>& done) {
  const double level = FrameLevelDB(frame, kFrameSamples);
  const size_t f = m_frame++;
  m_held.insert(m_held.end(), frame, frame + kFrameSamples);
  m_levels.push_back(level);
  if (!m_open) {
    // The lead-in is trimmed now and then rather than at every frame.
    const bool opens = level >= m_threshold;
    if (opens || m_levels.size() > 4 * kPaddingFrames) DropHeld(m_levels.size() - std::min(m_levels.size(), kPaddingFrames + 1));
    if (!opens) return;
    m_open = true;
    m_continued = false;
    m_runFirst = f;
    m_runEnd = f + 1;
    return;
  }
  if (level >= m_threshold) {
    m_runEnd = f + 1;
  } else if (f + 1 - m_runEnd >= kPauseFrames) {
    // No later speech can join this run: it ends with its padding.
    Close(m_runEnd + kPaddingFrames, m_continued || m_runEnd - m_runFirst >= kShortestFrames,
          done);
    return;
  }
  if (m_levels.size() >= kLongestFrames) Split(done);
}

void QVSpeechPieceFinder::DropHeld(size_t frames) {
  m_held.erase(m_held.begin(), m_held.begin() + frames * kFrameSamples);
  m_levels.erase(m_levels.begin(), m_levels.begin() + frames);
  m_pieceFirst += frames;
}

void QVSpeechPieceFinder::Close(size_t endFrame, bool kept, std::vector<QVSpeechPiece>& done) {
  const size_t pieceFrames = endFrame - m_pieceFirst;
  if (kept) {
    QVSpeechPiece piece;
    piece.first = m_pieceFirst * kFrameSamples;
    piece.samples.assign(m_held.begin(), m_held.begin() + pieceFrames * kFrameSamples);
    done.push_back(std::move(piece));
  }
  // The last 200 ms after the piece lead into the next one.
  const size_t after = m_levels.size() - pieceFrames;
  DropHeld(m_levels.size() - std::min(after, kPaddingFrames));
  m_open = false;
}

void QVSpeechPieceFinder::Split(std::vector<QVSpeechPiece>& done) {
  // The quietest frame of the run in the piece's second half starts the next piece; the
  // piece before it keeps at least half the longest length.
  const size_t from = kLongestFrames / 2;
  const size_t to = std::max(from + 1, m_runEnd - m_pieceFirst);
  const auto quietest = std::min_element(m_levels.begin() + from, m_levels.begin() + to);
  const size_t cut = static_cast<size_t>(quietest - m_levels.begin());
  QVSpeechPiece piece;
  piece.first = m_pieceFirst * kFrameSamples;
  piece.samples.assign(m_held.begin(), m_held.begin() + cut * kFrameSamples);
  done.push_back(std::move(piece));
  DropHeld(cut);
  m_runFirst = std::max(m_runFirst, m_pieceFirst);
  m_continued = true;
}

void QVSpeechPieceFinder::Finish(std::vector<QVSpeechPiece>& done) {
  if (!m_open) return;
  if (!m_continued && m_runEnd - m_runFirst < kShortestFrames) return;
  // The padding reaches into the samples of a last frame that is not whole.
  m_held.insert(m_held.end(), m_partial.begin(), m_partial.end());
  const size_t end =
      std::min(m_held.size(), (m_runEnd + kPaddingFrames - m_pieceFirst) * kFrameSamples);
  QVSpeechPiece piece;
  piece.first = m_pieceFirst * kFrameSamples;
  piece.samples.assign(m_held.begin(), m_held.begin() + end);
  done.push_back(std::move(piece));
  m_open = false;
}
