// What SwapBuffers presented, for a listener outside the renderer: the animation player's
// web movie shows the stage's pictures to the browser.
#pragma once

#include "QVWGLExport.h"
#include "QVWin32Types.h"

#include <cstdint>
#include <functional>
#include <vector>

// Width × height pixels of blue, green, red, alpha, bottom row first.
struct QVWGLPresentedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Called on the presenting thread after each SwapBuffers that presented a picture, with the
// window and the picture; it must return quickly (copy, then hand over). An empty function
// removes the listener.
using QVWGLPresentedImageListener = std::function<void(HWND, const QVWGLPresentedImage&)>;
QVWGL_EXPORT void QVWGLSetPresentedImageListener(QVWGLPresentedImageListener listener);
