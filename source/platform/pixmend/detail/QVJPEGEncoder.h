// JPEG encoding of packed RGB rows (top row first), kept apart so that only its backend file
// sees the JPEG library.
#pragma once

#include <vector>

namespace pixmend {

// Appends the JPEG file to `encoded`; false when the library refuses the picture.
bool EncodeJPEG(int width, int height, const unsigned char* rgb, int quality,
                std::vector<unsigned char>* encoded);

}  // namespace pixmend
