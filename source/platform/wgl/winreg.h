// The registry as far as the OpenGL library reads it: the operating system's product name
// under HKEY_LOCAL_MACHINE, answered from the system's release name. Every other key is
// absent.
#pragma once

#include "QVWGLExport.h"
#include "QVWin32Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002));
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_MORE_DATA = 234;

QVWGL_EXPORT LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                                   HKEY* result);
// `size` is in bytes; with `data` null only the size (with the terminating zero) is given.
QVWGL_EXPORT LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved,
                                      DWORD* type, BYTE* data, DWORD* size);
QVWGL_EXPORT LSTATUS RegCloseKey(HKEY key);
