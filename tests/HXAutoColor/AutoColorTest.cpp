#include "AutoColor.h"

#include "NamedCases.h"
#include "PictureFilterCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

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

// One colour throughout: a colour close enough to grey is taken for grey under a tinted light
// and made grey (the gain kept between 0.8 and 1.25); a saturated one is the scene's own.
const UniformCase kUniformCases[] = {
    {"balanced_grey_is_unchanged", {100, 100, 100}, {100, 100, 100}},
    {"blue_cast_becomes_grey", {120, 100, 80}, {100, 100, 100}},
    {"red_cast_becomes_grey", {90, 100, 110}, {100, 100, 100}},
    {"saturated_colour_is_kept", {50, 100, 200}, {50, 100, 200}},
    {"pure_green_is_kept", {0, 200, 0}, {0, 200, 0}},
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

TEST(AutoColorTest, RaisedChannelIsClippedAtWhiteNotWrapped) {
  // The light is read from the first pixel alone (the second is far from grey): red's gain is
  // 93.3 / 80 = 1.1667, so the second pixel's 250 would become 292.
  Picture picture = {100, 100, 80, 30, 30, 250};
  ASSERT_EQ(RenderRow(picture), 0);
  EXPECT_EQ(picture, (Picture{93, 93, 93, 28, 28, 255}));
}

// Synthetic scenes made of patches of one colour each.
struct Patch {
  unsigned char colour[3];  // blue, green, red
  int pixels;
};

Picture MakeScene(const std::vector<Patch>& patches) {
  Picture picture;
  for (const Patch& patch : patches) {
    const Picture part = Uniform(patch.pixels, patch.colour[0], patch.colour[1], patch.colour[2]);
    picture.insert(picture.end(), part.begin(), part.end());
  }
  return picture;
}

int Spread(const unsigned char* pixel) {
  return std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]});
}

// A green-screen green, blue-green-red.
Patch Green(int pixels) { return {{60, 190, 70}, pixels}; }

// Scenes whose colours are their own, not the light's: every channel of every pixel stays
// within `tolerance` levels.
struct KeepCase {
  const char* name;
  std::vector<Patch> scene;
  int tolerance;
};
QV_PRINT_CASE_NAME(KeepCase)

const KeepCase kKeepCases[] = {
    // Grey-world balance took the green for a cast: white became (253, 230, 253).
    {"green_screen_with_white_and_greys",
     {Green(800), {{255, 255, 255}, 100}, {{128, 128, 128}, 60}, {{64, 64, 64}, 40}},
     3},
    // Five tinted pixels in a thousand say nothing about the light.
    {"green_screen_with_a_few_tinted_pixels", {Green(995), {{120, 100, 80}, 5}}, 0},
    {"saturated_primaries", {{{200, 0, 0}, 100}, {{0, 200, 0}, 100}, {{0, 0, 200}, 100}}, 0},
    {"single_saturated_pixel", {Green(1)}, 0},
    {"single_white_pixel", {{{255, 255, 255}, 1}}, 0},
    {"single_black_pixel", {{{0, 0, 0}, 1}}, 0},
};

class AutoColorKeepTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(AutoColorKeepTest, ColoursStayWithinTolerance) {
  const KeepCase& row = GetParam();
  const Picture before = MakeScene(row.scene);
  Picture picture = before;
  ASSERT_EQ(RenderRow(picture), 0);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    ASSERT_LE(std::abs(picture[i] - before[i]), row.tolerance)
        << "pixel " << i / 3 << " channel " << i % 3 << " was " << int{before[i]};
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoColorKeepTest, ::testing::ValuesIn(kKeepCases), qvtest::CaseName());

// A neutral scene under a tinted light: each channel of the scene multiplied by `cast`. The
// greys (white included) come back grey, their channels within kGreyAfterCast levels of each
// other, where the cast spread them by a fifth (10 to 51 levels).
constexpr int kGreyAfterCast = 3;

struct CastCase {
  const char* name;
  std::vector<Patch> scene;
  double cast[3];  // blue, green, red
};
QV_PRINT_CASE_NAME(CastCase)

// Greys, white, three saturated colours and a pale skin tone.
const std::vector<Patch> kNeutralScene = {
    {{50, 50, 50}, 100},    {{100, 100, 100}, 150}, {{150, 150, 150}, 150},
    {{200, 200, 200}, 100}, {{255, 255, 255}, 100}, Green(150),
    {{40, 40, 200}, 100},   {{200, 90, 30}, 50},    {{150, 170, 220}, 100},
};

const CastCase kCastCases[] = {
    {"blue_cast", kNeutralScene, {1.0, 0.9, 0.8}},
    {"red_cast", kNeutralScene, {0.8, 0.9, 1.0}},
    {"single_grey_pixel", {{{150, 150, 150}, 1}}, {1.0, 0.9, 0.8}},
};

class AutoColorCastTest : public ::testing::TestWithParam<CastCase> {};

TEST_P(AutoColorCastTest, GreysComeBackGrey) {
  const CastCase& row = GetParam();
  const Picture scene = MakeScene(row.scene);
  Picture picture = scene;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<unsigned char>(std::lround(picture[i] * row.cast[i % 3]));
  }
  ASSERT_EQ(RenderRow(picture), 0);
  for (std::size_t i = 0; i < picture.size(); i += 3) {
    if (Spread(&scene[i]) != 0) continue;
    ASSERT_LE(Spread(&picture[i]), kGreyAfterCast)
        << "grey " << int{scene[i]} << " became " << int{picture[i]} << "," << int{picture[i + 1]} << ","
        << int{picture[i + 2]};
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoColorCastTest, ::testing::ValuesIn(kCastCases), qvtest::CaseName());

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
