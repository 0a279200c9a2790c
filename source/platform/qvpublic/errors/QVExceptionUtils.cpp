/*
 * Routes caught exceptions to the registered handler or the log, and reports uncaught ones from a
 * terminate hook before the process ends.
 */
#include "QVExceptionUtils.h"

#include "QVKnownFolders.h"
#include "QVLogger.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace {

std::terminate_handler gPreviousTerminate = nullptr;

[[noreturn]] void ReportUncaught() {
  const char* what = "no active exception";
  std::string text;
  // Rethrowing is the way to reach the exception's type and text from a terminate handler.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      // Copied because the exception may be gone once `current` leaves its scope, while `what` is
      // used after that.
      text = e.what();
      what = text.c_str();
    } catch (...) {
      what = kQVExceptionMsgStr;
    }
  }
  std::fprintf(stderr, "tenarec: uncaught exception: %s\n", what);
  QV_LOG("QVExceptionUtils: uncaught exception: %s", what);
  if (gPreviousTerminate) {
    gPreviousTerminate();
  }
  // Reached when there is no previous handler or it returns; a terminate handler must not return.
  std::abort();
}

}  // namespace

QVExceptionUtils& QVExceptionUtils::GetInstance() {
  static QVExceptionUtils instance;
  return instance;
}

void QVExceptionUtils::InstallExceptionHandler() {
  static std::once_flag once;
  // A second installation would save ReportUncaught as its own predecessor and make it call itself
  // without end.
  std::call_once(once, [] { gPreviousTerminate = std::set_terminate(ReportUncaught); });
}

void QVExceptionUtils::HandleException(QVException& exception) {
  if (IQVExceptionHandler* handler = GetInstance().GetHandler()) {
    handler->HandleException(exception);
    return;
  }
  QV_LOG("QVExceptionUtils::HandleException: %s (%s:%d)", exception.what(),
         exception.GetFile(), exception.GetLine());
}

QVPath QVExceptionUtils::GetDumpFolderPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kCrashDumps);
}
