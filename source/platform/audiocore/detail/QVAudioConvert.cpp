#include "detail/QVAudioConvert.h"

namespace {

constexpr uint16_t kWAVFormatPCM = 1;
constexpr uint16_t kWAVFormatFloat = 3;
constexpr uint16_t kWAVFormatExtensible = 0xFFFE;
// The rates of real recordings. Converting from a rate far outside them costs in proportion
// to its distance from the clips' rate (the resampler's filter far above, the clip's length
// far below), so a few bytes of a damaged header could take seconds and gigabytes.
constexpr uint32_t kLowestSampleRate = 1000;
constexpr uint32_t kHighestSampleRate = 768000;

}  // namespace

bool QVDescribeWAVSamples(const QVWAVLayout& layout, QVSampleLayout& format,
                          std::string& reason) {
  if (layout.sampleRate == 0 || layout.numChannels == 0 || layout.bitsPerSample == 0) {
    reason = "the format chunk gives rate " + std::to_string(layout.sampleRate) + ", " +
             std::to_string(layout.numChannels) + " channels, " +
             std::to_string(layout.bitsPerSample) + " bits";
    return false;
  }
  if (layout.sampleRate < kLowestSampleRate || layout.sampleRate > kHighestSampleRate) {
    reason = "the format chunk gives rate " + std::to_string(layout.sampleRate) +
             ", outside " + std::to_string(kLowestSampleRate) + ".." +
             std::to_string(kHighestSampleRate);
    return false;
  }
  const bool isFloat = layout.audioFormat == kWAVFormatFloat ||
                       (layout.audioFormat == kWAVFormatExtensible && layout.bitsPerSample == 64);
  const uint16_t bits = layout.bitsPerSample;
  const bool known = isFloat ? (bits == 32 || bits == 64)
                             : ((layout.audioFormat == kWAVFormatPCM ||
                                 layout.audioFormat == kWAVFormatExtensible) &&
                                (bits == 8 || bits == 16 || bits == 24 || bits == 32));
  if (!known) {
    reason = "sample encoding " + std::to_string(layout.audioFormat) + " with " +
             std::to_string(bits) + " bits is not supported";
    return false;
  }
  format.channels = layout.numChannels;
  format.sampleRate = static_cast<int>(layout.sampleRate);
  format.bytesPerSample = bits / 8;
  format.isFloat = isFloat;
  return true;
}
