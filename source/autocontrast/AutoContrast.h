// Automatic contrast of one 24-bit picture, changed in place: the luminance histogram gives a
// black and a white point (0.10 % of the pixels clipped at each end, at least 16 levels apart)
// and every channel is stretched so that they become 0 and 255. Keeps no state between calls.
#pragma once

#include "HXAutoContrastExport.h"

#include <cstdint>

using PF_Err = std::int32_t;

namespace AutoContrast {

constexpr PF_Err kDone = 0;
constexpr PF_Err kOtherFailure = -1;
constexpr PF_Err kOutOfMemory = -2;

// `pixels`: `height` rows of `width` pixels, blue-green-red, 8 bits a channel, no row gap.
// Depths other than 8 bits per channel leave the picture unchanged (result 0). On -1 and -2
// the picture is unchanged.
HXAUTOCONTRAST_EXPORT PF_Err Render(unsigned char* pixels, int width, int height, int bitsPerChannel);

}  // namespace AutoContrast
