// The recording handlers of QVTNUIEventHandler: from the interface's "ready" to the end of
// the controller's processing, with the display mode and the tray around the recording, and
// the end that keeps a running take before its controller goes.
#include "QVTNUIEventHandler.h"

#include "IQVTNApplicationNotifier.h"
#include "QVTNRecStatus.h"
#include "shell/TNSystemTrayHelper.h"
#include "bridge/detail/QVTNAudioDeviceMatch.h"
#include "resolution_manager/TNResolutionManager.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"

#include <exception>
#include <map>

namespace {

// The display goes back to the mode it had before the recording whenever its manager
// goes: the manager's destructor leaves the display as it is.
void RevertAndDelete(TNResolutionManager*& manager) {
  if (manager == nullptr) return;
  manager->RevertResolution();
  delete manager;
  manager = nullptr;
}

}  // namespace

void QVTNUIEventHandler::OnReadyForCapture(int recordAtMS, bool additional,
                                           const QVString& microphone, const QVString& camera,
                                           bool closedCaptions) {
  RefuseWhilePublishing();
  if (!additional && m_controller->GetRecordingState() == QVTN::kIdle) {
    m_folderBeforeCapture =
        IsProjectOpen() ? GetContext().GetProjectFolder().GetPathString() : QVString();
  }
  if (!additional) m_recordingPaused = false;
  // A new project replaces the controller that may still be recording.
  if (!additional) EndRecordingBeforeLeaving(false);
  GetContext().GetBeaconry().LogEvent(
      "Capture", "", additional ? "Additional Recording Start" : "Recording Start");

  QVTNRecordingParams params = GetContext().GetRecordingParams();
  const QVTNApplicationPreferences& preferences = GetContext().GetApplicationPreferences();
  params.m_recordAtTimeMS = additional ? static_cast<unsigned>(recordAtMS) : 0;
  params.m_closedCaption = closedCaptions;
  params.m_switchResolution = preferences.m_switchResolution;

  int audioDeviceID = -1;
  if (!microphone.IsEmpty()) {
    audioDeviceID = QVTNFindAudioDevice(GetContext().GetAudioDevices(), microphone);
    if (audioDeviceID == -1) {
      QV_ASSERT_FAILED("Audio Device not matching");
      // Most often a microphone unplugged since the page listed it: the person is told
      // which, and can choose again.
      QVTNException gone("kQVTNMicrophoneNotFound", __FILE__, __LINE__);
      gone.SetDetail(microphone);
      throw gone;
    }
  }

  // Copies: the preferences record changes under the call.
  const QVTNCaptureResolutionMode mode = preferences.m_captureResolution;
  const QVString basePath = preferences.m_projectBasePath;
  const bool switchResolution = preferences.m_switchResolution;
  OnRecordingPreferencesChanged(mode, camera, microphone, basePath, switchResolution);
  ApplyCaptureDevices(params, audioDeviceID, camera);

  if (!additional) {
    switch (mode) {
      case kQVTNScreenSDCamSD:
        params.m_presentationCaptureSize = QVPublicUtils::GetNewProjectSize(false);
        params.m_presenterCaptureSize = QVPublicUtils::GetNewProjectSize(false);
        break;
      case kQVTNScreenHDCamSD:
        params.m_presentationCaptureSize = QVPublicUtils::GetNewProjectSize(true);
        params.m_presenterCaptureSize = QVPublicUtils::GetNewProjectSize(false);
        break;
      case kQVTNScreenHDCamHD:
        params.m_presentationCaptureSize = QVPublicUtils::GetNewProjectSize(true);
        params.m_presenterCaptureSize = QVPublicUtils::GetNewProjectSize(true);
        break;
      default:
        break;
    }
  } else {
    params.m_presenterCapture = GetContext().HasPresenter();
    params.m_presentationCaptureSize = GetContext().GetPresentationVideoMaxSize();
    params.m_presenterCaptureSize = GetContext().GetPresenterVideoMaxSize();
  }
  params.m_projectVideoSize = params.m_presentationCaptureSize;

  m_notifier->CloseRenderer();

  if (!additional) {
    m_notifier->ReInitializeQVTN();
    params.m_projectName = QVString("untitled");
    unsigned number = 1;
    while (QVFileUtil::Exists(m_controller->ConstructProjectPath(params, number))) ++number;
    params.m_projectNumber = static_cast<int32_t>(number);
  }

  // A manager left from a recording that never ended holds the display in its mode.
  RevertAndDelete(m_resolutionManager);
  try {
    m_controller->ReadyForCapture(params);
  } catch (const QVTNException& e) {
    if (!additional) throw;
    // A take added to the open project that is refused (no camera for a project with a
    // presenter, a time outside the recordings) leaves the project shown: the preview
    // closed above is asked for again.
    m_notifier->CreateRendererConditional();
    if (e.GetReason() == "kQVTNExceptionSuitableCameraNotFound") {
      QV_ASSERT_FAILED("Unable to find camera for additional recording");
      QVTN_THROW("kQVTNNoCamForAddnlRecError");
    }
    throw;
  }

  if (params.m_switchResolution) {
    m_resolutionManager =
        TNResolutionManagerCreate(params.m_preferredSystemRecResolution, -1);
  }
  if (m_resolutionManager != nullptr) {
    try {
      m_resolutionManager->ChangeResolution();
    } catch (...) {
      RevertAndDelete(m_resolutionManager);
      throw;
    }
  }
}

bool QVTNUIEventHandler::CallOffLostCountdown() {
  if (m_controller->GetRecordingState() != QVTN::kReady) return false;
  const bool newProject = GetContext().GetSubRecordingCount() == 0;
  QV_LOG("A page loaded during the countdown: the prepared recording is called off");
  m_controller->CallOffCapture();
  RevertAndDelete(m_resolutionManager);
  if (!newProject) return true;
  m_notifier->ReInitializeQVTN();
  if (m_folderBeforeCapture.IsEmpty()) return true;
  try {
    m_controller->OpenProject(m_folderBeforeCapture);
    m_notifier->CreateRendererConditional();
  } catch (const QVTNException& e) {
    // Gone meanwhile: no project is open, as after a failed open.
    QV_LOG("The project open before the recording did not open again: %s",
           e.GetReason().GetUTF8String().c_str());
    m_notifier->ReInitializeQVTN();
  }
  return true;
}

void QVTNUIEventHandler::OnStartCapture() {
  // The countdown of a page that another has replaced may still end here after the newer
  // page called its recording off: there is nothing prepared to start, and the page now
  // shown has said why.
  if (m_controller->GetRecordingState() != QVTN::kReady) {
    QV_LOG("OnStartCapture: no recording is prepared (called off); nothing starts");
    return;
  }
  m_trayHelper->HideApplication();
  m_trayHelper->ShowTrayIcon();
  m_trayHelper->RegisterHotKeys();
  m_controller->Start();
  m_recordingPaused = false;
  // From its start the recording is the project's (a new one's first take names it): every
  // page shows which project records, a page that loads later too (SendCurrentState).
  SendRecordedProject();
}

void QVTNUIEventHandler::SendRecordedProject() {
  IQVTNContext& context = GetContext();
  m_formatter.SendFunctionCall("setProjectName", context.GetProjectName());
  m_formatter.SendFunctionCall("setProjectDuration", static_cast<int>(context.GetProjectDuration()));
  // The length shown is the one left once the cuts are taken out.
  m_formatter.SendTrimEntries();
}

void QVTNUIEventHandler::OnCancelRecord(bool projectReady) {
  m_recordingPaused = false;
  RevertAndDelete(m_resolutionManager);
  m_notifier->CreateRendererConditional();
  if (projectReady) m_formatter.SendFunctionCall(QVString("setProjectReady"));
}

void QVTNUIEventHandler::EndCapture(bool paused) {
  m_trayHelper->UnregisterHotKeys();
  try {
    QVTNRecStatus status(*this);
    m_controller->End(&status);
  } catch (...) {
    RevertAndDelete(m_resolutionManager);
    OnProjectPreparationError();
    m_controller->GetCloudService().Resume();
    if (GetContext().GetSubRecordingCount() != 0) {
      if (paused) {
        SendRecordingPaused();
      } else {
        m_notifier->CreateRendererConditional();
      }
    }
    throw;
  }
  // Also when no screen was recorded, so that the progress never restored the mode.
  RevertAndDelete(m_resolutionManager);
  SendProjectState(!paused);
  OnSetClosedCaptionState(GetContext().GetRecordingParams().m_closedCaption);
  m_controller->GetCloudService().Resume();
  if (paused) {
    SendRecordingPaused();
  } else {
    m_recordingPaused = false;
    m_notifier->CreateRendererConditional();
  }
}

// The pause: where the next take goes on the timeline, and the time recorded so far (the
// takes alone, without the branding), which the recording bar goes on from.
void QVTNUIEventHandler::SendRecordingPaused() {
  m_recordingPaused = true;
  m_formatter.SendFunctionCall(QVString("onPauseCapture"),
                               GetContext().GetNextClipTimeAfterPauseMS(),
                               static_cast<int>(m_controller->GetTakesMS()));
}

void QVTNUIEventHandler::EndRecordingBeforeLeaving(bool applicationEnds) {
  if (m_controller->GetRecordingState() != QVTN::kRecording) return;
  QV_LOG("A recording runs: it ends and is kept before %s",
         applicationEnds ? "the application ends" : "the project changes");
  m_trayHelper->UnregisterHotKeys();
  try {
    QVTNRecStatus status(*this);
    m_controller->End(&status);
  } catch (const std::exception& e) {
    RevertAndDelete(m_resolutionManager);
    m_trayHelper->BringOutOfTray();
    m_controller->GetCloudService().Resume();
    if (!applicationEnds) throw;
    QV_LOG("The recording's end failed (%s); its media stay for the project's next opening",
           e.what());
    return;
  }
  RevertAndDelete(m_resolutionManager);
  m_trayHelper->BringOutOfTray();
  m_controller->GetCloudService().Resume();
  // Ended and kept: the take is the project's, and the next start has nothing to offer.
}

void QVTNUIEventHandler::ApplyCaptureDevices(QVTNRecordingParams& params, int audioDeviceID,
                                             const QVString& camera) {
  params.m_audioDeviceID = audioDeviceID;
  params.m_presenterCapture = !camera.IsEmpty();
  if (!camera.IsEmpty()) params.m_cameraName = camera;
}

void QVTNUIEventHandler::ShowVideoProcessingProgress() {
  m_formatter.SendFunctionCall(QVString("showVideoProcessingProgress"));
  m_trayHelper->BringOutOfTray();
}

void QVTNUIEventHandler::RestoreScreenResolution() {
  if (m_resolutionManager != nullptr) m_resolutionManager->RevertResolution();
}
