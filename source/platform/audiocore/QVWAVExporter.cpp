#include "QVWAVExporter.h"

#include "IQVStream.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kHeaderBytes = 44;

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteU32At(IQVStream* stream, int64_t offset, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return stream->Seek(offset, kQVSeekFromStart) && stream->Write(bytes, 4) == 4;
}

}  // namespace

bool QVWAVExporter::WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels) {
  if (!stream || sampleRate <= 0 || numChannels <= 0 || numChannels > 0xFFFF / 2) return false;
  const uint16_t blockAlign = static_cast<uint16_t>(numChannels * (kBitsPerSample / 8));
  std::array<uint8_t, kHeaderBytes> header{};
  std::memcpy(&header[0], "RIFF", 4);
  PutU32(&header[4], kHeaderBytes - 8);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutU32(&header[16], 16);
  PutU16(&header[20], 1);
  PutU16(&header[22], static_cast<uint16_t>(numChannels));
  PutU32(&header[24], static_cast<uint32_t>(sampleRate));
  PutU32(&header[28], static_cast<uint32_t>(sampleRate) * blockAlign);
  PutU16(&header[32], blockAlign);
  PutU16(&header[34], kBitsPerSample);
  std::memcpy(&header[36], "data", 4);
  PutU32(&header[40], 0);
  return stream->Write(header.data(), header.size()) == header.size();
}

bool QVWAVExporter::UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes) {
  if (!stream || dataBytes > std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) {
    return false;
  }
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  return WriteU32At(stream, 4, data + kHeaderBytes - 8) && WriteU32At(stream, 40, data) &&
         stream->Seek(0, kQVSeekFromEnd);
}
