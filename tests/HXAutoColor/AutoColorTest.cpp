#include "AutoColor.h"

#include "NamedCases.h"
#include "PictureFilterCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

using qvtest::Picture;
using qvtest::Uniform;

PF_Err RenderRow(Picture& picture) {
  return qvtest::RenderRow(&AutoColor::Render, picture);
}

struct UniformCase {
  const char* name;
  unsigned char in[3];   // blue, green, red
  unsigned char out[3];
};
QV_PRINT_CASE_NAME(UniformCase)

// One colour throughout: each channel is scaled toward the mean of the three (the gain kept
// between 0.8 and 1.25).
const UniformCase kUniformCases[] = {
    {"balanced_grey_is_unchanged", {100, 100, 100}, {100, 100, 100}},
    {"blue_cast_becomes_grey", {120, 100, 80}, {100, 100, 100}},
    {"red_cast_becomes_grey", {90, 100, 110}, {100, 100, 100}},
    // Grey 116.7: blue's gain 2.33 and red's 0.58 are held at 1.25 and 0.8.
    {"strong_colour_is_only_softened", {50, 100, 200}, {63, 117, 160}},
    // Empty channels keep gain 1; green's gain 0.33 is held at 0.8.
    {"pure_green_keeps_its_hue", {0, 200, 0}, {0, 160, 0}},
    {"black_stays_black", {0, 0, 0}, {0, 0, 0}},
    {"white_stays_white", {255, 255, 255}, {255, 255, 255}},
};

class AutoColorUniformTest : public ::testing::TestWithParam<UniformCase> {};

TEST_P(AutoColorUniformTest, EveryPixelTakesTheBalancedColour) {
  const UniformCase& row = GetParam();
  Picture picture = Uniform(64 * 48, row.in[0], row.in[1], row.in[2]);
  ASSERT_EQ(AutoColor::Render(picture.data(), 64, 48, 8), 0);
  for (std::size_t i = 0; i < picture.size(); i += 3) {
    ASSERT_EQ(picture[i + 0], row.out[0]) << "pixel " << i / 3;
    ASSERT_EQ(picture[i + 1], row.out[1]) << "pixel " << i / 3;
    ASSERT_EQ(picture[i + 2], row.out[2]) << "pixel " << i / 3;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoColorUniformTest, ::testing::ValuesIn(kUniformCases),
                         qvtest::CaseName());

TEST(AutoColorTest, TintedGreyRampBecomesGreyWithinOneLevel) {
  Picture picture;
  for (int level = 20; level <= 220; ++level) {
    const auto blue = static_cast<unsigned char>(std::lround(level * 0.9));
    const auto red = static_cast<unsigned char>(std::lround(level * 1.1));
    picture.insert(picture.end(), {blue, static_cast<unsigned char>(level), red});
  }
  ASSERT_EQ(RenderRow(picture), 0);
  for (std::size_t i = 0; i < picture.size(); i += 3) {
    const int level = 20 + static_cast<int>(i / 3);
    EXPECT_EQ(picture[i + 1], level);
    EXPECT_LE(std::abs(picture[i + 0] - level), 1) << "blue at level " << level;
    EXPECT_LE(std::abs(picture[i + 2] - level), 1) << "red at level " << level;
  }
}

TEST(AutoColorTest, ColourfulPictureWithBalancedMeansIsUnchanged) {
  // Equal parts of pure blue, green and red: every channel mean is the same.
  Picture picture = Uniform(100, 200, 0, 0);
  const Picture green = Uniform(100, 0, 200, 0);
  const Picture red = Uniform(100, 0, 0, 200);
  picture.insert(picture.end(), green.begin(), green.end());
  picture.insert(picture.end(), red.begin(), red.end());
  const Picture before = picture;
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture, before);
}

TEST(AutoColorTest, RaisedChannelIsClippedAtWhiteNotWrapped) {
  // Red's mean 177.5 against the grey mean 192.5: gain 1.0845, so 255 would become 276.
  Picture picture = {200, 200, 100, 200, 200, 255};
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture[2], 108);
  EXPECT_EQ(picture[5], 255);
}

class AutoColorNoChangeTest : public ::testing::TestWithParam<qvtest::FilterNoChangeCase> {};

TEST_P(AutoColorNoChangeTest, PictureIsUntouchedAndResultIsDone) {
  qvtest::ExpectUntouchedAndDone(&AutoColor::Render, GetParam(), Uniform(16, 120, 100, 80));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoColorNoChangeTest, ::testing::ValuesIn(qvtest::kFilterNoChangeCases),
                         qvtest::CaseName());

TEST(AutoColorTest, MissingPictureIsAFailureNotACrash) {
  qvtest::ExpectNullPictureRefused(&AutoColor::Render);
}

}  // namespace
