/*
 * Moves samples from a source that must be pulled to a target that expects pushes. Each call of
 * Run announces the start once, checks for the end of the stream and then passes on a limited
 * number of samples. Both ends must be connected first, and the pause flag makes Run refuse until
 * ResumePushing.
 */
#include "QVPullToPushFilter.h"

#include "IQVMediaSample.h"
#include "IQVPullSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVFLVPubLogger.h"
#include "detail/QVLinkLog.h"

#include "QVLock.h"

QVPullToPushFilter::QVPullToPushFilter() : m_logger(QVFLVPubLogger::GetLogger()) {}

QVPullToPushFilter::~QVPullToPushFilter() = default;

// A maxSamples of zero or less changes neither setting.
void QVPullToPushFilter::PullAllSamples(bool pullAll, int32_t maxSamples) {
  if (maxSamples > 0) {
    m_pullAll = pullAll;
    m_samplesPerRun = maxSamples;
  }
}

// A QVMediaSampleQ used as target calls this from its PushSample, while Run holds m_lock on the
// same thread, so the lock must allow re-entry.
QVErrorCodeEnum QVPullToPushFilter::PausePushing() {
  QVLock lock(m_lock);
  if (!m_outConnected) {
    return kQVErrNotSet;
  }
  m_paused = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVPullToPushFilter::ResumePushing() {
  QVLock lock(m_lock);
  if (!m_outConnected) {
    return kQVErrNotSet;
  }
  m_paused = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVPullToPushFilter::TerminatePulling() {
  QVLock lock(m_lock);
  if (!m_inConnected) {
    return kQVErrNotSet;
  }
  if (m_outConnected && m_target != nullptr) {
    m_done = true;
    m_target->PushingTerminated();
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVPullToPushFilter::SetDuration(uint64_t durationNS100) {
  return m_outConnected && m_target != nullptr ? m_target->SetDuration(durationNS100)
                                               : kQVErrNotSet;
}

QVErrorCodeEnum QVPullToPushFilter::ConnectIn(IQVPullSampleSource* source) {
  QVLock lock(m_lock);
  return qvmedia_detail::Link(m_source, m_inConnected, source, m_logger);
}

QVErrorCodeEnum QVPullToPushFilter::DisconnectIn() {
  QVLock lock(m_lock);
  return qvmedia_detail::Unlink(m_source, m_inConnected);
}

QVErrorCodeEnum QVPullToPushFilter::ConnectOut(IQVPushSampleTarget* target) {
  QVLock lock(m_lock);
  return qvmedia_detail::Link(m_target, m_outConnected, target, m_logger);
}

QVErrorCodeEnum QVPullToPushFilter::DisconnectOut() {
  QVLock lock(m_lock);
  return qvmedia_detail::Unlink(m_target, m_outConnected);
}

QVErrorCodeEnum QVPullToPushFilter::Run() {
  QVLock lock(m_lock);
  if (!m_inConnected || !m_outConnected || m_paused) {
    return kQVErrNotSet;
  }
  if (m_source == nullptr || m_target == nullptr) {
    return kQVErrFailed;
  }
  if (!m_begun) {
    m_target->BeginPushing();
    m_begun = true;
  }
  // The end is passed on only when the source reports EOF; a source that is merely empty skips the
  // loop and Run returns success.
  if (m_source->IsEOF()) {
    m_target->EndPushing();
    m_done = true;
    return kQVErrEndOfStream;
  }
  int32_t left = m_samplesPerRun;
  while (!m_source->IsEmpty()) {
    IQVMediaSample* sample = nullptr;
    if (m_source->PullSample(&sample) != kQVErrSuccess || sample == nullptr) {
      break;
    }
    const QVErrorCodeEnum pushed = m_target->PushSample(sample);
    // Gives back the reference that came with the pull, whatever the push returned; a target that
    // keeps the sample needs its own.
    sample->Release();
    if (pushed != kQVErrSuccess && pushed != kQVErrSampleDropped) {
      break;
    }
    // With pullAll and a limit of 3, left goes 2, 1, 0 and the third sample ends the run, unless
    // it was dropped. Without pullAll, one accepted sample ends it.
    if (m_pullAll && --left > 0) {
      continue;
    }
    // The target dropped the sample and wants the next one at once.
    if (pushed != kQVErrSampleDropped) {
      break;
    }
  }
  return kQVErrSuccess;
}

unsigned char QVPullToPushFilter::IsDone() { return m_done; }

int32_t QVPullToPushFilter::CanWaitForMS() { return MAX_WAIT_DURATION_MS; }
