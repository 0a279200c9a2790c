/*
 * Opens a regular file once and reads it by absolute offset, with a stream on top that adds a
 * position. The descriptor belongs to the shared file object and is closed with it, so streams
 * hold a reference to keep it open.
 */
#include "detail/QVRegularFile.h"

#include "QVFileUtil.h"
#include "QVPath.h"
#include "QVString.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

std::shared_ptr<const QVRegularFile> QVRegularFile::Open(const std::string& path,
                                                         std::string& reason) {
  uint64_t size = 0;
  int error = 0;
  const int fd = QVFileUtil::OpenRegularFile(QVPath(QVString(path.c_str())), size, error);
  if (fd < 0) {
    // An error of zero with no descriptor means the path was refused for its kind, so there is no
    // system message to show.
    reason = error != 0 ? std::strerror(error)
                        : "it is not a regular file (a pipe, socket, device or folder cannot be read)";
    return nullptr;
  }
  return std::shared_ptr<const QVRegularFile>(new QVRegularFile(fd, size));
}

QVRegularFile::QVRegularFile(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

QVRegularFile::~QVRegularFile() { ::close(m_fd); }

// pread leaves the descriptor's own offset alone, so several readers can share it. A result below
// size means the end of the file or an error.
size_t QVRegularFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

QVRegularFileStream::QVRegularFileStream(std::shared_ptr<const QVRegularFile> file)
    : m_file(std::move(file)) {}

uint64_t QVRegularFileStream::Read(void* buffer, uint64_t size) {
  // A position at or past the end leaves nothing to read; testing first keeps the unsigned
  // subtraction from wrapping.
  const uint64_t left = m_position < GetSize() ? GetSize() - m_position : 0;
  const size_t got = m_file->ReadAt(m_position, buffer, static_cast<size_t>(std::min(size, left)));
  m_position += got;
  return got;
}

bool QVRegularFileStream::Seek(int64_t offset, QVStreamSeekOrigin origin) {
  uint64_t target = 0;
  // A refused seek leaves the position as it was.
  if (!SeekTarget(m_position, GetSize(), offset, origin, GetSize(), target)) return false;
  m_position = target;
  return true;
}
