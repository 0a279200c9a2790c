// Crash and exception reporting of the foundation: the handler that caught exceptions
// go to, the per-thread crash hook, and the folder for crash reports.
#pragma once

#include "IQVExceptionHandler.h"
#include "QVException.h"
#include "QVPath.h"
#include "QVPublicExport.h"

#include <atomic>

class QVPUBLIC_EXPORT QVExceptionUtils {
 public:
  static QVExceptionUtils& GetInstance();

  // The handler stays registered until replaced; null removes it.
  void SetHandler(IQVExceptionHandler* handler) { m_handler.store(handler); }
  IQVExceptionHandler* GetHandler() const { return m_handler.load(); }

  // Installs, once per process, the hook that logs an exception nobody caught (on any
  // thread) before the process ends. Every thread calls it first; later calls do nothing.
  static void InstallExceptionHandler();
  // Passes the exception to the registered handler; without one it is logged.
  static void HandleException(QVException& exception);
  // Crash reports and the extended device log go here ("<XDG state>/tenarec/dumps").
  static QVPath GetDumpFolderPath();

 private:
  QVExceptionUtils() = default;
  std::atomic<IQVExceptionHandler*> m_handler{nullptr};
};
