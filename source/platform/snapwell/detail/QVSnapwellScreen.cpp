// Fitting the screen into the video, and the one choice of where the screen comes from.
#include "detail/QVSnapwellScreen.h"

#include "QVImage.h"
#include "QVImageScalingUtils.h"

#include "QVLogger.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace snapwell {

// Fixes where the screen's picture lands in the video once, when a Screen is built, and uses that
// one placement for both pixels and pointer positions, so that the two agree. Compose has the
// source fill the caller's screen buffer, scales the picture when its fitted size differs, and
// copies it onto an opaque black frame. It changes no member, so threads composing at once each
// need their own two buffers.
Fit FitScreen(int screenWidth, int screenHeight, int videoWidth, int videoHeight) {
  Fit fit;
  fit.width = screenWidth;
  fit.height = screenHeight;
  if (screenWidth > videoWidth || screenHeight > videoHeight) {
    // The smaller ratio keeps both sides inside: 1920x1200 in a 1280x720 video gives min(0.667,
    // 0.6) = 0.6, so 1152x720 at x = 64, y = 0.
    fit.scale = std::min(static_cast<float>(videoWidth) / static_cast<float>(screenWidth),
                         static_cast<float>(videoHeight) / static_cast<float>(screenHeight));
    fit.width = static_cast<int>(static_cast<float>(screenWidth) * fit.scale);
    fit.height = static_cast<int>(static_cast<float>(screenHeight) * fit.scale);
  }
  fit.x = (videoWidth - fit.width) / 2;
  fit.y = (videoHeight - fit.height) / 2;
  return fit;
}

std::unique_ptr<ScreenSource> OpenScreenSource(int screenWidth, int screenHeight) {
  bool noDisplay = true;
  std::unique_ptr<ScreenSource> display =
      OpenX11ScreenSource(screenWidth, screenHeight, &noDisplay);
  // Null with `noDisplay` false is passed on, so a display that cannot be grabbed is not silently
  // replaced by the synthetic screen.
  if (display || !noDisplay) {
    return display;
  }
  return MakeSyntheticScreenSource(screenWidth, screenHeight);
}

// `source` must not be null: Compose and ReadInput use it unchecked.
Screen::Screen(std::unique_ptr<ScreenSource> source, int screenWidth, int screenHeight,
               int videoWidth, int videoHeight)
    : m_source(std::move(source)),
      m_screenWidth(screenWidth),
      m_screenHeight(screenHeight),
      m_videoWidth(videoWidth),
      m_videoHeight(videoHeight),
      m_fit(FitScreen(screenWidth, screenHeight, videoWidth, videoHeight)) {}

bool Screen::Compose(uint64_t frameNumber, uint64_t captureNS100, std::vector<uint8_t>* screen,
                     std::vector<uint8_t>* video) const {
  if (!m_source->Grab(frameNumber, captureNS100, screen)) {
    return false;
  }
  const uint8_t* source = screen->data();
  // Declared out here because `source` may point into its buffer until the last row is copied.
  std::unique_ptr<QVImage> scaled;
  if (m_fit.width != m_screenWidth || m_fit.height != m_screenHeight) {
    const QVImage whole(screen->data(), m_screenWidth, m_screenHeight, 32, false, false);
    scaled.reset(QVImageScalingUtils::GetResizedQVImageNoTransparency(&whole, m_fit.width,
                                                                      m_fit.height, false));
    if (!scaled) {
      QV_LOG("Snapwell: the %dx%d screen could not be scaled to %dx%d", m_screenWidth,
             m_screenHeight, m_fit.width, m_fit.height);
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
  // Source rows are packed at the fitted width, while video rows are `m_videoWidth` pixels apart.
  for (int y = 0; y < m_fit.height; ++y) {
    std::memcpy(video->data() + (static_cast<size_t>(m_fit.y + y) * m_videoWidth + m_fit.x) * 4,
                source + y * rowBytes, rowBytes);
  }
  return true;
}

void Screen::MapPointer(int screenX, int screenY, int* videoX, int* videoY) const {
  // Clamping keeps a pointer at x = 2500 on a 1920-wide screen at 1919; with scale 0.6 and offset
  // 64 that is 1215, the picture's last column.
  const int x = std::clamp(screenX, 0, m_screenWidth - 1);
  const int y = std::clamp(screenY, 0, m_screenHeight - 1);
  *videoX = m_fit.x + static_cast<int>(static_cast<float>(x) * m_fit.scale);
  *videoY = m_fit.y + static_cast<int>(static_cast<float>(y) * m_fit.scale);
}

}  // namespace snapwell
