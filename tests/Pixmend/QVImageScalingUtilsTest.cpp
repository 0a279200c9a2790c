/*
 * Checks how QVImageScalingUtils scales packed 24- and 32-bit pictures, and who frees the pixels
 * of a QVImage. The sources borrow their bytes from a vector or array that has to outlive them,
 * while the scaler's result is a new picture that the tests hold in a unique_ptr. Refusal shows as
 * a null result. The injected failure count is shared by the tests, so it is set back to 0 around
 * them.
 */
#include "QVImage.h"
#include "QVImageScalingUtils.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QV_TEST_STATE_RESET([] { QVImageScalingUtils::FailScalingForTesting(0); });

// A packed picture whose every pixel has the same colour.
std::vector<unsigned char> Plain(int width, int height, std::vector<unsigned char> pixel) {
  // The length of `pixel` sets the depth: three bytes give 24-bit pixels, four give 32-bit. Rows
  // follow each other without padding, so 16 x 8 pixels of three bytes take 384 bytes.
  std::vector<unsigned char> bytes;
  for (int i = 0; i < width * height; ++i) {
    bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  }
  return bytes;
}

TEST(QVImageScalingUtilsTest, ScalesPackedRowsAndKeepsTheColour) {
  for (int bits : {24, 32}) {
    std::vector<unsigned char> pixel = {10, 100, 200};
    if (bits == 32) {
      pixel.push_back(0);  // transparent in the source
    }
    auto bytes = Plain(16, 8, pixel);
    QVImage source(bytes.data(), 16, 8, bits, false, true);
    EXPECT_EQ(bytes.size(), source.GetBuffSize());
    std::unique_ptr<QVImage> scaled(
        QVImageScalingUtils::GetResizedQVImageNoTransparency(&source, 6, 3, false));
    ASSERT_NE(nullptr, scaled) << bits;
    EXPECT_EQ(6, scaled->GetWidth());
    EXPECT_EQ(3, scaled->GetHeight());
    EXPECT_EQ(bits, scaled->GetBitsPerPixel());
    ASSERT_EQ(static_cast<uint32_t>(6 * 3 * bits / 8), scaled->GetBuffSize());
    const int step = bits / 8;
    // One pixel per turn, 18 in all. The tolerance of 1 leaves room for rounding while averaging
    // equal pixels.
    for (uint32_t i = 0; i < scaled->GetBuffSize(); i += step) {
      EXPECT_NEAR(10, scaled->GetBuffer()[i], 1);
      EXPECT_NEAR(100, scaled->GetBuffer()[i + 1], 1);
      EXPECT_NEAR(200, scaled->GetBuffer()[i + 2], 1);
      if (bits == 32) {
        EXPECT_EQ(255, scaled->GetBuffer()[i + 3]) << "no transparency in the result";
      }
    }
  }
}

TEST(QVImageScalingUtilsTest, LeftAndRightHalvesStayApart) {
  // Left half black, right half white, 24-bit: scaling keeps the halves in place.
  std::vector<unsigned char> bytes;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 32; ++x) {
      const unsigned char v = x < 16 ? 0 : 255;
      bytes.insert(bytes.end(), {v, v, v});
    }
  }
  QVImage source(bytes.data(), 32, 4, 24, false, false);
  std::unique_ptr<QVImage> scaled(
      QVImageScalingUtils::GetResizedQVImageNoTransparency(&source, 8, 2, true));
  ASSERT_NE(nullptr, scaled);
  // Each result pixel stands for 32 / 8 = 4 source columns: pixel 0 for columns 0 to 3, pixel 7
  // (byte 21) for 28 to 31. Both lie far from the edge at column 16, so smoothing there hardly
  // reaches them.
  EXPECT_LT(scaled->GetBuffer()[0], 30);
  EXPECT_GT(scaled->GetBuffer()[7 * 3], 225);
}

TEST(QVImageScalingUtilsTest, RefusesWhatItCannotScale) {
  auto bytes = Plain(4, 4, {1, 2, 3, 4});
  QVImage bgra(bytes.data(), 4, 4, 32, false, false);
  QVImage gray(bytes.data(), 4, 4, 8, false, false);
  QVImage empty(nullptr, 4, 4, 32, false, false);
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(nullptr, 2, 2, false));
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(&gray, 2, 2, false));
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(&empty, 2, 2, false));
  // The picture itself can be scaled, as the next test shows, so the target size alone causes
  // these refusals.
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(&bgra, 0, 2, false));
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(&bgra, 2, -1, false));
}

TEST(QVImageScalingUtilsTest, InjectedFailuresComeFirst) {
  auto bytes = Plain(4, 4, {1, 2, 3, 4});
  QVImage bgra(bytes.data(), 4, 4, 32, false, false);
  QVImageScalingUtils::FailScalingForTesting(1);
  EXPECT_EQ(nullptr, QVImageScalingUtils::GetResizedQVImageNoTransparency(&bgra, 2, 2, false));
  // The same request as before now succeeds: the count of 1 was used up by the first call.
  std::unique_ptr<QVImage> scaled(
      QVImageScalingUtils::GetResizedQVImageNoTransparency(&bgra, 2, 2, false));
  EXPECT_NE(nullptr, scaled);
}

TEST(QVImageTest, OwnsOnlyTakenOverPixels) {
  // The leak checker fails this test when a taken-over buffer is not freed.
  QVImage owner(new unsigned char[12], 2, 2, 24, true, false);
  EXPECT_EQ(12u, owner.GetBuffSize());
  unsigned char mine[12] = {};
  QVImage borrower(mine, 2, 2, 24, false, false);
  // The same address proves that nothing was copied. The array is on the stack, so the picture
  // must not free it.
  EXPECT_EQ(mine, borrower.GetBuffer());
}

}  // namespace
