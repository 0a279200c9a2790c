#include "QVAssemblonUploader.h"

#include "tenareccore/QVTNWorkerThread.h"

#include "QVTNException.h"

struct QVAssemblonTransfer {};

class QVTNAssemblonUploadThreadCallbackReceiver {};

QVAssemblonUploader::QVAssemblonUploader(IQVAssemblonUploadProgressListener* listener,
                                         IQVCustomExceptionHandler* exceptionHandler,
                                         const bool* debugFlag)
    : m_exceptionHandler(exceptionHandler), m_listener(listener), m_debugFlag(debugFlag) {}

QVAssemblonUploader::~QVAssemblonUploader() = default;

void QVAssemblonUploader::StartUpload(const QVString&, const QVString&, const QVString&, int,
                                      const QVPath&) {
  QVTN_THROW("kQVTNNotImplemented");
}

void QVAssemblonUploader::CancelUpload() { QVTN_THROW("kQVTNNotImplemented"); }

void QVAssemblonUploader::TimerTick() {}
