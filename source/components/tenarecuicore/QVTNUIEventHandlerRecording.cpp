// The recording handlers: prepare, start, end and pause one recording.
// Not built yet: each raises "kQVTNNotImplemented".
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

void QVTNUIEventHandler::OnReadyForCapture(int, bool, const QVString&, const QVString&, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnStartCapture() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnCancelRecord(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::EndCapture(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::ApplyCaptureDevices(QVTNRecordingParams&, int, const QVString&) {
  QVTN_THROW("kQVTNNotImplemented");
}

void QVTNUIEventHandler::ShowVideoProcessingProgress() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::RestoreScreenResolution() { QVTN_THROW("kQVTNNotImplemented"); }
