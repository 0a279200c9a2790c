// The editor's commands and the user's settings: each changes the context through its
// timeline managers or preferences and marks what the next save must write. Nothing here
// writes a file.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/recording/QVTNCamCapture.h"

#include "QVAudioCaptureDevices.h"

#include "QVAssert.h"
#include "QVClosedCaptionFileReader.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// An update is a delete of the entry at `index` and an add of the new one, whole or not at
// all: when the manager refuses the new entry (a fault it raises, or one it drops because
// another entry holds its start or it has no length), the entries it had come back, so a
// refused update never loses the entry it was to change.
void ReplaceTextEntry(QVTNGenericTextEntriesManager& manager, int index,
                      const std::function<void()>& add) {
  auto before = std::make_unique<QVTNGenericTextEntrySet>(manager.GetEntries());
  manager.Delete(index);
  try {
    add();
  } catch (...) {
    manager.SetEntries(std::move(before));
    throw;
  }
  if (manager.GetEntries().size() < before->size()) manager.SetEntries(std::move(before));
}

// Adds a caption unless the project holds that very caption already (start, length, text and
// recording), which is no fault: the page adds the caption file's lines that its own list
// lacks, and a page whose list was emptied while the project stayed open (an open that was
// refused, a reload, a call whose answer came too late) adds the same lines again; each used
// to end in an internal error. Any other caption at a taken start follows the manager's rules.
void AddCaption(QVTNGenericTextEntriesManager& captions, int startMS, int durationMS,
                const QVString& text, int recordingNumber) {
  QVTNGenericTextEntry wanted;
  wanted.startTimeMS = startMS;
  wanted.durationMS = durationMS;
  wanted.m_textStrings = {text};
  wanted.position = kQVTNTextPositionCenter;
  wanted.recordingNumber = recordingNumber;
  const auto held = captions.GetEntries().find(wanted);
  if (held != captions.GetEntries().end() && *held == wanted) {
    gQVLogger.Log("QVTN: the caption at %d ms is held already; not added again", startMS);
    return;
  }
  captions.Add(startMS, durationMS, {text}, recordingNumber);
}

}  // namespace

void QVTN::SetIsCCGenerated(bool generated) {
  m_context.SetIsCCGenerated(generated);
  MarkProject();
}

// ---- Trims ----

void QVTN::OnTrimStartMarker(int timeMS) {
  m_context.GetTrimsManager().pendingTrim = std::make_unique<QVTNTrimEntry>(timeMS, -1);
}

void QVTN::OnTrimEndMarker(int timeMS) {
  QVTNTrimsManager& trims = m_context.GetTrimsManager();
  if (!trims.pendingTrim) {
    gQVLogger.Log("QVTN::OnTrimEndMarker: no start marker; nothing trimmed");
    return;
  }
  int start = trims.pendingTrim->startTimeMS;
  int end = timeMS;
  if (end < start) std::swap(start, end);
  if (start < end) trims.Add(start, end - start);
  trims.pendingTrim.reset();
  MarkProject();
}

void QVTN::GetStartEndMarkerEnabledAndSelectedEntry(int timeMS, bool& startMarkerEnabled,
                                                    bool& endMarkerEnabled,
                                                    QVTNTrimEntry* selected) {
  m_context.GetTrimsManager().GetStartEndMarkerEnabledAndSelectedEntry(timeMS, startMarkerEnabled,
                                                                      endMarkerEnabled, selected);
}

void QVTN::OnTrimUpdate(int oldStartMS, int startMS, int durationMS) {
  m_context.GetTrimsManager().Delete(oldStartMS);
  m_context.GetTrimsManager().Add(startMS, durationMS);
  MarkProject();
}

void QVTN::DeleteTrim(int startMS) {
  m_context.GetTrimsManager().Delete(startMS);
  MarkProject();
}

// ---- Pan-zooms and switch-overs ----

void QVTN::ChangePresentationPanZoom(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                     QVTNPanZoomSpeed speed, double scale) {
  m_context.GetPresentationPanZoomsManager().Change(timeMS, x, y, zoom, speed, scale);
  MarkProject();
}

void QVTN::ChangePresenterPanZoom(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                  QVTNPanZoomSpeed speed, double scale) {
  m_context.GetPresenterPanZoomsManager().Change(timeMS, x, y, zoom, speed, scale);
  MarkProject();
}

void QVTN::ChangeSwitchOver(int timeMS, QVTNSwitchOverEntryType type) {
  m_context.GetSwitchOversManager().Change(type, timeMS);
  MarkProject();
}

void QVTN::ToggleSwitchoverLeftRight(int timeMS) {
  m_context.GetSwitchOversManager().ToggleSwitchoverLeftRight(timeMS);
  MarkBoth();
}

// ---- Texts ----

void QVTN::OnAddLowerThird(int startMS, int durationMS, const QVString& title,
                           const QVString& subTitle) {
  m_context.GetLowerThirdsManager().Add(startMS, durationMS, {title, subTitle});
  MarkProject();
}

void QVTN::OnUpdateLowerThird(int index, int startMS, int durationMS, const QVString& title,
                              const QVString& subTitle) {
  ReplaceTextEntry(m_context.GetLowerThirdsManager(), index,
                   [&] { OnAddLowerThird(startMS, durationMS, title, subTitle); });
}

void QVTN::OnDeleteLowerThird(int index) {
  m_context.GetLowerThirdsManager().Delete(index);
  MarkProject();
}

void QVTN::OnAddTitleText(int startMS, int durationMS, const QVString& text, int position) {
  m_context.GetTitleTextsManager().Add(startMS, durationMS, {text},
                                       static_cast<QVTNTextPosition>(position));
  MarkProject();
}

void QVTN::OnUpdateTitleText(int index, int startMS, int durationMS, const QVString& text,
                             int position) {
  ReplaceTextEntry(m_context.GetTitleTextsManager(), index,
                   [&] { OnAddTitleText(startMS, durationMS, text, position); });
}

void QVTN::OnDeleteTitleText(int index) {
  m_context.GetTitleTextsManager().Delete(index);
  MarkProject();
}

void QVTN::OnAddClosedCaption(int /*ignored*/, int startMS, int durationMS, const QVString& text,
                              int recordingNumber) {
  AddCaption(m_context.GetClosedCaptionManager(), startMS, durationMS, text, recordingNumber);
}

void QVTN::OnUpdateClosedCaption(int index, int startMS, int durationMS, const QVString& text,
                                 int recordingNumber) {
  m_context.GetClosedCaptionManager().Delete(index);
  m_context.GetClosedCaptionManager().Add(startMS, durationMS, {text}, recordingNumber);
}

void QVTN::OnDeleteClosedCaption(int index) { m_context.GetClosedCaptionManager().Delete(index); }

bool QVTN::OnProcessProjectCCFile(const QVString& path) {
  if (!QVFileUtil::Exists(QVPath(path))) return false;
  for (const std::vector<QVString>& fields :
       QVClosedCaptionFileReader::GetLinesFromFile(QVPath(path), 4)) {
    if (fields.size() != 4) continue;
    const int start = fields[0].GetIntValue();
    AddCaption(m_context.GetClosedCaptionManager(), start, fields[1].GetIntValue() - start,
               fields[2], fields[3].GetIntValue());
  }
  return true;
}

bool QVTN::deleteAnnotation(uint64_t timestamp) {
  const bool deleted = m_context.GetAnnotationManager().Delete(timestamp);
  if (deleted) MarkProject();
  return deleted;
}

// ---- Preferences ----

void QVTN::SetAutoColorEnabled(bool enabled) {
  m_context.SetAutoColorEnabled(enabled);
  MarkBoth();
}

void QVTN::SetAutoContrastEnabled(bool enabled) {
  m_context.SetAutoContrastEnabled(enabled);
  MarkBoth();
}

void QVTN::SetAutoToneEnabled(bool enabled) {
  m_context.SetAutoToneEnabled(enabled);
  MarkBoth();
}

void QVTN::SetAdaptiveNoiseReductionEnabled(bool enabled) {
  m_context.SetAdaptiveNoiseReductionEnabled(enabled);
  MarkBoth();
}

void QVTN::IncludeMouse(bool include) {
  m_context.SetIncludeMouse(include);
  MarkBoth();
}

void QVTN::ChangePublishQuality(QVTNPublishQuality quality) {
  m_context.SetPublishQuality(quality);
  MarkBoth();
}

void QVTN::ChangePublishBasePath(const QVString& path) {
  m_context.GetApplicationPreferences().m_publishBasePath = path;
  MarkPreferences();
  SetupPublishFolder();
}

void QVTN::ChangeRecordingPreferences(QVTNCaptureResolutionMode mode, const QVString& camera,
                                      const QVString& microphone,
                                      const QVString& projectBasePath, bool switchResolution) {
  QVTNApplicationPreferences& preferences = m_context.GetApplicationPreferences();
  preferences.m_captureResolution = mode;
  preferences.m_selectedCamera = camera;
  preferences.m_selectedMicrophone = microphone;
  preferences.m_projectBasePath = projectBasePath;
  preferences.m_switchResolution = switchResolution;
  MarkPreferences();
}

void QVTN::ChangeHWAccelerationPreference(bool on) {
  QVTNApplicationPreferences preferences = m_context.GetApplicationPreferences();
  preferences.m_hardwareAcceleration = on;
  // Also switches the renderer's extensions off exactly when acceleration is off.
  m_context.SetApplicationPreferences(preferences);
  MarkPreferences();
}

void QVTN::ChangeSocialSharePreferences(const QVSSUserInfo& info) {
  QVTNApplicationPreferences& preferences = m_context.GetApplicationPreferences();
  preferences.m_ytUserName = info.m_userName;
  preferences.m_ytPassword = info.m_password;
  preferences.m_ytRememberMe = info.m_rememberMe;
  MarkPreferences();
}

void QVTN::ChangeAssemblonPreferences(const QVString& server, const QVString& userName,
                                      const QVString& password, bool rememberMe) {
  QVTNApplicationPreferences& preferences = m_context.GetApplicationPreferences();
  preferences.m_preferredAssemblonServer = server;
  preferences.m_assemblonUserName = userName;
  preferences.m_assemblonPassword = password;
  preferences.m_assemblonRememberMe = rememberMe;
  MarkPreferences();
}

void QVTN::UpdateOAuthInKeyStore(QVSSService /*service*/, const QVString& token,
                                 const QVString& secret) {
  QVTNApplicationPreferences& preferences = m_context.GetApplicationPreferences();
  preferences.m_oAuthToken = token;
  preferences.m_oAuthTokenSecret = secret;
  MarkPreferences();
}

void QVTN::SetHelpDialogVisibility(QVTNDialogID id, bool visible) {
  if (id < 0 || id >= kQVTNDialogCount) {
    QV_ASSERT_FAILED("id < kQVTNDialogCount");
    QVTN_THROW("kQVErrorInternal");
  }
  m_context.GetApplicationPreferences().m_showHelpDialog[id] = visible;
  MarkPreferences();
}

// ---- Devices ----

void QVTN::ShowCameraDevicePropertiesDialog(HWND__* owner, const QVString& name) {
  QVTNCamCapture::ShowCameraDevicePropertiesDialog(owner, name);
}

void QVTN::ShowAudioDevicePropertiesDialog(HWND__* owner, const QVString& name) {
  QVTNCamCapture::ShowAudioDevicePropertiesDialog(owner, name);
}

float QVTN::GetMicVolume(int deviceId) const {
  float volume = 0.0f;
  if (!GetAudioDeviceVolume(deviceId, volume)) return -1.0f;
  return volume * 100.0f;
}

void QVTN::SetMicVolume(int deviceId, float percent) {
  m_context.GetBeaconry().LogEvent("Capture", "", "Microphone Volume Changed");
  if (!SetAudioDeviceVolume(deviceId, percent / 100.0f)) {
    gQVLogger.Log("QVTN::SetMicVolume: the volume of device %d stays as it was", deviceId);
  }
}
