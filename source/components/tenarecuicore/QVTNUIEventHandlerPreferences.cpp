// The preferences, devices and branding handlers.
// Not built yet: each raises "kQVTNNotImplemented".
#include "QVTNUIEventHandler.h"

#include "QVTNException.h"

// The throw is the whole body and the parameters are unnamed, so no preference is stored before
// the caller sees the exception.
void QVTNUIEventHandler::OnPublishQualityChanged(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPublishBasePathChanged(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAutoColorChanged(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAutoContrastChanged(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAutoToneChanged(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnNoiseReduceChanged(bool) { QVTN_THROW("kQVTNNotImplemented"); }

// Takes three texts in a row, so the compiler does not catch two of them passed in the wrong
// order.
void QVTNUIEventHandler::OnRecordingPreferencesChanged(int, const QVString&, const QVString&, const QVString&, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnHWAccelerationPreferenceChanged(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SetHelpDialogVisibility(int, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::RefreshDeviceList() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::ShowCameraDevicePropertiesDialog(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::ShowAudioDevicePropertiesDialog(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

// Returns void, so a volume cannot come back as the result of the call.
void QVTNUIEventHandler::GetMicVolume(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::SetMicVolume(const QVString&, int) { QVTN_THROW("kQVTNNotImplemented"); }

// The arguments are three pairs of a bool and a text. The compiler accepts pairs in any order, so
// callers must keep to the declared one.
void QVTNUIEventHandler::OnBrandingVideoChanged(bool, const QVString&, bool, const QVString&, bool, const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

// Two pairs of a bool and a text, under the same rule of order as the three pairs above.
void QVTNUIEventHandler::OnBrandingIconChanged(bool, const QVString&, bool, const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }
