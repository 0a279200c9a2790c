/*
 * Runs a list of media consumers in turn on one worker thread until all are done. AddConsumer and
 * SetMaxWaitTime take no lock, so they belong before the thread starts. run holds m_lock and
 * subscribes to the meta info, RunPasses gives the consumers their turns, and WaitForWakeUp sleeps
 * between passes until the time is up or Update is called.
 */
#include "QVMediaConsumerThread.h"

#include "IQVMediaConsumer.h"
#include "QVFLVPubLogger.h"

#include "QVAssert.h"
#include "QVException.h"
#include "QVExceptionUtils.h"
#include "QVFatalException.h"
#include "QVLock.h"

#include <algorithm>
#include <climits>

QVMediaConsumerThread::QVMediaConsumerThread()
    : QVWorkerThread(kQVThreadPriorityNormal), m_logger(QVFLVPubLogger::GetLogger()) {}

QVMediaConsumerThread::~QVMediaConsumerThread() = default;

QVErrorCodeEnum QVMediaConsumerThread::AddConsumer(IQVMediaConsumer* consumer) {
  if (consumer == nullptr) {
    return kQVErrBadArgument;
  }
  m_consumers.push_back(consumer);
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaConsumerThread::SetMaxWaitTime(int32_t milliseconds) {
  if (milliseconds <= 0 || milliseconds > IQVMediaConsumer::MAX_WAIT_DURATION_MS) {
    QV_ASSERT_FAILED("Incorrect Wait Time");
    return kQVErrBadArgument;
  }
  m_maxWaitMS = milliseconds;
  m_maxWaitSet = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVMediaConsumerThread::Update(QVMediaPublishMetaInfo::QVMetaInfoMessageID id) {
  if (id != QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet) {
    QV_ASSERT_FAILED("Getting a message which is not handled");
    return kQVErrSuccess;
  }
  // The flag stays set until a wait consumes it, so a message that arrives while consumers are
  // running is not lost.
  QVLock lock(m_wakeUpLock);
  m_wakeUpRequested = true;
  m_wakeUpSignal.Broadcast();
  return kQVErrSuccess;
}

void QVMediaConsumerThread::WaitForWakeUp(int32_t milliseconds) {
  // m_lock is free during the sleep, and is taken again only after m_wakeUpLock is released, so
  // this method never holds both.
  m_lock.Unlock();
  {
    QVLock lock(m_wakeUpLock);
    m_wakeUpSignal.Wait(m_wakeUpLock, static_cast<uint32_t>(milliseconds),
                        [this] { return m_wakeUpRequested; });
    m_wakeUpRequested = false;
  }
  m_lock.Lock();
}

void QVMediaConsumerThread::RunPasses(bool subscribed) {
  while (!m_consumers.empty()) {
    int32_t shortestWait = INT32_MAX;
    bool answered = false;
    for (auto it = m_consumers.begin(); it != m_consumers.end(); ++it) {
      if ((*it)->IsDone()) {
        // Erasing invalidates the iterator, so the loop cannot go on with it.
        m_consumers.erase(it);  // the pass ends here; the ones after run in the next
        break;
      }
      (*it)->Run();
      if (subscribed) {
        shortestWait = std::min(shortestWait, (*it)->CanWaitForMS());
        answered = true;
      }
    }
    // Waits of 40 and 15 ms with a maximum of 30 give 15; 40 and 50 give 30. One consumer
    // answering 0 starts the next pass at once.
    if (subscribed && answered && shortestWait > 0) {
      WaitForWakeUp(std::min(shortestWait, m_maxWaitMS));
    }
  }
}

void QVMediaConsumerThread::run() {
  QVExceptionUtils::InstallExceptionHandler();
  QVLock lock(m_lock);
  const bool subscribed =
      HasMetaInfo() && m_maxWaitSet &&
      m_metaInfo->SubscribeToMessage(QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet, this) ==
          kQVErrSuccess;
  // Both handlers end the passes but let run continue, so the subscription below is still removed
  // after an exception.
  try {
    RunPasses(subscribed);
  } catch (QVException& exception) {
    QVExceptionUtils::HandleException(exception);
  } catch (...) {
    QVFatalException fatal(kQVExceptionMsgStr);
    QVExceptionUtils::HandleException(fatal);
  }
  if (subscribed) {
    m_metaInfo->UnSubscribeToMessage(QVMediaPublishMetaInfo::kFirstFrameInQueueTimeSet, this);
  }
}
