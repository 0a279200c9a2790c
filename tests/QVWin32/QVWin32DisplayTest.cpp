// The display model: devices, their lists of modes, changes that only change the model,
// monitors and the work area.
#include "QVWin32TestWindow.h"
#include "XvfbDisplay.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::ScopedDisplayVariable;

// Width, height, bits a pixel, frequency.
using Mode = QVWin32TestDisplayMode;

// Reads one mode by list index or by an ENUM_ constant, through the Ex call when extended is set.
// A failed read marks the test as failed but does not stop it. The caller then gets the structure
// as the call left it.
DEVMODEW Read(LPCWSTR device, DWORD modeNum, bool extended = false) {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  const BOOL found = extended ? EnumDisplaySettingsExW(device, modeNum, &mode, 0)
                              : EnumDisplaySettingsW(device, modeNum, &mode);
  EXPECT_TRUE(found) << "mode " << modeNum;
  return mode;
}

// Joins four fields into text such as 1280x720x32@60, so one comparison covers them all and a
// failure prints the whole mode.
std::string Size(const DEVMODEW& mode) {
  return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
         std::to_string(mode.dmBitsPerPel) + "@" + std::to_string(mode.dmDisplayFrequency);
}

std::string Rect(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// The enumeration hands back the caller's vector through data. Returning TRUE keeps it going to
// the next monitor.
BOOL CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

// Passing the address of a local vector works because EnumDisplayMonitors makes its callbacks
// before it returns. The tests index the result, so its order matters: the primary monitor first,
// then the second device's.
std::vector<HMONITOR> Monitors() {
  std::vector<HMONITOR> monitors;
  EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor,
                                  reinterpret_cast<LPARAM>(&monitors)));
  return monitors;
}

MONITORINFOEXW Info(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // The size of the extended structure tells the call that there is room for the device name too.
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
  return info;
}

class QVWin32DisplayTest : public ::testing::Test {
 protected:
  // As a member it is in place before a test's body runs and is destroyed only after the body
  // ends.
  ScopedDisplayVariable m_noDisplay{nullptr};
};

TEST_F(QVWin32DisplayTest, TheDefaultIsOnePrimaryMonitorOf1280By720) {
  DISPLAY_DEVICEW device{};
  device.cb = sizeof(device);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
  EXPECT_EQ(std::u16string(device.DeviceName), u"\\\\.\\DISPLAY1");
  EXPECT_TRUE(device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 1, &device, 0));
  // The device name is given in lower case on purpose: lookup ignores case.
  EXPECT_EQ(Size(Read(u"\\\\.\\display1", ENUM_CURRENT_SETTINGS)), "1280x720x32@60");

  const auto monitors = Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  const MONITORINFOEXW info = Info(monitors[0]);
  EXPECT_EQ(Rect(info.rcMonitor), "0,0,1280,720");
  EXPECT_EQ(Rect(info.rcWork), "0,0,1280,720");
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  EXPECT_EQ(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL), monitors[0]);
  // x = 5000 lies beyond the 1280 columns, so the fallback flag decides: null here, the primary
  // monitor on the next line.
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5}, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5}, MONITOR_DEFAULTTOPRIMARY), monitors[0]);
}

TEST_F(QVWin32DisplayTest, ConfiguredDevicesListTheirModesAndMakeTheirMonitors) {
  QVWin32TestDisplayDevice primary;
  primary.current = Mode{1920, 1080};
  // Fields left out take 32 bits and 60 Hz, as the texts expected below show. The third entry
  // repeats the first, so a list that dropped duplicates would end too early.
  primary.modes = {Mode{1920, 1080}, Mode{1280, 720, 16}, Mode{1920, 1080}};
  // This is 40 rows shorter than the monitor, so the work area query below cannot pass by
  // answering the monitor's rectangle.
  primary.workArea = RECT{0, 0, 1920, 1040};
  QVWin32TestDisplayDevice second;
  second.name = u"\\\\.\\DISPLAY2";
  second.primary = false;
  // Places the second monitor at the primary's right edge. With a width of 1024 its own right edge
  // is 1920 + 1024 = 2944.
  second.position = POINTL{1920, 0};
  second.current = Mode{1024, 768, 32, 75};
  QVWin32SetDisplayDevicesForTesting({primary, second});

  EXPECT_EQ(Size(Read(nullptr, 0, true)), "1920x1080x32@60");
  EXPECT_EQ(Size(Read(nullptr, 1, true)), "1280x720x16@60");
  EXPECT_EQ(Size(Read(nullptr, 2, true)), "1920x1080x32@60") << "duplicates are listed";
  DEVMODEW mode{};
  EXPECT_FALSE(EnumDisplaySettingsExW(nullptr, 3, &mode, 0)) << "the end of the list";
  EXPECT_EQ(Size(Read(u"\\\\.\\DISPLAY2", 0)), "1024x768x32@75") << "its current mode only";
  EXPECT_FALSE(EnumDisplaySettingsW(u"\\\\.\\DISPLAY3", ENUM_CURRENT_SETTINGS, &mode));

  const auto monitors = Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(Rect(Info(monitors[1]).rcMonitor), "1920,0,2944,768");
  EXPECT_EQ(Info(monitors[1]).dwFlags, 0u);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(Rect(work), "0,0,1920,1040");
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL), monitors[1]);

  qvwin32test::RegisterTestClass();
  // The window spans x 1800 to 2200: 120 columns on the first monitor and 280 on the second, which
  // therefore wins.
  HWND hwnd = CreateWindowExW(0, qvwin32test::kClassName, nullptr, WS_POPUP, 1800, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), monitors[1]) << "the most of it";

  // Makes just the next call of the named function fail; the same query would otherwise succeed.
  QVWin32FailNextCallsForTesting("EnumDisplaySettingsW", 1);
  EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  QVWin32FailNextCallsForTesting("EnumDisplayDevicesW", 1);
  DISPLAY_DEVICEW device{};
  device.cb = sizeof(device);
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
}

TEST_F(QVWin32DisplayTest, AChangeTestsOrMakesTheModeCurrentAsEachModeAnswers) {
  QVWin32TestDisplayDevice device;
  device.current = Mode{1920, 1080};
  QVWin32TestDisplayMode refused = Mode{1600, 900};
  // Each mode carries its own answers: changeResult for a real change, testResult for one that
  // only asks with CDS_TEST.
  refused.changeResult = DISP_CHANGE_FAILED;
  QVWin32TestDisplayMode untestable = Mode{1280, 800};
  untestable.testResult = DISP_CHANGE_BADMODE;
  device.modes = {Mode{1920, 1080}, Mode{1280, 720}, refused, untestable};
  QVWin32SetDisplayDevicesForTesting({device});

  // The indexes follow the list above: 1 is 1280x720, 2 the refused mode and 3 the untestable one.
  DEVMODEW wanted = Read(nullptr, 1, true);
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &wanted, nullptr, CDS_TEST, nullptr),
            DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Size(Read(nullptr, ENUM_CURRENT_SETTINGS)), "1920x1080x32@60") << "only asked";
  DEVMODEW untested = Read(nullptr, 3, true);
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &untested, nullptr, CDS_TEST, nullptr),
            DISP_CHANGE_BADMODE);

  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &wanted, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Size(Read(nullptr, ENUM_CURRENT_SETTINGS)), "1280x720x32@60");
  EXPECT_EQ(Rect(Info(Monitors().at(0)).rcMonitor), "0,0,1280,720");
  // With flags 0 the change touches the current mode and the monitor's rectangle, while the
  // registry settings keep the starting mode.
  EXPECT_EQ(Size(Read(nullptr, ENUM_REGISTRY_SETTINGS)), "1920x1080x32@60") << "not stored";

  DEVMODEW refusedMode = Read(nullptr, 2, true);
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &refusedMode, nullptr, 0, nullptr), DISP_CHANGE_FAILED);
  EXPECT_EQ(Size(Read(nullptr, ENUM_CURRENT_SETTINGS)), "1280x720x32@60") << "unchanged";

  DEVMODEW unknown = wanted;
  // 800x720 matches no listed mode, so the change is refused before any mode's own answer counts.
  unknown.dmPelsWidth = 800;
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &unknown, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
  // The mode is a listed one here, so the flag value alone causes the refusal. The next call
  // likewise differs only in its unknown device.
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &wanted, nullptr, 1, nullptr), DISP_CHANGE_BADFLAGS);
  EXPECT_EQ(ChangeDisplaySettingsExW(u"\\\\.\\DISPLAY9", &wanted, nullptr, 0, nullptr),
            DISP_CHANGE_BADPARAM);
  QVWin32FailNextCallsForTesting("ChangeDisplaySettingsExW", 1);
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &wanted, nullptr, CDS_TEST, nullptr), DISP_CHANGE_FAILED);

  // Passing neither device nor mode drops the temporary change and returns to the stored
  // 1920x1080.
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Size(Read(nullptr, ENUM_CURRENT_SETTINGS)), "1920x1080x32@60") << "back to the start";

  // Resetting also discards the configured device, so the current mode becomes the built-in
  // 1280x720 and not the 1920x1080 just restored.
  QVWin32ResetForTesting();
  EXPECT_EQ(Size(Read(nullptr, ENUM_CURRENT_SETTINGS)), "1280x720x32@60") << "the default again";
}

}  // namespace
