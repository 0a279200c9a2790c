/*
 * Builds the text for what() when the exception is made, rebuilds it when a detail is attached,
 * and keeps one atomic process-wide switch that decides whether construction also logs.
 */
#include "QVTNException.h"

#include "QVLogger.h"

#include <atomic>

namespace {
std::atomic<bool> gExtendedDebugging{false};
}

QVTNException::QVTNException(const QVString& reason, const char* file, int line, bool flag)
    : m_reason(reason),
      m_file(file ? file : ""),
      m_line(line),
      m_flag(flag),
      m_what(reason.GetUTF8String()) {
  if (gExtendedDebugging.load()) {
    QV_LOG("QVTNException %s at %s:%d", m_what.c_str(), m_file.c_str(), m_line);
  }
}

void QVTNException::SetDetail(const QVString& detail) {
  m_detail = detail;
  // Starting again from the reason makes a second detail replace the first, and an empty one
  // restore the bare reason.
  m_what = m_reason.GetUTF8String();
  if (!detail.IsEmpty()) {
    m_what += ": " + detail.GetUTF8String();
  }
}

void QVTNException::SetExtendedDebuggingEnabled(bool enabled) { gExtendedDebugging = enabled; }

bool QVTNException::IsExtendedDebuggingEnabled() { return gExtendedDebugging.load(); }
