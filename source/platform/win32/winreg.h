// The registry: keys of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER holding string and 32-bit
// values, kept in one text file per root (QVWin32RegistryFiles.h says where). Key paths and
// value names compare without regard to ASCII case. The operating system's product name
// (HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion", "ProductName") is answered from the
// system's release file and cannot be written. Safe from any thread.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"
#include "winerror.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
using LSTATUS = LONG;
struct SECURITY_ATTRIBUTES;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002));

// Access rights; a key opened without KEY_SET_VALUE refuses writes.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types this registry keeps.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;  // only in memory keys (QVWin32MemoryKeys.h)
constexpr DWORD REG_DWORD = 4;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_WRITE_FAULT = 29;
constexpr LSTATUS ERROR_MORE_DATA = 234;

// Opens an existing key below `key` (a root or an open key); a key exists when it or a key
// below it is in the file. ERROR_FILE_NOT_FOUND when it does not.
QVWIN32_EXPORT LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                                     HKEY* result);
// Opens the key, making it (and writing the file) when it is missing; `disposition` may be
// null. ERROR_WRITE_FAULT when the file could not be written.
QVWIN32_EXPORT LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                       DWORD options, REGSAM access,
                                       const SECURITY_ATTRIBUTES* security, HKEY* result,
                                       DWORD* disposition);
// `size` is in bytes; with `data` null only the type and size (for a string with its
// terminating zero) are given. A null or empty name is the key's default value.
QVWIN32_EXPORT LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved,
                                        DWORD* type, BYTE* data, DWORD* size);
// REG_SZ (UTF-16, terminating zeros dropped) or REG_DWORD (4 bytes). The file is replaced
// whole; when that fails the result is ERROR_WRITE_FAULT and the old file stays.
QVWIN32_EXPORT LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size);
QVWIN32_EXPORT LSTATUS RegCloseKey(HKEY key);
