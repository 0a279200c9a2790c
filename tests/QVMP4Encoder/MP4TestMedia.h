// Settings and synthetic media for the MP4 writer tests.
#pragma once

#include "QVAACAudioSettings.h"
#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

QVH264VideoSettings VideoSettings(int width, int height, double frameRate = 30.0);
QVMP4MuxerSettings MuxerSettings(const std::filesystem::path& output);

// A picture of width × height, dark grey with its top-left quarter red, as packed rows of
// `bitsPerPixel` / 8 bytes (blue, green, red[, alpha]); the first row in memory is the
// picture's bottom row when `bottomUp`.
std::vector<uint8_t> QuarterMarkedFrame(int width, int height, int bitsPerPixel, bool bottomUp);
// Interleaved 16-bit little-endian PCM bytes of a 440 Hz tone at `amplitude` (0..1).
std::vector<uint8_t> TonePCM(int sampleFrames, int channels, int sampleRate, double amplitude);

struct RGB {
  int r, g, b;
};
// The pixel (x, y) of a packed RGB picture, top row first.
RGB PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y);
bool IsRed(RGB pixel);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace qvtest
