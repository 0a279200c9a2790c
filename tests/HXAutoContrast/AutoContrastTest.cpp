#include "AutoContrast.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Picture = std::vector<unsigned char>;

Picture Grey(int pixels, unsigned char value) {
  return Picture(static_cast<std::size_t>(pixels) * 3, value);
}

void AppendGrey(Picture& picture, int pixels, unsigned char value) {
  picture.insert(picture.end(), static_cast<std::size_t>(pixels) * 3, value);
}

PF_Err RenderRow(Picture& picture) {
  return AutoContrast::Render(picture.data(), static_cast<int>(picture.size() / 3), 1, 8);
}

struct UniformCase {
  const char* name;
  unsigned char grey;
  unsigned char expected;
};
QV_PRINT_CASE_NAME(UniformCase)

// A flat picture is stretched around its own level, the 16-level span shifted inside 0..255.
const UniformCase kUniformCases[] = {
    {"mid_grey_becomes_middle", 100, 128},
    {"dark_grey_becomes_middle", 10, 128},
    {"near_white_span_shifted_down", 250, 175},
    {"black_span_shifted_up", 0, 0},
    {"white_span_shifted_down", 255, 255},
};

class AutoContrastUniformTest : public ::testing::TestWithParam<UniformCase> {};

TEST_P(AutoContrastUniformTest, EveryByteTakesTheStretchedValue) {
  const UniformCase& row = GetParam();
  Picture picture = Grey(64 * 48, row.grey);
  ASSERT_EQ(AutoContrast::Render(picture.data(), 64, 48, 8), 0);
  for (const unsigned char byte : picture) ASSERT_EQ(byte, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoContrastUniformTest, ::testing::ValuesIn(kUniformCases),
                         qvtest::CaseName());

TEST(AutoContrastTest, EvenSpreadOverAllLevelsIsUnchanged) {
  Picture picture;
  for (int level = 0; level < 256; ++level) AppendGrey(picture, 40, static_cast<unsigned char>(level));
  const Picture before = picture;
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture, before);
}

TEST(AutoContrastTest, HalfBlackHalfWhiteIsUnchanged) {
  Picture picture = Grey(500, 0);
  AppendGrey(picture, 500, 255);
  const Picture before = picture;
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture, before);
}

TEST(AutoContrastTest, SpreadOverFortyToTwoHundredIsStretchedToTheFullRange) {
  Picture picture;
  for (int level = 40; level <= 200; ++level) AppendGrey(picture, 100, static_cast<unsigned char>(level));
  ASSERT_EQ(RenderRow(picture), 0);
  const auto valueOf = [&picture](int level) { return picture[static_cast<std::size_t>(level - 40) * 300]; };
  EXPECT_EQ(valueOf(40), 0);
  EXPECT_EQ(valueOf(120), 128);
  EXPECT_EQ(valueOf(200), 255);
}

TEST(AutoContrastTest, SingleOutliersAreClippedAndDoNotMoveThePoints) {
  Picture picture = Grey(1000, 128);
  AppendGrey(picture, 1, 0);
  AppendGrey(picture, 1, 255);
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture[0], 128);
  EXPECT_EQ(picture[1000 * 3], 0);
  EXPECT_EQ(picture[1001 * 3], 255);
}

TEST(AutoContrastTest, EachChannelGoesThroughTheSameLuminanceStretch) {
  // Luminance 100 throughout (blue 100, green 100, red 100) except one tinted pixel whose
  // channels each map through the master table on their own.
  Picture picture = Grey(999, 100);
  picture.insert(picture.end(), {96, 100, 104});
  ASSERT_EQ(RenderRow(picture), 0);
  const std::size_t tinted = 999 * 3;
  // Black point 92, white point 108: (255 x (v - 92) + 8) / 16.
  EXPECT_EQ(picture[tinted + 0], 64);
  EXPECT_EQ(picture[tinted + 1], 128);
  EXPECT_EQ(picture[tinted + 2], 191);
}

struct NoChangeCase {
  const char* name;
  int width;
  int height;
  int bitsPerChannel;
};
QV_PRINT_CASE_NAME(NoChangeCase)

const NoChangeCase kNoChangeCases[] = {
    {"width_zero", 0, 4, 8},
    {"height_zero", 4, 0, 8},
    {"negative_width", -4, 4, 8},
    {"depth_24", 4, 4, 24},
    {"depth_0", 4, 4, 0},
    {"depth_16", 4, 4, 16},
};

class AutoContrastNoChangeTest : public ::testing::TestWithParam<NoChangeCase> {};

TEST_P(AutoContrastNoChangeTest, PictureIsUntouchedAndResultIsDone) {
  const NoChangeCase& row = GetParam();
  Picture picture = Grey(16, 100);
  const Picture before = picture;
  EXPECT_EQ(AutoContrast::Render(picture.data(), row.width, row.height, row.bitsPerChannel), 0);
  EXPECT_EQ(picture, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoContrastNoChangeTest, ::testing::ValuesIn(kNoChangeCases),
                         qvtest::CaseName());

TEST(AutoContrastTest, MissingPictureIsAFailureNotACrash) {
  EXPECT_EQ(AutoContrast::Render(nullptr, 4, 4, 8), -1);
  EXPECT_EQ(AutoContrast::Render(nullptr, 0, 4, 8), 0);
}

}  // namespace
