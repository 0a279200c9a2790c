/*
 * Feeds small generated pictures to AutoContrast::Render and compares the bytes it leaves behind.
 * The stretch is linear between a black and a white point, so the expected values can be worked
 * out by hand from the levels in the input. Render changes the picture in place, which is why the
 * tests that expect no change copy it first. The table-driven tests hand Render to shared helpers
 * as a function pointer, and the others go through RenderRow.
 */
#include "AutoContrast.h"

#include "NamedCases.h"
#include "PictureFilterCases.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using qvtest::AppendGrey;
using qvtest::Picture;

Picture Grey(int pixels, unsigned char value) {
  // Round brackets choose the count-and-value constructor; braces would list two elements instead.
  return Picture(static_cast<std::size_t>(pixels) * 3, value);
}

PF_Err RenderRow(Picture& picture) {
  return qvtest::RenderRow(&AutoContrast::Render, picture);
}

// A flat picture is stretched around its own level, the 16-level span shifted inside 0..255.
const qvtest::GreyCase kUniformCases[] = {
    {"mid_grey_becomes_middle", 100, 128},
    {"dark_grey_becomes_middle", 10, 128},
    {"near_white_span_shifted_down", 250, 175},
    {"black_span_shifted_up", 0, 0},
    {"white_span_shifted_down", 255, 255},
};

class AutoContrastUniformTest : public ::testing::TestWithParam<qvtest::GreyCase> {};

TEST_P(AutoContrastUniformTest, EveryByteTakesTheStretchedValue) {
  qvtest::ExpectEveryByteBecomes(&AutoContrast::Render, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoContrastUniformTest, ::testing::ValuesIn(kUniformCases),
                         qvtest::CaseName());

TEST(AutoContrastTest, EvenSpreadOverAllLevelsIsUnchanged) {
  Picture picture;
  // Level 0 holds 1/256 of the pixels, about 0.4 percent, and so does level 255. Both must still
  // count as the ends of the range for the stretch to be the identity.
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
  // A level fills 100 pixels of 3 bytes, so level 120 starts at byte 80 x 300 = 24000. Halfway
  // between 40 and 200 is 127.5, expected as 128.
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
  // The division drops its remainder: 100 gives 2048 / 16 = 128 exactly, while 104 gives 3068 / 16
  // = 191.75 and so 191.
  EXPECT_EQ(picture[tinted + 1], 128);
  EXPECT_EQ(picture[tinted + 2], 191);
}

class AutoContrastNoChangeTest : public ::testing::TestWithParam<qvtest::FilterNoChangeCase> {};

TEST_P(AutoContrastNoChangeTest, PictureIsUntouchedAndResultIsDone) {
  // Grey 100 would become 128 if it were stretched, so an unwanted change shows.
  qvtest::ExpectUntouchedAndDone(&AutoContrast::Render, GetParam(), Grey(16, 100));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoContrastNoChangeTest, ::testing::ValuesIn(qvtest::kFilterNoChangeCases),
                         qvtest::CaseName());

TEST(AutoContrastTest, MissingPictureIsAFailureNotACrash) {
  qvtest::ExpectNullPictureRefused(&AutoContrast::Render);
}

}  // namespace
