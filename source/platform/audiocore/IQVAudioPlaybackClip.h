// Sound that can be played or read back: a length in sample frames and seconds, a playback
// range and interleaved 16-bit PCM read from it. Positions are 1-based sample frames:
// position p is frame p - 1.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class QVAUDIOCORE_EXPORT IQVAudioPlaybackClip {
 public:
  virtual ~IQVAudioPlaybackClip();

  // The length in playback positions (sample frames).
  virtual int GetLengthInSamples() const = 0;
  virtual float GetLengthInSeconds() const = 0;
  // ReadPCM reads from position `start` up to, not including, `end` (clamped to the clip)
  // and starts over at `start`. False when start < 1 or end < start.
  virtual bool SetPlaybackRange(int start, int end) = 0;
  // Up to `maxBytes` of the range (whole frames) for 1 or 2 channels; 0 at the end of
  // the range or for another channel count.
  virtual int ReadPCM(void* buffer, int maxBytes, int numChannels) = 0;
  // `count` stereo frames from 0-based frame `first` into `out`; frames outside the clip
  // are silence. Safe to call from several threads while the clip is not edited.
  virtual void ReadFrames(int64_t first, int64_t count, int16_t* out) const = 0;
};
