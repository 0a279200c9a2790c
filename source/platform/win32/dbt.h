// Device notifications: a window asks for the arrivals and removals of one device-interface
// class. No device ever comes or goes on its own here; tests deliver them
// (QVWin32SimulateDeviceForTesting).
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"
#include "guiddef.h"

using HDEVNOTIFY = void*;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;
constexpr DWORD DBT_DEVTYP_OEM = 0x00000000;
constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;
constexpr DWORD DBT_DEVTYP_PORT = 0x00000003;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32,
              "DEV_BROADCAST_DEVICEINTERFACE_W must have the Windows size");

// Only a window recipient and a device-interface filter of at least the record's size are
// taken; the handle stands for (window, class). NULL when refused or a test makes it fail
// ("RegisterDeviceNotificationW").
QVWIN32_EXPORT HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter,
                                                      DWORD flags);
QVWIN32_EXPORT BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
