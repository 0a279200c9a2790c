/*
 * Sends failed assertions to a replaceable handler, or to standard error and the log when none is
 * set. The enabled flag is atomic and read first; the handler has its own mutex.
 */
#include "QVAssert.h"

#include "QVLogger.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<bool> gAssertsEnabled{true};
std::mutex gHandlerMutex;
QVAssertReportHandler gHandler;

void DefaultReport(const std::string& condition, const std::string& file, int line) {
  std::fprintf(stderr, "Assertion: %s (%s:%d)\n", condition.c_str(), file.c_str(), line);
  QV_LOG("Assertion: %s (%s:%d)", condition.c_str(), file.c_str(), line);
}

}  // namespace

void QVAssertFailed(const char* condition, const char* file, int line) {
  if (!gAssertsEnabled.load()) {
    return;
  }
  QVAssertReportHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    // Copied so that it runs without the lock: a handler may then replace itself, and a
    // replacement on another thread cannot destroy it during the call.
    handler = gHandler;
  }
  // A null pointer must not reach the std::string constructor.
  const std::string conditionText = condition ? condition : "";
  const std::string fileText = file ? file : "";
  if (handler) {
    handler(conditionText, fileText, line);
  } else {
    DefaultReport(conditionText, fileText, line);
  }
}

void QVAssertFailed(const QVString& condition, const char* file, int line) {
  QVAssertFailed(condition.GetUTF8String().c_str(), file, line);
}

void EnableAsserts(bool enabled) { gAssertsEnabled = enabled; }

bool AreAssertsEnabled() { return gAssertsEnabled.load(); }

QVAssertReportHandler QVSetAssertReportHandler(QVAssertReportHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  // The old handler is handed back so that a caller can restore it later.
  QVAssertReportHandler previous = std::move(gHandler);
  gHandler = std::move(handler);
  return previous;
}
