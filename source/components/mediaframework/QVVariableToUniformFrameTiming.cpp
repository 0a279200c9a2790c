/*
 * Turns frames that arrive at uneven times into a stream with a fixed frame duration. The latest
 * frame is held and pushed again for each slot of an output grid, whose next slot is
 * m_nextOutputTime. PushSample advances the grid up to a new frame's time, Run advances it from
 * the queue head or the clock when no frame arrives, and EndPushing fills it up to the stream
 * duration. The frame rate, meta info and both links must be set before samples are accepted.
 */
#include "QVVariableToUniformFrameTiming.h"

#include "IQVMediaSample.h"
#include "QVFLVPubLogger.h"
#include "detail/QVLinkLog.h"

#include "QVAssert.h"
#include "QVLock.h"
#include "QVTime.h"

#include <algorithm>

namespace {

constexpr int64_t kTicksPerMS = 10000;

}  // namespace

QVVariableToUniformFrameTiming::QVVariableToUniformFrameTiming()
    : m_logger(QVFLVPubLogger::GetLogger()) {}

QVVariableToUniformFrameTiming::~QVVariableToUniformFrameTiming() { Hold(nullptr); }

// Takes over a reference the caller has already added. Adding it beforehand matters when the same
// sample is held again, because the old reference is released first.
void QVVariableToUniformFrameTiming::Hold(IQVMediaSample* sample) {
  if (m_heldFrame != nullptr) {
    m_heldFrame->Release();
  }
  m_heldFrame = sample;
}

bool QVVariableToUniformFrameTiming::IsLinked() const {
  return m_inConnected && m_outConnected && m_target != nullptr;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::SetFrameRate(uint32_t framesPerSecond) {
  if (framesPerSecond == 0) {
    return kQVErrFailed;
  }
  m_frameRate = framesPerSecond;
  m_frameRateSet = true;
  m_frameDuration = 10000000 / framesPerSecond;
  // Integer division gives zero for rates above 10000000. A zero step would keep
  // PushFramesTillTime looping forever, so such a rate is rejected.
  if (m_frameDuration == 0) {
    m_frameRateSet = false;
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::SetDuration(uint64_t durationNS100) {
  QVLock lock(m_lock);
  m_streamDuration = durationNS100;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::BeginPushing() {
  if (!HasMetaInfo()) {
    QV_ASSERT_FAILED("Need to set Meta Info before starting this filter");
    return kQVErrNotSet;
  }
  return IsLinked() ? m_target->BeginPushing() : kQVErrNotSet;
}

// Fills the slots before limit, which is itself excluded. With a duration of 400000 and the grid
// at 0, a limit of 1000000 emits slots 0, 400000 and 800000 and leaves the grid at 1200000. The
// grid moves on even when no frame is held.
QVErrorCodeEnum QVVariableToUniformFrameTiming::PushFramesTillTime(uint64_t limit) {
  if (m_target == nullptr) {
    return kQVErrFailed;
  }
  while (m_nextOutputTime < limit) {
    if (m_heldFrame != nullptr) {
      // The held sample is restamped for each slot, so the target must use its time before
      // PushSample returns.
      m_heldFrame->SetSampleTime(m_nextOutputTime);
      m_heldFrame->SetKeyFrame(m_pendingKeyFrame);
      m_pendingKeyFrame = false;  // only the first slot of a frame carries its flag
      m_target->PushSample(m_heldFrame);
    }
    m_nextOutputTime += m_frameDuration;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::PushSample(IQVMediaSample* sample) {
  QVLock lock(m_lock);
  if (!IsLinked() || !m_frameRateSet || m_frameDuration == 0 || !HasMetaInfo()) {
    return kQVErrNotSet;
  }
  if (sample == nullptr) {
    return kQVErrBadArgument;
  }
  const uint64_t time = sample->GetSampleTime();
  // The old frame fills the slots up to the new frame's time, then the new one replaces it. A
  // frame replaced before a slot falls due is never emitted.
  if (!m_metaInfo->GetRepeatFirstFrame()) {
    PushFramesTillTime(time);
    sample->AddRef();
    Hold(sample);
  } else {
    sample->AddRef();
    // While the grid is still at 0, the first frame is held without advancing it, so that this
    // frame can fill the slots from the very start.
    if (m_nextOutputTime != 0) {
      if (time > m_nextOutputTime) {
        PushFramesTillTime(time);
      } else if (time < m_nextOutputTime) {
        const uint64_t queueHead = m_metaInfo->GetVideoFirstFrameInQueueTiming();
        // The frame is late, and the next one in the queue is also earlier than the coming slot,
        // so this one would be replaced unseen. With the slot at 1200000, a frame at 700000 is
        // dropped if the queue head is 900000, but held if it is 1300000. The dropped result makes
        // QVPullToPushFilter fetch the next sample at once.
        if (queueHead != 0 && queueHead < m_nextOutputTime) {
          sample->Release();
          return kQVErrSampleDropped;
        }
      }
    }
    Hold(sample);
  }
  m_pendingKeyFrame = m_heldFrame->GetIsKeyFrame();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::EndPushing() {
  QVLock lock(m_lock);
  if (!IsLinked()) {
    return kQVErrNotSet;
  }
  // The last frame has no successor to mark its end, so it is repeated up to the duration given to
  // SetDuration.
  PushFramesTillTime(m_streamDuration);
  Hold(nullptr);
  m_done = true;
  return m_target->EndPushing();
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::PushingTerminated() {
  if (!IsLinked()) {
    return kQVErrNotSet;
  }
  m_done = true;
  return m_target->PushingTerminated();
}

unsigned char QVVariableToUniformFrameTiming::IsFull() {
  // Reporting full while unlinked keeps a caller from pushing into a missing target.
  return IsLinked() ? m_target->IsFull() : true;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::PausePushing() {
  if (!m_outConnected || !m_inConnected || m_source == nullptr) {
    return kQVErrNotSet;
  }
  m_paused = true;
  return m_source->PausePushing();
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::ResumePushing() {
  if (!m_outConnected || !m_inConnected || m_source == nullptr) {
    return kQVErrNotSet;
  }
  m_paused = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::ConnectIn(IQVPushSampleSource* source) {
  return qvmedia_detail::Link(m_source, m_inConnected, source, m_logger);
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::DisconnectIn() {
  return qvmedia_detail::Unlink(m_source, m_inConnected);
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::ConnectOut(IQVPushSampleTarget* target) {
  return qvmedia_detail::Link(m_target, m_outConnected, target, m_logger);
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::DisconnectOut() {
  return qvmedia_detail::Unlink(m_target, m_outConnected);
}

// Callers check HasMetaInfo first, because the offset and origin are read from it.
int64_t QVVariableToUniformFrameTiming::ClockMediaTime() {
  // Signed: before the graph's origin the clock is behind it, and an unsigned difference
  // would wrap into a time far in the future.
  return static_cast<int64_t>(QVGetTickCountSinceAppStartTimeNS100() -
                              m_metaInfo->GetClockOffset() - m_metaInfo->GetVideoOriginTime());
}

QVErrorCodeEnum QVVariableToUniformFrameTiming::Run() {
  QVLock lock(m_lock);
  if (m_heldFrame == nullptr || !HasMetaInfo()) {
    return kQVErrNotSet;
  }
  if (m_paused) {
    return kQVErrSuccess;
  }
  const uint64_t queueHead = m_metaInfo->GetVideoFirstFrameInQueueTiming();
  // A waiting sample's time is preferred to the clock, since the grid can be filled that far
  // without guessing what arrives next.
  const int64_t now = queueHead != 0 ? static_cast<int64_t>(queueHead) : ClockMediaTime();
  if (now <= 0) {
    return kQVErrSuccess;  // the graph's time has not begun
  }
  const int64_t frame = static_cast<int64_t>(m_frameDuration);
  // Output stays one frame behind, leaving time for a newer frame to arrive. With now at 1000000
  // and a frame of 400000, the limit is 600000. During the first frame the limit is now itself, so
  // slot 0 goes out without that delay.
  const int64_t limit = now - frame > 0 ? now - frame : now;
  PushFramesTillTime(static_cast<uint64_t>(limit));
  return kQVErrSuccess;
}

unsigned char QVVariableToUniformFrameTiming::IsDone() { return m_done; }

int32_t QVVariableToUniformFrameTiming::CanWaitForMS() {
  QVLock lock(m_lock);
  if (!HasMetaInfo()) {
    QV_ASSERT_FAILED("Meta Info not set");
    return MAX_WAIT_DURATION_MS;
  }
  if (m_paused || m_nextOutputTime == 0) {
    return MAX_WAIT_DURATION_MS;
  }
  // A queued sample can be worked on at once, so there is no reason to sleep.
  if (m_metaInfo->GetVideoFirstFrameInQueueTiming() != 0) {
    return 0;
  }
  // Run emits the next slot once the clock is more than one frame past it. Until then
  // sleep, rounded up to whole milliseconds so the thread never spins on a grid that is
  // ahead of the clock; the slot is then late by less than a millisecond.
  const int64_t lead = ClockMediaTime() - static_cast<int64_t>(m_nextOutputTime);
  const int64_t untilDue = static_cast<int64_t>(m_frameDuration) - lead;
  if (untilDue < 0) {
    return 0;
  }
  // With a frame of 400000, the slot at 1200000 and the clock at 1250000, 350000 ticks remain,
  // which gives 36 ms. Exactly zero ticks still waits 1 ms, because Run's limit excludes the slot
  // itself.
  const int64_t waitMS = untilDue / kTicksPerMS + 1;
  return static_cast<int32_t>(std::min<int64_t>(waitMS, MAX_WAIT_DURATION_MS));
}
