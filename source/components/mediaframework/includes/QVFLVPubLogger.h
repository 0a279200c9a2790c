// The diagnostic log of the publish graphs: one process-wide instance, created on first
// use, which opens its file and then accepts every line without writing it.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVMutex.h"

#include <cstdint>
#include <string>
#include <vector>

class IQVStream;

// 1 progress lines, 2 a suspicious state, 4 failures.
enum QVLogCriticality : int32_t {
  kQVLogVerbose = 1,
  kQVLogWarning = 2,
  kQVLogError = 4,
};

class QVMEDIAFRAMEWORK_EXPORT QVFLVPubLogger {
 public:
  static QVFLVPubLogger& GetLogger();
  virtual ~QVFLVPubLogger();
  QVFLVPubLogger(const QVFLVPubLogger&) = delete;
  QVFLVPubLogger& operator=(const QVFLVPubLogger&) = delete;

  void Log(QVLogCriticality criticality, const char* category, const char* format,
           const char* sourceFile, int line);
  void LogFmtd(QVLogCriticality criticality, const char* category, const char* format, ...);

  // Drops the instance, so the next GetLogger opens the file again (in the next test's
  // folders).
  static void ResetForTesting();

 private:
  QVFLVPubLogger();

  [[maybe_unused]] int32_t m_threshold;
  IQVStream* m_stream;
  QVMutex m_lock;
  std::vector<std::string> m_prefixes;
};
