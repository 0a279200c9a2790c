/*
 * Formats each message outside the lock, then appends it to a log file that is opened on the first
 * line written. The mutex guards the path and the open file; the enabled flag is atomic and read
 * without it.
 */
#include "QVLogger.h"

#include "QVKnownFolders.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QVLogger gQVLogger;

namespace {

std::string DefaultLogPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kSystemRoot).Append("Logs").Append("qvtn_log.txt")
      .GetUTF8Path();
}

// Opens the log for appending. A symbolic link planted at its place is refused rather than
// followed (it could point at any file of the user), and so is anything but a plain file.
FILE* OpenForAppend(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting when the path is a named pipe; the type check below
  // then refuses it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                                          O_NONBLOCK, 0644);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  FILE* file = nullptr;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    file = ::fdopen(fd, "a");
  }
  // After a successful fdopen the FILE owns the descriptor; otherwise it is closed here.
  if (!file) {
    ::close(fd);
  }
  return file;
}

}  // namespace

QVLogger::QVLogger() = default;

QVLogger::~QVLogger() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

void QVLogger::LogEnableAtRuntime(bool enabled) { m_enabled = enabled; }

void QVLogger::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void QVLogger::LogV(const char* format, va_list args) {
  if (!IsLogEnabled() || !format) {
    return;
  }
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and `args` stays valid for the
  // second pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    return;
  }
  // One more for the terminating zero: a 5-character message needs 6 bytes.
  std::vector<char> line(static_cast<size_t>(length) + 1);
  std::vsnprintf(line.data(), line.size(), format, args);

  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) {
    const std::filesystem::path path(m_path.empty() ? DefaultLogPath() : m_path);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // On failure m_file stays null, so the next message tries again.
    m_file = OpenForAppend(path.string());
    if (!m_file) {
      return;  // Logging must never take the program down.
    }
  }
  std::fputs(line.data(), m_file);
  // Adds a line feed only if the message lacks one; testing for length 0 first avoids indexing
  // before the buffer.
  if (length == 0 || line[static_cast<size_t>(length) - 1] != '\n') {
    std::fputc('\n', m_file);
  }
  // Flushed per line, so a crash does not lose messages held in the stdio buffer.
  std::fflush(m_file);
}

QVString QVLogger::GetLogFilePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return QVString(m_path.empty() ? DefaultLogPath() : m_path);
}

void QVLogger::SetLogFilePath(const QVString& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With the old file closed, the next message opens the new path.
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_path = path.GetUTF8String();
}

void QVLogger::ResetForTesting() {
  m_enabled = false;
  // SetLogFilePath takes the mutex itself, so it must not be held here.
  SetLogFilePath(QVString());
}
