// What a window of the layer shows, for the screen recorder: a window that draws itself
// in-process (the slide show) registers a picture provider, and the recorder asks the
// foreground window for its picture at the size of the screen. Windows has no such call;
// it stands in for reading the window's pixels off the screen.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

#include <cstdint>
#include <functional>
#include <vector>

// Fills `bgra` with width x height pixels, top row first, blue-green-red-alpha; false when
// it has nothing to show now. It may be called from any thread, from several at once (the
// recorder films on its own thread and takes thumbnails on the caller's).
using QVWin32PictureProvider =
    std::function<bool(int width, int height, std::vector<uint8_t>* bgra)>;

// Registers (an empty function removes) the provider of a window of the layer; FALSE for an
// invalid handle or a window of the X display. The provider goes with the window.
QVWIN32_EXPORT BOOL QVWin32SetWindowPicture(HWND hwnd, QVWin32PictureProvider provider);
// The window's picture at the given size, from its provider, called on the calling thread
// without any lock of the layer held; FALSE when the window has no provider, the size is not
// positive, or the provider refuses or gives another number of bytes.
QVWIN32_EXPORT BOOL QVWin32GetWindowPicture(HWND hwnd, int width, int height,
                                            std::vector<uint8_t>* bgra);
