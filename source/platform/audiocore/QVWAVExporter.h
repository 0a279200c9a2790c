// Writes the canonical 44-byte header of a 16-bit PCM WAV file, before the samples and
// again, with the real sizes, once they are written.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class IQVStream;

class QVAUDIOCORE_EXPORT QVWAVExporter {
 public:
  // Writes the header at the stream's position (its start) with a data size of 0; the
  // stream is left just after it. False when the values are not positive or the write fails.
  static bool WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels);
  // Rewrites the two size fields for `dataBytes` of samples and puts the stream back at
  // its end. False on a failed seek or write, or a size beyond what a WAV file can hold.
  static bool UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes);
};
