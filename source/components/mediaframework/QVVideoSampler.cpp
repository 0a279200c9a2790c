/*
 * Feeds video frames, mouse data and control-key data to one connected push target, shifting their
 * times so that they count from the video's origin. Each push first checks that meta info and a
 * target are in place; the first frame then marks the video as started and begins the target. Side
 * data is accepted only after that first frame, because its time is shifted by the same origin.
 */
#include "QVVideoSampler.h"

#include "IQVPushSampleTarget.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMouseDataSample.h"
#include "QVVideoSample.h"
#include "detail/QVSamplePush.h"

#include "QVAssert.h"

#include <new>

QVVideoSampler::QVVideoSampler(QVUINTSize frameSize, uint32_t bitsPerPixel)
    : m_bitsPerPixel(bitsPerPixel), m_frameSize(frameSize) {}

QVVideoSampler::~QVVideoSampler() = default;

QVErrorCodeEnum QVVideoSampler::PausePushing() {
  QV_ASSERT_FAILED("Request to pause video");
  return kQVErrFailed;
}

QVErrorCodeEnum QVVideoSampler::TerminatePushing() {
  if (!m_connected || m_target == nullptr) {
    QV_ASSERT_FAILED("TerminatePushing called without setup");
    return kQVErrNotSet;
  }
  m_target->PushingTerminated();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVideoSampler::ConnectOut(IQVPushSampleTarget* target) {
  if (target == nullptr) {
    return kQVErrFailed;
  }
  if (m_connected) {
    QV_ASSERT_FAILED("ConnectOut called when already connected");
    return kQVErrAlreadySet;
  }
  m_target = target;
  m_connected = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVideoSampler::DisconnectOut() {
  if (!m_connected) {
    QV_ASSERT_FAILED("DisconnectOut called when not connected");
    return kQVErrNotSet;
  }
  m_target = nullptr;
  m_connected = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVideoSampler::CheckReadyToPush() {
  if (!HasMetaInfo()) {
    QV_ASSERT_FAILED("Meta Info Not Set");
    return kQVErrNotSet;
  }
  if (!m_connected || m_target == nullptr) {
    return kQVErrNotSet;
  }
  return kQVErrSuccess;
}

// Acts on the first frame only. Callers must have passed CheckReadyToPush, since both m_metaInfo
// and m_target are used unchecked here. It has to run before GetVideoOriginTime is read for the
// frame's own shift.
void QVVideoSampler::StartVideoAt(uint64_t time) {
  if (m_videoStarted) {
    return;
  }
  m_metaInfo->SetVideoStarted(time);
  m_videoStarted = true;
  m_target->BeginPushing();
}

QVErrorCodeEnum QVVideoSampler::PushBitmap(unsigned char* buffer, uint32_t size, uint64_t time,
                                           bool keyFrame) {
  const QVErrorCodeEnum ready = CheckReadyToPush();
  if (ready != kQVErrSuccess) {
    return ready;
  }
  StartVideoAt(time);
  // The sample carries time relative to the origin: with an origin of 5,000,000, a frame at
  // 5,400,000 is stamped 400,000.
  QVVideoSample* sample = new (std::nothrow) QVVideoSample(
      buffer, size, time - m_metaInfo->GetVideoOriginTime(), m_frameSize, m_bitsPerPixel,
      keyFrame, false);
  return qvmedia_detail::PushNewSample(*m_target, sample);
}

QVErrorCodeEnum QVVideoSampler::PushBitmap(QVVideoSample* sample) {
  const QVErrorCodeEnum ready = CheckReadyToPush();
  if (ready != kQVErrSuccess) {
    return ready;
  }
  if (sample == nullptr || sample->GetSampleBuffer() == nullptr) {
    return kQVErrFailed;
  }
  // This reference keeps the sample alive until the push is over, whatever the target does with
  // its own references.
  sample->AddRef();
  const uint64_t time = sample->GetSampleTime();
  StartVideoAt(time);
  // The caller's sample is changed in place, so pushing the same object again would subtract the
  // origin a second time.
  sample->SetSampleTime(time - m_metaInfo->GetVideoOriginTime());
  m_target->PushSample(sample);
  sample->Release();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVideoSampler::PushSideData(IQVMediaSample* sample) {
  const QVErrorCodeEnum ready = CheckReadyToPush();
  if (ready != kQVErrSuccess) {
    return ready;
  }
  // Without a first frame there is no origin to subtract.
  if (!m_videoStarted) {
    return kQVErrNotSet;
  }
  sample->SetSampleTime(sample->GetSampleTime() - m_metaInfo->GetVideoOriginTime());
  m_target->PushSample(sample);
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVideoSampler::PushMouseData(QVMouseDataSample* sample) {
  return PushSideData(sample);
}

QVErrorCodeEnum QVVideoSampler::PushCtrlKeyData(QVCtrlKeyDataSample* sample) {
  return PushSideData(sample);
}

QVErrorCodeEnum QVVideoSampler::AddChapter(uint64_t time) {
  if (!HasMetaInfo()) {
    QV_ASSERT_FAILED("Meta Info Not Set");
    return kQVErrFailed;
  }
  // Needs no target and no started video; the time is handed on unshifted.
  m_metaInfo->AddVideoChapter(time);
  return kQVErrSuccess;
}
