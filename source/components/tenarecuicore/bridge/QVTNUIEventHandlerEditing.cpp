// The playback and editing handlers: the preview player, switch-overs, trims, texts, pan and
// zoom (live while dragging), the mouse pointer, annotations and undo, and the renderer's
// notifications back to the movie.
#include "QVTNUIEventHandler.h"

#include "renderer/IQVTNVideoPlayer.h"
#include "QVTNDOMHostObjectCommunicator.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVRenderer.h"
#include "QVLogger.h"
#include "QVRendererTypes.h"
#include "QVTNException.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The edits after which the dispatcher takes an undo snapshot.
const char* const kUndoableCalls[] = {
    "OnSwitchOverPresenterOnly",    "OnSwitchOverPresentationOnly",   "OnSwitchOverPresenterLeft",
    "OnSwitchOverPresenterRight",   "OnSwitchOverPipLeft",            "OnSwitchOverPipRight",
    "OnTrimStartMarker",            "OnTrimEndMarker",                "OnTrimUpdateEnd",
    "OnTrimEntryDelete",            "OnPresentationPanZoomChange",    "OnPresentationPanZoomChangeEnd",
    "OnPresenterPanZoomChange",     "OnPresenterPanZoomChangeEnd",    "deleteAnnotation",
    // The titles and lower thirds live in the project manifest the snapshot copies.
    "OnLowerThirdEntryAdd",         "OnLowerThirdEntryUpdate",        "OnLowerThirdEntryDelete",
    "OnTitleTextEntryAdd",          "OnTitleTextEntryUpdate",         "OnTitleTextEntryDelete",
};

// Besides the edits, the calls that keep the snapshot: undo itself, playback, which changes
// nothing, and starting or cancelling speech to text, which changes only the caption file
// (at its end), never the manifest the snapshot copies: an edit made before the run can be
// undone while it works.
const char* const kSnapshotKeepingCalls[] = {
    "OnUndo", "OnSeek", "OnSeekStart", "OnSeekEnd", "OnPlay", "OnPause", "OnStop",
    "OnMakeCaptionsFromSpeech", "OnCancelCaptionsFromSpeech",
};

template <size_t N>
bool IsOneOf(const QVString& name, const char* const (&names)[N]) {
  const std::string utf8 = name.GetUTF8String();
  return std::any_of(std::begin(names), std::end(names),
                     [&utf8](const char* candidate) { return utf8 == candidate; });
}

}  // namespace

// ---- Playback and seeking ----

// The publish owns the renderer and its playhead until it ends: playback, seeks and the
// preview's drawing are refused in words meanwhile (the renderer would take them in a state
// it does not accept, or draw from under the publish), and so they are before the renderer
// exists. Play while playing (another page's, a second press) changes nothing.
void QVTNUIEventHandler::OnPlay() {
  RequirePreview();
  if (RendererState() == kQVTNVideoRendererPlaying) return;
  m_renderer->Play();
}

// Without a renderer nothing plays: the playback is already as the call asks.
void QVTNUIEventHandler::OnPause() {
  RefuseWhilePublishing();
  if (!CanRender()) return;
  m_renderer->Pause();
}

void QVTNUIEventHandler::OnSeek(int timeMS) {
  RequirePreview();
  m_renderer->Seek(timeMS < 0 ? 0u : static_cast<unsigned>(timeMS));
}

void QVTNUIEventHandler::OnSeekStart() {
  RequirePreview();
  m_renderer->BeginSeek();
  StartSeekTimer();
}

void QVTNUIEventHandler::OnSeekEnd() {
  RequirePreview();
  StopSeekTimer();
  m_renderer->EndSeek();
  OnSeekTimerTick();
}

void QVTNUIEventHandler::OnPanZoomPreviewChange(bool on) {
  RequirePreview();
  m_renderer->SetPanZoomPreviewMode(on);
}

void QVTNUIEventHandler::onRefreshVideoPlayer() {
  RequirePreview();
  m_renderer->RenderFrame(false);
}

// ---- Switch-overs ----

// A layout changes at the preview's playhead: without the preview there is none.
void QVTNUIEventHandler::OnSwitchOver(int layoutType) {
  RequirePreview();
  WarnAboutGPUOnce(layoutType);
  m_controller->ChangeSwitchOver(m_renderer->GetCurrentTimeMS(),
                                 static_cast<QVTNSwitchOverEntryType>(layoutType));
  m_renderer->RenderFrame(false);
  m_formatter.SendSwitchOverEntries();
}

void QVTNUIEventHandler::WarnAboutGPUOnce(int layoutType) {
  if (layoutType != kQVTNSwitchOverSideBySideLeft && layoutType != kQVTNSwitchOverSideBySideRight) {
    return;
  }
  // Only the system's own renderer has an OpenGL renderer to ask.
  auto* renderer = dynamic_cast<QVTNVideoRenderer*>(m_renderer);
  if (renderer == nullptr || renderer->GetState() == kQVTNVideoRendererPublishing) return;
  if (!GetContext().GetApplicationPreferences().m_showHelpDialog[kQVTNDialogGPUWarning]) return;
  const IQVRenderer& gl = renderer->GetRenderer();
  if (gl.IsExtensionSupported(kFBO) && gl.IsExtensionSupported(kMSAA) &&
      gl.IsExtensionSupported(kMultitexture)) {
    return;
  }
  QVString text("<small>");
  text += QVTNUtils::GetStringDictionaryValue("kQVTNGPUWarningMsg");
  text += " <a href=\"";
  text += GetContext().GetGPUHelpURL();
  text += "\">";
  text += QVTNUtils::GetStringDictionaryValue("kQVTNClickHereForMoreDetailsMsg");
  text += "</a></small>";
  GetContext().GetBeaconry().LogEvent("Messages", "Info", "GPU Warning");
  ShowInfoDialog(text, false, -1);
  m_controller->SetHelpDialogVisibility(kQVTNDialogGPUWarning, false);
}

void QVTNUIEventHandler::OnSwitchoverToggle() {
  RequirePreview();
  m_controller->ToggleSwitchoverLeftRight(m_renderer->GetCurrentTimeMS());
  m_formatter.SendSwitchOverEntries();
}

// ---- Trims ----

// The edits below are the project's and need no renderer: one that does not exist yet
// (the project has just opened) reads them when it is made.
void QVTNUIEventHandler::OnTrimStartMarker(int timeMS) {
  RefuseWhilePublishing();
  m_controller->OnTrimStartMarker(timeMS);
}

void QVTNUIEventHandler::OnTrimEndMarker(int timeMS) {
  RefuseWhilePublishing();
  m_controller->OnTrimEndMarker(timeMS);
  m_formatter.SendTrimEntries();
  if (m_renderer != nullptr) m_renderer->ReloadAudio(nullptr);
}

void QVTNUIEventHandler::OnTrimUpdateEnd(int trimStartMS, int newStartMS, int newDurationMS) {
  RefuseWhilePublishing();
  if (m_renderer != nullptr) {
    StopSeekTimer();
    m_renderer->EndSeek();
    OnSeekTimerTick();
  }
  m_controller->OnTrimUpdate(trimStartMS, newStartMS, newDurationMS);
  QV_LOG("updating trim at %d to %d, %d\n", trimStartMS, newStartMS, newDurationMS);
  m_formatter.SendTrimEntries();
  if (m_renderer == nullptr) return;
  OnPlayheadChanged();
  m_renderer->ReloadAudio(nullptr);
}

void QVTNUIEventHandler::OnTrimEntryDelete(int trimStartMS) {
  RefuseWhilePublishing();
  m_controller->DeleteTrim(trimStartMS);
  m_formatter.SendTrimEntries();
  if (m_renderer != nullptr) m_renderer->ReloadAudio(nullptr);
}

void QVTNUIEventHandler::OnSetIsEditorInTrimMode(bool trimMode) {
  m_controller->SetIsEditorInTrimMode(trimMode);
}

// ---- Lower thirds and title texts ----

int QVTNUIEventHandler::PlaceOfEntryAt(const QVTNGenericTextEntrySet& entries, int startMS,
                                       const char* goneKey) {
  int place = 0;
  for (const QVTNGenericTextEntry& entry : entries) {
    if (entry.startTimeMS == startMS) return place;
    ++place;
  }
  QVTN_THROW(goneKey);
}

void QVTNUIEventHandler::OnLowerThirdEntryAdd(int startMS, int durationMS, const QVString& title,
                                              const QVString& subTitle) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({title, subTitle});
  m_controller->OnAddLowerThird(startMS, durationMS, title, subTitle);
  m_formatter.SendLowerThirdEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnLowerThirdEntryUpdate(int oldStartMS, int startMS, int durationMS,
                                                 const QVString& title,
                                                 const QVString& subTitle) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({title, subTitle});
  const int place = PlaceOfEntryAt(GetContext().GetLowerThirdEntries(), oldStartMS,
                                   "kQVTNLowerThirdGone");
  m_controller->OnUpdateLowerThird(place, startMS, durationMS, title, subTitle);
  m_formatter.SendLowerThirdEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnLowerThirdEntryDelete(int startMS) {
  RefuseWhilePublishing();
  m_controller->OnDeleteLowerThird(
      PlaceOfEntryAt(GetContext().GetLowerThirdEntries(), startMS, "kQVTNLowerThirdGone"));
  m_formatter.SendLowerThirdEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnTitleTextEntryAdd(int startMS, int durationMS, const QVString& text,
                                             int position) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({text});
  m_controller->OnAddTitleText(startMS, durationMS, text, position);
  m_formatter.SendTitleTextEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnTitleTextEntryUpdate(int oldStartMS, int startMS, int durationMS,
                                                const QVString& text, int position) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({text});
  const int place = PlaceOfEntryAt(GetContext().GetTitleTextEntries(), oldStartMS,
                                   "kQVTNTitleGone");
  m_controller->OnUpdateTitleText(place, startMS, durationMS, text, position);
  m_formatter.SendTitleTextEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnTitleTextEntryDelete(int startMS) {
  RefuseWhilePublishing();
  m_controller->OnDeleteTitleText(
      PlaceOfEntryAt(GetContext().GetTitleTextEntries(), startMS, "kQVTNTitleGone"));
  m_formatter.SendTitleTextEntries();
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

// ---- Pan and zoom ----

void QVTNUIEventHandler::OnPresentationPanZoomChange(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                                     int speed, double scale) {
  RefuseWhilePublishing();
  m_controller->ChangePresentationPanZoom(timeMS, x, y, zoom,
                                          static_cast<QVTNPanZoomSpeed>(speed), scale);
  m_formatter.SendPanZoomEntries();
  if (m_renderer != nullptr) m_renderer->RefreshPanZoom(true);
}

void QVTNUIEventHandler::OnPresenterPanZoomChange(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                                  int speed, double scale) {
  RefuseWhilePublishing();
  m_controller->ChangePresenterPanZoom(timeMS, x, y, zoom, static_cast<QVTNPanZoomSpeed>(speed),
                                       scale);
  m_formatter.SendPanZoomEntries();
  if (m_renderer != nullptr) m_renderer->RefreshPanZoom(true);
}

// The x, y and zoom of a start call are not used: the live values come from the host objects.
void QVTNUIEventHandler::OnPresentationPanZoomChangeStart(int timeMS, QVReal, QVReal, QVReal, int,
                                                          double scale) {
  RefuseWhilePublishing();
  m_panZoomScale = scale;
  StartPanZoomTimer(1, timeMS);
}

void QVTNUIEventHandler::OnPresenterPanZoomChangeStart(int timeMS, QVReal, QVReal, QVReal, int,
                                                       double scale) {
  RefuseWhilePublishing();
  m_panZoomScale = scale;
  StartPanZoomTimer(2, timeMS);
}

void QVTNUIEventHandler::OnPanZoomChangeEnd() {
  RefuseWhilePublishing();
  StopPanZoomTimer();
  OnPanZoomTimerTick(true);
  m_formatter.SendPanZoomEntries();
}

// ---- Mouse pointer, annotations, undo ----

void QVTNUIEventHandler::OnIncludeMouse(bool include) {
  RefuseWhilePublishing();
  m_controller->IncludeMouse(include);
  if (m_renderer == nullptr) return;
  m_renderer->SetMouseOverlay(GetContext().GetIncludeMouse());
  m_renderer->RenderFrame(true);
}

void QVTNUIEventHandler::deleteAnnotation(uint64_t annotationID) {
  RefuseWhilePublishing();
  m_controller->deleteAnnotation(annotationID);
  m_formatter.SendAnnotations();
  if (m_renderer != nullptr) m_renderer->Redraw();
}

void QVTNUIEventHandler::OnUndo() {
  RefuseWhilePublishing();
  QVTNUndoManager& undo = m_controller->GetUndoManager();
  undo.PopState(false);
  try {
    RefreshAfterUndo();
  } catch (...) {
    // The earlier manifest no longer reads (another program changed it since): the one the
    // undo replaced goes back in place and is read again, so that the project on disk and
    // in the editor is what it was, and the refusal names the damaged file.
    undo.PopState(false);
    RefreshAfterUndo();
    throw;
  }
}

void QVTNUIEventHandler::RefreshAfterUndo() {
  m_controller->RefreshProjectAfterUndo();
  m_formatter.SendSwitchOverEntries();
  m_formatter.SendTrimEntries();
  m_formatter.SendPanZoomEntries();
  m_formatter.SendAnnotations();
  m_formatter.SendLowerThirdEntries();
  m_formatter.SendTitleTextEntries();
  if (m_renderer == nullptr) return;
  m_renderer->RefreshPanZoom(true);
  m_renderer->RenderFrame(false);
}

// ---- Undo snapshots ----

// A closed project's undo step went with it (OnCloseProject); its folder may be gone, and
// the undo manager would write a manifest back into it.
void QVTNUIEventHandler::PushUndoState() {
  if (!m_projectClosed) m_controller->GetUndoManager().PushState();
}

void QVTNUIEventHandler::ClearUndoState() {
  if (!m_projectClosed) m_controller->GetUndoManager().ClearState();
}

bool QVTNUIEventHandler::IsUndoableCall(const QVString& name) {
  return IsOneOf(name, kUndoableCalls);
}

bool QVTNUIEventHandler::IsUndoClearingCall(const QVString& name) {
  return !IsOneOf(name, kUndoableCalls) && !IsOneOf(name, kSnapshotKeepingCalls);
}

// ---- Renderer and DOM notifications ----

void QVTNUIEventHandler::OnPlayheadChanged() {
  if (!CanRender()) return;
  m_formatter.SendFunctionCall("setPlayhead", m_renderer->GetCurrentTimeMS());
}

void QVTNUIEventHandler::OnPlaybackFinished() {
  if (!CanRender()) return;
  QV_LOG("PLAYBACK FINISHED");
  m_formatter.SendFunctionCall("setPlaybackFinished");
}

void QVTNUIEventHandler::OnRendererEvent(int) {}

void QVTNUIEventHandler::OnPanZoomEnabled(bool presentation, bool presenter) {
  m_formatter.SendFunctionCall("onPanZoomEnabled", presentation ? 1 : 0, presenter ? 1 : 0);
}

void QVTNUIEventHandler::OnAudioReloaded() {
  if (!CanRender()) return;
  // The thumbnail is handed over to the host objects; without them it is not made.
  if (m_domCommunicator != nullptr) {
    void* thumbnail = nullptr;
    int length = 0;
    m_renderer->GetAudioThumbnail(&thumbnail, &length);
    m_domCommunicator->SetAudioThumbnail(thumbnail, length);
  }
  m_formatter.SendFunctionCall("onAudioReloaded");
}

void QVTNUIEventHandler::AskSwfToGetPresentationBuffer(int width, int height) {
  m_formatter.SendFunctionCall("onPresentationBufferChange", width, height);
}

void QVTNUIEventHandler::AskSwfToGetPresenterBuffer(int width, int height) {
  m_formatter.SendFunctionCall("onPresenterBufferChange", width, height);
}
