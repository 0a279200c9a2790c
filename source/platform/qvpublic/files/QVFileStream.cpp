/*
 * Implements the stream over a C FILE, reading, writing in place, or writing a temporary file
 * beside the target. A replacing stream touches its target only at the end: Close renames the
 * temporary over it, while HandOverTemporary leaves that rename to the caller, as QVFileSetReplace
 * needs. Both go through FinishTemporary, which refuses when m_failed records an earlier failed
 * write or flush. A null m_file marks the stream as finished, and transfers, seeks and closing
 * then fail. m_position and m_size are kept here, not asked of the system.
 */
#include "QVFileStream.h"

#include "QVFaultInjection.h"
#include "QVLogger.h"
#include "detail/QVFileSystem.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void LogErrno(const char* what, const QVPath& path) {
  // Saved first, because building the path string and logging may change errno.
  const int error = errno;
  QV_LOG("QVFileStream: %s '%s': %s", what, path.GetUTF8Path().c_str(), std::strerror(error));
  errno = error;  // the caller may still tell the reason
}

// A new file beside the target, named so that no listing by the target's extension picks
// it up. It gets the target's permissions (a private file stays private), 0600 for a
// private stream, or `newFilePermissions` for a new target.
std::FILE* OpenTempBeside(const QVPath& target, bool makePrivate, unsigned newFilePermissions,
                          QVPath& tempPath) {
  struct stat old {};
  const bool targetExists = ::stat(target.GetUTF8Path().c_str(), &old) == 0;
  int fd = -1;
  const std::string name = QVTakeUniqueName(
      [&target](int) {
        return QVHiddenSiblingName(target.GetUTF8Path(), kQVReplaceTemporaryTag);
      },
      [&](const std::string& candidate) {
        // The descriptor leaves through the captured fd and the result is 0 or an errno value. The
        // code below relies on fd being open whenever a name comes back.
        fd = QVCreateFileExclusive(candidate, makePrivate ? 0600 : newFilePermissions);
        return fd >= 0 ? 0 : errno;
      },
      16);
  if (name.empty()) {
    return nullptr;
  }
  // A private stream keeps 0600 even when the target it replaces is more open. The mask drops the
  // file type bits: 0100640 becomes 0640.
  if (!makePrivate && targetExists) {
    ::fchmod(fd, old.st_mode & 07777);
  }
  tempPath = QVPath(name);
  // On success the FILE owns the descriptor. On failure nobody does, so it is closed by hand and
  // the new file removed.
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(name.c_str());
  }
  return file;
}

}  // namespace

std::unique_ptr<QVFileStream> QVFileStream::Open(const QVPath& path, Mode mode,
                                                 unsigned newFilePermissions) {
  const QVFaultOperation operation =
      mode == kRead ? QVFaultOperation::kStreamOpenRead : QVFaultOperation::kStreamOpenWrite;
  if (QVFaultInjection::ShouldFail(operation, path.GetUTF8Path()) || !path.IsValid()) {
    return nullptr;
  }
  std::FILE* file = nullptr;
  QVPath tempPath;
  uint64_t size = 0;
  if (mode == kRead) {
    file = std::fopen(path.GetUTF8Path().c_str(), "rbe");
    struct stat info {};
    // Opening a directory for reading can succeed, so the type is checked on the open handle. The
    // same call supplies the size, which a reading stream keeps from then on.
    if (file && (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
      std::fclose(file);
      file = nullptr;
    }
    size = file ? static_cast<uint64_t>(info.st_size) : 0;
  } else if (mode == kWrite) {
    // Opening this way empties an existing file at once, which is why the size starts at 0.
    file = std::fopen(path.GetUTF8Path().c_str(), "wbe");
  } else {
    file = OpenTempBeside(path, mode == kReplacePrivate, newFilePermissions, tempPath);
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
  // Already closed or handed over. In the second case the temporary file belongs to whoever took
  // it and must not be removed here.
  if (!m_file) {
    return;
  }
  if (IsReplacing()) {
    // Never closed: the new content is abandoned and the target keeps its old content.
    std::fclose(m_file);
    ::unlink(m_tempPath.GetUTF8Path().c_str());
    return;
  }
  // The result is lost here, so a writer that must know whether its data arrived has to call Close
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
  // Only the allowed part is really written. If 4 of 10 bytes may pass, 4 reach the file, the
  // caller gets 4 back and the stream counts as failed.
  const uint64_t allowed =
      QVFaultInjection::BytesAllowed(QVFaultOperation::kStreamWrite, m_path.GetUTF8Path(), size);
  const size_t put = std::fwrite(buffer, 1, static_cast<size_t>(allowed), m_file);
  if (put != size) {
    if (allowed == size) {
      LogErrno("write", m_path);
    } else {
      errno = ENOSPC;  // a write cut short for a test stands for a full disk
    }
    // Nothing clears this flag, so later successful writes cannot turn a file with a gap into a
    // valid replacement.
    m_failed = true;
  }
  m_position += put;
  // Overwriting does not shrink the size: in a 100-byte file, seeking to 20 and writing 10 gives
  // position 30 and size still 100.
  if (m_position > m_size) {
    m_size = m_position;
  }
  return put;
}

bool QVFileStream::Seek(int64_t offset, QVStreamSeekOrigin origin) {
  // A written file may grow past its end; a read one may not be left beyond it.
  const uint64_t limit =
      m_mode == kRead ? m_size : static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  uint64_t target = 0;
  if (!m_file || !SeekTarget(m_position, m_size, offset, origin, limit, target)) {
    return false;
  }
  // The limit keeps the target within off_t, so the cast cannot change it. The position is updated
  // only once the move succeeded, and m_size grows only when something is written there.
  if (::fseeko(m_file, static_cast<off_t>(target), SEEK_SET) != 0) {
    return false;
  }
  m_position = target;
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
  if (std::fflush(m_file) != 0) {
    LogErrno("flush", m_path);
    // Remembered because Close must report the failure even if its own flush succeeds.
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
  // Cleared before anything can fail, so the FILE is closed exactly once: a second Close returns
  // false and the destructor has nothing to do.
  m_file = nullptr;
  if (m_mode == kRead) {
    return std::fclose(file) == 0;
  }
  if (IsReplacing()) {
    return CommitReplacement(file);
  }
  bool ok = !m_failed;
  if (std::fflush(file) != 0) {
    LogErrno("flush at close", m_path);
    ok = false;
  }
  // Runs even after a failed flush, since the handle has to be released either way.
  if (std::fclose(file) != 0) {
    LogErrno("close", m_path);
    ok = false;
  }
  return ok;
}

// Closes the file on every path, but leaves the temporary file on disk even on failure: removing
// it is the caller's part.
bool QVFileStream::FinishTemporary(std::FILE* file) {
  bool ok = !m_failed;
  if (!ok) {
    QV_LOG("QVFileStream: '%s' keeps its old content: a write failed", m_path.GetUTF8Path().c_str());
  }
  // The data must be on disk before the rename makes it the target's content.
  if (ok && (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)) {
    LogErrno("flush at close", m_path);
    ok = false;
  }
  // The close stands first in the condition so that it happens even when ok is already false.
  // Testing ok only avoids logging a second error.
  if (std::fclose(file) != 0 && ok) {
    LogErrno("close", m_path);
    ok = false;
  }
  return ok;
}

// After success the caller owns the temporary file and must rename or remove it. On failure the
// file is gone and the argument is untouched, so QVFileSetReplace still sees an empty path and
// skips it.
bool QVFileStream::HandOverTemporary(QVPath& temporary) {
  if (!m_file || !IsReplacing()) {
    return false;
  }
  std::FILE* file = m_file;
  m_file = nullptr;
  if (!FinishTemporary(file)) {
    ::unlink(m_tempPath.GetUTF8Path().c_str());
    return false;
  }
  temporary = m_tempPath;
  return true;
}

bool QVFileStream::CommitReplacement(std::FILE* file) {
  bool ok = FinishTemporary(file);
  if (ok && QVFaultInjection::ShouldFail(QVFaultOperation::kFileRename, m_path.GetUTF8Path())) {
    ok = false;
  }
  // Both names lie in one folder, so the rename swaps the content in one step and a reader finds
  // either the whole old file or the whole new one.
  if (ok && ::rename(m_tempPath.GetUTF8Path().c_str(), m_path.GetUTF8Path().c_str()) != 0) {
    LogErrno("replace", m_path);
    ok = false;
  }
  if (!ok) {
    ::unlink(m_tempPath.GetUTF8Path().c_str());
    return false;
  }
  // The folder entry must be durable too, or a crash could bring the old content back.
  if (!QVSyncFolderOf(m_path.GetUTF8Path())) {
    LogErrno("make the folder entry durable of", m_path);
    // False here does not mean the old content is still there: the rename has happened and no
    // temporary file is left to remove. WriteCommitFile allows for this by unlinking its target
    // after a failed Close.
    return false;
  }
  return true;
}
