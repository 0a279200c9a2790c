// The display model: devices with their modes, the monitors they make, the work area. A
// mode change changes the model only; no real display is ever switched. While the model is
// the default one, the primary device's current mode is the X screen's when there is one.
#include "QVWin32Monitors.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include "detail/QVWin32Display.h"
#include "detail/QVWin32State.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Queries work on a copy of the device list that Devices() takes under the display mutex, so each
// sees one state and holds no display lock afterwards. FindDevice turns a name into an index in
// that list, and monitor handles carry the same index, so a handle means something only while the
// list keeps its order. While followsX is set, the first device takes its mode from the X screen
// at each read. A successful mode change or a new device list from a test ends that, and
// ResetDisplay restores it.
struct Device {
  QVWin32TestDisplayDevice config;
  // Stays as it is when ChangeDisplaySettingsExW replaces config.current, so a later call with a
  // null DEVMODEW can go back to it.
  QVWin32TestDisplayMode registry;  // the mode the device was configured with
};

struct Display {
  // Guards devices and followsX. It is not recursive, so no function may call Devices() while
  // holding it.
  std::mutex mutex;
  std::vector<Device> devices;
  bool followsX = true;  // the default model, whose current mode the X screen gives
};

QVWin32TestDisplayDevice DefaultDevice() { return QVWin32TestDisplayDevice(); }

Display& GetDisplay() {
  // Made on first use and never deleted, so code that runs during static destruction can still use
  // it.
  static Display* display = [] {
    auto* made = new Display;
    made->devices.push_back(Device{DefaultDevice(), DefaultDevice().current});
    return made;
  }();
  return *display;
}

// The devices as they are now, X screen included; no lock is held while the X display
// answers.
std::vector<Device> Devices() {
  Display& display = GetDisplay();
  std::vector<Device> devices;
  bool followsX = false;
  {
    std::lock_guard<std::mutex> lock(display.mutex);
    devices = display.devices;
    followsX = display.followsX;
  }
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  // The first device is the one that follows the X screen; the empty test protects front(), since
  // a test may install an empty list.
  if (followsX && !devices.empty() &&
      qvwin32::GetDisplayScreenMode(&width, &height, &bitsPerPixel)) {
    QVWin32TestDisplayMode& mode = devices.front().config.current;
    mode.width = static_cast<DWORD>(width);
    mode.height = static_cast<DWORD>(height);
    mode.bitsPerPixel = static_cast<DWORD>(bitsPerPixel);
    // With no modes listed, ModeList offers the current mode alone: index 0 gives the X screen's
    // mode and index 1 ends the enumeration.
    devices.front().config.modes.clear();
    devices.front().registry = mode;
  }
  return devices;
}

// The device a name gives: null for the primary one; -1 for none.
int FindDevice(const std::vector<Device>& devices, LPCWSTR name) {
  for (size_t i = 0; i < devices.size(); ++i) {
    // Without a name the first device marked primary wins, and a list with none marked gives -1.
    const bool match = name ? qvwin32::SameNameIgnoringCase(devices[i].config.name, name)
                            : devices[i].config.primary;
    if (match) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Never empty: a device configured without modes offers its current one.
const std::vector<QVWin32TestDisplayMode> ModeList(const Device& device) {
  return device.config.modes.empty() ? std::vector<QVWin32TestDisplayMode>{device.config.current}
                                     : device.config.modes;
}

void FillMode(const Device& device, const QVWin32TestDisplayMode& mode, DEVMODEW* out) {
  std::memset(out, 0, sizeof(*out));
  // DEVMODEW names the adapter by its short name.
  std::u16string name = device.config.name;
  // A search from position 0 matches only at the start, so \\.\DISPLAY1 becomes DISPLAY1 and a
  // name without the prefix stays whole.
  if (name.rfind(u"\\\\.\\", 0) == 0) {
    name = name.substr(4);
  }
  // One unit is left uncopied at the end, where the zero from memset terminates a name that was
  // cut.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), CCHDEVICENAME - 1), out->dmDeviceName);
  out->dmSpecVersion = 0x0401;
  out->dmSize = sizeof(DEVMODEW);
  // Marks all that is filled in below, so a caller who passes the structure back to
  // ChangeDisplaySettingsExW asks for this exact mode and this position.
  out->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS |
                  DM_DISPLAYFREQUENCY;
  out->dmPosition = device.config.position;
  out->dmBitsPerPel = mode.bitsPerPixel;
  out->dmPelsWidth = mode.width;
  out->dmPelsHeight = mode.height;
  out->dmDisplayFlags = mode.displayFlags;
  out->dmDisplayFrequency = mode.frequency;
}

BOOL EnumSettings(const char* function, LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode) {
  if (!devMode || qvwin32::ShouldFail(function)) {
    return FALSE;
  }
  const std::vector<Device> devices = Devices();
  const int index = FindDevice(devices, deviceName);
  if (index < 0) {
    return FALSE;
  }
  const Device& device = devices[static_cast<size_t>(index)];
  // Tested before the range check, because both are huge values as a DWORD and would be refused
  // there as indexes.
  if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
    FillMode(device, modeNum == ENUM_CURRENT_SETTINGS ? device.config.current : device.registry,
             devMode);
    return TRUE;
  }
  const auto modes = ModeList(device);
  // FALSE past the last mode is how a caller counting up from 0 learns that the list has ended.
  if (modeNum >= modes.size()) {
    return FALSE;
  }
  FillMode(device, modes[modeNum], devMode);
  return TRUE;
}

// Whether `mode` is `request` in every field the request names.
bool Matches(const QVWin32TestDisplayMode& mode, const DEVMODEW& request) {
  // A field whose bit is clear is not compared. A request for 800x600 with only the width and
  // height bits set matches that size at any depth or frequency, and a request with no bits set
  // matches every mode.
  const DWORD fields = request.dmFields;
  return (!(fields & DM_PELSWIDTH) || mode.width == request.dmPelsWidth) &&
         (!(fields & DM_PELSHEIGHT) || mode.height == request.dmPelsHeight) &&
         (!(fields & DM_BITSPERPEL) || mode.bitsPerPixel == request.dmBitsPerPel) &&
         (!(fields & DM_DISPLAYFREQUENCY) || mode.frequency == request.dmDisplayFrequency) &&
         (!(fields & DM_DISPLAYFLAGS) || mode.displayFlags == request.dmDisplayFlags);
}

std::string ModeForLog(const DEVMODEW* mode) {
  if (!mode) {
    return "(null)";
  }
  return std::to_string(mode->dmPelsWidth) + "x" + std::to_string(mode->dmPelsHeight) + "x" +
         std::to_string(mode->dmBitsPerPel) + "@" + std::to_string(mode->dmDisplayFrequency);
}

// Right and bottom lie just outside the monitor: one 1280 wide at x = 1920 gives 1920 to 3200, and
// a neighbour may start at 3200 without overlap.
RECT MonitorRect(const Device& device) {
  const POINTL& at = device.config.position;
  return RECT{at.x, at.y, at.x + static_cast<LONG>(device.config.current.width),
              at.y + static_cast<LONG>(device.config.current.height)};
}

// An all-zero rectangle means none was configured. The full monitor is then worked out at each
// call, so it follows mode changes, while a configured area stays fixed.
RECT WorkArea(const Device& device) {
  const RECT& work = device.config.workArea;
  const bool unset = work.left == 0 && work.top == 0 && work.right == 0 && work.bottom == 0;
  return unset ? MonitorRect(device) : work;
}

// Monitor handles are the device's number plus one, apart from every other handle.
HMONITOR MonitorHandle(size_t index) {
  // Adding one to the base and index makes the first handle 0x00B00001.
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x00B00000 + index + 1));
}

// Undoes MonitorHandle. With two devices, 0x00B00001 and 0x00B00002 give 0 and 1; null, or a
// handle past the end of the current list, gives -1.
int MonitorIndex(HMONITOR monitor, size_t count) {
  const auto value = reinterpret_cast<uintptr_t>(monitor);
  if (value <= 0x00B00000 || value > 0x00B00000 + count) {
    return -1;
  }
  return static_cast<int>(value - 0x00B00000 - 1);
}

LONG Overlap(const RECT& a, const RECT& b) {
  const LONG width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Both extents must be positive: for rectangles apart in both directions, two negative numbers
  // would multiply into a false area.
  return width > 0 && height > 0 ? width * height : 0;
}

// Used when no monitor matched. The result can be null even when the primary monitor was asked
// for, if no device is marked primary.
HMONITOR Fallback(const std::vector<Device>& devices, DWORD flags) {
  if (flags == MONITOR_DEFAULTTONULL) {
    return nullptr;
  }
  const int primary = FindDevice(devices, nullptr);
  return primary < 0 ? nullptr : MonitorHandle(static_cast<size_t>(primary));
}

}  // namespace

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD deviceNum, DISPLAY_DEVICEW* displayDevice, DWORD) {
  if (device || !displayDevice || displayDevice->cb < sizeof(DISPLAY_DEVICEW) ||
      qvwin32::ShouldFail("EnumDisplayDevicesW")) {
    return FALSE;
  }
  const std::vector<Device> devices = Devices();
  if (deviceNum >= devices.size()) {
    return FALSE;
  }
  const Device& found = devices[deviceNum];
  // The caller's size is saved because memset clears the whole structure, cb included.
  const DWORD size = displayDevice->cb;
  std::memset(displayDevice, 0, sizeof(*displayDevice));
  displayDevice->cb = size;
  const std::u16string& name = found.config.name;
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), displayDevice->DeviceName);
  static const std::u16string kAdapter = u"Virtual display adapter";
  std::copy(kAdapter.begin(), kAdapter.end(), displayDevice->DeviceString);
  displayDevice->StateFlags =
      DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (found.config.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
  return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode) {
  return EnumSettings("EnumDisplaySettingsW", deviceName, modeNum, devMode);
}

BOOL EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode, DWORD) {
  return EnumSettings("EnumDisplaySettingsExW", deviceName, modeNum, devMode);
}

// Checks run in the order injected failure, flags, device, mode, and the first that fails decides
// the code. The model is written only when flags is 0 and the chosen mode's own answer is success.
LONG ChangeDisplaySettingsExW(LPCWSTR deviceName, DEVMODEW* devMode, HWND, DWORD flags, LPVOID) {
  const std::string call = "ChangeDisplaySettingsExW(" + qvwin32::ToUTF8ForLog(deviceName) + ", " +
                           ModeForLog(devMode) + (flags == CDS_TEST ? ", CDS_TEST" : "") + ") -> ";
  // Each return passes through here, so every outcome is logged with its code.
  const auto result = [&](LONG code) {
    qvwin32::LogCall(call + std::to_string(code));
    return code;
  };
  if (qvwin32::ShouldFail("ChangeDisplaySettingsExW")) {
    return result(DISP_CHANGE_FAILED);
  }
  // The value is compared whole, not bit by bit: CDS_TEST combined with another flag is refused.
  if (flags != 0 && flags != CDS_TEST) {
    return result(DISP_CHANGE_BADFLAGS);
  }
  const std::vector<Device> devices = Devices();
  const int index = FindDevice(devices, deviceName);
  if (index < 0) {
    return result(DISP_CHANGE_BADPARAM);
  }
  const Device& device = devices[static_cast<size_t>(index)];
  QVWin32TestDisplayMode target = device.registry;
  if (devMode) {
    const auto modes = ModeList(device);
    // The first match in list order wins, so the order of the configured modes settles a request
    // that leaves fields open.
    const auto found = std::find_if(modes.begin(), modes.end(),
                                    [&](const auto& mode) { return Matches(mode, *devMode); });
    if (found == modes.end()) {
      return result(DISP_CHANGE_BADMODE);
    }
    target = *found;
  }
  // Each mode carries both answers, so a test can set up a mode that passes CDS_TEST and then
  // fails the real change.
  const LONG answer = flags == CDS_TEST ? target.testResult : target.changeResult;
  if (flags == CDS_TEST || answer != DISP_CHANGE_SUCCESSFUL) {
    return result(answer);
  }
  Display& display = GetDisplay();
  {
    std::lock_guard<std::mutex> lock(display.mutex);
    // The devices as read, X screen included, become the model from now on.
    display.devices = devices;
    // Otherwise the next Devices() would put the X screen's mode over the one just set.
    display.followsX = false;
    // The index still fits, because the list it was found in is the one just stored.
    Device& changed = display.devices[static_cast<size_t>(index)];
    changed.config.current = target;
    if (devMode && (devMode->dmFields & DM_POSITION)) {
      changed.config.position = devMode->dmPosition;
    }
  }
  return result(answer);
}

BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
  if (hdc || !callback) {
    return FALSE;
  }
  const std::vector<Device> devices = Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    RECT rect = MonitorRect(devices[i]);
    // A monitor that merely touches the edge of the clip has no area in common with it and is
    // skipped.
    if (clip && Overlap(rect, *clip) == 0) {
      continue;
    }
    // No display lock is held here, so the callback may call GetMonitorInfoW and the like. It gets
    // a local rectangle, and writing to that does not alter the model.
    if (!callback(MonitorHandle(i), nullptr, &rect, data)) {
      break;
    }
  }
  return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    return FALSE;
  }
  const std::vector<Device> devices = Devices();
  const int index = MonitorIndex(monitor, devices.size());
  if (index < 0) {
    return FALSE;
  }
  const Device& device = devices[static_cast<size_t>(index)];
  info->rcMonitor = MonitorRect(device);
  info->rcWork = WorkArea(device);
  info->dwFlags = device.config.primary ? MONITORINFOF_PRIMARY : 0;
  // The size is the caller's word that the object is a MONITORINFOEXW; with the smaller size there
  // is no szDevice to write to.
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* extended = static_cast<MONITORINFOEXW*>(info);
    std::memset(extended->szDevice, 0, sizeof(extended->szDevice));
    const std::u16string& name = device.config.name;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), CCHDEVICENAME - 1), extended->szDevice);
  }
  return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const std::vector<Device> devices = Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const RECT rect = MonitorRect(devices[i]);
    // Left and top are inside, right and bottom outside, so x = 1920 belongs to the monitor that
    // starts there, not to the one that ends there.
    if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) {
      return MonitorHandle(i);
    }
  }
  return Fallback(devices, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT window{};
  {
    // The rectangle is copied out and windowsMutex released before Devices() runs, so the two
    // locks are never held together here.
    qvwin32::State& state = qvwin32::GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto found = qvwin32::FindWindowLocked(hwnd);
    if (!found) {
      return nullptr;
    }
    window = RECT{found->x, found->y, found->x + found->width, found->y + found->height};
  }
  const std::vector<Device> devices = Devices();
  LONG best = 0;
  HMONITOR monitor = nullptr;
  for (size_t i = 0; i < devices.size(); ++i) {
    const LONG overlap = Overlap(window, MonitorRect(devices[i]));
    // The larger share wins, and a tie keeps the earlier device. A window 800x600 at x = 1720
    // across a border at 1920 has 200 columns on the left and 600 on the right, so 360000 beats
    // 120000.
    if (overlap > best) {
      best = overlap;
      monitor = MonitorHandle(i);
    }
  }
  return monitor ? monitor : Fallback(devices, flags);
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID param, UINT) {
  if (action != SPI_GETWORKAREA || !param) {
    return FALSE;
  }
  const std::vector<Device> devices = Devices();
  const int primary = FindDevice(devices, nullptr);
  if (primary < 0) {
    return FALSE;
  }
  *static_cast<RECT*>(param) = WorkArea(devices[static_cast<size_t>(primary)]);
  return TRUE;
}

int GetSystemMetrics(int index) {
  const std::vector<Device> devices = Devices();
  const int primary = FindDevice(devices, nullptr);
  // The screen size is the primary device's, or 0 when none is primary; the monitor count covers
  // all devices.
  switch (index) {
    case SM_CMONITORS:
      return static_cast<int>(devices.size());
    case SM_CXSCREEN:
      return primary < 0 ? 0 : static_cast<int>(devices[static_cast<size_t>(primary)].config.current.width);
    case SM_CYSCREEN:
      return primary < 0 ? 0 : static_cast<int>(devices[static_cast<size_t>(primary)].config.current.height);
    default:
      return 0;
  }
}

void QVWin32SetVirtualDisplaySizeForTesting(int width, int height) {
  Display& display = GetDisplay();
  std::lock_guard<std::mutex> lock(display.mutex);
  for (Device& device : display.devices) {
    if (device.config.primary) {
      device.config.current.width = static_cast<DWORD>(width);
      device.config.current.height = static_cast<DWORD>(height);
      // The registry mode moves along, so a later reset through a null DEVMODEW keeps this size.
      device.registry = device.config.current;
    }
  }
}

void QVWin32SetDisplayDevicesForTesting(std::vector<QVWin32TestDisplayDevice> devices) {
  Display& display = GetDisplay();
  std::lock_guard<std::mutex> lock(display.mutex);
  display.devices.clear();
  for (auto& device : devices) {
    // Copied first, because the next line moves the device away.
    const QVWin32TestDisplayMode registry = device.current;
    display.devices.push_back(Device{std::move(device), registry});
  }
  display.followsX = false;
}

namespace qvwin32 {

void ResetDisplay() {
  Display& display = GetDisplay();
  std::lock_guard<std::mutex> lock(display.mutex);
  // The same single device that GetDisplay() starts with; handles to further monitors stop
  // resolving.
  display.devices.assign(1, Device{DefaultDevice(), DefaultDevice().current});
  display.followsX = true;
}

}  // namespace qvwin32
