/*
 * Runs the callback's Run on a worker thread and passes whatever it throws to the handler, which
 * is therefore called on that worker thread.
 */
#include "tenareccore/base/QVTNWorkerThread.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/base/QVTNWorkerThreadCallback.h"

#include "QVAssert.h"
#include "QVExceptionUtils.h"
#include "QVTNException.h"

QVTNWorkerThread::QVTNWorkerThread(IQVCustomExceptionHandler& handler,
                                   QVTNWorkerThreadCallback& callback,
                                   QVThreadPriorityEnum priority)
    : QVWorkerThread(priority), m_callback(callback), m_handler(handler) {}

// The join belongs in this destructor: run uses m_callback and m_handler, so it must have ended
// before they go.
QVTNWorkerThread::~QVTNWorkerThread() { join(); }

void QVTNWorkerThread::run() {
  QVExceptionUtils::InstallExceptionHandler();
  try {
    m_callback.Run();
  } catch (const QVTNException& e) {
    QV_ASSERT_FAILED("QVCustomException in QVTNWorkerThread");
    m_handler.OnException(e);
  } catch (...) {
    QV_ASSERT_FAILED("Exception in QVTNWorkerThread");
    m_handler.OnUnknownException();
  }
}
