// Bytes of small uncompressed image files for tests (BMP and TGA, written by hand), so that
// decoding can be checked pixel by pixel against colours the test chose.
#pragma once

#include "WavBytes.h"  // AppendLE

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// Red, green, blue, alpha.
using RGBA = std::array<uint8_t, 4>;

// A 24-bit BMP of `width` x (pixels.size() / width) pixels given top row first; the file
// stores its rows bottom up, each padded to 4 bytes. Alpha is not stored.
inline std::string Bmp24(int width, const std::vector<RGBA>& pixels) {
  const int height = static_cast<int>(pixels.size()) / width;
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  std::string file = "BM";
  AppendLE(file, static_cast<uint32_t>(54 + rowBytes * height), 4);
  AppendLE(file, 0, 4);
  AppendLE(file, 54, 4);
  AppendLE(file, 40, 4);
  AppendLE(file, static_cast<uint32_t>(width), 4);
  AppendLE(file, static_cast<uint32_t>(height), 4);
  AppendLE(file, 1, 2);
  AppendLE(file, 24, 2);
  AppendLE(file, 0, 4);
  AppendLE(file, static_cast<uint32_t>(rowBytes * height), 4);
  AppendLE(file, 2835, 4);
  AppendLE(file, 2835, 4);
  AppendLE(file, 0, 4);
  AppendLE(file, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const RGBA& p = pixels[static_cast<size_t>(y * width + x)];
      file += static_cast<char>(p[2]);
      file += static_cast<char>(p[1]);
      file += static_cast<char>(p[0]);
    }
    file.append(static_cast<size_t>(rowBytes - width * 3), '\0');
  }
  return file;
}

// A 32-bit uncompressed TGA with alpha, rows stored top row first.
inline std::string Tga32(int width, const std::vector<RGBA>& pixels) {
  const int height = static_cast<int>(pixels.size()) / width;
  std::string file;
  file += '\0';   // no image id
  file += '\0';   // no colour map
  file += '\2';   // uncompressed true colour
  file.append(5, '\0');
  AppendLE(file, 0, 2);
  AppendLE(file, 0, 2);
  AppendLE(file, static_cast<uint32_t>(width), 2);
  AppendLE(file, static_cast<uint32_t>(height), 2);
  file += static_cast<char>(32);
  file += static_cast<char>(0x28);  // 8 alpha bits, top-left origin
  for (const RGBA& p : pixels) {
    file += static_cast<char>(p[2]);
    file += static_cast<char>(p[1]);
    file += static_cast<char>(p[0]);
    file += static_cast<char>(p[3]);
  }
  return file;
}

}  // namespace qvtest
