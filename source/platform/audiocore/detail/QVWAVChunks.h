// The walk over the chunks of a RIFF WAVE file that the header reader and the importer share.
#pragma once

#include <cstdint>
#include <string>

class IQVStream;

// The most sample bytes a RIFF header can state beside a 44-byte canonical header.
constexpr uint64_t kQVWAVMaxDataBytes = 0xFFFFFFFFu - 36;

struct QVWAVLayout {
  uint32_t riffSize = 0;
  uint32_t formatChunkSize = 0;
  uint16_t audioFormat = 0;
  uint16_t numChannels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint64_t dataOffset = 0;  // where the samples start
  uint32_t dataSize = 0;    // as the "data" chunk states it, or see sizesNeverWritten
  uint64_t streamSize = 0;
  // The header still holds the sizes a recording starts with (an empty data chunk, the
  // RIFF chunk ending before the file does): the recording was cut off before it could
  // write them. `dataSize` and `riffSize` then give what the file holds after the header.
  bool sizesNeverWritten = false;
};

// Walks the chunks from the start of the stream up to the "data" chunk. False when the
// stream is not RIFF WAVE, or has not exactly one "fmt " chunk (of at least 16 bytes)
// before its "data" chunk; `why`, when given, then says what is wrong in words.
bool QVReadWAVLayout(IQVStream* stream, QVWAVLayout& layout, std::string* why = nullptr);
