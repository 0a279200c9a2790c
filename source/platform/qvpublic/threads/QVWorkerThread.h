// A thread that runs the virtual run() of its owner's subclass. start() runs it on a new
// thread, join() waits for its end, and a joined thread can be started again. The owner
// joins before deleting it: the base destructor cannot stop a run() of a subclass that is
// already gone.
#pragma once

#include "QVPublicExport.h"
#include "QVThreadPriorityEnum.h"

#include <mutex>
#include <thread>

class QVPUBLIC_EXPORT QVWorkerThread {
 public:
  // The priority is kept and reported; raising a thread's priority needs privileges that
  // a desktop user does not have, so every thread is scheduled normally.
  explicit QVWorkerThread(QVThreadPriorityEnum priority = kQVThreadPriorityNormal);
  virtual ~QVWorkerThread();
  QVWorkerThread(const QVWorkerThread&) = delete;
  QVWorkerThread& operator=(const QVWorkerThread&) = delete;

  // False when the thread was started and not yet joined, or cannot be created.
  bool start();
  // Waits for run() to return; nothing to do when not started. Not from run() itself.
  void join();
  QVThreadPriorityEnum GetPriority() const { return m_priority; }

 protected:
  // An exception that escapes run() is reported through QVExceptionUtils::HandleException
  // (others as a QVFatalException), never left to end the process.
  virtual void run() = 0;

 private:
  void Body();

  QVThreadPriorityEnum m_priority;
  std::mutex m_mutex;
  std::thread m_thread;  // guarded by m_mutex
};
