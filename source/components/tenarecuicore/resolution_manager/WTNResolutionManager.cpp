/*
 * Picks a display mode that holds a recording's size, switches to it and back, and reads monitor
 * rectangles through the Windows display functions. The constructor does the choosing: it finds
 * the device name, sorts the modes that fit and pass a test change, and keeps the smallest.
 * ChangeResolution and RevertResolution work from that result and do nothing when no mode was
 * chosen. A change saves the mode it replaces, so it comes before the revert that puts that mode
 * back. GetMonitorRect stands apart and uses none of this state.
 */
#include "WTNResolutionManager.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <cstring>
#include <set>
#include <tuple>

namespace {

constexpr DWORD kLeastBitsPerPixel = 32;
constexpr DWORD kLeastFrequencyHz = 60;

// The system functions read dmSize to learn which layout the caller uses, so it must be set before
// each call; the other fields start at zero.
DEVMODEW EmptyMode() {
  DEVMODEW mode;
  std::memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(DEVMODEW);
  return mode;
}

// Width, then height, then bits a pixel, then frequency, each as an unsigned number.
struct ModeOrder {
  // Width decides first, not area: 1280 by 1024 sorts before 1366 by 768 although it has more
  // pixels. Modes that differ in other fields alone, such as the interlace flag, count as equal.
  bool operator()(const DEVMODEW& a, const DEVMODEW& b) const {
    return std::make_tuple(a.dmPelsWidth, a.dmPelsHeight, a.dmBitsPerPel, a.dmDisplayFrequency) <
           std::make_tuple(b.dmPelsWidth, b.dmPelsHeight, b.dmBitsPerPel, b.dmDisplayFrequency);
  }
};

void LogMode(const char* prefix, const DEVMODEW& mode) {
  QV_LOG("%s-Display Mode: %d by %d, %d bit, %d Hertz, DM_INTERLACED=%s", prefix,
         static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
         static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency),
         (mode.dmDisplayFlags & DM_INTERLACED) ? "ON" : "OFF");
}

[[noreturn]] void MonitorInformationMissing() {
  QV_ASSERT_FAILED("unable to get monitor information");
  QVTN_THROW("kQVErrorInternal");
}

}  // namespace

TNResolutionManager* TNResolutionManagerCreate(const QVUINTSize& size, int displayIndex) {
  return new WTNResolutionManager(size, displayIndex);
}

WTNResolutionManager::WTNResolutionManager(const QVUINTSize& size, int displayIndex)
    : TNResolutionManager(size, displayIndex),
      m_hasChosenMode(false),
      m_restoreMode(EmptyMode()),
      m_chosenMode(EmptyMode()) {
  DISPLAY_DEVICEW device;
  std::memset(&device, 0, sizeof(device));
  device.cb = sizeof(device);
  // Walks the devices from number 0 until one carries the primary flag; running out of devices
  // raises the error. The number found then replaces -1.
  if (m_displayIndex == -1) {
    DWORD number = 0;
    for (;; ++number) {
      if (!EnumDisplayDevicesW(nullptr, number, &device, 0)) {
        MonitorInformationMissing();
      }
      if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
        break;
      }
    }
    m_displayIndex = static_cast<int>(number);
  } else if (m_displayIndex < 0 ||
             !EnumDisplayDevicesW(nullptr, static_cast<DWORD>(m_displayIndex), &device, 0)) {
    MonitorInformationMissing();
  }
  // The name array has 32 elements, so this ends the text within it whatever the system wrote.
  device.DeviceName[31] = 0;
  m_deviceName = QVString(device.DeviceName);

  // Proves that the current mode can be read, and gives a restore mode even before the first
  // change.
  if (!EnumDisplaySettingsW(m_deviceName.GetBuffer(), ENUM_CURRENT_SETTINGS, &m_restoreMode)) {
    MonitorInformationMissing();
  }

  // The first of equal modes stays.
  std::set<DEVMODEW, ModeOrder> suitable;
  DEVMODEW mode = EmptyMode();
  for (DWORD number = 0; EnumDisplaySettingsExW(m_deviceName.GetBuffer(), number, &mode, 0);
       ++number) {
    const bool fits = mode.dmPelsWidth >= m_size.width && mode.dmPelsHeight >= m_size.height &&
                      mode.dmBitsPerPel >= kLeastBitsPerPixel &&
                      mode.dmDisplayFrequency >= kLeastFrequencyHz;
    // CDS_TEST asks whether the mode would be accepted without switching the display.
    if (fits && ChangeDisplaySettingsExW(m_deviceName.GetBuffer(), &mode, nullptr, CDS_TEST,
                                         nullptr) == DISP_CHANGE_SUCCESSFUL) {
      suitable.insert(mode);
    }
    mode = EmptyMode();
  }
  // A single suitable mode is not used.
  if (suitable.size() >= 2) {
    // The set is sorted, so its first element is the smallest. For a 1280 by 720 recording with
    // 1280 by 720 and 1920 by 1080 both accepted at 60 Hz, the former is taken.
    m_chosenMode = *suitable.begin();
    m_hasChosenMode = true;
    LogMode("Selected Suitable-", m_chosenMode);
  } else {
    QV_LOG("No suitable monitor resolution found for recording. Resolution won't be changed");
  }
}

void WTNResolutionManager::ChangeResolution() {
  if (!m_hasChosenMode) {
    return;
  }
  // Read again because the mode may have changed since the constructor ran; the revert must return
  // to what is in use now.
  m_restoreMode = EmptyMode();
  if (!EnumDisplaySettingsW(m_deviceName.GetBuffer(), ENUM_CURRENT_SETTINGS, &m_restoreMode)) {
    MonitorInformationMissing();
  }
  LogMode("EnumDisplaySettings-ENUM_CURRENT_SETTINGS-", m_restoreMode);
  // The display keeps its place in a multi-monitor desktop.
  m_chosenMode.dmPosition = m_restoreMode.dmPosition;
  const DWORD known = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT |
                      DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
  // One of these flags is enough to pass; a mode with none of them would name no setting to
  // change.
  if (!(m_chosenMode.dmFields & known)) {
    QV_ASSERT_FAILED("ChangeDisplaySettingsEx unexpected flag configuration");
    QVTN_THROW("kQVTNResoulutionChangeFailed");
  }
  // Flags 0: a dynamic change that is not stored.
  if (ChangeDisplaySettingsExW(m_deviceName.GetBuffer(), &m_chosenMode, nullptr, 0, nullptr) !=
      DISP_CHANGE_SUCCESSFUL) {
    QV_ASSERT_FAILED("unable to set monitor resolution");
    QVTN_THROW("kQVTNResoulutionChangeFailed");
  }
}

// Reports a refusal instead of throwing, so the caller's clean-up goes on.
void WTNResolutionManager::RevertResolution() {
  if (!m_hasChosenMode) {
    return;
  }
  const LONG result =
      ChangeDisplaySettingsExW(m_deviceName.GetBuffer(), &m_restoreMode, nullptr, 0, nullptr);
  if (result != DISP_CHANGE_SUCCESSFUL) {
    QV_ASSERT_FAILED("unable to set monitor resolution");
    QV_LOG("resolution revert error: %ld", static_cast<long>(result));
  }
}

namespace {

struct MonitorSearch {
  int wanted;
  int seen;
  QVIntRect* rect;
};

// Called once for each monitor, counting in seen. With wanted 1, the first call compares 0, moves
// on and returns TRUE; the second compares 1 and takes the rectangle.
BOOL TakeMonitorRect(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  auto* search = reinterpret_cast<MonitorSearch*>(data);
  if (search->seen++ != search->wanted) {
    return TRUE;
  }
  MONITORINFO info;
  std::memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    *search->rect = QVIntRect(info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                              info.rcMonitor.bottom);
  }
  // FALSE ends the enumeration, also when the monitor's data could not be read; the rectangle then
  // stays as it was.
  return FALSE;
}

}  // namespace

void GetMonitorRect(int monitorIndex, QVIntRect& rect) {
  if (monitorIndex >= 0) {
    // The search may live on the stack because EnumDisplayMonitors makes its callbacks before it
    // returns.
    MonitorSearch search{monitorIndex, 0, &rect};
    EnumDisplayMonitors(nullptr, nullptr, &TakeMonitorRect, reinterpret_cast<LPARAM>(&search));
    return;
  }
  DEVMODEW mode = EmptyMode();
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    rect = QVIntRect(0, 0, static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight));
  }
}
