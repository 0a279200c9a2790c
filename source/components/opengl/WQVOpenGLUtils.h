// Windows helpers of the OpenGL library: the product name for the engine's log line and the
// log line of a failed Windows call.
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "QVString.h"

// The operating system's product name from the registry; raises "kQVErrorInternal" when it
// cannot be read.
QVOPENGLFRAMEWORK_EXPORT QVString GetWindowsProductName();

// Logs "<text> failed with <GetLastError()>".
QVOPENGLFRAMEWORK_EXPORT void LogWin32Error(const char* text);
