/*
 * Forwards upload progress and failure to the handler's own methods, and sends success and
 * cancellation straight to the interface as function calls through the handler's formatter. It
 * holds just a reference, so the handler must outlive it.
 */
#include "QVTNAssemblonStatus.h"

#include "QVTNUIEventHandler.h"

#include "QVString.h"

void QVTNAssemblonStatus::OnUploadProgress(int percent) {
  m_handler.OnAssemblonUploadProgress(percent);
}

void QVTNAssemblonStatus::OnUploadFailed(const QVTNException& exception) {
  m_handler.OnAssemblonUploadFailed(exception);
}

void QVTNAssemblonStatus::OnUploadFinished(const QVString& contentURL,
                                           const QVString& contentPath) {
  m_handler.m_formatter.SendFunctionCall(QVString("setAssemblonUploadInfo"), contentURL,
                                         contentPath);
}

void QVTNAssemblonStatus::OnUploadCancelled() {
  m_handler.m_formatter.SendFunctionCall(QVString("setAssemblonUploadCancelled"));
}
