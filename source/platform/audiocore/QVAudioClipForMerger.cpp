/*
 * Holds a shared clip with its place and gain in a stream; without a clip, the piece ends where it
 * starts.
 */
#include "QVAudioClipForMerger.h"

#include "QVAudioClipBase.h"

QVAudioClipForMerger::QVAudioClipForMerger(std::shared_ptr<const QVAudioClipBase> clip,
                                           int64_t positionFrame, float gain)
    : m_clip(std::move(clip)), m_position(positionFrame), m_gain(gain) {}

QVAudioClipForMerger::~QVAudioClipForMerger() = default;

int64_t QVAudioClipForMerger::GetEnd() const {
  return m_position + (m_clip ? m_clip->GetFrameCount() : 0);
}
