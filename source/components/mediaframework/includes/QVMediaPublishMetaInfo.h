// What all filters of one graph share: the frame rate, the time origin of the first video
// frame and the video-started flag, the chapter marks still waiting for a key frame, and
// observers of the first-frame-in-queue time. One per graph, shared through
// QVRefcountedPtr by the graph's builder and every filter.
//
// The video sampler writes the origin on its pushing thread while the audio sampler reads
// the flag on another, and the recording controller adds chapters while the encoder filter
// consumes them: every field is read and written under the object's one lock. Observers
// are called without it, so an observer may take locks of its own.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVLock.h"
#include "QVMutex.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>

class IQVMediaPublishMetaInfoObserver;

// The time of "no data".
constexpr uint64_t QV_NO_DATA_TIMESTAMPNS100 = 0;

class QVMEDIAFRAMEWORK_EXPORT QVMediaPublishMetaInfo {
 public:
  enum QVMetaInfoMessageID : int32_t {
    kFirstFrameInQueueTimeSet = 0,
  };

  QVMediaPublishMetaInfo();
  ~QVMediaPublishMetaInfo();
  QVMediaPublishMetaInfo(const QVMediaPublishMetaInfo&) = delete;
  QVMediaPublishMetaInfo& operator=(const QVMediaPublishMetaInfo&) = delete;

  // The duration of one frame in 100-ns units (despite the name), computed from the frame
  // rate on the first call and kept from then on: 333333 at 30 frames per second.
  uint64_t GetNS100FrameRate();

  uint64_t GetVideoFirstFrameInQueueTiming();
  // Stores the time, then notifies the observers of message 0.
  void SetVideoFirstFrameInQueueTiming(uint64_t time);
  // Stores 0, without notification.
  void ReSetVideoFirstFrameInQueueTiming();

  // 1 when the observer is already subscribed to the message, else 0.
  QVErrorCodeEnum SubscribeToMessage(QVMetaInfoMessageID id,
                                     IQVMediaPublishMetaInfoObserver* observer);
  // 1 when the observer is not subscribed to the message, else 0.
  QVErrorCodeEnum UnSubscribeToMessage(QVMetaInfoMessageID id,
                                       IQVMediaPublishMetaInfoObserver* observer);

  // Chapter times are relative to the video origin; a time already present is kept once.
  void AddVideoChapter(uint64_t time);
  // The smallest chapter time, or 41 when there is none.
  QVErrorCodeEnum GetFirstChapterTimeStamp(uint64_t& time);
  // Removes the smallest chapter time, or 41 when there is none.
  QVErrorCodeEnum ClearFirstChapterTimeStamp();
  // The encoder filter's chapter rule in one step: when the smallest chapter lies less
  // than `window` from `time` (either side), it is removed and the result is true. Only
  // the smallest chapter is examined.
  bool ConsumeFirstChapterNear(uint64_t time, uint64_t window);

  // Fields of the graph (see the class comment for why they are not plain members).
  double GetFrameRate();
  void SetFrameRate(double framesPerSecond);  // nothing inside the system changes it
  uint64_t GetVideoOriginTime();
  bool IsVideoStarted();
  // Whether the video has started and, when it has, its origin in `*originTime`: both in
  // one step, for a reader that asks for every frame until the video starts.
  bool GetVideoStartedOrigin(uint64_t* originTime);
  // Fixes the origin of the graph's times and marks the video as started, in one step.
  void SetVideoStarted(uint64_t originTime);
  uint64_t GetClockOffset();
  void SetClockOffset(uint64_t offset);
  uint64_t GetLastQueuedSampleTime();
  void SetLastQueuedSampleTime(uint64_t time);
  bool IsEncoderGraph();
  void SetEncoderGraph(bool encoderGraph);
  bool GetRepeatFirstFrame();
  void SetRepeatFirstFrame(bool repeat);

 private:
  QVErrorCodeEnum NotifyObservers(QVMetaInfoMessageID id);
  template <class T>
  T Read(const T& field) {
    QVLock lock(m_lock);
    return field;
  }
  template <class T>
  void Write(T& field, T value) {
    QVLock lock(m_lock);
    field = value;
  }

  QVMutex m_lock;
  double m_frameRate = 30.0;
  uint64_t m_videoOriginTime = 0;
  uint64_t m_clockOffset = 0;
  uint64_t m_lastQueuedSampleTime = 0;
  bool m_encoderGraph = false;
  bool m_repeatFirstFrame = true;
  bool m_videoStarted = false;
  uint64_t m_frameDuration = 0;
  uint64_t m_firstFrameInQueueTime = 0;
  std::map<QVMetaInfoMessageID, std::list<IQVMediaPublishMetaInfoObserver*>> m_observers;
  std::set<uint64_t> m_chapters;
};
