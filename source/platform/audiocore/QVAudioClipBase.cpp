/*
 * Turns the frames a derived clip gives through GetFrameCount and ReadFrames into lengths, cut
 * copies and a sequential PCM read. SetPlaybackRange and ReadPCM share the range and read position
 * under one mutex, each read going on where the last one ended. Without a range set, reading runs
 * from the first frame to the clip's end.
 */
#include "QVAudioClipBase.h"

#include "QVAudioClip.h"
#include "QVAudioEditableClip.h"
#include "QVAudioFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

IQVAudioPlaybackClip::~IQVAudioPlaybackClip() = default;

QVAudioClipBase::QVAudioClipBase() = default;
QVAudioClipBase::~QVAudioClipBase() = default;

std::shared_ptr<QVAudioClip> QVAudioClipBase::SubClip(int64_t first, int64_t count) const {
  if (first < 0 || count < 0) return nullptr;
  // A cut of a clip shares its stretches; a computed clip's frames are taken as they are.
  auto clip = std::make_shared<QVAudioClip>();
  const int64_t available = std::max<int64_t>(0, GetFrameCount() - first);
  // Limiting the count before adding it keeps the end inside the clip: first 100 and a huge count
  // on 150 frames give end 150.
  if (QVAudioEditableClip(clip.get()).InsertAt(1, *this, first, first + std::min(count, available)) < 0)
    return nullptr;
  return clip;
}

int QVAudioClipBase::GetLengthInSamples() const {
  // Longer clips, from about 13.5 hours on, report the largest int.
  return static_cast<int>(std::min<int64_t>(GetFrameCount(), INT32_MAX));
}

float QVAudioClipBase::GetLengthInSeconds() const {
  return static_cast<float>(static_cast<double>(GetFrameCount()) / kQVAudioClipSampleRate);
}

bool QVAudioClipBase::SetPlaybackRange(int start, int end) {
  if (start < 1 || end < start) return false;
  std::lock_guard<std::mutex> lock(m_rangeMutex);
  m_readFrame = start - 1;
  // Since end is at least 1, the stored value never becomes the -1 that means no range. Equal
  // start and end are accepted and read as empty.
  m_rangeEnd = end - 1;
  return true;
}

int QVAudioClipBase::ReadPCM(void* buffer, int maxBytes, int numChannels) {
  if (!buffer || maxBytes <= 0 || (numChannels != 1 && numChannels != 2)) return 0;
  std::lock_guard<std::mutex> lock(m_rangeMutex);
  // The end is limited again on each read, so the clip's current length counts, not the one when
  // the range was set.
  const int64_t end = m_rangeEnd < 0 ? GetFrameCount() : std::min(m_rangeEnd, GetFrameCount());
  const int frameBytes = numChannels * static_cast<int>(sizeof(int16_t));
  // Only whole frames are given: 10 bytes of stereo hold 2 frames, and 8 bytes are returned.
  const int64_t frames = std::min<int64_t>(maxBytes / frameBytes, end - m_readFrame);
  if (frames <= 0) return 0;
  std::vector<int16_t> stereo(static_cast<size_t>(frames) * kQVAudioClipChannels);
  ReadFrames(m_readFrame, frames, stereo.data());
  m_readFrame += frames;
  if (numChannels == 2) {
    std::memcpy(buffer, stereo.data(), stereo.size() * sizeof(int16_t));
  } else {
    auto* out = static_cast<int16_t*>(buffer);
    // Mono is the mean of both channels; the sum is an int, so two samples of 30000 do not
    // overflow.
    for (int64_t i = 0; i < frames; ++i)
      out[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2);
  }
  return static_cast<int>(frames) * frameBytes;
}
