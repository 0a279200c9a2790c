#include "detail/QVAudioFrameSource.h"

#include "QVAudioFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// The file's little-endian samples are handed out as they lie.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are little-endian");

QVAudioFrameSource::~QVAudioFrameSource() = default;

QVMemoryFrames::QVMemoryFrames(std::vector<int16_t> interleavedStereo)
    : m_samples(std::move(interleavedStereo)) {}

int64_t QVMemoryFrames::GetFrameCount() const {
  return static_cast<int64_t>(m_samples.size() / kQVAudioClipChannels);
}

void QVMemoryFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  std::memcpy(out, m_samples.data() + first * kQVAudioClipChannels,
              static_cast<size_t>(count) * kQVAudioClipFrameBytes);
}

std::shared_ptr<QVWAVFileFrames> QVWAVFileFrames::Open(const std::string& path,
                                                       uint64_t dataOffset, int64_t frames,
                                                       std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::shared_ptr<QVWAVFileFrames>(new QVWAVFileFrames(fd, dataOffset, frames));
}

QVWAVFileFrames::QVWAVFileFrames(int fd, uint64_t dataOffset, int64_t frames)
    : m_fd(fd), m_dataOffset(dataOffset), m_frames(frames) {}

QVWAVFileFrames::~QVWAVFileFrames() { ::close(m_fd); }

void QVWAVFileFrames::Read(int64_t first, int64_t count, int16_t* out) const {
  auto* bytes = reinterpret_cast<char*>(out);
  const size_t want = static_cast<size_t>(count) * kQVAudioClipFrameBytes;
  size_t done = 0;
  while (done < want) {
    const ssize_t got =
        ::pread(m_fd, bytes + done, want - done,
                static_cast<off_t>(m_dataOffset + static_cast<uint64_t>(first) *
                                                      kQVAudioClipFrameBytes + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  std::fill(bytes + done, bytes + want, char{0});
}
