// The process-wide logger. QV_LOG tests IsLogEnabled before its arguments are evaluated, so
// a disabled logger costs one atomic load. Lines go to one file, appended, one per call;
// the file is never opened through a symbolic link.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

class QVPUBLIC_EXPORT QVLogger {
 public:
  QVLogger();
  ~QVLogger();
  QVLogger(const QVLogger&) = delete;
  QVLogger& operator=(const QVLogger&) = delete;

  bool IsLogEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  // Switched at run time by the settings and the diagnostic mode.
  void LogEnableAtRuntime(bool enabled);

  // One printf-style line; a line feed is added. Does nothing while disabled.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);

  // The log file; by default "qvtn_log.txt" in the system root's "Logs" folder.
  QVString GetLogFilePath() const;
  void SetLogFilePath(const QVString& path);

  // Back to the state of a new process: disabled, default path, file closed.
  void ResetForTesting();

 private:
  std::atomic<bool> m_enabled{false};
  mutable std::mutex m_mutex;
  std::string m_path;  // UTF-8; empty means the default
  FILE* m_file = nullptr;
};

QVPUBLIC_EXPORT extern QVLogger gQVLogger;

// The logging call: QV_LOG("QVFileUtil: copy to '%s': %s", path, reason).
#define QV_LOG(...)                  \
  do {                               \
    if (gQVLogger.IsLogEnabled()) {  \
      gQVLogger.Log(__VA_ARGS__);    \
    }                                \
  } while (0)
