#include "QVWAVHeader.h"

#include "detail/QVWAVChunks.h"

#include "IQVStream.h"

#include <cstring>

bool ReadWAVEheaderFromStream(IQVStream* stream, QVWAVHeader& header) {
  QVWAVLayout layout;
  if (!QVReadWAVLayout(stream, layout)) return false;
  header = QVWAVHeader();
  std::memcpy(header.chunkID, "RIFF", 4);
  header.chunkSize = layout.riffSize;
  std::memcpy(header.format, "WAVE", 4);
  std::memcpy(header.subchunk1ID, "fmt ", 4);
  header.subchunk1Size = layout.formatChunkSize;
  header.audioFormat = layout.audioFormat;
  header.numChannels = layout.numChannels;
  header.sampleRate = layout.sampleRate;
  header.byteRate = layout.byteRate;
  header.blockAlign = layout.blockAlign;
  header.bitsPerSample = layout.bitsPerSample;
  std::memcpy(header.subchunk2ID, "data", 4);
  header.subchunk2Size = layout.dataSize;
  return true;
}

bool WriteWAVEheaderToStream(IQVStream* stream, uint32_t sampleRate, uint16_t numChannels,
                             uint32_t dataBytes) {
  constexpr uint16_t kBits = 16;
  uint8_t bytes[44] = {};
  size_t at = 0;
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto tag = [&](const char* text) {
    std::memcpy(bytes + at, text, 4);
    at += 4;
  };
  const uint16_t blockAlign = static_cast<uint16_t>(numChannels * kBits / 8);
  tag("RIFF");
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(numChannels, 2);
  put(sampleRate, 4);
  put(sampleRate * blockAlign, 4);
  put(blockAlign, 2);
  put(kBits, 2);
  tag("data");
  put(dataBytes, 4);
  return stream && stream->Write(bytes, sizeof(bytes)) == sizeof(bytes);
}
