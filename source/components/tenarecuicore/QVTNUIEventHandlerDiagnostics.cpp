// The diagnostics and usage-analytics handlers.
// Not built yet: each raises "kQVTNNotImplemented".
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

void QVTNUIEventHandler::OnGenerateDumpZipFile() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSaveDiagLogs(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSendDiagLogs() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnMsgLogBeaconry(const QVString&, const QVString&, const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }
