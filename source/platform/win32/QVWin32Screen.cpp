// The display's mode and the pictures of the layer's windows, which the screen recorder
// reads in place of the screen's pixels.
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "QVWin32WindowPicture.h"

#include "detail/QVWin32Display.h"
#include "detail/QVWin32State.h"

#include <cstring>
#include <utility>

using qvwin32::GetState;
using qvwin32::State;

namespace {

constexpr DWORD kVirtualBitsPerPixel = 32;
constexpr DWORD kFrequencyHz = 60;

}  // namespace

BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode) {
  // Mode 0 is the one numbered mode, so a caller that counts up from 0 gets one answer and then
  // FALSE at 1. A named device is refused as well: this function answers for the default display
  // alone.
  if (deviceName || !devMode ||
      (modeNum != ENUM_CURRENT_SETTINGS && modeNum != ENUM_REGISTRY_SETTINGS && modeNum != 0)) {
    return FALSE;
  }
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  // No lock is held while the display answers.
  if (!qvwin32::GetDisplayScreenMode(&width, &height, &bitsPerPixel)) {
    // Both sizes are read under the mutex that the setter below holds while writing them, so a
    // resize on another thread can't pair the old width with the new height.
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.windowsMutex);
    width = state.virtualDisplayWidth;
    height = state.virtualDisplayHeight;
    bitsPerPixel = kVirtualBitsPerPixel;
  }
  std::memset(devMode, 0, sizeof(*devMode));
  static const char16_t kName[] = u"DISPLAY1";
  std::memcpy(devMode->dmDeviceName, kName, sizeof(kName));
  devMode->dmSpecVersion = 0x0401;
  devMode->dmSize = sizeof(DEVMODEW);
  // DM_POSITION is claimed although no line writes the position: the zeroing above leaves it at
  // (0, 0).
  devMode->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT |
                      DM_DISPLAYFREQUENCY;
  devMode->dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
  devMode->dmPelsWidth = static_cast<DWORD>(width);
  devMode->dmPelsHeight = static_cast<DWORD>(height);
  devMode->dmDisplayFrequency = kFrequencyHz;
  return TRUE;
}

void QVWin32SetVirtualDisplaySizeForTesting(int width, int height) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.windowsMutex);
  state.virtualDisplayWidth = width;
  state.virtualDisplayHeight = height;
}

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
    // The provider is copied so that it can run with windowsMutex released. It may then call
    // functions of this layer that take the mutex, and a replacement on another thread doesn't
    // destroy the callable in use.
    provider = window->picture;
  }
  // Four bytes per pixel without row padding, widened before multiplying: 1280 x 720 expects
  // 3686400 bytes.
  const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  bgra->clear();
  // A provider that reports success but fills another size also counts as a failure. After FALSE
  // from here the vector may hold partial data, whereas the early returns above leave it
  // untouched.
  return provider(width, height, bgra) && bgra->size() == expected ? TRUE : FALSE;
}
