// Pulls samples out of a queue and pushes them into an ordinary push chain, as a work item
// of a consumer thread: each Run pulls one sample (or a set number), more while the
// target asks for the next at once (60). At the end of the stream it ends the chain.
#pragma once

#include "IQVMediaConsumer.h"
#include "IQVPullSampleTarget.h"
#include "IQVPushSampleSource.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVMutex.h"

#include <cstdint>

class QVFLVPubLogger;

class QVMEDIAFRAMEWORK_EXPORT QVPullToPushFilter : public IQVPullSampleTarget,
                                                   public IQVPushSampleSource,
                                                   public IQVMediaConsumer {
 public:
  QVPullToPushFilter();
  ~QVPullToPushFilter() override;

  // With `pullAll`, each Run pulls up to `maxSamples`; a count of 0 or less changes nothing.
  void PullAllSamples(bool pullAll, int32_t maxSamples);

  // Pull target side.
  QVErrorCodeEnum TerminatePulling() override;
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  QVErrorCodeEnum ConnectIn(IQVPullSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;
  virtual QVErrorCodeEnum ResumePushing();

  // Push source side.
  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;

  // Work item.
  QVErrorCodeEnum Run() override;
  unsigned char IsDone() override;
  int32_t CanWaitForMS() override;

 private:
  IQVPullSampleSource* m_source = nullptr;
  IQVPushSampleTarget* m_target = nullptr;
  bool m_inConnected = false;
  bool m_outConnected = false;
  bool m_begun = false;
  bool m_paused = false;
  bool m_done = false;
  QVMutex m_lock;
  QVFLVPubLogger& m_logger;
  int32_t m_samplesPerRun = 1;
  bool m_pullAll = false;
};
