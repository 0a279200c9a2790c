// The maker's core-technology libraries as the UI core starts and stops them: the
// interface-binding library (Bindle), which hands out the lookup function through which the
// others find each other's entry points, and the start (ordinal 3) and stop (ordinal 4)
// entries of Huekit, Vexgraf and BindleUtils. Nothing runs behind them on this platform;
// every call is recorded in the layer's call log, e.g. "VexgrafStart(lookup, 268802, 0, 0)".
#pragma once

#include "QVWin32Export.h"

#include <cstddef>

using BindleAllocProc = void* (*)(size_t size);
using BindleFreeProc = void (*)(void* block);
using BindleNotifyProc = void (*)();
// Library, interface and entry names to an entry point; null for one it does not know.
using BindleLookupProc = void* (*)(const char* library, const char* interfaceName,
                                   const char* entry);

// The lookup function, or null when the library is missing (QVWin32SetBindleMissingForTesting).
QVWIN32_EXPORT BindleLookupProc BindleStartup(BindleAllocProc alloc, BindleFreeProc release,
                                              BindleNotifyProc notify);
QVWIN32_EXPORT void BindleShutdown();

QVWIN32_EXPORT int HuekitStart(BindleLookupProc lookup, int flags);
QVWIN32_EXPORT int HuekitStop();
QVWIN32_EXPORT int VexgrafStart(BindleLookupProc lookup, int version, int reserved1,
                                int reserved2);
QVWIN32_EXPORT int VexgrafStop();
QVWIN32_EXPORT int BindleUtilsStart(BindleLookupProc lookup);
QVWIN32_EXPORT int BindleUtilsStop();
