#include "AutoTone.h"

#include "PictureFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace AutoTone {
namespace {

constexpr int kChannels = 3;
constexpr double kMidGrey = 0.5;
// Share of the full correction, taken in the exponent: the mean moves half-way to mid-grey,
// so that a dark or bright scene keeps some of its mood.
constexpr double kStrength = 0.5;
constexpr double kMinimumGamma = 0.7;
constexpr double kMaximumGamma = 1.0 / 0.7;

using Table = std::array<std::uint8_t, 256>;

// Everything one call needs, allocated before the first pixel is written.
struct Work {
  unsigned char* pixels = nullptr;
  std::size_t pixelCount = 0;
  Table table{};
};

// Luminance weights 0.11, 0.59 and 0.30 (blue, green, red) in 14-bit fixed point, rounded.
unsigned Luminance(unsigned blue, unsigned green, unsigned red) {
  return (1802u * blue + 9667u * green + 4915u * red + 8192u) >> 14;
}

double MeanLuminance(const Work& work) {
  std::uint64_t sum = 0;
  const unsigned char* pixel = work.pixels;
  for (std::size_t i = 0; i < work.pixelCount; ++i, pixel += kChannels) {
    sum += Luminance(pixel[0], pixel[1], pixel[2]);
  }
  return static_cast<double>(sum) / static_cast<double>(work.pixelCount);
}

// The exponent of the curve out = in ^ gamma (both 0..1). An all-black or all-white picture
// has no midtones to move.
double Gamma(double meanLuminance) {
  const double level = meanLuminance / 255.0;
  if (level <= 0.0 || level >= 1.0) return 1.0;
  const double full = std::log(kMidGrey) / std::log(level);
  return std::clamp(std::pow(full, kStrength), kMinimumGamma, kMaximumGamma);
}

void BuildTable(double gamma, Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(static_cast<double>(i) / 255.0, gamma)));
  }
}

void Filter(unsigned char* pixels, std::size_t pixelCount) {
  const auto allocated = std::make_unique<Work>();
  Work& work = *allocated;
  work.pixels = pixels;
  work.pixelCount = pixelCount;
  BuildTable(Gamma(MeanLuminance(work)), work.table);
  unsigned char* byte = work.pixels;
  for (std::size_t i = 0, n = work.pixelCount * kChannels; i < n; ++i, ++byte) *byte = work.table[*byte];
}

}  // namespace

static_assert(kDone == hxauto::kFilterDone && kOtherFailure == hxauto::kFilterOtherFailure &&
              kOutOfMemory == hxauto::kFilterOutOfMemory);

PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel) {
  return hxauto::RunPictureFilter(pixels, width, height, bitsPerChannel, &Filter);
}

}  // namespace AutoTone
