#include "QVAudioClip.h"

#include "QVAudioController.h"
#include "QVAudioFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

QVAudioClip::QVAudioClip(std::vector<int16_t> interleavedStereo)
    : m_samples(std::move(interleavedStereo)) {}

QVAudioClip::~QVAudioClip() {
  if (m_owner) m_owner->ForgetNewClip(this);
}

int64_t QVAudioClip::GetFrameCount() const {
  return static_cast<int64_t>(m_samples.size() / kQVAudioClipChannels);
}

void QVAudioClip::ReadFrames(int64_t first, int64_t count, int16_t* out) const {
  if (count <= 0) return;
  std::memset(out, 0, static_cast<size_t>(count) * kQVAudioClipFrameBytes);
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min(first + count, GetFrameCount());
  if (from >= to) return;
  std::memcpy(out + (from - first) * kQVAudioClipChannels,
              m_samples.data() + from * kQVAudioClipChannels,
              static_cast<size_t>(to - from) * kQVAudioClipFrameBytes);
}

void QVAudioClip::LoadThumbnail() {
  m_thumbnail.clear();
  const int64_t frames = GetFrameCount();
  for (int64_t block = 0; block < frames; block += kThumbnailFramesPerByte) {
    const int64_t end = std::min<int64_t>(block + kThumbnailFramesPerByte, frames);
    int peak = 0;
    for (int64_t i = block * kQVAudioClipChannels; i < end * kQVAudioClipChannels; ++i)
      peak = std::max(peak, std::abs(static_cast<int>(m_samples[i])));
    m_thumbnail.push_back(static_cast<uint8_t>(std::min(255, peak * 255 / 32767)));
  }
}

void QVAudioClip::GetAudioThumbnail(void** buffer, int* count) const {
  *buffer = nullptr;
  *count = 0;
  if (m_thumbnail.empty()) return;
  void* copy = std::malloc(m_thumbnail.size());
  if (!copy) return;
  std::memcpy(copy, m_thumbnail.data(), m_thumbnail.size());
  *buffer = copy;
  *count = static_cast<int>(m_thumbnail.size());
}
