// Device notifications: registrations of (window, device-interface class), and the test's
// deliveries of WM_DEVICECHANGE to the windows that asked for a class.
#include "dbt.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "detail/QVWin32State.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Registration {
  HWND window;
  GUID classGuid;
};

struct Registrations {
  std::mutex mutex;
  std::map<uintptr_t, Registration> byHandle;
  uintptr_t next = 0x30000;
};

Registrations& GetRegistrations() {
  static Registrations* registrations = new Registrations;
  return *registrations;
}

std::string GuidText(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  const auto* record = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  const bool usable = recipient && record && flags == DEVICE_NOTIFY_WINDOW_HANDLE &&
                      IsWindow(static_cast<HWND>(recipient)) &&
                      record->dbcc_size >= sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) &&
                      record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
  const std::string guid = record ? GuidText(record->dbcc_classguid) : std::string("null");
  if (!usable || qvwin32::ShouldFail("RegisterDeviceNotificationW")) {
    qvwin32::LogCall("RegisterDeviceNotificationW(" + guid + ") -> 0x0");
    return nullptr;
  }
  Registrations& registrations = GetRegistrations();
  uintptr_t handle = 0;
  {
    std::lock_guard<std::mutex> lock(registrations.mutex);
    handle = registrations.next++;
    registrations.byHandle[handle] = Registration{static_cast<HWND>(recipient),
                                                  record->dbcc_classguid};
  }
  qvwin32::LogCall("RegisterDeviceNotificationW(" + guid + ") -> " + qvwin32::HexForLog(handle));
  return reinterpret_cast<HDEVNOTIFY>(handle);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  Registrations& registrations = GetRegistrations();
  std::lock_guard<std::mutex> lock(registrations.mutex);
  return registrations.byHandle.erase(reinterpret_cast<uintptr_t>(handle)) ? TRUE : FALSE;
}

int QVWin32SimulateDeviceForTesting(const GUID& classGuid, WPARAM event, DWORD deviceType) {
  std::vector<HWND> windows;
  {
    Registrations& registrations = GetRegistrations();
    std::lock_guard<std::mutex> lock(registrations.mutex);
    for (const auto& entry : registrations.byHandle) {
      const Registration& registration = entry.second;
      // Windows broadcasts the other kinds of device to every top-level window; here, to
      // the windows that asked for any class.
      if (deviceType == DBT_DEVTYP_DEVICEINTERFACE &&
          !SameGuid(registration.classGuid, classGuid)) {
        continue;
      }
      bool seen = false;
      for (HWND window : windows) seen = seen || window == registration.window;
      if (!seen) windows.push_back(registration.window);
    }
  }
  int delivered = 0;
  for (HWND window : windows) {
    // The record lives until the procedure has returned, as Windows keeps it for the
    // length of the sent message.
    auto record = std::make_shared<DEV_BROADCAST_DEVICEINTERFACE_W>();
    std::memset(record.get(), 0, sizeof *record);
    record->dbcc_size = sizeof *record;
    record->dbcc_devicetype = deviceType;
    record->dbcc_classguid = classGuid;
    if (QVWin32PostClosure(window, [window, event, record] {
          SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.get()));
        })) {
      ++delivered;
    }
  }
  return delivered;
}

namespace qvwin32 {

void ResetDeviceNotifications() {
  Registrations& registrations = GetRegistrations();
  std::lock_guard<std::mutex> lock(registrations.mutex);
  registrations.byHandle.clear();
}

}  // namespace qvwin32
