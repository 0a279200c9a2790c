// Entrance of a push graph for audio: wraps the caller's PCM blocks into samples and
// pushes them into its target on the caller's thread. Audio before the graph's first video
// frame is dropped; times count from the first block accepted after it. Owned by its
// caller; driven by one thread at a time.
#pragma once

#include "IQVPushSampleSource.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

class IQVPushSampleTarget;

class QVMEDIAFRAMEWORK_EXPORT QVAudioSampler : public IQVPushSampleSource,
                                               public QVMediaFilterBase {
 public:
  QVAudioSampler(uint32_t bitsPerSample, uint32_t numChannels, uint32_t sampleRate);

  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;
  ~QVAudioSampler() override;
  virtual QVErrorCodeEnum TerminatePushing();

  // Pushes a copy of one PCM block.
  QVErrorCodeEnum PushSoundData(unsigned char* buffer, uint32_t size, uint64_t time, float gain);

 private:
  uint32_t m_bitsPerSample;
  uint32_t m_numChannels;
  uint32_t m_sampleRate;
  bool m_connected = false;
  IQVPushSampleTarget* m_target = nullptr;
  bool m_audioStarted = false;
  uint64_t m_audioOrigin = 0;
};
