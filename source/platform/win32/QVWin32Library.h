// Libraries loaded by name, as the Windows layer models them over the dynamic loader.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

// A path with '\' separators becomes one with '/' and goes to dlopen (so "...\Lumetrix.dll"
// can be a shared object of that name). "PSAPI.DLL" (any case) is built in: it offers
// "EnumProcessModules" (this process only; its one module is the program) and
// "GetModuleFileNameExW". NULL when the loader refuses.
QVWIN32_EXPORT HMODULE LoadLibraryW(LPCWSTR fileName);
// By name only (an ordinal gives NULL).
QVWIN32_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
QVWIN32_EXPORT BOOL FreeLibrary(HMODULE module);
// The program's path for a null module (/proc/self/exe, or a test's), else the library's;
// '/' separators, as the file system has them. Copies at most size - 1 units and a 0 and
// answers the number copied (size when the path was cut), 0 for an unknown module.
QVWIN32_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// The pseudo-handle of this process.
QVWIN32_EXPORT HANDLE GetCurrentProcess();
