// The preferences, devices and branding handlers: each passes the interface's setting to
// the controller, which stores it and marks the project or the preferences changed; the
// dispatcher saves them after the call.
#include "QVTNUIEventHandler.h"

#include "IQVTNApplicationNotifier.h"
#include "renderer/IQVTNVideoPlayer.h"
#include "bridge/detail/QVTNAudioDeviceMatch.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/recording/QVTN.h"

#include "QVException.h"
#include "QVImage.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <map>

namespace {

// "kQVErrorInternal" when no device matches.
int FindMicrophone(const std::map<int, QVString>& devices, const QVString& text) {
  const int id = QVTNFindAudioDevice(devices, text);
  if (id == -1) QVTN_THROW("kQVErrorInternal");
  return id;
}

// Refuses a branding icon that cannot be shown: a file that is missing or that the picture
// decoder does not read. The icon already in use passes unchanged.
void CheckBrandingIcon(const QVString& path, const QVString& current) {
  if (path.IsEmpty() || path == current) return;
  try {
    const QVImage image{QVPath(path), QVImageDecodeOptions()};
  } catch (const QVException& exception) {
    QV_LOG("OnBrandingIconChanged: '%s' refused: %s", path.GetUTF8String().c_str(),
           exception.what());
    QVTN_THROW("kQVTNBrandingIconFormatError");
  }
}

}  // namespace

void QVTNUIEventHandler::OnPublishQualityChanged(int quality) {
  RefuseWhilePublishing();
  if (quality < kQVTNPublishQualityLow || quality > kQVTNPublishQualityBest) {
    QVTN_THROW("kQVErrorInternal");
  }
  m_controller->ChangePublishQuality(static_cast<QVTNPublishQuality>(quality));
}

void QVTNUIEventHandler::OnPublishBasePathChanged(const QVString& folder) {
  m_controller->ChangePublishBasePath(folder);
}

void QVTNUIEventHandler::OnAutoColorChanged(bool on) {
  RefuseWhilePublishing();
  m_controller->SetAutoColorEnabled(on);
}

void QVTNUIEventHandler::OnAutoContrastChanged(bool on) {
  RefuseWhilePublishing();
  m_controller->SetAutoContrastEnabled(on);
}

void QVTNUIEventHandler::OnAutoToneChanged(bool on) {
  RefuseWhilePublishing();
  m_controller->SetAutoToneEnabled(on);
}

void QVTNUIEventHandler::OnNoiseReduceChanged(bool on) {
  RefuseWhilePublishing();
  // The same value again would mark both files changed and save them for nothing.
  if (GetContext().GetAdaptiveNoiseReductionEnabled() == on) return;
  m_controller->SetAdaptiveNoiseReductionEnabled(on);
}

void QVTNUIEventHandler::OnRecordingPreferencesChanged(int captureResolutionMode,
                                                       const QVString& camera,
                                                       const QVString& microphone,
                                                       const QVString& projectBasePath,
                                                       bool switchResolution) {
  if (captureResolutionMode < kQVTNScreenSDCamSD || captureResolutionMode > kQVTNScreenHDCamHD) {
    QVTN_THROW("kQVErrorInternal");
  }
  m_controller->ChangeRecordingPreferences(
      static_cast<QVTNCaptureResolutionMode>(captureResolutionMode), camera, microphone,
      projectBasePath, switchResolution);
  m_formatter.SendApplicationPreferences();
}

void QVTNUIEventHandler::OnHWAccelerationPreferenceChanged(bool on) {
  // The renderer's graphics settings, which the publishing thread reads as it sets its
  // drawing up.
  RefuseWhilePublishing();
  m_controller->ChangeHWAccelerationPreference(on);
}

void QVTNUIEventHandler::SetHelpDialogVisibility(int dialogID, bool visible) {
  m_controller->SetHelpDialogVisibility(static_cast<QVTNDialogID>(dialogID), visible);
}

void QVTNUIEventHandler::RefreshDeviceList() {
  m_controller->RefreshDeviceList();
  m_formatter.SendDevices();
}

void QVTNUIEventHandler::ShowCameraDevicePropertiesDialog(const QVString& camera) {
  m_notifier->ShowCameraDevicePropertiesDialog(camera);
}

void QVTNUIEventHandler::ShowAudioDevicePropertiesDialog(const QVString& microphone) {
  m_notifier->ShowAudioDevicePropertiesDialog(microphone);
}

void QVTNUIEventHandler::GetMicVolume(const QVString& microphone) {
  const int id = FindMicrophone(GetContext().GetAudioDevices(), microphone);
  // -1 when the device's volume cannot be read.
  const int percent = static_cast<int>(m_controller->GetMicVolume(id));
  m_formatter.SendFunctionCall("setMicVolume", microphone, percent);
}

void QVTNUIEventHandler::SetMicVolume(const QVString& microphone, int percent) {
  const int id = FindMicrophone(GetContext().GetAudioDevices(), microphone);
  m_controller->SetMicVolume(id, static_cast<float>(percent));
}

void QVTNUIEventHandler::OnBrandingVideoChanged(bool beginOn, const QVString& begin, bool endOn,
                                                const QVString& end, bool backgroundOn,
                                                const QVString& background) {
  RefuseWhilePublishing();
  RequireOpenProject();
  // A renderer made later reads the clips from the project. A preview that cannot play the
  // new clips (a file gone since the open) fails the change, which the controller then puts
  // back: the preview keeps playing the clips it had, whose lists are written again.
  bool reloading = false;
  const auto playClips = [this, &reloading] {
    if (!CanRender()) return;
    reloading = true;
    m_renderer->ReloadSources();
    m_renderer->LoadBackground();
  };
  try {
    m_controller->ChangeBrandingVideos(beginOn, begin, endOn, end, backgroundOn, background,
                                       playClips);
  } catch (...) {
    // What the reload had taken in before it failed (the audio, the background) follows
    // the project put back; the clips reload whole or not at all.
    if (!reloading) throw;
    try {
      playClips();
    } catch (const std::exception& e) {
      QV_LOG("The preview keeps its clips after a failed branding change: %s", e.what());
    }
    throw;
  }
  // Branding clips change the duration and every time on the timeline.
  SendProjectTimeline();
  if (CanRender()) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnBrandingIconChanged(bool leftOn, const QVString& left, bool rightOn,
                                               const QVString& right) {
  RefuseWhilePublishing();
  // A pipe or a huge file is refused before anything opens it (it would block the thread),
  // then a file that is no picture before anything is stored: kept, it would fail every
  // later load of the project's icons.
  QVTNUtils::CheckPictureFiles({leftOn ? left : QVString(), rightOn ? right : QVString()});
  const QVTNBrandingInfo& current = GetContext().GetBrandingInfo();
  if (leftOn) CheckBrandingIcon(left, current.m_leftBrandIcon.GetPathString());
  if (rightOn) CheckBrandingIcon(right, current.m_rightBrandIcon.GetPathString());
  // Without a project the choice is kept in the preferences, which the next recording's
  // project takes its icons from.
  m_controller->UpdateBrandingIconInfo(leftOn, left, rightOn, right);
  if (!CanRender()) return;
  m_renderer->LoadBrandingIcons();
  m_renderer->RenderFrame(false);
}
