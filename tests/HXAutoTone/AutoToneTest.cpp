/*
 * Checks the brightness curve of AutoTone::Render on generated pictures. One gamma is derived from
 * the mean luminance of the whole picture and then applied to the blue, green and red bytes alike,
 * so a test fixes the gamma through its mix of pixels and reads the result at chosen offsets.
 * Render works in place and returns 0 on success.
 */
#include "AutoTone.h"

#include "NamedCases.h"
#include "PictureFilterCases.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using qvtest::Picture;
using qvtest::Uniform;

PF_Err RenderRow(Picture& picture) {
  return qvtest::RenderRow(&AutoTone::Render, picture);
}

// A flat grey picture: its own level is the mean, moved half-way (in the exponent) toward
// mid-grey, the gamma held between 0.7 and 1/0.7.
const qvtest::GreyCase kUniformCases[] = {
    {"mid_grey_is_unchanged", 128, 128},
    {"slightly_dark_moves_half_way", 100, 114},    // gamma 0.861
    {"slightly_bright_moves_half_way", 150, 139},  // gamma 1.143
    {"dark_is_brightened_by_at_most_the_limit", 40, 70},     // gamma 0.7
    {"bright_is_darkened_by_at_most_the_limit", 220, 207},   // gamma 1/0.7
    {"black_stays_black", 0, 0},
    {"white_stays_white", 255, 255},
};

class AutoToneUniformTest : public ::testing::TestWithParam<qvtest::GreyCase> {};

// For level 100 the gamma that reaches mid-grey in full is ln 0.5 / ln(100/255) = 0.741. Half-way
// in the exponent is its square root, 0.861, and 255 x (100/255)^0.861 rounds to 114.
TEST_P(AutoToneUniformTest, EveryByteTakesTheCurvedValue) {
  qvtest::ExpectEveryByteBecomes(&AutoTone::Render, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoToneUniformTest, ::testing::ValuesIn(kUniformCases),
                         qvtest::CaseName());

TEST(AutoToneTest, EvenSpreadOverAllLevelsIsUnchanged) {
  // Mean luminance 127.5 is mid-grey exactly: gamma 1.
  Picture picture;
  for (int level = 0; level < 256; ++level) qvtest::AppendGrey(picture, 10, static_cast<unsigned char>(level));
  const Picture before = picture;
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture, before);
}

TEST(AutoToneTest, DarkPictureBrightensWhileBlackAndWhiteStay) {
  // Mean luminance 39.75: gamma 0.7 on every channel.
  Picture picture = Uniform(900, 30, 30, 30);
  // Black and white are the fixed points of a power curve, as 0 and 1 keep their value under any
  // positive gamma. The 30 becomes 255 x (30/255)^0.7 = 57.
  qvtest::AppendGrey(picture, 50, 0);
  qvtest::AppendGrey(picture, 50, 255);
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture[0], 57);
  EXPECT_EQ(picture[900 * 3], 0);
  EXPECT_EQ(picture[950 * 3], 255);
}

TEST(AutoToneTest, EachChannelGoesThroughTheSameCurve) {
  // Luminance 44 throughout: gamma 0.7; the channels keep their order.
  Picture picture = Uniform(100, 20, 40, 60);
  ASSERT_EQ(RenderRow(picture), 0);
  // The curve takes the channel's own value, not the luminance: 255 x (20/255)^0.7 = 42.9, and the
  // 60 gives 92.6.
  EXPECT_EQ(picture[0], 43);
  EXPECT_EQ(picture[1], 70);
  EXPECT_EQ(picture[2], 93);
}

class AutoToneNoChangeTest : public ::testing::TestWithParam<qvtest::FilterNoChangeCase> {};

TEST_P(AutoToneNoChangeTest, PictureIsUntouchedAndResultIsDone) {
  // Level 40 would rise to 70 under the curve, so a picture that was processed after all cannot
  // pass as untouched.
  qvtest::ExpectUntouchedAndDone(&AutoTone::Render, GetParam(), Uniform(16, 40, 40, 40));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoToneNoChangeTest, ::testing::ValuesIn(qvtest::kFilterNoChangeCases),
                         qvtest::CaseName());

TEST(AutoToneTest, MissingPictureIsAFailureNotACrash) {
  qvtest::ExpectNullPictureRefused(&AutoTone::Render);
}

}  // namespace
