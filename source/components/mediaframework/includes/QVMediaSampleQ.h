// A bounded queue between a pushing thread and a pulling one. A push source fills it;
// when it is full (by sample count or memory) it asks that source to pause, and the source
// polls CanResume. It tells the graph's meta information the time of the sample at its
// head. Two locks: the state lock around everything, the queue lock inside it around the
// container only.
#pragma once

#include "IQVPullSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVCondition.h"
#include "QVErrorCodeEnum.h"
#include "QVMutex.h"

#include <cstdint>
#include <deque>

class IQVMediaSample;
class QVFLVPubLogger;

class QVMEDIAFRAMEWORK_EXPORT QVMediaSampleQ : public IQVPushSampleTarget,
                                               public IQVPullSampleSource,
                                               public QVMediaFilterBase {
 public:
  QVMediaSampleQ();
  // Releases the samples still queued.
  ~QVMediaSampleQ() override;

  // Set before linking.
  QVErrorCodeEnum SetMaxNumSamples(uint32_t count);
  QVErrorCodeEnum SetMaxMemSize(uint32_t bytes);
  QVErrorCodeEnum SetResumeWindowNumSamples(uint32_t count);
  QVErrorCodeEnum SetResumeWindowMemSize(uint32_t bytes);

  // Push target side.
  QVErrorCodeEnum BeginPushing() override;
  unsigned char CanResume() override;
  // 37 while full or paused: the sample is not queued.
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  // Marks the end of the stream; queued samples can still be pulled.
  QVErrorCodeEnum EndPushing() override;
  QVErrorCodeEnum PushingTerminated() override;
  unsigned char IsFull() override;
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;

  // Pull source side. An empty queue gives 41, or 43 after the end of the stream.
  QVErrorCodeEnum PullSample(IQVMediaSample** sample) override;
  unsigned char IsEmpty() override;
  unsigned char IsEOF() override;
  QVErrorCodeEnum ConnectOut(IQVPullSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;

  uint32_t GetMemUsedForTesting();

 private:
  virtual unsigned char CanResumeInternal();
  virtual unsigned char IsFullInternal();
  virtual unsigned char IsEmptyInternal();
  bool IsWindowEnough() const;
  // Asks the source to pause (once), noting the newest queued time for the graph.
  void PauseSource();

  std::deque<IQVMediaSample*> m_samples;
  QVCondition m_queueSignal;
  QVMutex m_queueLock;
  IQVPushSampleSource* m_source = nullptr;
  IQVPullSampleTarget* m_target = nullptr;
  bool m_inConnected = false;
  bool m_outConnected = false;
  bool m_endOfStream = false;
  bool m_paused = false;
  uint32_t m_maxMemory = 4294967295u;
  uint32_t m_maxSamples = 4294967295u;
  uint32_t m_sampleCount = 0;
  uint32_t m_memoryUsed = 0;
  bool m_memoryFull = false;
  uint32_t m_resumeWindowMemory = 1;
  uint32_t m_resumeWindowSamples = 1;
  QVFLVPubLogger& m_logger;
  QVMutex m_stateLock;
};
