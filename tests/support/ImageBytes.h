// Bytes of small uncompressed image files for tests (BMP, TGA and PNG, written by hand), so that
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

namespace detail {

inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

inline void AppendBE32(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

inline void AppendChunk(std::string& file, const std::string& type, const std::string& data) {
  AppendBE32(file, static_cast<uint32_t>(data.size()));
  file += type + data;
  AppendBE32(file, Crc32(type + data));
}

}  // namespace detail

// An 8-bit RGBA PNG, rows top row first, its pixels in one stored (uncompressed) deflate
// block; small pictures only (under 64 KiB of pixels).
inline std::string Png32(int width, const std::vector<RGBA>& pixels) {
  const int height = static_cast<int>(pixels.size()) / width;
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < width; ++x) {
      for (const uint8_t channel : pixels[static_cast<size_t>(y * width + x)]) {
        raw += static_cast<char>(channel);
      }
    }
  }
  uint32_t a = 1;
  uint32_t b = 0;
  for (const char byte : raw) {
    a = (a + static_cast<uint8_t>(byte)) % 65521u;
    b = (b + a) % 65521u;
  }
  std::string zlib = "\x78\x01\x01";
  AppendLE(zlib, static_cast<uint32_t>(raw.size()), 2);
  AppendLE(zlib, static_cast<uint32_t>(~raw.size() & 0xFFFF), 2);
  zlib += raw;
  detail::AppendBE32(zlib, (b << 16) | a);
  std::string header;
  detail::AppendBE32(header, static_cast<uint32_t>(width));
  detail::AppendBE32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
  std::string file("\x89PNG\r\n\x1A\n", 8);
  detail::AppendChunk(file, "IHDR", header);
  detail::AppendChunk(file, "IDAT", zlib);
  detail::AppendChunk(file, "IEND", "");
  return file;
}

}  // namespace qvtest
