// SetupAPI's device information lists as the system reads them: the present devices of one
// setup class, their registry properties (two calls: the size, then the text) and their
// driver keys, which are read-only registry keys (RegQueryValueExW, RegCloseKey). Failures
// report FALSE or INVALID_HANDLE_VALUE and set GetLastError, with Windows' values. Where the
// devices come from is in QVSetupApiDevices.h. Safe from any thread.
#pragma once

#include "QVGuid.h"
#include "QVSetupApiExport.h"
#include "QVWin32Types.h"
#include "errhandlingapi.h"
#include "winreg.h"

struct QVDeviceInfoSet;
using HDEVINFO = QVDeviceInfoSet*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// SetupDiGetClassDevsW flags.
constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;

// Device registry properties this layer answers (REG_SZ texts).
constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_DRIVER = 0x00000009;
constexpr DWORD SPDRP_MFG = 0x0000000B;
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;

// SetupDiOpenDevRegKey: scope, key kind.
constexpr DWORD DICS_FLAG_GLOBAL = 0x00000001;
constexpr DWORD DIREG_DEV = 0x00000001;
constexpr DWORD DIREG_DRV = 0x00000002;

constexpr DWORD ERROR_INVALID_DATA = 13;            // the device has no such property
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;   // the size is in *requiredSize
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;  // cbSize is not sizeof(SP_DEVINFO_DATA)
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};

// The present devices of `classGuid` (DIGCF_PRESENT required; no enumerator, a null class
// or DIGCF_ALLCLASSES is not supported: ERROR_INVALID_FLAGS). INVALID_HANDLE_VALUE on failure.
QVSETUPAPI_EXPORT HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator,
                                                HWND parent, DWORD flags);
// The device at `index` (from 0); FALSE with ERROR_NO_MORE_ITEMS past the last.
QVSETUPAPI_EXPORT BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
// A property's text. Too small a buffer (or none) gives FALSE, ERROR_INSUFFICIENT_BUFFER and
// the size in bytes with the terminating zero; a property the device lacks gives FALSE and
// ERROR_INVALID_DATA.
QVSETUPAPI_EXPORT BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data,
                                                         DWORD property,
                                                         DWORD* propertyRegDataType,
                                                         BYTE* buffer, DWORD bufferSize,
                                                         DWORD* requiredSize);
// The device's driver key (DICS_FLAG_GLOBAL, profile 0, DIREG_DRV), read-only: values
// "DriverVersion", "DriverDesc", "ProviderName" (REG_SZ) and "DriverDateData" (REG_BINARY,
// an 8-byte FILETIME), each only where known. INVALID_HANDLE_VALUE on failure.
QVSETUPAPI_EXPORT HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope,
                                            DWORD hwProfile, DWORD keyType, REGSAM access);
QVSETUPAPI_EXPORT BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
