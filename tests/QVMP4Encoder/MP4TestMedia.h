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

// A picture whose frame number is painted as 8 vertical bars (bit 7 on the left; white for
// 1, black for 0), 32 bits a pixel, top row first.
std::vector<uint8_t> NumberedFrame(int width, int height, int number);
// The number painted by NumberedFrame, read from a decoded picture of `bitsPerPixel`; -1
// when a bar is neither clearly white nor clearly black.
int PaintedNumber(const uint8_t* picture, int width, int height, int bitsPerPixel);

// An MP4 of numbered frames, written by QVMP4Writer: frame i at frameSlots[i] / rate
// seconds (all slots 0..count-1 when `frameSlots` is empty), a key frame every
// `keyInterval` frames, and `audioSeconds` of a stereo 44.1 kHz tone when above 0.
struct NumberedMP4 {
  int width = 160;
  int height = 90;
  double frameRate = 30.0;
  int frameCount = 60;
  int keyInterval = 12;
  std::vector<int> frameSlots;
  double audioSeconds = 0.0;
};
bool WriteNumberedMP4(const std::filesystem::path& file, const NumberedMP4& media);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace qvtest
