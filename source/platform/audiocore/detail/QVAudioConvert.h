// Turning the samples of a WAV file into the clips' format (44100 Hz, stereo, 16 bits).
#pragma once

#include "detail/QVWAVChunks.h"

#include <cstdint>
#include <string>
#include <vector>

struct QVSampleLayout {
  int channels = 0;
  int sampleRate = 0;
  int bytesPerSample = 0;  // 1, 2, 3, 4 or 8
  bool isFloat = false;
};

// The sample layout a format chunk states; false with the reason for a zero rate, channel
// count or sample size, a rate outside 1000..768000 Hz, or a sample encoding other than
// integer PCM and float.
bool QVDescribeWAVSamples(const QVWAVLayout& layout, QVSampleLayout& format, std::string& reason);

// Converts whole frames of `format`, any but the clips' own (rate, channels and encoding
// through libswresample where they differ from the clips'); false with the backend's reason.
bool QVConvertToClipFormat(const std::vector<uint8_t>& data, const QVSampleLayout& format,
                           std::vector<int16_t>& out, std::string& reason);
