/*
 * Wraps blocks of raw sound in audio samples and pushes them to one connected target. A target and
 * the meta info must be set before PushSoundData can deliver, and TerminatePushing works only
 * while connected. Times sent on are relative to the first block accepted.
 */
#include "QVAudioSampler.h"

#include "IQVPushSampleTarget.h"
#include "QVAudioSample.h"
#include "detail/QVSamplePush.h"

#include "QVAssert.h"

#include <new>

QVAudioSampler::QVAudioSampler(uint32_t bitsPerSample, uint32_t numChannels, uint32_t sampleRate)
    : m_bitsPerSample(bitsPerSample), m_numChannels(numChannels), m_sampleRate(sampleRate) {}

QVAudioSampler::~QVAudioSampler() = default;

QVErrorCodeEnum QVAudioSampler::PausePushing() {
  QV_ASSERT_FAILED("Request to pause audio");
  return kQVErrFailed;
}

QVErrorCodeEnum QVAudioSampler::TerminatePushing() {
  if (!m_connected || m_target == nullptr) {
    return kQVErrNotSet;
  }
  m_target->PushingTerminated();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVAudioSampler::ConnectOut(IQVPushSampleTarget* target) {
  if (target == nullptr) {
    return kQVErrFailed;
  }
  if (m_connected) {
    return kQVErrAlreadySet;
  }
  m_target = target;
  m_connected = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVAudioSampler::DisconnectOut() {
  if (!m_connected) {
    return kQVErrNotSet;
  }
  m_target = nullptr;
  m_connected = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVAudioSampler::PushSoundData(unsigned char* buffer, uint32_t size,
                                              uint64_t time, float gain) {
  if (!HasMetaInfo()) {
    QV_ASSERT_FAILED("Meta Info Not Set");
    return kQVErrNotSet;
  }
  // Sound that comes before the video has started is dropped as a success, and before the origin
  // is set, so it does not shift the audio times.
  if (size == 0 || !m_metaInfo->IsVideoStarted()) {
    return kQVErrSuccess;
  }
  if (!m_connected || m_target == nullptr) {
    return kQVErrFailed;
  }
  // If the first accepted block has time 5000, it is sent as 0 and one at 5200 as 200. The target
  // hears BeginPushing ahead of the first sample.
  if (!m_audioStarted) {
    m_audioOrigin = time;
    m_audioStarted = true;
    m_target->BeginPushing();
  }
  // The last argument makes the sample copy the bytes, so the caller may reuse its buffer
  // afterwards.
  QVAudioSample* sample = new (std::nothrow) QVAudioSample(
      buffer, size, time - m_audioOrigin, m_numChannels, m_sampleRate, m_bitsPerSample, gain,
      false);
  return qvmedia_detail::PushNewSample(*m_target, sample);
}
