// Automatic tone of one 24-bit picture, changed in place: one gamma curve, the same for every
// channel, moves the mean luminance half-way (in the exponent) toward mid-grey; the gamma is
// kept between 0.7 and 1/0.7 and black and white stay where they are. Keeps no state.
#pragma once

#include "HXAutoToneExport.h"

#include <cstdint>

using PF_Err = std::int32_t;

namespace AutoTone {

constexpr PF_Err kDone = 0;
constexpr PF_Err kOtherFailure = -1;
constexpr PF_Err kOutOfMemory = -2;

// `pixels`: `height` rows of `width` pixels, blue-green-red, 8 bits a channel, no row gap.
// Width or height 0 (or less) and depths other than 8 bits per channel leave the picture
// unchanged (result 0); a null picture of non-zero size is -1. On -1 and -2 the picture is
// unchanged.
HXAUTOTONE_EXPORT PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel);

}  // namespace AutoTone
