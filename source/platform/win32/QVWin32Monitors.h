// The display as the Windows layer models it: display devices, their modes, the monitors
// they make on the desktop and the work area. Nothing here touches a real display's mode:
// a change only changes the model. By default there is one primary device whose current
// mode is the X screen's when DISPLAY names an X display that opens, else 1280 x 720,
// 32 bits a pixel, 60 Hz; tests configure other devices and modes (QVWin32Testing.h).
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

struct DISPLAY_DEVICEW {
  DWORD cb;
  WCHAR DeviceName[32];
  WCHAR DeviceString[128];
  DWORD StateFlags;
  WCHAR DeviceID[128];
  WCHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840, "DISPLAY_DEVICEW must have the Windows layout");

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};
static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO must have the Windows layout");
static_assert(sizeof(MONITORINFOEXW) == 104, "MONITORINFOEXW must have the Windows layout");

constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;

// ChangeDisplaySettingsExW flags and results.
constexpr DWORD CDS_TEST = 0x00000002;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_NOTUPDATED = -3;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CMONITORS = 80;

using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, RECT*, LPARAM);

// Display devices by number (a null device name; flags are ignored), devices attached to
// the desktop only. FALSE past the last one.
QVWIN32_EXPORT BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD deviceNum,
                                        DISPLAY_DEVICEW* displayDevice, DWORD flags);
// A device's modes: a null name is the primary device, any other must be a device's name
// (without regard to case). ENUM_CURRENT_SETTINGS and ENUM_REGISTRY_SETTINGS give the
// current mode; numbers 0, 1, ... the device's list of modes, which may hold the same mode
// twice; past its end FALSE. A device configured without a list has its current mode only.
QVWIN32_EXPORT BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode);
QVWIN32_EXPORT BOOL EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode,
                                           DWORD flags);
// Flags CDS_TEST (only asks) or 0 (a dynamic change: the mode becomes the device's current
// one, and dmPosition, when DM_POSITION is set, its place on the desktop); other flags give
// DISP_CHANGE_BADFLAGS. The mode must be in the device's list (compared in the fields
// dmFields names), else DISP_CHANGE_BADMODE; a null mode returns to the mode the device
// had when it was configured. Each mode answers what a test set for it.
QVWIN32_EXPORT LONG ChangeDisplaySettingsExW(LPCWSTR deviceName, DEVMODEW* devMode, HWND hwnd,
                                             DWORD flags, LPVOID param);

// Monitors: one per device, covering its current mode's size at its place on the desktop,
// in device order. A null DC only; the clip, when given, picks the monitors it meets.
QVWIN32_EXPORT BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC callback,
                                        LPARAM data);
// MONITORINFO or MONITORINFOEXW (by cbSize).
QVWIN32_EXPORT BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// The monitor that holds the point, or that the window overlaps most; else by the flags
// (the nearest is taken to be the primary one).
QVWIN32_EXPORT HMONITOR MonitorFromPoint(POINT point, DWORD flags);
QVWIN32_EXPORT HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// SPI_GETWORKAREA only: the primary monitor's work area into the RECT `param` points to.
QVWIN32_EXPORT BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID param, UINT winIni);
// SM_CXSCREEN, SM_CYSCREEN (the primary monitor's size) and SM_CMONITORS; others 0.
QVWIN32_EXPORT int GetSystemMetrics(int index);
