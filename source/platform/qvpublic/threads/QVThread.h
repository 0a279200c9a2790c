// A thread with a message queue: posted messages are handed, in order, to the virtual
// HandleMessage on the thread. The quit message ends the thread once the messages before
// it are handled; the subclass posts it (or calls Stop) and joins before it is destroyed.
#pragma once

#include "QVPublicExport.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

typedef int QV_THREAD_MESSAGE;
const QV_THREAD_MESSAGE kQVThreadMessageQuit = 14;

class QVPUBLIC_EXPORT QVThread {
 public:
  QVThread();
  virtual ~QVThread();
  QVThread(const QVThread&) = delete;
  QVThread& operator=(const QVThread&) = delete;

  // Drops the messages not yet handled (a queued quit stays), posts this one and, unless called on the thread
  // itself, waits until it was handled (for the quit message: until the thread ended).
  virtual void flushMessageQueueAndSyncPostMessage(QV_THREAD_MESSAGE message);

  // False when already started.
  bool Start();
  void PostMessage(QV_THREAD_MESSAGE message);
  // Posts the quit message and waits for the thread to end.
  void Stop();
  void Join();
  // Messages posted and not yet taken by the thread.
  size_t GetQueuedMessageCount();

 protected:
  virtual void HandleMessage(QV_THREAD_MESSAGE message) = 0;

 private:
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<QV_THREAD_MESSAGE> m_queue;  // guarded by m_mutex
  unsigned long long m_posted = 0;        // messages ever queued; guarded
  unsigned long long m_done = 0;          // messages handled or dropped; guarded
  bool m_running = false;                 // guarded
  std::thread m_thread;
};
