/*
 * A file stream over stdio that reads, writes in place, or replaces: the last writes a temporary
 * file beside the target and renames it over the target in Close. Open picks the file and passes
 * it to the constructor; reading, writing and seeking then keep m_position and m_size in step with
 * it. A failed write or flush sets m_failed for good, and Close then reports failure. In replace
 * mode Close must be called, because destroying an open stream drops the new content.
 */
#include "QVFileStream.h"

#include "QVFaultInjection.h"
#include "QVLogger.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so call it straight after the failing call.
void LogErrno(const char* what, const QVPath& path) {
  if (gQVLogger.IsLogEnabled()) {
    gQVLogger.Log("QVFileStream: %s '%s': %s", what, path.GetUTF8Path().c_str(),
                  std::strerror(errno));
  }
}

// A new file beside the target, named so that no listing by the target's extension
// picks it up.
std::FILE* OpenTempBeside(const QVPath& target, QVPath& tempPath) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    QVPath candidate = target.GetParentQVPath();
    // For "a.xml" this gives a name such as ".a.xml.tmp4711". It must lie in the target's folder
    // because a rename cannot cross file systems.
    std::string name = "." + target.GetFileName().GetUTF8String() + ".tmp" +
                       std::to_string(random() % 1000000);
    candidate.Append(QVString(name));
    // O_EXCL refuses a name that is already taken, so no existing file is overwritten.
    const int fd = ::open(candidate.GetUTF8Path().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // The new content keeps the old file's permissions (a private file stays private).
      struct stat old {};
      if (::stat(target.GetUTF8Path().c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
      }
      tempPath = candidate;
      return ::fdopen(fd, "wb");
    }
    // Only a taken name is worth another draw; a missing folder or lacking rights would fail the
    // same way again.
    if (errno != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<QVFileStream> QVFileStream::Open(const QVPath& path, Mode mode) {
  const QVFaultOperation operation =
      mode == kRead ? QVFaultOperation::kStreamOpenRead : QVFaultOperation::kStreamOpenWrite;
  if (QVFaultInjection::ShouldFail(operation, path.GetUTF8Path()) || !path.IsValid()) {
    return nullptr;
  }
  std::FILE* file = nullptr;
  QVPath tempPath;
  uint64_t size = 0;
  if (mode == kRead) {
    file = std::fopen(path.GetUTF8Path().c_str(), "rb");
    struct stat info {};
    // On Linux fopen can open a folder for reading, so folders are turned away here.
    if (file && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
      std::fclose(file);
      file = nullptr;
    }
    size = file ? static_cast<uint64_t>(info.st_size) : 0;
  } else if (mode == kWrite) {
    // This empties an existing file at once, unlike replace mode, which leaves it alone until
    // Close.
    file = std::fopen(path.GetUTF8Path().c_str(), "wb");
  } else {
    file = OpenTempBeside(path, tempPath);
  }
  if (!file) {
    LogErrno("open", path);
    return nullptr;
  }
  return std::unique_ptr<QVFileStream>(new QVFileStream(path, tempPath, file, mode, size));
}

QVFileStream::QVFileStream(const QVPath& path, const QVPath& tempPath, std::FILE* file,
                           Mode mode, uint64_t size)
    : m_path(path), m_tempPath(tempPath), m_file(file), m_mode(mode), m_size(size) {}

QVFileStream::~QVFileStream() {
  if (!m_file) {
    return;
  }
  if (m_mode == kReplace) {
    // Never closed: the new content is abandoned and the target keeps its old content.
    std::fclose(m_file);
    ::unlink(m_tempPath.GetUTF8Path().c_str());
    return;
  }
  // The result is lost here; a caller who must know whether the data was written calls Close
  // itself.
  Close();
}

bool QVFileStream::CanRead() const { return m_file && m_mode == kRead; }

bool QVFileStream::CanWrite() const { return m_file && m_mode != kRead; }

uint64_t QVFileStream::Read(void* buffer, uint64_t size) {
  if (!CanRead() || size == 0) {
    return 0;
  }
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kStreamRead, m_path.GetUTF8Path())) {
    return 0;
  }
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), m_file);
  m_position += got;
  return got;
}

uint64_t QVFileStream::Write(const void* buffer, uint64_t size) {
  if (!CanWrite() || size == 0) {
    return 0;
  }
  // An injected failure marks the stream just as a real one does, so Close fails as well.
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kStreamWrite, m_path.GetUTF8Path())) {
    m_failed = true;
    return 0;
  }
  const size_t put = std::fwrite(buffer, 1, static_cast<size_t>(size), m_file);
  if (put != size) {
    LogErrno("write", m_path);
    m_failed = true;
  }
  m_position += put;
  // Rewriting earlier bytes does not grow the file: after 100 bytes, a seek to 10 and a write of
  // 20 end at 30 and the size stays 100.
  if (m_position > m_size) {
    m_size = m_position;
  }
  return put;
}

bool QVFileStream::Seek(int64_t offset, QVStreamSeekOrigin origin) {
  if (!m_file) {
    return false;
  }
  int64_t base = 0;
  switch (origin) {
    case kQVSeekFromStart: base = 0; break;
    case kQVSeekFromCurrent: base = static_cast<int64_t>(m_position); break;
    case kQVSeekFromEnd: base = static_cast<int64_t>(m_size); break;
    default: return false;
  }
  const int64_t target = base + offset;
  // Reading may go up to the end but not past it: in a 100-byte file, -10 from the end lands on 90
  // and +1 is refused. Writing streams may go beyond the end.
  if (target < 0 || (m_mode == kRead && static_cast<uint64_t>(target) > m_size)) {
    return false;
  }
  if (::fseeko(m_file, static_cast<off_t>(target), SEEK_SET) != 0) {
    return false;
  }
  m_position = static_cast<uint64_t>(target);
  return true;
}

bool QVFileStream::Flush() {
  if (!CanWrite()) {
    return false;
  }
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kStreamFlush, m_path.GetUTF8Path())) {
    m_failed = true;
    return false;
  }
  // Hands the buffered bytes to the system only; Close does the fsync in replace mode.
  if (std::fflush(m_file) != 0) {
    LogErrno("flush", m_path);
    m_failed = true;
    return false;
  }
  return true;
}

bool QVFileStream::Close() {
  if (!m_file) {
    return false;
  }
  std::FILE* file = m_file;
  // Cleared first, so a second Close returns false and the destructor does not close the file
  // again.
  m_file = nullptr;
  if (m_mode == kRead) {
    return std::fclose(file) == 0;
  }
  // The flush stands before the m_failed test so that it runs even after an earlier failure.
  bool ok = std::fflush(file) == 0 && !m_failed;
  if (m_mode == kReplace) {
    // The data must be on disk before the rename makes it the target's content.
    ok = ok && ::fsync(::fileno(file)) == 0;
    // fclose comes first in the expression, so the file is closed even when `ok` is already false.
    ok = (std::fclose(file) == 0) && ok;
    // Asked after the data is complete, so an injected failure takes the same clean-up path as a
    // failed rename.
    if (ok && QVFaultInjection::ShouldFail(QVFaultOperation::kFileRename, m_path.GetUTF8Path())) {
      ok = false;
    }
    if (ok && ::rename(m_tempPath.GetUTF8Path().c_str(), m_path.GetUTF8Path().c_str()) != 0) {
      LogErrno("replace", m_path);
      ok = false;
    }
    if (!ok) {
      ::unlink(m_tempPath.GetUTF8Path().c_str());
    }
    return ok;
  }
  return (std::fclose(file) == 0) && ok;
}
