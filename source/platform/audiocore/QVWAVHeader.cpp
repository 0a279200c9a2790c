#include "QVWAVHeader.h"

#include "detail/QVWAVChunks.h"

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
