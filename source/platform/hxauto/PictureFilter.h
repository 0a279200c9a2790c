// The calling convention the automatic picture filters share: which calls leave the picture
// alone, and how a failure becomes a result code before the picture is touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hxauto {

constexpr std::int32_t kFilterDone = 0;
constexpr std::int32_t kFilterOtherFailure = -1;
constexpr std::int32_t kFilterOutOfMemory = -2;

// `filter` changes `pixelCount` blue-green-red pixels of 8 bits a channel in place; it must
// allocate everything it needs before its first write. Width or height 0 (or less) and depths
// other than 8 bits a channel return done without calling it; a null picture of non-zero size
// is -1; std::bad_alloc from the filter is -2 and any other exception -1.
std::int32_t RunPictureFilter(unsigned char* pixels, int width, int height, int bitsPerChannel,
                              void (*filter)(unsigned char* pixels, std::size_t pixelCount));

}  // namespace hxauto
