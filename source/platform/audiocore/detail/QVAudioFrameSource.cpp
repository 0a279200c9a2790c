/*
 * Gives out stereo 16-bit frames from a vector held in memory or straight from an open WAV file.
 * Both classes turn a frame number into a position by multiplying by the frame size, and change no
 * member while reading.
 */
#include "detail/QVAudioFrameSource.h"

#include "QVAudioFormat.h"
#include "detail/QVRegularFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The file's little-endian samples are handed out as they lie.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are little-endian");

QVAudioFrameSource::~QVAudioFrameSource() = default;

QVMemoryFrames::QVMemoryFrames(std::vector<int16_t> interleavedStereo)
    : m_samples(std::move(interleavedStereo)) {}

// Whole frames are counted, so five stored samples make two frames.
int64_t QVMemoryFrames::GetFrameCount() const {
  return static_cast<int64_t>(m_samples.size() / kQVAudioClipChannels);
}

// Copies without a bounds check, so the caller must keep first + count within GetFrameCount().
void QVMemoryFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  std::memcpy(out, m_samples.data() + first * kQVAudioClipChannels,
              static_cast<size_t>(count) * kQVAudioClipFrameBytes);
}

QVWAVFileFrames::QVWAVFileFrames(std::shared_ptr<const QVRegularFile> file, uint64_t dataOffset,
                                 int64_t frames)
    : m_file(std::move(file)), m_dataOffset(dataOffset), m_frames(frames) {}

void QVWAVFileFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  auto* bytes = reinterpret_cast<char*>(out);
  const size_t want = static_cast<size_t>(count) * kQVAudioClipFrameBytes;
  const size_t done = m_file->ReadAt(
      m_dataOffset + static_cast<uint64_t>(first) * kQVAudioClipFrameBytes, bytes, want);
  // ReadAt may stop short at the file's end or on an error; the rest of the caller's buffer
  // becomes silence instead of keeping old bytes.
  std::fill(bytes + done, bytes + want, char{0});
}
