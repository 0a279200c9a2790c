// The X display's side of the foreground, in plain C++ so that only the backend file sees
// Xlib: the active top-level window of the display DISPLAY names, a window's title and the
// screen's size.
// Each call opens its own connection and closes it, so a server that goes away between
// calls harms nothing; calls may come from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qvwin32 {

// The root window's _NET_ACTIVE_WINDOW; false when DISPLAY is unset, the display does not
// open or no window is active.
bool GetDisplayActiveWindow(uint64_t* windowId);

// The window's _NET_WM_NAME (UTF-8), else its WM_NAME; false when the display does not open,
// the window is gone or it has neither.
bool GetDisplayWindowTitle(uint64_t windowId, std::u16string* title);

// The default screen's size and bits a pixel (the pixmap format of its depth); false when
// DISPLAY is unset or the display does not open.
bool GetDisplayScreenMode(int* width, int* height, int* bitsPerPixel);

}  // namespace qvwin32
