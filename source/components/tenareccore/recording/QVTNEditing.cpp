// The editor's commands and the user's settings: each changes the context through its
// timeline managers or preferences and marks what the next save must write. Nothing here
// writes a file.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/recording/QVTNCamCapture.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"

#include "QVAudioCaptureDevices.h"

#include "IQVStream.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

QVTNGenericTextEntry CaptionEntry(int startMS, int durationMS, const QVString& text,
                                  int recordingNumber) {
  QVTNGenericTextEntry caption;
  caption.startTimeMS = startMS;
  caption.durationMS = durationMS;
  caption.m_textStrings = {text};
  caption.position = kQVTNTextPositionCenter;
  caption.recordingNumber = recordingNumber;
  return caption;
}

// A caption the person adds or corrects is shown alone, as the page's list keeps them: the
// captions held are checked here, not only those a page happens to list. `replaced` is the
// caption an update takes the place of (null for an add). Captions read from a file may
// overlap one another: those are not checked against each other.
void CheckCaptionShowsAlone(const QVTNGenericTextEntrySet& held, const QVTNGenericTextEntry& wanted,
                            const QVTNGenericTextEntry* replaced) {
  // A line feed or tab would split the caption file's line; an escape sequence would reach
  // the viewer's SubRip player as it is.
  if (QVTNSubtitleCreator::HasControlCharacter(wanted.m_textStrings[0].GetUTF8String())) {
    QVTN_THROW("kQVTNCaptionTextControlCharacter");
  }
  if (wanted.durationMS <= 0) QVTN_THROW("kQVTNCaptionNoLength");
  const int64_t start = wanted.startTimeMS;
  const int64_t end = start + wanted.durationMS;
  if (start < 0 || end > kQVTNLongestTalkMS) QVTN_THROW("kQVTNCaptionTimeOutOfRange");
  const auto other = [replaced](const QVTNGenericTextEntry& entry) {
    return replaced == nullptr || entry.startTimeMS != replaced->startTimeMS;
  };
  const auto taken = held.find(wanted);
  if (taken != held.end() && other(*taken)) QVTN_THROW("kQVTNCaptionStartTaken");
  for (const QVTNGenericTextEntry& entry : held) {
    if (entry.startTimeMS >= end) break;
    if (other(entry) && start < int64_t{entry.startTimeMS} + entry.durationMS) {
      QVTN_THROW("kQVTNCaptionsOverlap");
    }
  }
}

// Titles and lower thirds are known by their start: one added where another of its kind
// starts would not be added (or, with the same length, would be a fault). Refused in words
// that name the time, in seconds as the page shows them.
void RequireFreeStart(const QVTNGenericTextEntriesManager& manager, int startMS,
                      const char* key, const char* kind) {
  QVTNGenericTextEntry wanted;
  wanted.startTimeMS = startMS;
  if (manager.GetEntries().find(wanted) == manager.GetEntries().end()) return;
  std::string seconds =
      std::to_string(startMS / 1000) + "." + std::to_string(1000 + startMS % 1000).substr(1);
  while (seconds.back() == '0' && seconds[seconds.size() - 2] != '.') seconds.pop_back();
  QVTNException taken(key, __FILE__, __LINE__);
  taken.SetDetail(QVString((std::string(kind) + " already starts at " + seconds + " s.").c_str()));
  throw taken;
}

// A title or lower third shows for its length: one of no length would never be seen, and the
// list would not keep it.
void RequireLength(int durationMS, const char* kind) {
  if (durationMS > 0) return;
  QVTNException none("kQVTNTextNoLength", __FILE__, __LINE__);
  none.SetDetail(QVString((std::string(kind) + " would last " + std::to_string(durationMS) +
                           " ms.")
                              .c_str()));
  throw none;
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
  RequireLength(durationMS, "The lower third");
  RequireFreeStart(m_context.GetLowerThirdsManager(), startMS, "kQVTNLowerThirdStartTaken",
                   "A lower third");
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
  RequireLength(durationMS, "The title");
  RequireFreeStart(m_context.GetTitleTextsManager(), startMS, "kQVTNTitleStartTaken", "A title");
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
  QVTNGenericTextEntriesManager& captions = m_context.GetClosedCaptionManager();
  const QVTNGenericTextEntry wanted = CaptionEntry(startMS, durationMS, text, recordingNumber);
  // The page adds again what a list it lost held; that caption is kept once.
  const auto held = captions.GetEntries().find(wanted);
  if (held != captions.GetEntries().end() && *held == wanted) {
    gQVLogger.Log("QVTN: the caption at %d ms is held already; not added again", startMS);
    return;
  }
  CheckCaptionShowsAlone(captions.GetEntries(), wanted, nullptr);
  captions.Add(startMS, durationMS, {text}, recordingNumber);
}

void QVTN::OnUpdateClosedCaption(int index, int startMS, int durationMS, const QVString& text,
                                 int recordingNumber) {
  QVTNGenericTextEntriesManager& captions = m_context.GetClosedCaptionManager();
  const QVTNGenericTextEntrySet& held = captions.GetEntries();
  if (index < 0 || static_cast<size_t>(index) >= held.size()) {
    QV_ASSERT_FAILED("QVTN::OnUpdateClosedCaption, invalid index passed.");
    QVTN_THROW("kQVErrorInternal");
  }
  const QVTNGenericTextEntry& replaced = *std::next(held.begin(), index);
  const QVTNGenericTextEntry wanted = CaptionEntry(startMS, durationMS, text, recordingNumber);
  CheckCaptionShowsAlone(held, wanted, &replaced);
  // The set changes whole: a reader never sees the caption gone and not yet back.
  auto entries = std::make_unique<QVTNGenericTextEntrySet>(held);
  entries->erase(std::next(entries->begin(), index));
  entries->insert(wanted);
  captions.SetEntries(std::move(entries));
}

void QVTN::OnDeleteClosedCaption(int index) { m_context.GetClosedCaptionManager().Delete(index); }

bool QVTN::OnProcessProjectCCFile(const QVString& path) {
  m_captionLinesLeftOut.clear();
  const QVPath file(path);
  if (!QVFileUtil::Exists(file)) return false;
  std::string bytes;
  {
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
    if (!stream) return true;
    bytes.resize(stream->GetSize());
    if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) return true;
  }
  const CCFileText read =
      QVTNSubtitleCreator::ReadCaptionFileText(bytes, m_context.GetSubRecordingCount());
  if (read.utf16) {
    QVTNException named("kQVTNCaptionFileUTF16", __FILE__, __LINE__);
    named.SetDetail(QVString(file.GetUTF8Path()));
    m_captionLinesLeftOut.push_back(named);
    return true;
  }
  QVTNGenericTextEntriesManager& manager = m_context.GetClosedCaptionManager();
  // One copy of the set, every line into it, one swap: a copy per line made a file of
  // thousands of captions take minutes.
  auto captions = std::make_unique<QVTNGenericTextEntrySet>(manager.GetEntries());
  std::string leftOut;
  size_t leftOutCount = 0;
  constexpr size_t kLinesNamed = 10;
  for (const CCFileLine& line : read.lines) {
    const char* reason = line.leftOut;
    if (reason == nullptr) {
      const QVTNGenericTextEntry caption = CaptionEntry(
          static_cast<int>(line.caption.start),
          static_cast<int>(line.caption.end - line.caption.start), line.caption.text,
          line.caption.recording);
      // Captions held before the file was read (it read again) are kept once.
      const auto present = captions->find(caption);
      if (present == captions->end()) {
        captions->insert(captions->end(), caption);
        continue;
      }
      reason = *present == caption ? "" : "starts where an earlier caption starts, which is kept";
    }
    if (*reason == '\0') continue;
    if (++leftOutCount > kLinesNamed) continue;
    leftOut += (leftOut.empty() ? "" : "; ") + std::string("line ") +
               std::to_string(line.number) + " " + reason;
  }
  if (leftOutCount > kLinesNamed) {
    leftOut += "; and " + std::to_string(leftOutCount - kLinesNamed) + " more lines";
  }
  manager.SetEntries(std::move(captions));
  if (leftOutCount > 0) {
    QVTNException named("kQVTNCaptionLinesLeftOut", __FILE__, __LINE__);
    named.SetDetail(QVString(file.GetUTF8Path() + ": " + leftOut + "."));
    QV_LOG("Caption file: %s", named.GetDetail().GetUTF8String().c_str());
    m_captionLinesLeftOut.push_back(named);
  }
  return true;
}

std::vector<QVTNException> QVTN::TakeCaptionLinesLeftOut() {
  std::vector<QVTNException> leftOut;
  leftOut.swap(m_captionLinesLeftOut);
  return leftOut;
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
