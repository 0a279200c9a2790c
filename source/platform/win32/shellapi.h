// The shell's notification-area icons and its "open" verb as the Windows layer models them.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

#include <cstddef>

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  // The item's GUID (16 bytes, Windows' GUID layout); the layer keys icons by window and id.
  alignas(4) BYTE guidItem[16];
  HICON hBalloonIcon;
};
static_assert(sizeof(NOTIFYICONDATAW) == (QV_WIN32_X64 ? 976 : 956),
              "NOTIFYICONDATAW must have the Windows size");
static_assert(offsetof(NOTIFYICONDATAW, szTip) == (QV_WIN32_X64 ? 40 : 24),
              "NOTIFYICONDATAW must have the Windows layout");

constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;
constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;

// Icons keyed by (hWnd, uID), full-size records only (cbSize 976 on x64, 956 on x86).
// NIM_ADD of a key that is there, and NIM_MODIFY or NIM_DELETE of one that is not, fail.
// The message, icon and tip are kept as uFlags says; nothing is shown.
QVWIN32_EXPORT BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// Result codes of ShellExecuteW up to 32 are errors.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// The verb "open" (or none) of a file or address without parameters: runs the desktop's
// opener (xdg-open) with the file as its one argument, never through a shell, and answers
// 42 once it runs; an opener that ends unsuccessfully within 3 s (no program for the file)
// gives SE_ERR_NOASSOC, one still running after them counts as done. A missing launcher
// gives SE_ERR_FNF; another verb, or parameters, SE_ERR_NOASSOC.
QVWIN32_EXPORT HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR directory, int showCommand);
