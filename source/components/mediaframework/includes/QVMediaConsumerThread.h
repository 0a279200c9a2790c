// A worker thread that runs its consumers (work items such as the pull-to-push filter) in
// passes until all are done, sleeping between passes for as long as they allow, at most
// the maximum wait. The graph's meta information wakes it when the queue's head changes.
// The owner gives it the meta information and its consumers, starts it and joins it; the
// consumers stay the owner's.
#pragma once

#include "IQVMediaPublishMetaInfoObserver.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVCondition.h"
#include "QVErrorCodeEnum.h"
#include "QVMutex.h"
#include "QVWorkerThread.h"

#include <cstdint>
#include <list>

class IQVMediaConsumer;
class QVFLVPubLogger;

class QVMEDIAFRAMEWORK_EXPORT QVMediaConsumerThread : public QVWorkerThread,
                                                      public QVMediaFilterBase,
                                                      public IQVMediaPublishMetaInfoObserver {
 public:
  QVMediaConsumerThread();
  ~QVMediaConsumerThread() override;

  // Before starting: 42 for null, else 0.
  QVErrorCodeEnum AddConsumer(IQVMediaConsumer* consumer);
  // 1 to 10000 ms; other values are refused (42) after an assertion.
  QVErrorCodeEnum SetMaxWaitTime(int32_t milliseconds);

  // Message 0 wakes the thread. Called on whatever thread changed the meta information,
  // possibly while that thread holds locks the consumers need: it takes none of the
  // thread's own, only the short-lived wake-up lock.
  QVErrorCodeEnum Update(QVMediaPublishMetaInfo::QVMetaInfoMessageID id) override;

 protected:
  void run() override;

 private:
  void RunPasses(bool subscribed);
  // Releases the thread's lock while it waits for a wake-up or the time to run out.
  void WaitForWakeUp(int32_t milliseconds);

  std::list<IQVMediaConsumer*> m_consumers;
  QVFLVPubLogger& m_logger;
  int32_t m_maxWaitMS = 0;
  bool m_maxWaitSet = false;
  QVMutex m_lock;
  QVCondition m_wakeUpSignal;
  QVMutex m_wakeUpLock;  // guards m_wakeUpRequested only
  bool m_wakeUpRequested = false;
};
