// The canonical 44-byte header of a RIFF WAVE file, as a record, and its reader.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class IQVStream;

struct QVWAVHeader {
  char chunkID[4] = {};  // "RIFF"
  uint32_t chunkSize = 0;
  char format[4] = {};       // "WAVE"
  char subchunk1ID[4] = {};  // "fmt "
  uint32_t subchunk1Size = 0;
  uint16_t audioFormat = 0;  // 1: PCM
  uint16_t numChannels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  char subchunk2ID[4] = {};  // "data"
  uint32_t subchunk2Size = 0;
};

// Reads the header from the start of the stream. The fields come from the file's "fmt " and
// "data" chunks wherever they lie, so a file with other chunks before them (or a longer
// format chunk) reads as its canonical equivalent. False when the stream does not hold a
// WAVE file with both chunks; the stream's position is then unspecified.
QVAUDIOCORE_EXPORT bool ReadWAVEheaderFromStream(IQVStream* stream, QVWAVHeader& header);

// Writes the canonical 44-byte header of 16-bit PCM with the given format and data size
// (little-endian). False when the stream took fewer bytes.
QVAUDIOCORE_EXPORT bool WriteWAVEheaderToStream(IQVStream* stream, uint32_t sampleRate,
                                                uint16_t numChannels, uint32_t dataBytes);
