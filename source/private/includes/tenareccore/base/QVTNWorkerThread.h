// Runs one job on a thread of its own and hands every exception that escapes the job to
// an exception handler on that thread, so background work never ends the process. The
// owner starts, joins and deletes it; the job and the handler must outlive it.
#pragma once

#include "TenarecCoreExport.h"

#include "QVThreadPriorityEnum.h"
#include "QVWorkerThread.h"

class IQVCustomExceptionHandler;
class QVTNWorkerThreadCallback;

class TENARECCORE_EXPORT QVTNWorkerThread : public QVWorkerThread {
 public:
  QVTNWorkerThread(IQVCustomExceptionHandler& handler, QVTNWorkerThreadCallback& callback,
                   QVThreadPriorityEnum priority);
  // Joins a thread still running, so the job never outlives this object.
  ~QVTNWorkerThread() override;

 protected:
  void run() override;

 private:
  QVTNWorkerThreadCallback& m_callback;
  IQVCustomExceptionHandler& m_handler;
};
