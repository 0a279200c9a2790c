// The annotation blit of the pan-zoom editor's still image: an annotation frame scaled into
// a rectangle of the presentation picture and laid over it by its alpha.
#include "renderer/detail/QVTNAnnotationBlit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A w x h blue-green-red-alpha image of one colour.
std::vector<unsigned char> Image(int w, int h, unsigned char b, unsigned char g, unsigned char r,
                                 unsigned char a) {
  std::vector<unsigned char> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {b, g, r, a});
  return pixels;
}

const unsigned char* Pixel(const std::vector<unsigned char>& frame, int width, int bytes, int x,
                           int y) {
  return frame.data() + (static_cast<size_t>(y) * width + x) * bytes;
}

TEST(QVTNAnnotationBlitTest, OpaqueImageFillsExactlyItsRectangleInATopRowFirstFrame) {
  std::vector<unsigned char> frame(10 * 8 * 3, 50);
  const std::vector<unsigned char> image = Image(4, 4, 0, 0, 255, 255);
  QVTNBlitAnnotation(frame.data(), 10, 8, 3, image.data(), 4, 4, QVIntRect(2, 1, 7, 4));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
      const unsigned char* p = Pixel(frame, 10, 3, x, y);
      EXPECT_EQ(p[2], inside ? 255 : 50) << x << "," << y;
      EXPECT_EQ(p[0], inside ? 0 : 50) << x << "," << y;
    }
  }
}

TEST(QVTNAnnotationBlitTest, AlphaBlendsAndScalesAcrossThePictureEdge) {
  // Left half of the image transparent, right half half-opaque white, drawn twice its size
  // into a 4-byte frame and partly off its right edge.
  std::vector<unsigned char> image = Image(2, 1, 0, 0, 0, 0);
  image[4] = image[5] = image[6] = 255;
  image[7] = 128;
  std::vector<unsigned char> frame(10 * 2 * 4, 0);
  QVTNBlitAnnotation(frame.data(), 10, 2, 4, image.data(), 2, 1, QVIntRect(2, 0, 12, 2));
  EXPECT_EQ(Pixel(frame, 10, 4, 2, 0)[0], 0);  // transparent part: unchanged
  EXPECT_EQ(Pixel(frame, 10, 4, 2, 0)[3], 0);
  const unsigned char* right = Pixel(frame, 10, 4, 9, 1);
  EXPECT_NEAR(right[0], 128, 1);
  EXPECT_NEAR(right[3], 128, 1);
  // Between the two image pixels the alpha is blended too (a fifth of the way).
  EXPECT_NEAR(Pixel(frame, 10, 4, 5, 0)[3], 26, 1);
  // Degenerate input draws nothing.
  const std::vector<unsigned char> before = frame;
  QVTNBlitAnnotation(frame.data(), 10, 2, 4, image.data(), 2, 1, QVIntRect(3, 0, 3, 2));
  QVTNBlitAnnotation(frame.data(), 10, 2, 2, image.data(), 2, 1, QVIntRect(0, 0, 10, 2));
  EXPECT_EQ(frame, before);
}

}  // namespace
