/*
 * Stretches the contrast of an 8-bit picture in place, so that its darkest and brightest tones
 * reach 0 and 255. Render checks its arguments and allocates one Work, which Run carries through
 * the steps: a luminance histogram, the black and white points found in it, a lookup table, and
 * the table applied to the blue, green and red bytes. The histogram must be complete before any
 * pixel changes, as it is read from the same buffer. Exceptions are turned into result codes in
 * Render.
 */
#include "AutoContrast.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

namespace AutoContrast {
namespace {

constexpr int kChannels = 3;
// Smallest allowed distance between black and white. It limits how strongly a nearly flat picture
// is stretched and keeps the table's divisor above zero.
constexpr int kMinimumSpan = 16;
// Hundredths of a percent clipped at the dark and at the bright end.
constexpr int kClipHundredthsPercent = 10;

struct Levels {
  std::int16_t inputBlack = 0;
  std::int16_t inputWhite = 255;
  std::int16_t outputBlack = 0;
  std::int16_t outputWhite = 255;
  std::int16_t gammaHundredths = 100;

  bool IsIdentity() const {
    return inputBlack == 0 && inputWhite == 255 && outputBlack == 0 && outputWhite == 255 &&
           gammaHundredths == 100;
  }
};

using Table = std::array<std::uint8_t, 256>;
using Histogram = std::array<std::uint32_t, 256>;

// Everything one call needs, allocated before the first pixel is written.
struct Work {
  int height = 0;
  int width = 0;
  int channels = kChannels;
  int rowPixels = 0;
  int bitsPerChannel = 0;
  unsigned char* pixels = nullptr;
  int blackClip = kClipHundredthsPercent;
  int whiteClip = kClipHundredthsPercent;
  Histogram histogram{};
  Levels master, red, green, blue;
  Table masterTable{}, redTable{}, greenTable{}, blueTable{};
};

std::size_t PixelCount(const Work& work) {
  return static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height);
}

// Luminance weights 0.11, 0.59 and 0.30 in 14-bit fixed point, rounded to the nearest value.
int Luminance(unsigned blue, unsigned green, unsigned red) {
  // The weights add up to 16384, which is 2^14, so white gives exactly 255 and the result always
  // fits a 256-entry histogram.
  return static_cast<int>((1802u * blue + 9667u * green + 4915u * red + 8192u) >> 14);
}

void FillHistogram(Work& work) {
  if (work.bitsPerChannel != 8) return;
  const unsigned char* pixel = work.pixels;
  for (std::size_t i = 0, n = PixelCount(work); i < n; ++i, pixel += kChannels) {
    ++work.histogram[static_cast<std::size_t>(Luminance(pixel[0], pixel[1], pixel[2]))];
  }
}

void FindBlackAndWhite(const Histogram& histogram, int& black, int& white) {
  std::uint64_t total = 0;
  for (const std::uint32_t count : histogram) total += count;
  // With 1000000 pixels this is 1000, the number to pass over at each end.
  const auto clip = static_cast<std::uint64_t>(
      std::llround(static_cast<double>(total) / 10000.0 * kClipHundredthsPercent));

  black = 255;
  std::uint64_t below = 0;
  for (int i = 0; i < 255; ++i) {
    // Half of a level's own pixels count towards the limit. With clip 1000 and 1500 pixels at
    // level 0, 750 is not enough; level 1 then starts from 1500 and becomes black.
    if (clip < below + histogram[static_cast<std::size_t>(i)] / 2) {
      black = i;
      break;
    }
    below += histogram[static_cast<std::size_t>(i)];
  }
  white = black;
  std::uint64_t above = 0;
  for (int j = 255; j > black; --j) {
    if (clip < above + histogram[static_cast<std::size_t>(j)] / 2) {
      white = j;
      break;
    }
    above += histogram[static_cast<std::size_t>(j)];
  }

  // Widens a narrow range about its middle, then shifts it back into 0 to 255 with the span kept.
  // Black 2 and white 4 miss 14, become -5 and 11, and end as 0 and 16.
  const int missing = kMinimumSpan - (white - black);
  if (missing <= 0) return;
  white += missing / 2;
  black -= (missing + 1) / 2;
  while (white > 255) {
    --white;
    --black;
  }
  while (black < 0) {
    ++white;
    ++black;
  }
}

void BuildMasterTable(const Levels& levels, Table& table) {
  const int black = levels.inputBlack;
  const int white = levels.inputWhite;
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = i >= white ? 255 : 0;
  const int span = white - black;  // at least the minimum span, never 0
  for (int i = black; i <= white; ++i) {
    // Adding half the span rounds to the nearest value: for 100 to 116, level 108 gives (2040 + 8)
    // / 16 = 128.
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((255 * (i - black) + span / 2) / span);
  }
}

void ComposeWithMaster(const Table& masterTable, bool masterIsIdentity, Table& channelTable) {
  for (int i = 0; i < 256; ++i) channelTable[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  if (masterIsIdentity) return;
  for (auto& value : channelTable) value = masterTable[value];
}

void ApplyChannel(Work& work, int channel, const Table& table) {
  // Pixels are three packed bytes in the order blue, green, red, with no padding between rows.
  unsigned char* byte = work.pixels + channel;
  for (std::size_t i = 0, n = PixelCount(work); i < n; ++i, byte += kChannels) *byte = table[*byte];
}

void Run(Work& work) {
  FillHistogram(work);
  int black = 0;
  int white = 255;
  FindBlackAndWhite(work.histogram, black, white);
  work.master.inputBlack = static_cast<std::int16_t>(black);
  work.master.inputWhite = static_cast<std::int16_t>(white);
  work.master.outputBlack = 0;   // luminance of the shadow target (0, 0, 0)
  work.master.outputWhite = 255;  // luminance of the highlight target (255, 255, 255)
  BuildMasterTable(work.master, work.masterTable);
  const bool identity = work.master.IsIdentity();
  ComposeWithMaster(work.masterTable, identity, work.blueTable);
  ComposeWithMaster(work.masterTable, identity, work.greenTable);
  ComposeWithMaster(work.masterTable, identity, work.redTable);

  if (work.bitsPerChannel != 8) return;
  ApplyChannel(work, 0, work.blueTable);
  ApplyChannel(work, 1, work.greenTable);
  ApplyChannel(work, 2, work.redTable);
}

}  // namespace

PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel) {
  try {
    // Comes before the null check, so an empty picture succeeds even without a buffer.
    if (width <= 0 || height <= 0) return kDone;
    if (pixels == nullptr) throw std::invalid_argument("no picture");
    // Allocated before any pixel is written, so running out of memory leaves the picture as it
    // was.
    auto work = std::make_unique<Work>();
    work->height = height;
    work->width = width;
    work->rowPixels = bitsPerChannel == 8 ? width : width * 2;
    work->bitsPerChannel = bitsPerChannel;
    work->pixels = pixels;
    Run(*work);
    return kDone;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kOtherFailure;
  }
}

}  // namespace AutoContrast
