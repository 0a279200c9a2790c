// The synthetic screen: what the layer's foreground window provides, or a test pattern.
// Reading an X display's pixels would be another file beside this one.
#include "detail/QVSnapwellScreen.h"

#include "QVImage.h"
#include "QVImageScalingUtils.h"

#include "QVWin32WindowPicture.h"
#include "windows.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace snapwell {

Fit FitScreen(int screenWidth, int screenHeight, int videoWidth, int videoHeight) {
  Fit fit;
  fit.width = screenWidth;
  fit.height = screenHeight;
  if (screenWidth > videoWidth || screenHeight > videoHeight) {
    fit.scale = std::min(static_cast<float>(videoWidth) / static_cast<float>(screenWidth),
                         static_cast<float>(videoHeight) / static_cast<float>(screenHeight));
    fit.width = static_cast<int>(static_cast<float>(screenWidth) * fit.scale);
    fit.height = static_cast<int>(static_cast<float>(screenHeight) * fit.scale);
  }
  fit.x = (videoWidth - fit.width) / 2;
  fit.y = (videoHeight - fit.height) / 2;
  return fit;
}

Screen::Screen(int screenWidth, int screenHeight, int videoWidth, int videoHeight)
    : m_screenWidth(screenWidth),
      m_screenHeight(screenHeight),
      m_videoWidth(videoWidth),
      m_videoHeight(videoHeight),
      m_fit(FitScreen(screenWidth, screenHeight, videoWidth, videoHeight)) {}

void Screen::DrawTestPattern(uint64_t frameNumber, std::vector<uint8_t>* screen) const {
  // A gradient (blue across, green down) with a white bar that moves 8 pixels a frame, so
  // that every frame differs and a dropped or repeated frame shows.
  const int barWidth = std::max(1, m_screenWidth / 32);
  const auto barX = static_cast<int>((frameNumber * 8) % static_cast<uint64_t>(m_screenWidth));
  screen->resize(static_cast<size_t>(m_screenWidth) * m_screenHeight * 4);
  uint8_t* pixel = screen->data();
  for (int y = 0; y < m_screenHeight; ++y) {
    const auto green = static_cast<uint8_t>(y * 255 / std::max(1, m_screenHeight - 1));
    for (int x = 0; x < m_screenWidth; ++x, pixel += 4) {
      const bool bar = x >= barX && x < barX + barWidth;
      pixel[0] = bar ? 255 : static_cast<uint8_t>(x * 255 / std::max(1, m_screenWidth - 1));
      pixel[1] = bar ? 255 : green;
      pixel[2] = bar ? 255 : 64;
      pixel[3] = 255;
    }
  }
}

bool Screen::Compose(uint64_t frameNumber, std::vector<uint8_t>* screen,
                     std::vector<uint8_t>* video) const {
  HWND foreground = GetForegroundWindow();
  if (!foreground ||
      !QVWin32GetWindowPicture(foreground, m_screenWidth, m_screenHeight, screen)) {
    DrawTestPattern(frameNumber, screen);
  }
  const uint8_t* source = screen->data();
  std::unique_ptr<QVImage> scaled;
  if (m_fit.width != m_screenWidth || m_fit.height != m_screenHeight) {
    const QVImage whole(screen->data(), m_screenWidth, m_screenHeight, 32, false, false);
    scaled.reset(QVImageScalingUtils::GetResizedQVImageNoTransparency(&whole, m_fit.width,
                                                                      m_fit.height, false));
    if (!scaled) {
      return false;
    }
    source = scaled->GetBuffer();
  }
  // Black where the screen does not reach.
  video->assign(static_cast<size_t>(m_videoWidth) * m_videoHeight * 4, 0);
  for (size_t i = 3; i < video->size(); i += 4) {
    (*video)[i] = 255;
  }
  const size_t rowBytes = static_cast<size_t>(m_fit.width) * 4;
  for (int y = 0; y < m_fit.height; ++y) {
    std::memcpy(video->data() + (static_cast<size_t>(m_fit.y + y) * m_videoWidth + m_fit.x) * 4,
                source + y * rowBytes, rowBytes);
  }
  return true;
}

void Screen::MapPointer(int screenX, int screenY, int* videoX, int* videoY) const {
  const int x = std::clamp(screenX, 0, m_screenWidth - 1);
  const int y = std::clamp(screenY, 0, m_screenHeight - 1);
  *videoX = m_fit.x + static_cast<int>(static_cast<float>(x) * m_fit.scale);
  *videoY = m_fit.y + static_cast<int>(static_cast<float>(y) * m_fit.scale);
}

}  // namespace snapwell
