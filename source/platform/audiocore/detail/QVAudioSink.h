// Where playback goes: the default ALSA device (QVAudioCore_alsa.cpp) or, where none
// opens, a silent sink that takes the frames at the pace of the foundation's clock
// (QVAudioCore_null.cpp). Frames are stereo 16-bit at 44100 Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class QVAudioSink {
 public:
  virtual ~QVAudioSink() = default;
  // Plays `count` frames; blocks while the sink is full. False when `stop` was set
  // meanwhile or the device failed.
  virtual bool Write(const int16_t* frames, int64_t count, const std::atomic<bool>& stop) = 0;
  // Waits until the written frames have been played, unless `stop` is set.
  virtual void Drain(const std::atomic<bool>& stop) = 0;
  virtual const char* GetName() const = 0;
};

// Null when the default device cannot be opened (logged).
std::unique_ptr<QVAudioSink> QVOpenALSASink();
std::unique_ptr<QVAudioSink> QVOpenNullSink();
