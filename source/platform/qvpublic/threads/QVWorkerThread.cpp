/*
 * Runs the virtual run() on a thread of its own, through Body, which passes escaping exceptions to
 * HandleException. m_mutex guards the thread handle and is not held while run() executes or is
 * waited for.
 */
#include "QVWorkerThread.h"

#include "QVAssert.h"
#include "QVExceptionUtils.h"
#include "QVFatalException.h"

#include <system_error>

QVWorkerThread::QVWorkerThread(QVThreadPriorityEnum priority) : m_priority(priority) {}

QVWorkerThread::~QVWorkerThread() {
  std::thread running;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    running = std::move(m_thread);
  }
  if (running.joinable()) {
    QV_ASSERT_FAILED("QVWorkerThread destroyed before join");
    if (running.get_id() == std::this_thread::get_id()) {
      running.detach();
    } else {
      running.join();
    }
  }
}

bool QVWorkerThread::start() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A thread whose run() has returned is still joinable, so a new start needs a join first.
  if (m_thread.joinable()) {
    return false;
  }
  try {
    m_thread = std::thread(&QVWorkerThread::Body, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void QVWorkerThread::join() {
  std::thread running;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) {
      return;
    }
    running = std::move(m_thread);
  }
  // Waits without the lock; otherwise a run() that calls join() on its own object would block on
  // the mutex for ever.
  running.join();
}

void QVWorkerThread::Body() {
  try {
    run();
  } catch (QVException& exception) {
    QVExceptionUtils::HandleException(exception);
  } catch (...) {
    QVFatalException fatal(kQVExceptionMsgStr, __FILE__, __LINE__);
    QVExceptionUtils::HandleException(fatal);
  }
}
