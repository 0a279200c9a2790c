// The synthetic screen: what the Win32 layer's foreground window provides, or a test
// pattern. Filmed when there is no X display.
#include "detail/QVSnapwellScreen.h"

#include "QVCaptureStamp.h"
#include "QVWin32WindowPicture.h"
#include "windows.h"

#include <algorithm>
#include <memory>

namespace snapwell {
namespace {

class SyntheticScreenSource : public ScreenSource {
 public:
  SyntheticScreenSource(int screenWidth, int screenHeight)
      : m_screenWidth(screenWidth), m_screenHeight(screenHeight) {}

  bool Grab(uint64_t frameNumber, uint64_t captureNS100, std::vector<uint8_t>* screen) override {
    HWND foreground = GetForegroundWindow();
    if (!foreground ||
        !QVWin32GetWindowPicture(foreground, m_screenWidth, m_screenHeight, screen)) {
      DrawTestPattern(frameNumber, captureNS100, screen);
    }
    return true;
  }

  bool ReadInput(InputState*) override { return false; }

 private:
  void DrawTestPattern(uint64_t frameNumber, uint64_t captureNS100,
                       std::vector<uint8_t>* screen) const {
    // A gradient (blue across, green down) with a white bar that moves 8 pixels a frame, so
    // that every frame differs and a dropped or repeated frame shows, under the capture
    // stamp: what a reader of the video compares with the frame's time.
    const int barWidth = std::max(1, m_screenWidth / 32);
    const auto barX =
        static_cast<int>((frameNumber * 8) % static_cast<uint64_t>(m_screenWidth));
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
    qvcapturestamp::Draw(captureNS100 / 10000, m_screenWidth, m_screenHeight,
                         [&](int x, int y, bool white) {
                           uint8_t* at = screen->data() +
                                         (static_cast<size_t>(y) * m_screenWidth + x) * 4;
                           std::fill(at, at + 3, white ? 255 : 0);
                         });
  }

  const int m_screenWidth;
  const int m_screenHeight;
};

}  // namespace

std::unique_ptr<ScreenSource> MakeSyntheticScreenSource(int screenWidth, int screenHeight) {
  return std::make_unique<SyntheticScreenSource>(screenWidth, screenHeight);
}

}  // namespace snapwell
