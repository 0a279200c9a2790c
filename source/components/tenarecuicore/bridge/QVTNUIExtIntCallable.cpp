#include "QVTNUIExtIntCallable.h"

#include "QVTNUIEventHandler.h"
#include "bridge/detail/QVTNCallArguments.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"

#include "QVGQFunctionArgumentList.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include <cstring>
#include <exception>

namespace {

constexpr const char* kSuccessReply = "<string>success</string>";
constexpr const char* kFailureReply = "<string>failure</string>";

using H = QVTNUIEventHandler;
using A = QVTNCallArguments;

// One call of the UI: its name, how many members its one argument holds (-1: the call is
// not unpacked and whatever it carries is ignored) and what it runs.
struct CallRow {
  const char* name;
  int members;
  void (*run)(H& handler, const A& args);
};

// The UI's complete message set. The switch-overs differ only in their layout type; the
// time they carry is not used (the switch-over goes to the renderer's playhead).
const CallRow kCalls[] = {
    // Application and project.
    {"OnInitialized", -1, [](H& h, const A&) { h.OnInitialized(); }},
    {"OnSwfVisible", -1, [](H& h, const A&) { h.OnSwfVisible(); }},
    {"OnClose", 1, [](H& h, const A& a) { h.OnClose(a.Int(0)); }},
    {"OnError", 1,
     [](H& h, const A& a) { h.OnError(QVTNException(a.Text(0), __FILE__, __LINE__)); }},
    {"OnOpenProject", 1, [](H& h, const A& a) { h.OnOpenProject(a.Path(0)); }},
    {"OnCloseProject", 1, [](H& h, const A& a) { h.OnCloseProject(a.Int(0)); }},
    {"OnRenameProject", 2, [](H& h, const A& a) { h.OnRenameProject(a.Text(0), a.Bool(1)); }},
    {"OnDeleteProject", 1, [](H& h, const A& a) { h.OnDeleteProject(a.Text(0)); }},
    // Recording.
    {"OnReadyForCapture", 5,
     [](H& h, const A& a) {
       h.OnReadyForCapture(a.Int(0), a.Bool(1), a.Text(2), a.Text(3), a.Bool(4));
     }},
    {"OnStartCapture", -1, [](H& h, const A&) { h.OnStartCapture(); }},
    {"OnCancelRecord", 1, [](H& h, const A& a) { h.OnCancelRecord(a.Bool(0)); }},
    // Playback and preview.
    {"OnPlay", -1, [](H& h, const A&) { h.OnPlay(); }},
    {"OnPause", -1, [](H& h, const A&) { h.OnPause(); }},
    {"OnStop", -1, [](H& h, const A&) { h.OnPause(); }},
    {"OnSeek", 1, [](H& h, const A& a) { h.OnSeek(a.Int(0)); }},
    {"OnSeekStart", -1, [](H& h, const A&) { h.OnSeekStart(); }},
    {"OnSeekEnd", -1, [](H& h, const A&) { h.OnSeekEnd(); }},
    {"OnPanZoomPreviewChange", 1, [](H& h, const A& a) { h.OnPanZoomPreviewChange(a.Bool(0)); }},
    {"onRefreshVideoPlayer", -1, [](H& h, const A&) { h.onRefreshVideoPlayer(); }},
    {"OnBackFromPublishOptions", -1, [](H& h, const A&) { h.OnBackFromPublishOptions(); }},
    // Editing.
    {"OnSwitchOverPresenterOnly", 1, [](H& h, const A&) { h.OnSwitchOver(0); }},
    {"OnSwitchOverPresentationOnly", 1, [](H& h, const A&) { h.OnSwitchOver(1); }},
    {"OnSwitchOverPresenterLeft", 1, [](H& h, const A&) { h.OnSwitchOver(2); }},
    {"OnSwitchOverPresenterRight", 1, [](H& h, const A&) { h.OnSwitchOver(3); }},
    {"OnSwitchOverPipLeft", 1, [](H& h, const A&) { h.OnSwitchOver(4); }},
    {"OnSwitchOverPipRight", 1, [](H& h, const A&) { h.OnSwitchOver(5); }},
    {"OnSwitchoverToggle", -1, [](H& h, const A&) { h.OnSwitchoverToggle(); }},
    {"OnTrimStartMarker", 1, [](H& h, const A& a) { h.OnTrimStartMarker(a.Int(0)); }},
    {"OnTrimEndMarker", 1, [](H& h, const A& a) { h.OnTrimEndMarker(a.Int(0)); }},
    {"OnTrimUpdateStart", -1, [](H& h, const A&) { h.OnSeekStart(); }},
    {"OnTrimUpdateEnd", 3,
     [](H& h, const A& a) { h.OnTrimUpdateEnd(a.Int(0), a.Int(1), a.Int(2)); }},
    {"OnTrimEntryDelete", 1, [](H& h, const A& a) { h.OnTrimEntryDelete(a.Int(0)); }},
    {"OnPresentationPanZoomChange", 6,
     [](H& h, const A& a) {
       h.OnPresentationPanZoomChange(a.Int(0), a.Real(1), a.Real(2), a.Real(3), a.Int(4),
                                     a.Real(5));
     }},
    {"OnPresentationPanZoomChangeStart", 6,
     [](H& h, const A& a) {
       h.OnPresentationPanZoomChangeStart(a.Int(0), a.Real(1), a.Real(2), a.Real(3), a.Int(4),
                                          a.Real(5));
     }},
    {"OnPresentationPanZoomChangeEnd", -1, [](H& h, const A&) { h.OnPanZoomChangeEnd(); }},
    {"OnPresenterPanZoomChange", 6,
     [](H& h, const A& a) {
       h.OnPresenterPanZoomChange(a.Int(0), a.Real(1), a.Real(2), a.Real(3), a.Int(4),
                                  a.Real(5));
     }},
    {"OnPresenterPanZoomChangeStart", 6,
     [](H& h, const A& a) {
       h.OnPresenterPanZoomChangeStart(a.Int(0), a.Real(1), a.Real(2), a.Real(3), a.Int(4),
                                       a.Real(5));
     }},
    {"OnPresenterPanZoomChangeEnd", -1, [](H& h, const A&) { h.OnPanZoomChangeEnd(); }},
    {"deleteAnnotation", 1, [](H& h, const A& a) { h.deleteAnnotation(a.Id(0)); }},
    {"OnUndo", -1, [](H& h, const A&) { h.OnUndo(); }},
    // Text entries.
    {"OnLowerThirdEntryAdd", 4,
     [](H& h, const A& a) {
       h.OnLowerThirdEntryAdd(a.Int(0), a.Int(1), a.TextIfString(2), a.TextIfString(3));
     }},
    {"OnLowerThirdEntryUpdate", 5,
     [](H& h, const A& a) {
       h.OnLowerThirdEntryUpdate(a.Int(0), a.Int(1), a.Int(2), a.TextIfString(3),
                                 a.TextIfString(4));
     }},
    {"OnLowerThirdEntryDelete", 1, [](H& h, const A& a) { h.OnLowerThirdEntryDelete(a.Int(0)); }},
    {"OnTitleTextEntryAdd", 4,
     [](H& h, const A& a) {
       h.OnTitleTextEntryAdd(a.Int(0), a.Int(1), a.TextIfString(2), a.Int(3));
     }},
    {"OnTitleTextEntryUpdate", 5,
     [](H& h, const A& a) {
       h.OnTitleTextEntryUpdate(a.Int(0), a.Int(1), a.Int(2), a.TextIfString(3), a.Int(4));
     }},
    {"OnTitleTextEntryDelete", 1, [](H& h, const A& a) { h.OnTitleTextEntryDelete(a.Int(0)); }},
    {"OnClosedCaptionAdd", 5,
     [](H& h, const A& a) {
       h.OnClosedCaptionAdd(a.Int(0), a.Int(1), a.Int(2), a.TextIfString(3), a.Int(4));
     }},
    {"OnClosedCaptionUpdate", 6,
     [](H& h, const A& a) {
       h.OnClosedCaptionUpdate(a.Int(0), a.Int(1), a.Int(2), a.TextIfString(3), a.Int(4));
       if (a.Bool(5)) h.onMsgGenerateClosedCaptionFile();
     }},
    {"OnClosedCaptionDelete", 1, [](H& h, const A& a) { h.OnClosedCaptionDelete(a.Int(0)); }},
    // Captions and speech-to-text.
    {"OnSTT", -1, [](H& h, const A&) { h.OnSTT(); }},
    {"OnMakeCaptionsFromSpeech", 1,
     [](H& h, const A& a) { h.OnMakeCaptionsFromSpeech(a.Bool(0)); }},
    {"OnSTTRequest", 1, [](H& h, const A& a) { h.OnSTTRequest(a.Bool(0)); }},
    {"onRegenerateVideoClosedCaption", -1,
     [](H& h, const A&) { h.onRegenerateVideoClosedCaption(); }},
    {"onMsgGenerateClosedCaptionFile", -1,
     [](H& h, const A&) { h.onMsgGenerateClosedCaptionFile(); }},
    {"OnSaveClosedCaptionScriptFile", 2,
     [](H& h, const A& a) { h.OnSaveClosedCaptionScriptFile(a.Path(0), a.Bool(1)); }},
    {"OnSetClosedCaptionState", 1, [](H& h, const A& a) { h.OnSetClosedCaptionState(a.Bool(0)); }},
    {"OnGenerateSubtitleFile", -1, [](H& h, const A&) { h.OnGenerateSubtitleFile(); }},
    // Preferences, devices and branding.
    {"OnSetIsEditorInTrimMode", 1, [](H& h, const A& a) { h.OnSetIsEditorInTrimMode(a.Bool(0)); }},
    {"OnIncludeMouse", 1, [](H& h, const A& a) { h.OnIncludeMouse(a.Bool(0)); }},
    {"OnPublishQualityChanged", 1, [](H& h, const A& a) { h.OnPublishQualityChanged(a.Int(0)); }},
    {"OnPublishBasePathChanged", 1,
     [](H& h, const A& a) { h.OnPublishBasePathChanged(a.Path(0)); }},
    {"OnAutoColorChanged", 1, [](H& h, const A& a) { h.OnAutoColorChanged(a.Bool(0)); }},
    {"OnAutoContrastChanged", 1, [](H& h, const A& a) { h.OnAutoContrastChanged(a.Bool(0)); }},
    {"OnAutoToneChanged", 1, [](H& h, const A& a) { h.OnAutoToneChanged(a.Bool(0)); }},
    {"OnNoiseReduceChanged", 1, [](H& h, const A& a) { h.OnNoiseReduceChanged(a.Bool(0)); }},
    {"OnRecordingPreferencesChanged", 5,
     [](H& h, const A& a) {
       h.OnRecordingPreferencesChanged(a.Int(0), a.Text(1), a.Text(2), a.Path(3), a.Bool(4));
     }},
    {"OnHWAccelerationPreferenceChanged", 1,
     [](H& h, const A& a) { h.OnHWAccelerationPreferenceChanged(a.Bool(0)); }},
    {"RefreshDeviceList", -1, [](H& h, const A&) { h.RefreshDeviceList(); }},
    {"ShowCameraDevicePropertiesDialog", 1,
     [](H& h, const A& a) { h.ShowCameraDevicePropertiesDialog(a.Text(0)); }},
    {"ShowAudioDevicePropertiesDialog", 1,
     [](H& h, const A& a) { h.ShowAudioDevicePropertiesDialog(a.Text(0)); }},
    {"SetHelpDialogVisibility", 2,
     [](H& h, const A& a) { h.SetHelpDialogVisibility(a.Int(0), a.Bool(1)); }},
    {"GetMicVolume", 1, [](H& h, const A& a) { h.GetMicVolume(a.Text(0)); }},
    {"SetMicVolume", 2, [](H& h, const A& a) { h.SetMicVolume(a.Text(0), a.Int(1)); }},
    {"OnBrandingVideoChanged", 6,
     [](H& h, const A& a) {
       h.OnBrandingVideoChanged(a.Bool(0), a.Path(1), a.Bool(2), a.Path(3), a.Bool(4),
                                a.Path(5));
     }},
    {"OnBrandingIconChanged", 4,
     [](H& h, const A& a) {
       h.OnBrandingIconChanged(a.Bool(0), a.Path(1), a.Bool(2), a.Path(3));
     }},
    // Publishing and sharing.
    {"OnSetPublishMode", 1, [](H& h, const A& a) { h.OnSetPublishMode(a.Text(0)); }},
    {"OnPublish", -1, [](H& h, const A&) { h.OnPublish(); }},
    {"OnPublishCancel", -1, [](H& h, const A&) { h.OnPublishCancel(); }},
    {"OnPublishOpen", -1, [](H& h, const A&) { h.OnPublishOpen(); }},
    {"OnExportToPPT", -1, [](H& h, const A&) { h.OnExportToPPT(); }},
    {"OnAssemblonUpload", 5,
     [](H& h, const A& a) {
       h.OnAssemblonUpload(a.Text(0), a.Text(1), a.Text(2), a.Bool(3), a.Bool(4));
     }},
    {"OnCancelAssemblonUpload", -1, [](H& h, const A&) { h.OnCancelAssemblonUpload(); }},
    {"OnLaunchSocialShare", 1, [](H& h, const A& a) { h.OnLaunchSocialShare(a.Int(0)); }},
    // Saving, diagnostics and usage analytics.
    {"OnSaveProject", -1, [](H& h, const A&) { h.OnSaveProject(); }},
    {"OpenBeaconryDialog", -1,
     [](H& h, const A&) { h.GetContext().GetBeaconry().ShowOptIn(nullptr); }},
    {"OnMsgLogBeaconry", 3,
     [](H& h, const A& a) { h.OnMsgLogBeaconry(a.Text(0), a.Text(1), a.Text(2)); }},
    {"OnGenerateDumpZipFile", -1, [](H& h, const A&) { h.OnGenerateDumpZipFile(); }},
    {"OnSendDiagLogs", -1, [](H& h, const A&) { h.OnSendDiagLogs(); }},
    {"OnSaveDiagLogs", 1, [](H& h, const A& a) { h.OnSaveDiagLogs(a.Path(0)); }},
};

}  // namespace

QVTNUIExtIntCallable::QVTNUIExtIntCallable(QVTNUIEventHandler* handler) : m_handler(handler) {}

QVTNUIExtIntCallable::~QVTNUIExtIntCallable() = default;

bool QVTNUIExtIntCallable::Call(const QVGQFunctionArgumentList& call, QVString& reply) {
  QV_LOG("Incoming XS function: %s", call.GetFunctionName().GetUTF8String().c_str());
  try {
    try {
      Dispatch(call);
      reply = QVString(kSuccessReply);
    } catch (const QVTNException& exception) {
      reply = QVString(kFailureReply);
      m_handler->OnError(exception);
    } catch (...) {
      reply = QVString(kFailureReply);
      m_handler->OnErrorMessage(QVString("kQVErrorInternal"));
    }
  } catch (...) {
    // Showing the error failed as well; the UI still gets its answer.
    reply = QVString(kFailureReply);
  }
  return true;
}

void QVTNUIExtIntCallable::Dispatch(const QVGQFunctionArgumentList& call) {
  const QVString& name = call.GetFunctionName();
  const std::string utf8 = name.GetUTF8String();
  for (const CallRow& row : kCalls) {
    if (utf8 != row.name) continue;
    if (row.members < 0) {
      row.run(*m_handler, QVTNCallArguments());
    } else {
      row.run(*m_handler, QVTNCallArguments(call, static_cast<size_t>(row.members)));
    }
    break;
  }
  // A name without a row ran nothing and is no error.
  AfterCall(name);
}

void QVTNUIExtIntCallable::AfterCall(const QVString& name) {
  IQVTNContext& context = m_handler->GetContext();
  // Before a project is open there is no project to snapshot or save: start-up calls that
  // touch project settings (the branding) would otherwise fail writing manifests into no
  // folder, and the call would answer failure.
  if (!context.GetProjectFolder().IsEmpty()) {
    // The snapshot is the manifest as it lies on disk, taken before the save below, so it
    // holds the state before the edit.
    if (QVTNUIEventHandler::IsUndoableCall(name)) {
      m_handler->PushUndoState();
    } else if (QVTNUIEventHandler::IsUndoClearingCall(name)) {
      m_handler->ClearUndoState();
    }
    // Saved at once, so a crash right after the answer loses no edit.
    if (context.GetIsProjectDirty()) m_handler->OnSaveProject();
  }
  if (context.GetIsApplicationPreferencesDirty()) m_handler->SavePreferences();
}
