// Global atoms and system-wide hot keys of the Windows layer. Both tables are process-wide
// (this process stands for the whole desktop); another application's hot keys are the
// combinations a test marks as taken (QVWin32Testing.h).
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

// Atoms of names: from 0xC000 up, one per name without regard to case, counted: adding a
// name again gives the same atom and one more reference, deleting takes one away and the
// last one frees it. GlobalAddAtomW gives 0 for an empty name or one over 255 characters;
// an integer atom (MAKEINTATOM below 0xC000) is its own atom and is not counted.
// GlobalDeleteAtom answers 0 when it succeeds and the atom when it does not, as Windows.
QVWIN32_EXPORT ATOM GlobalAddAtomW(LPCWSTR name);
QVWIN32_EXPORT ATOM GlobalDeleteAtom(ATOM atom);
QVWIN32_EXPORT ATOM GlobalFindAtomW(LPCWSTR name);

// A hot key belongs to a window of the calling thread. A combination (modifiers without
// MOD_NOREPEAT, and the key) is refused while any hot key or another application holds
// it. One window may register one id more than once (Windows keeps both); unregistering
// the id takes the oldest of them and fails when there is none. A press posts WM_HOTKEY
// with the id and MAKELPARAM(modifiers, key) to the window.
QVWIN32_EXPORT BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
QVWIN32_EXPORT BOOL UnregisterHotKey(HWND hwnd, int id);
