/*
 * Buffers samples between a source that pushes and a target that pulls, limited by sample count
 * and by memory. When a push fills the queue, the source is told to pause, and later pushes are
 * refused until a resume window of free room has opened. m_stateLock guards the counters and
 * flags, and m_queueLock guards the container; where both are needed, the state lock is taken
 * first. The time of the front sample is kept up to date in the meta info for the frame timing
 * stage.
 */
#include "QVMediaSampleQ.h"

#include "IQVMediaSample.h"
#include "IQVPullSampleTarget.h"
#include "IQVPushSampleSource.h"
#include "QVFLVPubLogger.h"
#include "detail/QVLinkLog.h"

#include "QVLock.h"

QVMediaSampleQ::QVMediaSampleQ() : m_logger(QVFLVPubLogger::GetLogger()) {}

QVMediaSampleQ::~QVMediaSampleQ() {
  // The queue's references would otherwise be lost with the container.
  for (IQVMediaSample* sample : m_samples) {
    if (sample != nullptr) {
      sample->Release();
    }
  }
}

QVErrorCodeEnum QVMediaSampleQ::SetMaxNumSamples(uint32_t count) {
  m_maxSamples = count;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::SetMaxMemSize(uint32_t bytes) {
  m_maxMemory = bytes;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::SetResumeWindowNumSamples(uint32_t count) {
  m_resumeWindowSamples = count;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::SetResumeWindowMemSize(uint32_t bytes) {
  m_resumeWindowMemory = bytes;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::BeginPushing() {
  QVLock lock(m_stateLock);
  return m_inConnected ? kQVErrSuccess : kQVErrNotSet;
}

unsigned char QVMediaSampleQ::CanResume() {
  QVLock lock(m_stateLock);
  return m_inConnected && CanResumeInternal();
}

unsigned char QVMediaSampleQ::IsFull() {
  QVLock lock(m_stateLock);
  return IsFullInternal();
}

unsigned char QVMediaSampleQ::IsEmpty() {
  QVLock lock(m_stateLock);
  return IsEmptyInternal();
}

// The end mark alone is not enough: samples still queued when pushing ended must be pulled first.
unsigned char QVMediaSampleQ::IsEOF() {
  QVLock lock(m_stateLock);
  return IsEmptyInternal() && m_endOfStream;
}

unsigned char QVMediaSampleQ::IsFullInternal() {
  return m_sampleCount >= m_maxSamples || m_memoryFull;
}

unsigned char QVMediaSampleQ::IsEmptyInternal() { return m_sampleCount == 0; }

// Both limits need their window of free room. With a memory limit of 1000 and a window of 400, at
// most 600 may be in use.
bool QVMediaSampleQ::IsWindowEnough() const {
  return m_maxMemory - m_memoryUsed >= m_resumeWindowMemory &&
         m_maxSamples - m_sampleCount >= m_resumeWindowSamples;
}

// The full check must come before the window check. Memory in use can pass its limit by part of
// one sample, and the unsigned subtraction in IsWindowEnough would then wrap to a huge amount of
// free room.
unsigned char QVMediaSampleQ::CanResumeInternal() {
  return m_paused && !IsFullInternal() && IsWindowEnough();
}

QVErrorCodeEnum QVMediaSampleQ::EndPushing() {
  QVLock lock(m_stateLock);
  if (!m_inConnected) {
    return kQVErrNotSet;
  }
  m_endOfStream = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::PushingTerminated() {
  QVLock lock(m_stateLock);
  if (!m_inConnected) {
    return kQVErrNotSet;
  }
  return m_outConnected && m_target != nullptr ? m_target->TerminatePulling() : kQVErrSuccess;
}

QVErrorCodeEnum QVMediaSampleQ::SetDuration(uint64_t durationNS100) {
  QVLock lock(m_stateLock);
  return m_outConnected && m_target != nullptr ? m_target->SetDuration(durationNS100)
                                               : kQVErrNotSet;
}

QVErrorCodeEnum QVMediaSampleQ::ConnectIn(IQVPushSampleSource* source) {
  QVLock lock(m_stateLock);
  return qvmedia_detail::Link(m_source, m_inConnected, source, m_logger);
}

QVErrorCodeEnum QVMediaSampleQ::DisconnectIn() {
  QVLock lock(m_stateLock);
  return qvmedia_detail::Unlink(m_source, m_inConnected);
}

QVErrorCodeEnum QVMediaSampleQ::ConnectOut(IQVPullSampleTarget* target) {
  QVLock lock(m_stateLock);
  return qvmedia_detail::Link(m_target, m_outConnected, target, m_logger);
}

QVErrorCodeEnum QVMediaSampleQ::DisconnectOut() {
  QVLock lock(m_stateLock);
  return qvmedia_detail::Unlink(m_target, m_outConnected);
}

// Called by PushSample, which holds m_stateLock and has checked m_source. The queue counts as
// paused once the source accepts the request; if it refuses, the next push into a full queue asks
// again.
void QVMediaSampleQ::PauseSource() {
  if (m_paused) {
    return;
  }
  if (HasMetaInfo()) {
    QVLock queueLock(m_queueLock);
    m_metaInfo->SetLastQueuedSampleTime(m_samples.empty() ? 0 : m_samples.back()->GetSampleTime());
  }
  if (m_source->PausePushing() == kQVErrSuccess) {
    m_paused = true;
  }
}

// Takes its own reference on an accepted sample, so the caller still releases the one it holds. A
// refused sample gets no reference.
QVErrorCodeEnum QVMediaSampleQ::PushSample(IQVMediaSample* sample) {
  QVLock lock(m_stateLock);
  if (sample == nullptr) {
    return kQVErrBadArgument;
  }
  if (!m_inConnected || m_source == nullptr) {
    return kQVErrNotSet;
  }
  // A paused queue resumes here, on the first push that finds the window open. The gap between the
  // pause and resume points stops the source from being paused again after each single pull.
  if (m_paused) {
    if (!CanResumeInternal()) {
      return kQVErrNoRoom;
    }
    m_paused = false;
  }
  if (IsFullInternal()) {
    PauseSource();
    return kQVErrNoRoom;
  }
  const uint32_t size = sample->GetSampleSize();
  // With limit 1000 and 900 in use, a sample of 200 sets the flag and is still queued, bringing
  // the use to 1100. A sample larger than the whole limit can thus pass through an empty queue.
  if (m_maxMemory - m_memoryUsed < size) {
    m_memoryFull = true;  // this sample still goes in; the next waits
  }
  sample->AddRef();
  {
    QVLock queueLock(m_queueLock);
    m_samples.push_back(sample);
    m_queueSignal.Broadcast();
  }
  m_memoryUsed += size;
  ++m_sampleCount;
  // Only the first sample into an empty queue changes the front; later ones go in behind it.
  if (HasMetaInfo() && m_sampleCount == 1) {
    m_metaInfo->SetVideoFirstFrameInQueueTiming(sample->GetSampleTime());
  }
  if (IsFullInternal()) {
    PauseSource();
  }
  return kQVErrSuccess;
}

// Hands the reference taken in PushSample to the caller, who must release it. An empty queue
// answers end of stream once pushing has ended, and no data before that.
QVErrorCodeEnum QVMediaSampleQ::PullSample(IQVMediaSample** sample) {
  QVLock lock(m_stateLock);
  if (sample == nullptr) {
    return kQVErrBadArgument;
  }
  if (IsEmptyInternal()) {
    return m_endOfStream ? kQVErrEndOfStream : kQVErrNoData;
  }
  IQVMediaSample* front;
  {
    QVLock queueLock(m_queueLock);
    front = m_samples.front();
    m_samples.pop_front();
  }
  if (front == nullptr) {
    m_logger.LogFmtd(kQVLogWarning, "FLV Publish", "Found a Null Sample In Q");
    return kQVErrFailed;
  }
  --m_sampleCount;
  m_memoryUsed -= front->GetSampleSize();
  // Use must drop below the limit, not just reach it: from 1100, pulling 100 leaves the queue
  // full, and pulling 200 more clears the flag.
  if (m_memoryUsed < m_maxMemory) {
    m_memoryFull = false;
  }
  m_logger.LogFmtd(kQVLogVerbose, "FLV Publish", "%s : %d : Sample %u Pulled from Q", __FILE__,
                   __LINE__, qvmedia_detail::LogId(front));
  if (HasMetaInfo()) {
    uint64_t nextTime = 0;
    {
      QVLock queueLock(m_queueLock);
      if (!m_samples.empty()) {
        nextTime = m_samples.front()->GetSampleTime();
      }
    }
    if (m_sampleCount > 0) {
      m_metaInfo->SetVideoFirstFrameInQueueTiming(nextTime);
    } else {
      m_metaInfo->ReSetVideoFirstFrameInQueueTiming();
    }
  }
  *sample = front;
  return kQVErrSuccess;
}

uint32_t QVMediaSampleQ::GetMemUsedForTesting() {
  QVLock lock(m_stateLock);
  return m_memoryUsed;
}
