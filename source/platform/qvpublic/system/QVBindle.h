// The interface-binding library's lookup function as the foundation keeps it: the UI core
// hands it over at start-up (null when the binding library is missing), and the libraries
// that look up each other's entry points read it.
#pragma once

#include "QVPublicExport.h"

// Library, interface and entry names to an entry point; null for one it does not know.
using QVBindleAddressProc = void* (*)(const char* library, const char* interfaceName,
                                      const char* entry);

QVPUBLIC_EXPORT void SetQVBindleAddressProc(QVBindleAddressProc proc);
QVPUBLIC_EXPORT QVBindleAddressProc GetQVBindleAddressProc();
