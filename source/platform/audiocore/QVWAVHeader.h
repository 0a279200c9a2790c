// The canonical 44-byte header of a RIFF WAVE file, as a record, and its reader.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class IQVStream;
class QVPath;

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

enum class QVWAVRepairResult { kComplete, kRepaired, kFailed };

// A WAV file whose recording was cut off before it wrote its sizes (the header still says
// the data chunk is empty) gets them now, in place: the data chunk states the whole sample
// frames the file holds, the RIFF chunk the rest. Any other file is left as it is
// (kComplete); kFailed, logged, when the file cannot be read as WAVE or written.
QVAUDIOCORE_EXPORT QVWAVRepairResult QVRepairWAVHeaderSizes(const QVPath& file);
