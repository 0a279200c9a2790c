/*
 * Fades are computed while reading and never stored: ReadFrames lets the source fill the caller's
 * buffer, then scales the affected frames in place. The gain depends only on a frame's position in
 * the source, so a stretch read in pieces fades just as it does in one read. Without a source the
 * clip has no frames and reads as silence.
 */
#include "QVAudioEffectClip.h"

#include "QVAudioFormat.h"

#include <algorithm>

QVAudioEffectClip::QVAudioEffectClip(std::shared_ptr<const QVAudioClipBase> source,
                                     QVAudioEffectEnum effect, int64_t effectStart,
                                     int64_t effectEnd)
    : m_source(std::move(source)),
      m_effect(effect),
      m_effectStart(effectStart),
      m_effectEnd(effectEnd) {}

QVAudioEffectClip::~QVAudioEffectClip() = default;

int64_t QVAudioEffectClip::GetFrameCount() const {
  return m_source ? m_source->GetFrameCount() : 0;
}

void QVAudioEffectClip::ReadFrames(int64_t first, int64_t count, int16_t* out) const {
  if (count <= 0) return;
  if (!m_source) {
    std::fill(out, out + count * kQVAudioClipChannels, int16_t{0});
    return;
  }
  m_source->ReadFrames(first, count, out);
  if (m_effect != kQVAudioEffectFadeIn && m_effect != kQVAudioEffectFadeOut) return;
  // An open end is looked up at each read, so it follows the source's current length.
  const int64_t end = m_effectEnd < 0 ? GetFrameCount() : m_effectEnd;
  const int64_t length = end - m_effectStart;
  if (length <= 0) return;
  for (int64_t i = 0; i < count; ++i) {
    // For a fade of 4 frames, k runs from 0 to 3: fading in gives 0, 0.25, 0.5, 0.75 and fading
    // out 0.75, 0.5, 0.25, 0.
    const int64_t k = first + i - m_effectStart;
    if (k < 0 || k >= length) continue;
    // Gains of a fade in and a fade out of the same length add up to (almost) one, so a
    // cross-fade keeps the level.
    const double gain = m_effect == kQVAudioEffectFadeIn
                            ? static_cast<double>(k) / length
                            : static_cast<double>(length - 1 - k) / length;
    for (int c = 0; c < kQVAudioClipChannels; ++c) {
      int16_t& s = out[i * kQVAudioClipChannels + c];
      s = static_cast<int16_t>(s * gain);
    }
  }
}
