// One block of PCM audio with its format and gain.
#pragma once

#include "IQVMediaSample.h"
#include "QVMediaFrameworkExport.h"

#include <cstdint>

enum QVAudioSampleType : int32_t {
  kQVAudioSampleChunk = 1,  // a fixed-size chunk of PCM made by the re-chunker
  kQVAudioSamplePCM = 2,
};

class QVMEDIAFRAMEWORK_EXPORT QVAudioSample : public IQVMediaSample {
 public:
  // Note the order of the format: channels, rate, bits.
  QVAudioSample(unsigned char* buffer, uint32_t size, uint64_t time, uint32_t numChannels,
                uint32_t sampleRate, uint32_t bitsPerSample, float gain, bool takeOver);

  virtual QVAudioSampleType GetAudioType();
  virtual QVErrorCodeEnum SetAudioType(QVAudioSampleType type);
  virtual uint32_t GetSampleRate();
  virtual uint32_t GetNumChannels();
  virtual uint32_t GetBitsPerSample();
  virtual float GetAudioGain();

 protected:
  ~QVAudioSample() override;

 private:
  QVAudioSampleType m_audioType = kQVAudioSamplePCM;
  uint32_t m_sampleRate;
  uint32_t m_bitsPerSample;
  uint32_t m_numChannels;
  float m_gain;
};
