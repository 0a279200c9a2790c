/*
 * Runs a picture filter behind shared argument checks and turns its exceptions into result codes,
 * so that none reaches the caller.
 */
#include "PictureFilter.h"

#include <new>

namespace hxauto {

std::int32_t RunPictureFilter(unsigned char* pixels, int width, int height, int bitsPerChannel,
                              void (*filter)(unsigned char* pixels, std::size_t pixelCount)) {
  if (width <= 0 || height <= 0) return kFilterDone;
  // Tested after the size, so a null pointer with an empty picture still counts as done.
  if (pixels == nullptr) return kFilterOtherFailure;
  if (bitsPerChannel != 8) return kFilterDone;
  try {
    filter(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return kFilterDone;
  } catch (const std::bad_alloc&) {
    return kFilterOutOfMemory;
  } catch (...) {
    return kFilterOtherFailure;
  }
}

}  // namespace hxauto
