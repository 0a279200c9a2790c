#include "QVAudioEditableClip.h"

#include "QVAudioClip.h"
#include "QVAudioFormat.h"
#include "detail/QVAudioFrameSource.h"

#include <algorithm>
#include <vector>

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
  std::vector<QVAudioClip::Stretch> inserted;
  if (const auto* clip = dynamic_cast<const QVAudioClip*>(&source)) {
    // Another clip's stretches are shared, never copied (the clip itself too: the
    // stretches are taken before anything moves).
    inserted = clip->StretchesIn(fromFrame, frames);
  } else if (frames > 0) {
    // A computed clip (a fade, a mix) has no frames to share: they are taken as they are.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * kQVAudioClipChannels);
    source.ReadFrames(fromFrame, frames, samples.data());
    inserted.push_back({std::make_shared<QVMemoryFrames>(std::move(samples)), 0, frames});
  }
  m_clip->Splice(position - 1, 0, std::move(inserted));
  return frames;
}

bool QVAudioEditableClip::InsertSilenceAt(int64_t position, int64_t frames) {
  if (!IsInsertPosition(position) || frames < 0) return false;
  m_clip->Splice(position - 1, 0, {QVAudioClip::Stretch{nullptr, 0, frames}});
  return true;
}

bool QVAudioEditableClip::DeleteFrames(int64_t first, int64_t last) {
  if (!m_clip || first < 1 || last < first || last > m_clip->GetFrameCount()) return false;
  m_clip->Splice(first - 1, last - first + 1, {});
  return true;
}
