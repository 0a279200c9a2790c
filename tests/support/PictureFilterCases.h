// Shared pieces of the tests of the in-place picture filters (one function taking a
// blue-green-red picture, its width, height and bits per channel, returning 0, -1 or -2):
// pictures, flat-grey cases, and the calls that must leave the picture untouched.
#pragma once

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtest {

using Picture = std::vector<unsigned char>;
using PictureFilter = std::int32_t (*)(unsigned char* pixels, int width, int height, int bitsPerChannel);

// `pixels` pixels of one colour, given blue, green, red.
inline Picture Uniform(int pixels, unsigned char blue, unsigned char green, unsigned char red) {
  Picture picture;
  picture.reserve(static_cast<std::size_t>(pixels) * 3);
  for (int i = 0; i < pixels; ++i) picture.insert(picture.end(), {blue, green, red});
  return picture;
}

inline void AppendGrey(Picture& picture, int pixels, unsigned char value) {
  picture.insert(picture.end(), static_cast<std::size_t>(pixels) * 3, value);
}

// The whole picture as one row at 8 bits a channel.
inline std::int32_t RenderRow(PictureFilter filter, Picture& picture) {
  return filter(picture.data(), static_cast<int>(picture.size() / 3), 1, 8);
}

// A flat grey picture and the value every byte takes.
struct GreyCase {
  const char* name;
  unsigned char grey;
  unsigned char expected;
};
QV_PRINT_CASE_NAME(GreyCase)

inline void ExpectEveryByteBecomes(PictureFilter filter, const GreyCase& row) {
  Picture picture(64 * 48 * 3, row.grey);
  ASSERT_EQ(filter(picture.data(), 64, 48, 8), 0);
  for (const unsigned char byte : picture) ASSERT_EQ(byte, row.expected);
}

struct FilterNoChangeCase {
  const char* name;
  int width;
  int height;
  int bitsPerChannel;
};
QV_PRINT_CASE_NAME(FilterNoChangeCase)

inline const FilterNoChangeCase kFilterNoChangeCases[] = {
    {"width_zero", 0, 4, 8},
    {"height_zero", 4, 0, 8},
    {"negative_width", -4, 4, 8},
    {"depth_24", 4, 4, 24},
    {"depth_0", 4, 4, 0},
    {"depth_16", 4, 4, 16},
};

// `picture`: 16 pixels (4 x 4) that the filter would otherwise change.
inline void ExpectUntouchedAndDone(PictureFilter filter, const FilterNoChangeCase& row, Picture picture) {
  const Picture before = picture;
  EXPECT_EQ(filter(picture.data(), row.width, row.height, row.bitsPerChannel), 0);
  EXPECT_EQ(picture, before);
}

// A null picture of non-zero size is a failure (-1), whatever the depth; of size 0, nothing.
inline void ExpectNullPictureRefused(PictureFilter filter) {
  EXPECT_EQ(filter(nullptr, 4, 4, 8), -1);
  EXPECT_EQ(filter(nullptr, 4, 4, 24), -1);
  EXPECT_EQ(filter(nullptr, 0, 4, 8), 0);
}

}  // namespace qvtest
