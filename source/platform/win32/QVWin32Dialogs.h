// Message boxes. There is no one to click on this platform: MessageBoxW writes the caption
// and the text to standard error, records the call (with its flags) in the call log and
// answers IDOK at once; while a file dialog is open on the thread, the box also appears over
// that dialog (QVWin32FileDialog.h) until the person's next step.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;

QVWIN32_EXPORT int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
