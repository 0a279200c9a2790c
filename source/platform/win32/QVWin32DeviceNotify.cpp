// Device notifications: registrations of (window, device-interface class), and deliveries
// of WM_DEVICECHANGE to the windows that asked for a class: from a watcher of the device
// folders (a camera node "video*" in /dev, a capture PCM "pcmC*D*c" in /dev/snd appearing
// or going), started by the first registration, and from tests.
#include "dbt.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "detail/QVWin32State.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr GUID kVideoCaptureClass = {0x6994AD05, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kAudioCaptureClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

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

// Starts the device watcher on the folders unless one runs (`restart`: replaces it).
void StartWatching(const std::string& videoFolder, const std::string& soundFolder, bool restart);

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
  StartWatching("/dev", "/dev/snd", false);
  qvwin32::LogCall("RegisterDeviceNotificationW(" + guid + ") -> " + qvwin32::HexForLog(handle));
  return reinterpret_cast<HDEVNOTIFY>(handle);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  Registrations& registrations = GetRegistrations();
  std::lock_guard<std::mutex> lock(registrations.mutex);
  return registrations.byHandle.erase(reinterpret_cast<uintptr_t>(handle)) ? TRUE : FALSE;
}

namespace {

int DeliverDeviceChange(const GUID& classGuid, WPARAM event, DWORD deviceType) {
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

// Watches the camera and sound-device folders on its own thread with inotify and delivers
// an arrival or removal for each camera node or capture PCM that appears or goes. A folder
// that does not exist (no sound cards) is not watched.
class DeviceWatcher {
 public:
  DeviceWatcher(std::string videoFolder, std::string soundFolder) {
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_fd < 0) return;
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
    m_videoWatch = inotify_add_watch(m_fd, videoFolder.c_str(), kMask);
    m_soundWatch = inotify_add_watch(m_fd, soundFolder.c_str(), kMask);
    m_thread = std::thread([this] { Run(); });
  }
  ~DeviceWatcher() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

 private:
  void Run() {
    alignas(inotify_event) char buffer[4096];
    while (!m_stop) {
      pollfd ready{m_fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t size = read(m_fd, buffer, sizeof buffer);
      for (ssize_t at = 0; size > 0 && at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len ? event->name : "";
        const bool camera = event->wd == m_videoWatch && name.rfind("video", 0) == 0;
        const bool microphone = event->wd == m_soundWatch && name.rfind("pcmC", 0) == 0 &&
                                name.back() == 'c';
        if (!camera && !microphone) continue;
        const WPARAM change =
            (event->mask & (IN_CREATE | IN_MOVED_TO)) ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
        DeliverDeviceChange(camera ? kVideoCaptureClass : kAudioCaptureClass, change,
                            DBT_DEVTYP_DEVICEINTERFACE);
      }
    }
  }

  int m_fd = -1;
  int m_videoWatch = -1;
  int m_soundWatch = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct Watch {
  std::mutex mutex;
  std::unique_ptr<DeviceWatcher> watcher;
};

Watch& GetWatch() {
  static Watch watch;
  return watch;
}

void StartWatching(const std::string& videoFolder, const std::string& soundFolder, bool restart) {
  Watch& watch = GetWatch();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (watch.watcher && !restart) return;
  watch.watcher.reset();
  watch.watcher = std::make_unique<DeviceWatcher>(videoFolder, soundFolder);
}

}  // namespace

int QVWin32SimulateDeviceForTesting(const GUID& classGuid, WPARAM event, DWORD deviceType) {
  return DeliverDeviceChange(classGuid, event, deviceType);
}

void QVWin32WatchDeviceFoldersForTesting(const std::string& videoFolder,
                                         const std::string& soundFolder) {
  StartWatching(videoFolder, soundFolder, true);
}

namespace qvwin32 {

void ResetDeviceNotifications() {
  Registrations& registrations = GetRegistrations();
  std::lock_guard<std::mutex> lock(registrations.mutex);
  registrations.byHandle.clear();
}

}  // namespace qvwin32
