// COM use on a thread, counted as Windows counts it: the first CoInitialize of a thread
// answers S_OK, a nested one S_FALSE, and each is undone by one CoUninitialize (one more is
// ignored). Calls are recorded in the layer's call log.
#pragma once

#include "QVWin32Export.h"
#include "winerror.h"

constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

// RPC_E_CHANGED_MODE, counting nothing, while a test makes COM refuse the thread
// (QVWin32RefuseComForTesting).
QVWIN32_EXPORT HRESULT CoInitialize(void* reserved);
QVWIN32_EXPORT void CoUninitialize();

// The calling thread's count of CoInitialize calls not yet undone, for the stand-ins of COM
// libraries, which refuse a thread without COM (CO_E_NOTINITIALIZED).
QVWIN32_EXPORT int QVWin32ComInitCount();
