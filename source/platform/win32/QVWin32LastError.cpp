/*
 * Keeps one last-error code per thread, zero until that thread sets it.
 */
#include "errhandlingapi.h"

namespace {
thread_local DWORD tLastError = 0;
}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD code) { tLastError = code; }
