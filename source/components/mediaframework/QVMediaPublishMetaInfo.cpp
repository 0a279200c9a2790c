/*
 * Holds the timing values and flags that the stages of a publishing graph share. The sample queue
 * writes the time of its front sample here, the frame timing filter reads it together with the
 * clock offset and video origin, and the encoder filter uses up chapter times to decide on key
 * frames. Setting the first-frame time also tells the observers subscribed to that message.
 * Chapters and observer lists are changed under m_lock.
 */
#include "QVMediaPublishMetaInfo.h"

#include "IQVMediaPublishMetaInfoObserver.h"

#include "QVLock.h"

#include <algorithm>
#include <vector>

QVMediaPublishMetaInfo::QVMediaPublishMetaInfo() = default;

QVMediaPublishMetaInfo::~QVMediaPublishMetaInfo() = default;

// Length of one frame in 100 ns ticks, truncated: 25 frames per second gives 400000 and 30 gives
// 333333. Zero marks a duration that has not been worked out yet.
uint64_t QVMediaPublishMetaInfo::GetNS100FrameRate() {
  QVLock lock(m_lock);
  if (m_frameDuration == 0) {
    m_frameDuration = static_cast<uint64_t>((1.0 / m_frameRate) * 1000 * 1000 * 10);
  }
  return m_frameDuration;
}

uint64_t QVMediaPublishMetaInfo::GetVideoFirstFrameInQueueTiming() {
  return Read(m_firstFrameInQueueTime);
}

void QVMediaPublishMetaInfo::SetVideoFirstFrameInQueueTiming(uint64_t time) {
  Write(m_firstFrameInQueueTime, time);
  NotifyObservers(kFirstFrameInQueueTimeSet);
}

// Zero is what readers take as "no frame waiting", so the queue calls this when its last sample
// leaves. Unlike the setter, it sends no notification.
void QVMediaPublishMetaInfo::ReSetVideoFirstFrameInQueueTiming() {
  Write(m_firstFrameInQueueTime, uint64_t{0});
}

// An observer can be listed once per message id; a second subscription with the same id fails and
// leaves the list as it was.
QVErrorCodeEnum QVMediaPublishMetaInfo::SubscribeToMessage(
    QVMetaInfoMessageID id, IQVMediaPublishMetaInfoObserver* observer) {
  QVLock lock(m_lock);
  auto& observers = m_observers[id];
  if (std::find(observers.begin(), observers.end(), observer) != observers.end()) {
    return kQVErrFailed;
  }
  observers.push_back(observer);
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaPublishMetaInfo::UnSubscribeToMessage(
    QVMetaInfoMessageID id, IQVMediaPublishMetaInfoObserver* observer) {
  QVLock lock(m_lock);
  auto found = m_observers.find(id);
  if (found == m_observers.end()) {
    return kQVErrFailed;
  }
  auto& observers = found->second;
  auto entry = std::find(observers.begin(), observers.end(), observer);
  if (entry == observers.end()) {
    return kQVErrFailed;
  }
  observers.erase(entry);  // an emptied list stays in the map
  return kQVErrSuccess;
}

// The list is copied under the lock and the observers are called from the copy. An Update that
// subscribes or unsubscribes therefore cannot invalidate the loop. An id without subscribers
// counts as success.
QVErrorCodeEnum QVMediaPublishMetaInfo::NotifyObservers(QVMetaInfoMessageID id) {
  std::vector<IQVMediaPublishMetaInfoObserver*> observers;
  {
    QVLock lock(m_lock);
    auto found = m_observers.find(id);
    if (found == m_observers.end()) {
      return kQVErrSuccess;
    }
    observers.assign(found->second.begin(), found->second.end());
  }
  for (IQVMediaPublishMetaInfoObserver* observer : observers) {
    observer->Update(id);
  }
  return kQVErrSuccess;
}

void QVMediaPublishMetaInfo::AddVideoChapter(uint64_t time) {
  QVLock lock(m_lock);
  m_chapters.insert(time);
}

QVErrorCodeEnum QVMediaPublishMetaInfo::GetFirstChapterTimeStamp(uint64_t& time) {
  QVLock lock(m_lock);
  if (m_chapters.empty()) {
    return kQVErrNoData;
  }
  time = *m_chapters.begin();
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaPublishMetaInfo::ClearFirstChapterTimeStamp() {
  QVLock lock(m_lock);
  if (m_chapters.empty()) {
    return kQVErrNoData;
  }
  m_chapters.erase(m_chapters.begin());
  return kQVErrSuccess;
}

// Tests and removes the first chapter under one lock, so two callers cannot both use it. The
// window is exclusive: with chapter 1000000 and window 400000, a time of 800000 matches, while
// 600000 does not.
bool QVMediaPublishMetaInfo::ConsumeFirstChapterNear(uint64_t time, uint64_t window) {
  QVLock lock(m_lock);
  if (m_chapters.empty()) {
    return false;
  }
  const uint64_t chapter = *m_chapters.begin();
  // The difference is taken as a signed 64-bit value, so a time that wrapped below the
  // origin still counts as near a chapter at the start.
  const int64_t difference = static_cast<int64_t>(chapter - time);
  // Negating in unsigned arithmetic also copes with the lowest signed value, whose signed negation
  // would overflow. A difference of -200 gives 200.
  const uint64_t distance =
      difference < 0 ? 0 - static_cast<uint64_t>(difference) : static_cast<uint64_t>(difference);
  if (distance >= window) {
    return false;
  }
  m_chapters.erase(m_chapters.begin());
  return true;
}

double QVMediaPublishMetaInfo::GetFrameRate() { return Read(m_frameRate); }

void QVMediaPublishMetaInfo::SetFrameRate(double framesPerSecond) {
  Write(m_frameRate, framesPerSecond);
}

uint64_t QVMediaPublishMetaInfo::GetVideoOriginTime() { return Read(m_videoOriginTime); }

bool QVMediaPublishMetaInfo::IsVideoStarted() { return Read(m_videoStarted); }

// Reads flag and origin under one lock, matching SetVideoStarted, so a true result comes with its
// own origin. Before the start, *originTime is left untouched.
bool QVMediaPublishMetaInfo::GetVideoStartedOrigin(uint64_t* originTime) {
  QVLock lock(m_lock);
  if (m_videoStarted) {
    *originTime = m_videoOriginTime;
  }
  return m_videoStarted;
}

void QVMediaPublishMetaInfo::SetVideoStarted(uint64_t originTime) {
  QVLock lock(m_lock);
  m_videoOriginTime = originTime;
  m_videoStarted = true;
}

uint64_t QVMediaPublishMetaInfo::GetClockOffset() { return Read(m_clockOffset); }

void QVMediaPublishMetaInfo::SetClockOffset(uint64_t offset) { Write(m_clockOffset, offset); }

uint64_t QVMediaPublishMetaInfo::GetLastQueuedSampleTime() { return Read(m_lastQueuedSampleTime); }

void QVMediaPublishMetaInfo::SetLastQueuedSampleTime(uint64_t time) {
  Write(m_lastQueuedSampleTime, time);
}

bool QVMediaPublishMetaInfo::IsEncoderGraph() { return Read(m_encoderGraph); }

void QVMediaPublishMetaInfo::SetEncoderGraph(bool encoderGraph) {
  Write(m_encoderGraph, encoderGraph);
}

bool QVMediaPublishMetaInfo::GetRepeatFirstFrame() { return Read(m_repeatFirstFrame); }

void QVMediaPublishMetaInfo::SetRepeatFirstFrame(bool repeat) { Write(m_repeatFirstFrame, repeat); }
