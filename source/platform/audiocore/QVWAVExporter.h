// Writes clips to 16-bit stereo 44100-Hz WAV files, and the header of a WAV file written
// piece by piece.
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

  // For writers that learn the size only at the end: the 16-bit PCM header with a data
  // size of 0 at the stream's position (its start), then, once the samples are written,
  // the two size fields patched for `dataBytes` and the stream put back at its end. False
  // for values a header cannot hold or a failed write or seek.
  static bool WriteWaveHeader(IQVStream* stream, int sampleRate, int numChannels);
  static bool UpdateWaveHeader(IQVStream* stream, uint64_t dataBytes);
};
