/*
 * Raises "kQVTNNotImplemented" from the handlers for start-up, for the life of a project and for
 * the state and dialogs sent to the interface. The throw is the whole body of each, so no argument
 * is read and no project, preference or window changes before the exception reaches the caller.
 */
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

void QVTNUIEventHandler::OnInitialized() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSwfVisible() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnClose(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnOpenProject(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnCloseProject(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnRenameProject(const QVString&, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnDeleteProject(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSaveProject() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SavePreferences() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SendProjectState(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SendProjectTimeline() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SetMediaPlayerState(bool, int) { QVTN_THROW("kQVTNNotImplemented"); }

// Returns void, so a caller learns of a refusal just from the exception, not from a result.
void QVTNUIEventHandler::RequestAppCloseConditional() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnProjectPreparationError() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnUpdateRecentProjectsList() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::ShowInfoDialog(const QVString&, bool, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::LogProjectInformation(int) { QVTN_THROW("kQVTNNotImplemented"); }
