// A push filter of the MP4 publish graphs: takes PCM blocks of any size and time and pushes
// audio samples of exactly one chunk each, stamped on a regular grid from 0. Small timing
// gaps and overlaps are absorbed; a gap that adds up to more than 8192 bytes is filled with
// silence, so audio stays in step with video when the capture skipped. Driven by the one
// thread that pushes audio; its lock guards only linking.
#pragma once

#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVMutex.h"

#include <cstdint>

class QVFLVPubLogger;

class QVMEDIAFRAMEWORK_EXPORT QVZCPCMToFixedSizeSamples : public IQVPushSampleSource,
                                                          public IQVPushSampleTarget {
 public:
  QVZCPCMToFixedSizeSamples();
  ~QVZCPCMToFixedSizeSamples() override;
  QVZCPCMToFixedSizeSamples(const QVZCPCMToFixedSizeSamples&) = delete;
  QVZCPCMToFixedSizeSamples& operator=(const QVZCPCMToFixedSizeSamples&) = delete;

  // Each setter takes effect once: 0 the first time, 38 afterwards. Values not set before
  // the first sample are taken from it; the chunk size must be set first. A chunk size of
  // 0 is refused with 42 and does not count as set.
  QVErrorCodeEnum SetChunkSize(uint32_t bytes);
  QVErrorCodeEnum SetBitsPerSample(uint32_t bits);
  QVErrorCodeEnum SetSampleRate(uint32_t rate);
  QVErrorCodeEnum SetNumChannels(uint32_t channels);
  QVErrorCodeEnum SetAudioGain(float gain);

  // Source side.
  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;
  virtual QVErrorCodeEnum ResumePushing();

  // Target side.
  QVErrorCodeEnum BeginPushing() override;
  // 42 for a sample that is not a PCM audio sample, or whose format (or the filter's)
  // has 0 channels, rate or bits.
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  // Pads the last partial chunk with silence and pushes it, then ends the target.
  QVErrorCodeEnum EndPushing() override;
  // Ends the target; the partial chunk is dropped.
  QVErrorCodeEnum PushingTerminated() override;
  unsigned char IsFull() override;
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;

 private:
  bool IsLinked() const;
  QVErrorCodeEnum AddZerosToBuffer(uint64_t count);
  QVErrorCodeEnum AddSampleDatatoBuffer(const unsigned char* data, uint32_t size);
  // Places `size` bytes (zeros when `data` is null), pushing every chunk that fills up.
  QVErrorCodeEnum AddToBuffer(const unsigned char* data, uint64_t size);
  QVErrorCodeEnum InternalPushSample();
  // channels × rate × bits: the bits of one second of audio.
  uint64_t BitsPerSecond() const;

  unsigned char* m_buffer = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_chunkSize = 0;
  bool m_chunkSizeSet = false;
  uint32_t m_bitsPerSample = 0;
  bool m_bitsPerSampleSet = false;
  uint32_t m_sampleRate = 0;
  bool m_sampleRateSet = false;
  uint32_t m_numChannels = 0;
  bool m_numChannelsSet = false;
  bool m_gainSet = false;
  float m_gain = 1.0f;
  IQVPushSampleSource* m_source = nullptr;
  IQVPushSampleTarget* m_target = nullptr;
  bool m_inConnected = false;
  bool m_outConnected = false;
  QVFLVPubLogger& m_logger;
  QVMutex m_lock;
  bool m_begun = false;
  uint32_t m_fillPosition = 0;
  int64_t m_drift = 0;
  uint64_t m_expectedInputTime = 0;
  uint64_t m_outputTime = 0;
  uint64_t m_chunkDuration = 0;
};
