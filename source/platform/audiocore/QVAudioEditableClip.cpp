#include "QVAudioEditableClip.h"

#include "QVAudioClip.h"
#include "QVAudioFormat.h"

#include <algorithm>

QVAudioEditableClip::QVAudioEditableClip(QVAudioClip* clip) : m_clip(clip) {}
QVAudioEditableClip::~QVAudioEditableClip() = default;

bool QVAudioEditableClip::IsInsertPosition(int64_t position) const {
  return m_clip && position >= 1 && position <= m_clip->GetFrameCount() + 1;
}

int64_t QVAudioEditableClip::InsertAt(int64_t position, const QVAudioClipBase& source,
                                      int64_t fromFrame, int64_t toFrame) {
  if (!IsInsertPosition(position) || fromFrame < 0 || toFrame < fromFrame) return -1;
  const int64_t to = std::min(toFrame, source.GetFrameCount());
  const int64_t frames = std::max<int64_t>(0, to - fromFrame);
  std::vector<int16_t> inserted(static_cast<size_t>(frames) * kQVAudioClipChannels);
  source.ReadFrames(fromFrame, frames, inserted.data());
  auto& samples = m_clip->m_samples;
  samples.insert(samples.begin() + (position - 1) * kQVAudioClipChannels, inserted.begin(),
                 inserted.end());
  return frames;
}

bool QVAudioEditableClip::InsertSilenceAt(int64_t position, int64_t frames) {
  if (!IsInsertPosition(position) || frames < 0) return false;
  auto& samples = m_clip->m_samples;
  samples.insert(samples.begin() + (position - 1) * kQVAudioClipChannels,
                 static_cast<size_t>(frames) * kQVAudioClipChannels, int16_t{0});
  return true;
}

bool QVAudioEditableClip::DeleteFrames(int64_t first, int64_t last) {
  if (!m_clip || first < 1 || last < first || last > m_clip->GetFrameCount()) return false;
  auto& samples = m_clip->m_samples;
  samples.erase(samples.begin() + (first - 1) * kQVAudioClipChannels,
                samples.begin() + last * kQVAudioClipChannels);
  return true;
}
