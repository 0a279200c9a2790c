/*
 * Runs a message queue on one thread. Posting appends under m_mutex and signals m_changed; Loop
 * takes one message at a time, calls HandleMessage with the mutex released and then counts it as
 * done. m_posted and m_done are running totals over the same queue, so a synchronous post waits
 * until m_done reaches its own number.
 */
#include "QVThread.h"

#include "QVAssert.h"
#include "QVExceptionUtils.h"
#include "QVFatalException.h"

#include <algorithm>

QVThread::QVThread() = default;

QVThread::~QVThread() {
  if (m_thread.joinable()) {
    QV_ASSERT_FAILED("QVThread destroyed before it was stopped");
    if (m_thread.get_id() == std::this_thread::get_id()) {
      // A thread cannot join itself, and destroying a joinable std::thread would terminate the
      // process.
      m_thread.detach();
    } else {
      m_thread.join();  // may still call into a destroyed subclass; callers Stop first
    }
  }
}

bool QVThread::Start() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_thread.joinable()) {
    return false;
  }
  m_running = true;
  m_thread = std::thread(&QVThread::Loop, this);
  return true;
}

void QVThread::PostMessage(QV_THREAD_MESSAGE message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.push_back(message);
  ++m_posted;
  // Loop and synchronous posters wait on the same condition, so waking just one could wake the
  // wrong one.
  m_changed.notify_all();
}

void QVThread::flushMessageQueueAndSyncPostMessage(QV_THREAD_MESSAGE message) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A quit already queued (Stop on another thread) survives the flush, or that Stop would
  // wait for ever; it stays ahead of the new message.
  const bool quitQueued =
      std::find(m_queue.begin(), m_queue.end(), kQVThreadMessageQuit) != m_queue.end();
  // Dropped messages count as done. With 5 posted, 1 done, 1 being handled and 3 queued, m_done
  // becomes 4, the new ticket is 6, and the wait ends after the message in hand and the new one.
  m_done += m_queue.size() - (quitQueued ? 1 : 0);
  m_queue.clear();
  if (quitQueued) {
    m_queue.push_back(kQVThreadMessageQuit);
  }
  m_queue.push_back(message);
  const unsigned long long ticket = ++m_posted;
  m_changed.notify_all();
  // Waiting on the thread itself would block the loop that has to handle the message.
  if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) {
    return;
  }
  m_changed.wait(lock, [&] { return m_done >= ticket || !m_running; });
}

void QVThread::Stop() {
  PostMessage(kQVThreadMessageQuit);
  Join();
}

void QVThread::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
    m_thread.join();
  }
}

size_t QVThread::GetQueuedMessageCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

void QVThread::Loop() {
  QVExceptionUtils::InstallExceptionHandler();
  for (;;) {
    QV_THREAD_MESSAGE message = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_queue.empty(); });
      message = m_queue.front();
      m_queue.pop_front();
      if (message == kQVThreadMessageQuit) {
        // Messages behind the quit are dropped but counted, which releases the posters waiting for
        // them.
        m_done += 1 + m_queue.size();
        m_queue.clear();
        m_running = false;
        m_changed.notify_all();
        return;
      }
    }
    try {
      HandleMessage(message);
    } catch (QVException& exception) {
      QVExceptionUtils::HandleException(exception);
    } catch (...) {
      QVFatalException fatal(kQVExceptionMsgStr, __FILE__, __LINE__);
      QVExceptionUtils::HandleException(fatal);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    m_changed.notify_all();
  }
}
