// Writes the audio of a Windows Media file to a PCM WAV file: made by GetWMVAudioExtractor,
// started, and finished by Stop or WaitForCompletion.
#pragma once

#include "QVWindowsMediaExport.h"

#include "QVString.h"

class QVWINDOWSMEDIA_EXPORT IQVWMVAudioExtractor {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Whether the whole file has been read; does not wait.
  virtual bool IsComplete() = 0;

 protected:
  ~IQVWMVAudioExtractor() = default;
};

class WQVWMVAudioExtractor;

// Null only when allocation fails; throws "kQVErrorInternal" for a source without a video
// stream followed by an audio stream. The caller deletes the result as WQVWMVAudioExtractor.
QVWINDOWSMEDIA_EXPORT IQVWMVAudioExtractor* GetWMVAudioExtractor(const QVString& sourceFile,
                                                                 const QVString& wavFile);
