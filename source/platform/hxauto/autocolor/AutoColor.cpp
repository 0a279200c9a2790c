#include "AutoColor.h"

#include "PictureFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace AutoColor {
namespace {

constexpr int kChannels = 3;
// A pixel takes part in the estimate only where the light is reliable: dark pixels are mostly
// noise and rounding, and a pixel with a clipped channel has lost its true ratio.
constexpr int kDarkestUsable = 32;
constexpr int kClipped = 255;
// How far apart a pixel's channels may be, in percent of its brightest channel, to be taken
// for something grey under the light. The first look has to admit greys under a cast (a cast
// of a fifth spreads them by 20%) while refusing saturated colours (a green screen spreads
// by 60% or more); the second look, on the pixels as the first estimate would correct them,
// keeps only those that then come out grey, which drops pale colours the first let in.
constexpr int kCastSpreadPercent = 35;
constexpr int kBalancedSpreadPercent = 12;
// Fewer grey pixels than this share of the picture say nothing about the light: such a picture
// is its own colour and stays as it is.
constexpr std::size_t kMinimumGreyShareDivisor = 50;
// A gain outside this range is taken for the scene's own colour rather than a colour cast:
// a tint of up to about a fifth is removed, a stronger one only softened.
constexpr double kMinimumGain = 0.8;
constexpr double kMaximumGain = 1.25;

using Table = std::array<std::uint8_t, 256>;
using Gains = std::array<double, kChannels>;  // blue, green, red

// Everything one call needs, allocated before the first pixel is written.
struct Work {
  unsigned char* pixels = nullptr;
  std::size_t pixelCount = 0;
  std::array<Table, kChannels> tables{};
};

// Whether the pixel, with each channel scaled by its gain, has channels within `spreadPercent`
// of its brightest one.
bool LooksGrey(const unsigned char* pixel, const Gains& gains, int spreadPercent) {
  const int brightestIn = std::max({pixel[0], pixel[1], pixel[2]});
  if (brightestIn < kDarkestUsable || brightestIn >= kClipped) return false;
  std::array<double, kChannels> scaled{};
  for (std::size_t c = 0; c < kChannels; ++c) scaled[c] = pixel[c] * gains[c];
  const double brightest = std::max({scaled[0], scaled[1], scaled[2]});
  const double darkest = std::min({scaled[0], scaled[1], scaled[2]});
  return (brightest - darkest) * 100.0 <= brightest * spreadPercent;
}

// The gains that make the mean of the pixels that look grey (after `current`) grey, keeping
// its brightness; false when too few pixels look grey to tell.
bool EstimateGains(const Work& work, const Gains& current, int spreadPercent, Gains& gains) {
  std::array<std::uint64_t, kChannels> sums{};
  std::size_t count = 0;
  const unsigned char* pixel = work.pixels;
  for (std::size_t i = 0; i < work.pixelCount; ++i, pixel += kChannels) {
    if (!LooksGrey(pixel, current, spreadPercent)) continue;
    for (std::size_t c = 0; c < kChannels; ++c) sums[c] += pixel[c];
    ++count;
  }
  if (count == 0 || count * kMinimumGreyShareDivisor < work.pixelCount) return false;
  // Every counted pixel has all channels lit, so no sum is zero.
  const double greySum = static_cast<double>(sums[0] + sums[1] + sums[2]) / kChannels;
  for (std::size_t c = 0; c < kChannels; ++c) {
    gains[c] = std::clamp(greySum / static_cast<double>(sums[c]), kMinimumGain, kMaximumGain);
  }
  return true;
}

void BuildTable(double gain, Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long value = std::lround(static_cast<double>(i) * gain);
    table[i] = static_cast<std::uint8_t>(std::min(value, 255L));
  }
}

void Filter(unsigned char* pixels, std::size_t pixelCount) {
  const auto allocated = std::make_unique<Work>();
  Work& work = *allocated;
  work.pixels = pixels;
  work.pixelCount = pixelCount;
  const Gains unity = {1.0, 1.0, 1.0};
  Gains first{};
  Gains gains{};
  if (!EstimateGains(work, unity, kCastSpreadPercent, first)) return;
  if (!EstimateGains(work, first, kBalancedSpreadPercent, gains)) return;
  for (std::size_t c = 0; c < kChannels; ++c) BuildTable(gains[c], work.tables[c]);

  unsigned char* pixel = work.pixels;
  for (std::size_t i = 0; i < work.pixelCount; ++i, pixel += kChannels) {
    for (std::size_t c = 0; c < kChannels; ++c) pixel[c] = work.tables[c][pixel[c]];
  }
}

}  // namespace

static_assert(kDone == hxauto::kFilterDone && kOtherFailure == hxauto::kFilterOtherFailure &&
              kOutOfMemory == hxauto::kFilterOutOfMemory);

PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel) {
  return hxauto::RunPictureFilter(pixels, width, height, bitsPerChannel, &Filter);
}

}  // namespace AutoColor
