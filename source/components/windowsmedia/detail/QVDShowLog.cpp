/*
 * Turns failing DirectShow results into a log line and an exception that carries the file and line
 * of the macro's user.
 */
#include "detail/QVDShowLog.h"

#include "QVLogger.h"
#include "QVTNException.h"

void QVDShowLogError(HRESULT hr) {
  QV_LOG("directshow error: 0x%x", static_cast<unsigned>(hr));
}

void QVDShowThrowIfFailed(HRESULT hr, const char* file, int line) {
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    throw QVTNException("kQVErrorInternal", file, line);
  }
}

void QVDShowThrowInternal(const char* file, int line) {
  throw QVTNException("kQVErrorInternal", file, line);
}
