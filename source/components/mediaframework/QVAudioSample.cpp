/*
 * Adds a sound format, a gain and an audio type to the reference-counted media sample. The
 * constructor stores the format and gain and leaves the bytes, size and time to the base class.
 */
#include "QVAudioSample.h"

QVAudioSample::QVAudioSample(unsigned char* buffer, uint32_t size, uint64_t time,
                             uint32_t numChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                             float gain, bool takeOver)
    : IQVMediaSample(kQVMediaSampleAudio),
      m_sampleRate(sampleRate),
      m_bitsPerSample(bitsPerSample),
      m_numChannels(numChannels),
      m_gain(gain) {
  // With takeOver false the caller keeps its buffer; with true the buffer must come from new[].
  SetInitializationParams(buffer, size, time, takeOver);
}

QVAudioSample::~QVAudioSample() = default;

QVAudioSampleType QVAudioSample::GetAudioType() { return m_audioType; }

QVErrorCodeEnum QVAudioSample::SetAudioType(QVAudioSampleType type) {
  m_audioType = type;
  return kQVErrSuccess;
}

uint32_t QVAudioSample::GetSampleRate() { return m_sampleRate; }

uint32_t QVAudioSample::GetNumChannels() { return m_numChannels; }

uint32_t QVAudioSample::GetBitsPerSample() { return m_bitsPerSample; }

float QVAudioSample::GetAudioGain() { return m_gain; }
