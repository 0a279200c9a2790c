// The pictures of the layer's windows, which the screen recorder reads in place of the
// screen's pixels.
#include "QVWin32WindowPicture.h"

#include "detail/QVWin32State.h"

#include <utility>

using qvwin32::GetState;
using qvwin32::State;

BOOL QVWin32SetWindowPicture(HWND hwnd, QVWin32PictureProvider provider) {
  State& state = GetState();
  QVWin32PictureProvider old;
  {
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto window = qvwin32::FindWindowLocked(hwnd);
    if (!window) {
      return FALSE;
    }
    old = std::exchange(window->picture, std::move(provider));
  }
  // The old provider's captures are destroyed here, outside the lock.
  return TRUE;
}

BOOL QVWin32GetWindowPicture(HWND hwnd, int width, int height, std::vector<uint8_t>* bgra) {
  if (width <= 0 || height <= 0 || !bgra) {
    return FALSE;
  }
  QVWin32PictureProvider provider;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    const auto window = qvwin32::FindWindowLocked(hwnd);
    if (!window || !window->picture) {
      return FALSE;
    }
    provider = window->picture;
  }
  const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  bgra->clear();
  return provider(width, height, bgra) && bgra->size() == expected ? TRUE : FALSE;
}
