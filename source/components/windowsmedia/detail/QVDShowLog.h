// The library's one way to report a failing DirectShow call: the line
// "directshow error: 0x%x", and for the failures that end an operation, the internal-error
// exception after it.
#pragma once

#include "QVDShowTypes.h"

void QVDShowLogError(HRESULT hr);
// Logs and throws QVTNException "kQVErrorInternal" when hr is a failure.
void QVDShowThrowIfFailed(HRESULT hr, const char* file, int line);
// Throws "kQVErrorInternal" for a missing object or an impossible request.
[[noreturn]] void QVDShowThrowInternal(const char* file, int line);

#define QVDSHOW_THROW_IF_FAILED(hr) QVDShowThrowIfFailed((hr), __FILE__, __LINE__)
#define QVDSHOW_THROW_INTERNAL() QVDShowThrowInternal(__FILE__, __LINE__)
