// The publishing and sharing handlers: publish the edited project, upload it, share it.
// Not built yet: each raises "kQVTNNotImplemented".
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

void QVTNUIEventHandler::OnSetPublishMode(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublish() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublishCancel() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnBackFromPublishOptions() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublishOpen() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnExportToPPT() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAssemblonUpload(const QVString&, const QVString&, const QVString&, bool, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnCancelAssemblonUpload() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnLaunchSocialShare(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublishProgress(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublishFinished(bool, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAssemblonUploadProgress(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAssemblonUploadFailed(const QVTNException&) { QVTN_THROW("kQVTNNotImplemented"); }

// Nothing is made until uploads exist, so there is nothing to release.
void QVTNUIEventHandler::ReleaseAssemblonUpload() {}
