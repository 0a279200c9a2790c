// Writes clips to 16-bit stereo 44100-Hz WAV files, and the canonical 44-byte header of a
// 16-bit PCM WAV file for writers that stream their samples.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class IQVStream;
class QVAudioClipBase;
class QVAudioController;
class QVString;

class QVAUDIOCORE_EXPORT QVWAVExporter {
 public:
  explicit QVWAVExporter(QVAudioController& controller);
  ~QVWAVExporter();
  QVWAVExporter(const QVWAVExporter&) = delete;
  QVWAVExporter& operator=(const QVWAVExporter&) = delete;

  // Writes frames [fromFrame, toFrame) of the clip, the whole clip when both are 0, over
  // the file (through a temporary file, so a failure leaves an older file as it was).
  bool ExportClip(const QVString& file, const QVAudioClipBase* clip, int64_t fromFrame,
                  int64_t toFrame);
  // The same into an open stream, from its position.
  static bool WriteClip(IQVStream* stream, const QVAudioClipBase& clip, int64_t fromFrame,
                        int64_t toFrame);

  // Writes the header at the stream's position (its start) with a data size of 0; the
  // stream is left just after it. False when the values are not positive or the write fails.
  static bool WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels);
  // Rewrites the two size fields for `dataBytes` of samples and puts the stream back at
  // its end. False on a failed seek or write, or a size beyond what a WAV file can hold.
  static bool UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes);
};
