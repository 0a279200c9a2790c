// The client of the maker's usage-statistics library ("Lumetrix.dll", looked for beside the
// program and loaded by name; its absence is normal). Starting may be forbidden by machine
// policy or wait for the user's opt-in; such a start is kept and carried out when the user
// asks for the opt-in dialog. User-interface thread only.
#pragma once

#include "TenarecUICoreExport.h"

#include "windows.h"

// 0, or: -1 the library could not be loaded (or lacks an entry), -2 the program's folder is
// unknown, -3 the folder is not UTF-8, -4 no product code, -5 no product name. Without a
// folder the program's own is used; without a suite version text the product code.
TENARECUICORE_EXPORT int BeaconryStart(const char* productCode, const char* productName,
                                       const char* version, const char* build,
                                       const char* language, int startMode, HWND owner,
                                       const char* programFolder, const char* suiteVersion);
TENARECUICORE_EXPORT int BeaconryShowOptInDialog(HWND owner);
// Null while the library is not loaded.
TENARECUICORE_EXPORT void* BeaconryGetLogHandle();
// For the next start.
TENARECUICORE_EXPORT void BeaconrySetCrashDetection(bool enabled);
TENARECUICORE_EXPORT void BeaconryStop();
