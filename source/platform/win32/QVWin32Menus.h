// Popup menus and the cursor position. Nobody clicks on this platform: TrackPopupMenu
// answers the command a test scripted (QVWin32Testing.h), 0 (dismissed) when none was.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT WM_COMMAND = 0x0111;

// A new empty popup menu; NULL when a test makes it fail ("CreatePopupMenu").
QVWIN32_EXPORT HMENU CreatePopupMenu();
QVWIN32_EXPORT BOOL DestroyMenu(HMENU menu);
// Items are strings or separators (MF_SEPARATOR); other flags are kept but change nothing.
QVWIN32_EXPORT BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// With MF_BYPOSITION the item goes before the item at `position`, at the end for a
// position past the last (0xFFFFFFFF too); MF_BYCOMMAND before the item with that id.
QVWIN32_EXPORT BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id,
                                LPCWSTR text);
// The default item by command (byPosition FALSE) or position; -1 clears it.
QVWIN32_EXPORT BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
QVWIN32_EXPORT int GetMenuItemCount(HMENU menu);

// Shows nothing. With TPM_RETURNCMD it answers the scripted command (0: dismissed);
// without it, a chosen command is posted as WM_COMMAND to the owner unless TPM_NONOTIFY,
// and the answer is TRUE when one was chosen.
QVWIN32_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                                   HWND owner, const RECT* rect);

// The pointer's position on the desktop: (0, 0) unless a test placed it.
QVWIN32_EXPORT BOOL GetCursorPos(POINT* point);
