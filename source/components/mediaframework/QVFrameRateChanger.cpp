/*
 * Converts a stream of frames from one frame rate to another by sending a frame several times or
 * not at all. PushSample does this work, while the connection and control calls go on to m_links.
 * m_nextOutputTime carries over from frame to frame and only moves forward, so frames have to come
 * in time order.
 */
#include "QVFrameRateChanger.h"

#include "IQVMediaSample.h"
#include "detail/QVFilterLinks.h"

#include "QVAssert.h"
#include "QVLock.h"

namespace {

// Shutting out 0 also protects the divisions in the constructor.
bool RateInRange(double fps) { return fps > 0.0 && fps <= 50.0; }

}  // namespace

QVFrameRateChanger::QVFrameRateChanger(double sourceFPS, double targetFPS)
    : m_links(new qvmedia_detail::QVFilterLinks(false)) {
  // Returns before m_valid is set, and PushSample refuses samples without it.
  if (!RateInRange(sourceFPS) || !RateInRange(targetFPS)) {
    QV_ASSERT_FAILED("sourceFPS or targetFPS is not correct");
    return;
  }
  m_sourceFPS = sourceFPS;
  m_targetFPS = targetFPS;
  // Times count 10,000,000 units to the second, fractions cut off: 25 fps gives 400000 and 30 fps
  // gives 333333.
  m_sourceFrameDuration = static_cast<uint64_t>(10000000.0 / sourceFPS);
  m_targetFrameDuration = static_cast<uint64_t>(10000000.0 / targetFPS);
  m_valid = true;
}

QVFrameRateChanger::~QVFrameRateChanger() = default;

QVErrorCodeEnum QVFrameRateChanger::PausePushing() { return m_links->PausePushing(); }

QVErrorCodeEnum QVFrameRateChanger::ConnectOut(IQVPushSampleTarget* target) {
  return m_links->ConnectOut(target);
}

QVErrorCodeEnum QVFrameRateChanger::DisconnectOut() { return m_links->DisconnectOut(); }

QVErrorCodeEnum QVFrameRateChanger::ResumePushing() { return m_links->ResumePushing(); }

QVErrorCodeEnum QVFrameRateChanger::BeginPushing() { return m_links->BeginPushing(); }

QVErrorCodeEnum QVFrameRateChanger::SetDuration(uint64_t) { return m_links->SetDuration(); }

QVErrorCodeEnum QVFrameRateChanger::EndPushing() {
  // The same lock as in PushSample, so the end cannot overtake a frame still being sent.
  QVLock lock(m_lock);
  return m_links->EndPushing();
}

QVErrorCodeEnum QVFrameRateChanger::PushingTerminated() { return m_links->PushingTerminated(); }

unsigned char QVFrameRateChanger::IsFull() { return m_links->IsFull(); }

QVErrorCodeEnum QVFrameRateChanger::ConnectIn(IQVPushSampleSource* source) {
  return m_links->ConnectIn(source);
}

QVErrorCodeEnum QVFrameRateChanger::DisconnectIn() { return m_links->DisconnectIn(); }

QVErrorCodeEnum QVFrameRateChanger::PushSample(IQVMediaSample* sample) {
  QVLock lock(m_lock);
  if (!m_links->IsInConnected() || !m_links->HasTarget() || !m_valid || !HasMetaInfo()) {
    return kQVErrNotSet;
  }
  if (sample == nullptr) {
    return kQVErrBadArgument;
  }
  sample->AddRef();
  // The sampler has already made the time relative to the graph's first frame, so the
  // frame's interval ends one source frame after its own time.
  const uint64_t intervalEnd = sample->GetSampleTime() + m_sourceFrameDuration;
  // From 10 to 25 fps, with the next output at 0, the frame at 0 ends at 1000000 and goes out at
  // 0, 400000 and 800000; the next one goes out at 1200000 and 1600000. From 25 to 10 fps the
  // frame at 400000 ends at 800000, before the output due at 1000000, and is dropped.
  while (m_nextOutputTime < intervalEnd) {
    sample->SetSampleTime(m_nextOutputTime);
    if (m_links->GetTarget()->PushSample(sample) != kQVErrSuccess) {
      QV_ASSERT_FAILED("Push Sample failed");
    }
    // Advances even after a failed push, so the loop ends and the frame is not retried.
    m_nextOutputTime += m_targetFrameDuration;
  }
  sample->Release();
  return kQVErrSuccess;
}
