// Automatic colour balance of one 24-bit picture, changed in place: the light's colour is read
// from the pixels that look grey under it, and each channel scaled so that their mean is grey
// (gain kept between 0.8 and 1.25). A picture with too few such pixels is left as it is, so a
// scene of mostly one colour keeps its colour. Keeps no state between calls.
#pragma once

#include "HXAutoColorExport.h"

#include <cstdint>

using PF_Err = std::int32_t;

namespace AutoColor {

constexpr PF_Err kDone = 0;
constexpr PF_Err kOtherFailure = -1;
constexpr PF_Err kOutOfMemory = -2;

// `pixels`: `height` rows of `width` pixels, blue-green-red, 8 bits a channel, no row gap.
// Width or height 0 (or less) and depths other than 8 bits per channel leave the picture
// unchanged (result 0); a null picture of non-zero size is -1. On -1 and -2 the picture is
// unchanged.
HXAUTOCOLOR_EXPORT PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel);

}  // namespace AutoColor
