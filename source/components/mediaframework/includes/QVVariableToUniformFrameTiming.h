// Turns video frames that arrive at irregular times into a stream at a fixed frame rate:
// it holds the latest frame and pushes it again at every slot of a uniform grid until a
// newer one replaces it. A push filter and a work item of the consumer thread, which runs
// it between input frames so that the held frame keeps coming as the clock advances. One
// lock keeps the grid and the held frame consistent between the two threads.
#pragma once

#include "IQVMediaConsumer.h"
#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVMutex.h"

#include <cstdint>

class QVFLVPubLogger;

class QVMEDIAFRAMEWORK_EXPORT QVVariableToUniformFrameTiming : public IQVPushSampleSource,
                                                               public IQVPushSampleTarget,
                                                               public IQVMediaConsumer,
                                                               public QVMediaFilterBase {
 public:
  QVVariableToUniformFrameTiming();
  // Releases the held frame.
  ~QVVariableToUniformFrameTiming() override;

  // Source side.
  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;
  virtual QVErrorCodeEnum ResumePushing();
  // 1 for 0 or for a rate whose slot would be shorter than one tick.
  virtual QVErrorCodeEnum SetFrameRate(uint32_t framesPerSecond);

  // Target side.
  QVErrorCodeEnum BeginPushing() override;
  // 60 for a late frame while the queue's head is behind the grid too: the frame is
  // dropped and the puller should pull the next one at once.
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  // The end time up to which EndPushing fills the grid.
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  QVErrorCodeEnum EndPushing() override;
  QVErrorCodeEnum PushingTerminated() override;
  unsigned char IsFull() override;
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;

  // Work item.
  QVErrorCodeEnum Run() override;
  unsigned char IsDone() override;
  int32_t CanWaitForMS() override;

  uint64_t GetFrameDurationForTesting() const { return m_frameDuration; }

 private:
  // Pushes the held frame at every slot before `limit`; the grid advances even when no
  // frame is held.
  QVErrorCodeEnum PushFramesTillTime(uint64_t limit);
  // Holds `sample` (whose reference the caller hands over) in place of the current frame.
  void Hold(IQVMediaSample* sample);
  bool IsLinked() const;
  // The graph's media time by the application clock; negative before the graph's start.
  int64_t ClockMediaTime();

  uint32_t m_frameRate = 0;
  bool m_frameRateSet = false;
  uint64_t m_frameDuration = 0;
  uint64_t m_nextOutputTime = 0;
  uint64_t m_streamDuration = 100;
  IQVMediaSample* m_heldFrame = nullptr;
  IQVPushSampleSource* m_source = nullptr;
  IQVPushSampleTarget* m_target = nullptr;
  bool m_inConnected = false;
  bool m_outConnected = false;
  QVFLVPubLogger& m_logger;
  QVMutex m_lock;
  bool m_done = false;
  bool m_paused = false;
  bool m_pendingKeyFrame = false;
};
