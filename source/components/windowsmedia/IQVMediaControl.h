// Playback control of a decoder that has it (the WMV decoder); reached by a run-time cast
// from IQVMediaDecoder. Never deleted through this interface.
#pragma once

#include "QVWindowsMediaExport.h"

class QVWINDOWSMEDIA_EXPORT IQVMediaControl {
 public:
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void SeekTo(int positionMS) = 0;
  // Selects the read mode `param` (1: the synchronous reader); `value` is not used.
  virtual void SetParam(int param, int value) = 0;

 protected:
  ~IQVMediaControl() = default;
};
