/*
 * Walks the target's visible pixels in the frame and maps each one back into the image, so each is
 * blended once whatever the scale. The sampler returns a colour with its alpha weighting already
 * divided out, and the blit then applies that alpha in the mix. The frame is changed in place.
 */
#include "QVTNAnnotationBlit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The image's blue, green, red and alpha at a fractional pixel position.
struct Sample {
  float channel[4];
};

Sample Bilinear(const unsigned char* image, int width, int height, float x, float y) {
  // Pixel centres lie at half positions: x = 1.0 gives fx = 0.5, an even mix of columns 0 and 1.
  // The clamp extends the border pixels outward and keeps the indices inside the image.
  const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width - 1));
  const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height - 1));
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const float ax = fx - x0, ay = fy - y0;
  const auto at = [&](int px, int py, int c) {
    return static_cast<float>(image[(static_cast<size_t>(py) * width + px) * 4 + c]);
  };
  Sample s{};
  // Colours are weighted by their alpha so transparent pixels lend the edge no colour.
  float alpha = 0.0f;
  const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
  const float wx[2] = {1.0f - ax, ax}, wy[2] = {1.0f - ay, ay};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const float w = wx[i] * wy[j] * at(xs[i], ys[j], 3);
      alpha += w;
      for (int c = 0; c < 3; ++c) s.channel[c] += w * at(xs[i], ys[j], c);
    }
  }
  // Undoes the weighting: opaque red 255 mixed evenly with a transparent pixel stays red 255, at
  // alpha 127.5. Zero alpha would divide by zero.
  for (int c = 0; c < 3; ++c) s.channel[c] = alpha > 0.0f ? s.channel[c] / alpha : 0.0f;
  s.channel[3] = alpha;
  return s;
}

}  // namespace

void QVTNBlitAnnotation(unsigned char* frame, int width, int height, int bytesPerPixel,
                        const unsigned char* image, int imageWidth, int imageHeight,
                        const QVIntRect& target) {
  if (!frame || !image || (bytesPerPixel != 3 && bytesPerPixel != 4) || imageWidth <= 0 ||
      imageHeight <= 0 || target.Width() <= 0 || target.Height() <= 0) {
    return;
  }
  // Clipping limits only the loops; sampling still counts from the unclipped corner, so a target
  // starting at -10 shows the image from 10 target pixels in, not shifted.
  const int left = std::max(target.left, 0), right = std::min(target.right, width);
  const int top = std::max(target.top, 0), bottom = std::min(target.bottom, height);
  const float scaleX = static_cast<float>(imageWidth) / target.Width();
  const float scaleY = static_cast<float>(imageHeight) / target.Height();
  for (int y = top; y < bottom; ++y) {
    unsigned char* row = frame + static_cast<size_t>(y) * width * bytesPerPixel;
    const float sy = (y - target.top + 0.5f) * scaleY;
    for (int x = left; x < right; ++x) {
      const Sample s = Bilinear(image, imageWidth, imageHeight, (x - target.left + 0.5f) * scaleX, sy);
      const float a = s.channel[3] / 255.0f;
      if (a <= 0.0f) continue;
      unsigned char* pixel = row + static_cast<size_t>(x) * bytesPerPixel;
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<unsigned char>(std::lround(s.channel[c] * a + pixel[c] * (1.0f - a)));
      }
      if (bytesPerPixel == 4) {
        // An opaque frame stays at 255, while a clear one takes on the annotation's alpha.
        pixel[3] = static_cast<unsigned char>(std::lround(255.0f * a + pixel[3] * (1.0f - a)));
      }
    }
  }
}
