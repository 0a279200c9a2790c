// Writes clips to 16-bit stereo 44100-Hz WAV files.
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
};
