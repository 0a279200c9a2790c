// The calling thread's last error code, which Windows functions that report failure by their
// result set for the caller to ask (one per thread, shared by every layer that sets it).
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

QVWIN32_EXPORT DWORD GetLastError();
QVWIN32_EXPORT void SetLastError(DWORD code);
