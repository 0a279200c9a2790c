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
// A gain outside this range is taken for the scene's own colour rather than a colour cast:
// a tint of up to about a fifth is removed, a stronger one only softened.
constexpr double kMinimumGain = 0.8;
constexpr double kMaximumGain = 1.25;

using Table = std::array<std::uint8_t, 256>;

// Everything one call needs, allocated before the first pixel is written.
struct Work {
  unsigned char* pixels = nullptr;
  std::size_t pixelCount = 0;
  std::array<std::uint64_t, kChannels> sums{};  // blue, green, red
  std::array<Table, kChannels> tables{};
};

void SumChannels(Work& work) {
  const unsigned char* pixel = work.pixels;
  for (std::size_t i = 0; i < work.pixelCount; ++i, pixel += kChannels) {
    for (std::size_t c = 0; c < kChannels; ++c) work.sums[c] += pixel[c];
  }
}

// The gain that moves a channel's mean to the grey mean. A channel without any light has
// nothing to scale and keeps gain 1.
double Gain(std::uint64_t channelSum, double greySum) {
  if (channelSum == 0) return 1.0;
  return std::clamp(greySum / static_cast<double>(channelSum), kMinimumGain, kMaximumGain);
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
  SumChannels(work);
  const double greySum =
      static_cast<double>(work.sums[0] + work.sums[1] + work.sums[2]) / static_cast<double>(kChannels);
  for (std::size_t c = 0; c < kChannels; ++c) BuildTable(Gain(work.sums[c], greySum), work.tables[c]);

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
