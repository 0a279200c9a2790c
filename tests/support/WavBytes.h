// Bytes of small RIFF WAVE files for tests, built field by field so that a test can make
// every header a reader must cope with: extra chunks, odd sizes, zero fields, truncation.
#pragma once

#include <cstdint>
#include <string>

namespace qvtest {

inline void AppendLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One chunk: id, little-endian size, payload, and a pad byte after an odd payload.
inline std::string WavChunk(const std::string& id, const std::string& payload) {
  std::string chunk = id;
  AppendLE(chunk, static_cast<uint32_t>(payload.size()), 4);
  chunk += payload;
  if (payload.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// The 16-byte payload of a PCM "fmt " chunk.
inline std::string WavFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  std::string payload;
  AppendLE(payload, 1, 2);  // PCM
  AppendLE(payload, channels, 2);
  AppendLE(payload, rate, 4);
  AppendLE(payload, rate * channels * bits / 8, 4);
  AppendLE(payload, channels * bits / 8, 2);
  AppendLE(payload, bits, 2);
  return payload;
}

// "RIFF" + size + "WAVE" + the chunks as given.
inline std::string WavFile(const std::string& chunks) {
  std::string file = "RIFF";
  AppendLE(file, static_cast<uint32_t>(4 + chunks.size()), 4);
  return file + "WAVE" + chunks;
}

// A canonical 44-byte-header file with `dataBytes` bytes of silence.
inline std::string CanonicalWav(uint16_t channels, uint32_t rate, uint16_t bits,
                                size_t dataBytes) {
  return WavFile(WavChunk("fmt ", WavFormat(channels, rate, bits)) +
                 WavChunk("data", std::string(dataBytes, '\0')));
}

// 16-bit PCM as a recording leaves it when killed before it could write its sizes: the
// header it started with (an empty data chunk), then `dataBytes` bytes of samples.
inline std::string CutOffRecordingWav(uint16_t channels, uint32_t rate, size_t dataBytes) {
  return WavFile(WavChunk("fmt ", WavFormat(channels, rate, 16)) + WavChunk("data", "")) +
         std::string(dataBytes, '\x01');
}

}  // namespace qvtest
