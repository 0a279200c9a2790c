// Base of every clip: a sequence of stereo 16-bit frames at 44100 Hz that derived clips
// produce in ReadFrames. It keeps the playback range and read position of ReadPCM and cuts
// stretches out (SubClip).
#pragma once

#include "IQVAudioPlaybackClip.h"
#include "QVAudioCoreExport.h"

#include <cstdint>
#include <memory>
#include <mutex>

class QVAudioClip;

class QVAUDIOCORE_EXPORT QVAudioClipBase : public IQVAudioPlaybackClip {
 public:
  QVAudioClipBase();
  ~QVAudioClipBase() override;
  QVAudioClipBase(const QVAudioClipBase&) = delete;
  QVAudioClipBase& operator=(const QVAudioClipBase&) = delete;

  virtual int64_t GetFrameCount() const = 0;

  // A clip of frames [first, first + count), clipped to the clip; null when first < 0 or
  // count < 0. It shares a QVAudioClip's sources (later edits of this clip leave it as it
  // is); other clips' frames are copied.
  std::shared_ptr<QVAudioClip> SubClip(int64_t first, int64_t count) const;

  int GetLengthInSamples() const override;
  float GetLengthInSeconds() const override;
  bool SetPlaybackRange(int start, int end) override;
  int ReadPCM(void* buffer, int maxBytes, int numChannels) override;

 private:
  std::mutex m_rangeMutex;
  int64_t m_rangeEnd = -1;  // 0-based frame after the range; -1: the clip's end
  int64_t m_readFrame = 0;  // next 0-based frame ReadPCM gives
};
