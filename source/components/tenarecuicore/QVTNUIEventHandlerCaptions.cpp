// The caption and speech-to-text handlers.
// Not built yet: each raises "kQVTNNotImplemented".
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

// The parameters are unnamed because the body reads none of them: the throw is the whole body, so
// no caption is added and no handler state changes before the exception reaches the caller. The
// same holds for the other handlers here.
void QVTNUIEventHandler::OnClosedCaptionAdd(int, int, int, const QVString&, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnClosedCaptionUpdate(int, int, int, const QVString&, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnClosedCaptionDelete(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::onMsgGenerateClosedCaptionFile() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::onRegenerateVideoClosedCaption() { QVTN_THROW("kQVTNNotImplemented"); }

// Raises for true and false alike, so the caller must not assume that the caption state has
// switched after this call.
void QVTNUIEventHandler::OnSetClosedCaptionState(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSaveClosedCaptionScriptFile(const QVString&, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSTTRequest(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSTT() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnGenerateSubtitleFile() { QVTN_THROW("kQVTNNotImplemented"); }

// The exception leaves through the caller, so steps that follow this call there do not run unless
// it catches.
void QVTNUIEventHandler::ProcessClosedCaptionFile() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSTTFinished() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnCloudJobUpdated(const QVTNCloudJob&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnCloudError(const QVTNCloudError&) { QVTN_THROW("kQVTNNotImplemented"); }
