/*
 * Appends formatted lines to a log file that is opened by the first line written, not at startup.
 * Log hands over to LogV, which builds the text before taking m_mutex; the mutex guards the file
 * handle and the path, which the getter, the setter and the destructor also use.
 */
#include "QVLogger.h"

#include "QVKnownFolders.h"

#include <ctime>
#include <filesystem>
#include <vector>

QVLogger gQVLogger;

namespace {

std::string DefaultLogPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kSystemRoot).Append("Logs").Append("qvtn_log.txt")
      .GetUTF8Path();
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
  // A va_list can be walked only once, so the measuring pass uses a copy and the second pass uses
  // args itself.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    return;
  }
  std::vector<char> line(static_cast<size_t>(length) + 1);
  std::vsnprintf(line.data(), line.size(), format, args);

  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) {
    const std::filesystem::path path(m_path.empty() ? DefaultLogPath() : m_path);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    m_file = std::fopen(path.c_str(), "a");
    if (!m_file) {
      return;  // Logging must never take the program down.
    }
  }
  std::fputs(line.data(), m_file);
  // "abc" and "abc\n" both end up as one line; the test for 0 keeps the index from wrapping below
  // the start.
  if (length == 0 || line[static_cast<size_t>(length) - 1] != '\n') {
    std::fputc('\n', m_file);
  }
  // Flushed per line, so the text has left the process's buffer even if the program crashes next.
  std::fflush(m_file);
}

QVString QVLogger::GetLogFilePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return QVString(m_path.empty() ? DefaultLogPath() : m_path);
}

void QVLogger::SetLogFilePath(const QVString& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With m_file null, the next LogV opens the new path; an empty path selects the default again.
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_path = path.GetUTF8String();
}

void QVLogger::ResetForTesting() {
  m_enabled = false;
  SetLogFilePath(QVString());
}
