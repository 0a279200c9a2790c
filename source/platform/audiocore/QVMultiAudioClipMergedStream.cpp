/*
 * The mix is computed anew for each read; the constructor only works out the length. ReadFrames
 * adds the overlapping part of each piece to a float buffer and converts the sum to 16 bits last.
 */
#include "QVMultiAudioClipMergedStream.h"

#include "QVAudioClipForMerger.h"
#include "QVAudioFormat.h"

#include <algorithm>

QVMultiAudioClipMergedStream::QVMultiAudioClipMergedStream(QVAudioController& /*controller*/,
                                                           Pieces pieces,
                                                           int /*outputChannels*/)
    : m_pieces(std::move(pieces)) {
  // Null pieces are allowed and skipped; with no pieces the length stays 0.
  for (const auto& piece : m_pieces)
    if (piece) m_frameCount = std::max(m_frameCount, piece->GetEnd());
}

QVMultiAudioClipMergedStream::~QVMultiAudioClipMergedStream() = default;

void QVMultiAudioClipMergedStream::ReadFrames(int64_t first, int64_t count, int16_t* out) const {
  if (count <= 0) return;
  const size_t samples = static_cast<size_t>(count) * kQVAudioClipChannels;
  // Floats hold sums beyond 16 bits until the end, so 30000 + 10000 - 15000 gives 25000 instead of
  // being clipped midway.
  std::vector<float> mix(samples, 0.0f);
  std::vector<int16_t> piecePCM;
  for (const auto& piece : m_pieces) {
    if (!piece || !piece->GetClip()) continue;
    // Reading 100 frames from 1000 with a piece placed at 1050 gives the range 1050 to 1100: the
    // clip's frames from 0 on, added 50 frames (100 samples) into the mix.
    const int64_t from = std::max(first, piece->GetPosition());
    const int64_t to = std::min(first + count, piece->GetEnd());
    if (from >= to) continue;
    piecePCM.resize(static_cast<size_t>(to - from) * kQVAudioClipChannels);
    piece->GetClip()->ReadFrames(from - piece->GetPosition(), to - from, piecePCM.data());
    float* target = mix.data() + (from - first) * kQVAudioClipChannels;
    for (size_t i = 0; i < piecePCM.size(); ++i) target[i] += piecePCM[i] * piece->GetGain();
  }
  for (size_t i = 0; i < samples; ++i)
    out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768.0f, 32767.0f));
}
