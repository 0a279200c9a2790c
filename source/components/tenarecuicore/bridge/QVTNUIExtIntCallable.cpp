#include "QVTNUIExtIntCallable.h"

#include "QVTNUIEventHandler.h"
#include "bridge/detail/QVTNAudioDeviceMatch.h"
#include "bridge/detail/QVTNCallArguments.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/base/QVTNTypes.h"

#include "QVGQFunctionArgumentList.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace {

constexpr const char* kSuccessReply = "<string>success</string>";
constexpr const char* kFailureReply = "<string>failure</string>";

using H = QVTNUIEventHandler;
using A = QVTNCallArguments;

// Whether a call acts on the open project (its timeline, texts, captions, files, publish):
// with none open it is refused in words before it runs, so nothing is written or moved in a
// folder that is no open project (the working folder, or a path a failed open was given).
enum NeedsProject : bool { kAnyTime = false, kOpenProject = true };

// Whether a call is refused while speech to text runs: one that would change what the run
// reads (the recordings, their scripts, the project's place) or what its end replaces (the
// captions), or that would publish captions about to change.
enum DuringSpeech : bool { kTakenDuringSpeech = false, kRefusedDuringSpeech = true };

// One call of the UI: its name, how many members its one argument holds (-1: the call is
// not unpacked and whatever it carries is ignored), what it runs, whether it needs an open
// project and whether a speech-to-text run refuses it.
struct CallRow {
  const char* name;
  int members;
  void (*run)(H& handler, const A& args);
  NeedsProject needs = kAnyTime;
  DuringSpeech speech = kTakenDuringSpeech;
};

// A time that places something in the open project: inside it. Read before the length that
// follows it, so that a start past the project is named as such (the order in which a
// call's arguments are read is not fixed).
int InProject(H& h, const A& a, int index) {
  return a.ProjectTime(index, h.GetContext().GetProjectDuration());
}

// A pan-zoom key as the page sends it: its time, inside the project; the pan point and the
// zoom inside the picture (a window outside it, or a number that is no place, would fail
// every frame near the key); one of the speed codes (another would make the zoom's length
// negative or overflow it, failing every frame near the key and the publish); and the
// timeline's scale, a number. Each is bounded by its row of the inventory.
struct PanZoomKey {
  PanZoomKey(H& h, const A& a)
      : timeMS(InProject(h, a, 0)),
        x(a.Real(1)),
        y(a.Real(2)),
        zoom(a.Real(3)),
        speed(a.Int(4)),
        scale(a.Real(5)) {}
  int timeMS;
  double x, y, zoom;
  int speed;
  double scale;
};

// A microphone the computer has, named as the page lists it: one unplugged since is refused
// naming it.
QVString Microphone(H& h, const A& a, int index) {
  return a.KnownName(index, [&h](const QVString& name) {
    return QVTNFindAudioDevice(h.GetContext().GetAudioDevices(), name) != -1;
  });
}

// A caption's recording: one the project has.
int CaptionRecording(H& h, const A& a, int index) {
  const unsigned recordings = h.GetContext().GetSubRecordingCount();
  return a.Recording(index, static_cast<int>(std::min<unsigned>(recordings, INT_MAX)));
}

// The switch-over goes to the renderer's playhead; the time it carries is still held to the
// project, as every time a call places in it is.
void SwitchOver(H& h, const A& a, int layoutType) {
  InProject(h, a, 0);
  h.OnSwitchOver(layoutType);
}

// The UI's complete message set. The switch-overs differ only in their layout type. Every
// value is read through its row of the inventory of values from outside (QVTNCallValues()),
// which gives its kind, its bounds and what happens outside them: every time a call carries
// is read with Time() or Duration() (a seek's with SeekTime(), what it places in the project,
// a caption's start included, with ProjectTime()), so a time outside the talk or the project
// is refused in words before the call runs; so are codes outside their sets (a title's
// place, a quality, a capture mode). The first member of the updates and deletes of titles,
// lower thirds and captions is the start of the entry to change, which is looked up.
const CallRow kCalls[] = {
    // Application and project.
    {"OnInitialized", -1, [](H& h, const A&) { h.OnInitialized(); }},
    {"OnSwfVisible", -1, [](H& h, const A&) { h.OnSwfVisible(); }},
    {"OnClose", 1, [](H& h, const A& a) { h.OnClose(a.SaturatedInt(0)); }},
    {"OnError", 1,
     [](H& h, const A& a) { h.OnError(QVTNException(a.Text(0), __FILE__, __LINE__)); }},
    {"OnOpenProject", 1, [](H& h, const A& a) { h.OnOpenProject(a.AbsolutePath(0)); },
     kAnyTime, kRefusedDuringSpeech},
    {"OnCloseProject", 1, [](H& h, const A& a) { h.OnCloseProject(a.SaturatedInt(0)); },
     kOpenProject, kRefusedDuringSpeech},
    {"OnRenameProject", 2,
     [](H& h, const A& a) { h.OnRenameProject(a.Text(0), a.Bool(1)); },
     kOpenProject, kRefusedDuringSpeech},
    {"OnDeleteProject", 1, [](H& h, const A& a) { h.OnDeleteProject(a.Text(0)); }, kAnyTime,
     kRefusedDuringSpeech},
    // Recording.
    {"OnReadyForCapture", 5,
     [](H& h, const A& a) {
       // A recording added to a project needs one open; a new project's does not.
       const int recordAtMS = a.Time(0);
       if (a.Bool(1)) h.RequireOpenProject();
       h.OnReadyForCapture(recordAtMS, a.Bool(1), a.Text(2), a.Text(3), a.Bool(4));
     },
     kAnyTime, kRefusedDuringSpeech},
    {"OnStartCapture", -1, [](H& h, const A&) { h.OnStartCapture(); }},
    {"OnCancelRecord", 1, [](H& h, const A& a) { h.OnCancelRecord(a.Bool(0)); }},
    // Playback and preview.
    {"OnPlay", -1, [](H& h, const A&) { h.OnPlay(); }, kOpenProject},
    {"OnPause", -1, [](H& h, const A&) { h.OnPause(); }},
    {"OnStop", -1, [](H& h, const A&) { h.OnPause(); }},
    {"OnSeek", 1, [](H& h, const A& a) { h.OnSeek(a.SeekTime(0)); }, kOpenProject},
    {"OnSeekStart", -1, [](H& h, const A&) { h.OnSeekStart(); }, kOpenProject},
    {"OnSeekEnd", -1, [](H& h, const A&) { h.OnSeekEnd(); }, kOpenProject},
    {"OnPanZoomPreviewChange", 1, [](H& h, const A& a) { h.OnPanZoomPreviewChange(a.Bool(0)); }},
    {"onRefreshVideoPlayer", -1, [](H& h, const A&) { h.onRefreshVideoPlayer(); }},
    {"OnBackFromPublishOptions", -1, [](H& h, const A&) { h.OnBackFromPublishOptions(); }},
    // Editing.
    {"OnSwitchOverPresenterOnly", 1, [](H& h, const A& a) { SwitchOver(h, a, 0); }, kOpenProject},
    {"OnSwitchOverPresentationOnly", 1, [](H& h, const A& a) { SwitchOver(h, a, 1); },
     kOpenProject},
    {"OnSwitchOverPresenterLeft", 1, [](H& h, const A& a) { SwitchOver(h, a, 2); }, kOpenProject},
    {"OnSwitchOverPresenterRight", 1, [](H& h, const A& a) { SwitchOver(h, a, 3); }, kOpenProject},
    {"OnSwitchOverPipLeft", 1, [](H& h, const A& a) { SwitchOver(h, a, 4); }, kOpenProject},
    {"OnSwitchOverPipRight", 1, [](H& h, const A& a) { SwitchOver(h, a, 5); }, kOpenProject},
    {"OnSwitchoverToggle", -1, [](H& h, const A&) { h.OnSwitchoverToggle(); }, kOpenProject},
    {"OnTrimStartMarker", 1,
     [](H& h, const A& a) { h.OnTrimStartMarker(InProject(h, a, 0)); }, kOpenProject},
    {"OnTrimEndMarker", 1,
     [](H& h, const A& a) { h.OnTrimEndMarker(InProject(h, a, 0)); }, kOpenProject},
    {"OnTrimUpdateStart", -1, [](H& h, const A&) { h.OnSeekStart(); }, kOpenProject},
    {"OnTrimUpdateEnd", 3,
     [](H& h, const A& a) {
       const int newStartMS = InProject(h, a, 1);
       h.OnTrimUpdateEnd(a.Time(0), newStartMS, a.Duration(1, 2));
     }, kOpenProject},
    {"OnTrimEntryDelete", 1, [](H& h, const A& a) { h.OnTrimEntryDelete(a.Time(0)); }, kOpenProject},
    {"OnPresentationPanZoomChange", 6,
     [](H& h, const A& a) {
       const PanZoomKey k(h, a);
       h.OnPresentationPanZoomChange(k.timeMS, k.x, k.y, k.zoom, k.speed, k.scale);
     }, kOpenProject},
    {"OnPresentationPanZoomChangeStart", 6,
     [](H& h, const A& a) {
       const PanZoomKey k(h, a);
       h.OnPresentationPanZoomChangeStart(k.timeMS, k.x, k.y, k.zoom, k.speed, k.scale);
     }, kOpenProject},
    {"OnPresentationPanZoomChangeEnd", -1,
     [](H& h, const A&) { h.OnPanZoomChangeEnd(); },
     kOpenProject},
    {"OnPresenterPanZoomChange", 6,
     [](H& h, const A& a) {
       const PanZoomKey k(h, a);
       h.OnPresenterPanZoomChange(k.timeMS, k.x, k.y, k.zoom, k.speed, k.scale);
     }, kOpenProject},
    {"OnPresenterPanZoomChangeStart", 6,
     [](H& h, const A& a) {
       const PanZoomKey k(h, a);
       h.OnPresenterPanZoomChangeStart(k.timeMS, k.x, k.y, k.zoom, k.speed, k.scale);
     }, kOpenProject},
    {"OnPresenterPanZoomChangeEnd", -1,
     [](H& h, const A&) { h.OnPanZoomChangeEnd(); },
     kOpenProject},
    {"deleteAnnotation", 1, [](H& h, const A& a) { h.deleteAnnotation(a.Id(0)); }, kOpenProject},
    {"OnUndo", -1, [](H& h, const A&) { h.OnUndo(); }, kOpenProject},
    // Text entries.
    {"OnLowerThirdEntryAdd", 4,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 0);
       h.OnLowerThirdEntryAdd(startMS, a.Duration(0, 1), a.StorableText(2), a.StorableText(3));
     }, kOpenProject},
    {"OnLowerThirdEntryUpdate", 5,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 1);
       h.OnLowerThirdEntryUpdate(a.Int(0), startMS, a.Duration(1, 2), a.StorableText(3),
                                 a.StorableText(4));
     }, kOpenProject},
    {"OnLowerThirdEntryDelete", 1,
     [](H& h, const A& a) { h.OnLowerThirdEntryDelete(a.Int(0)); },
     kOpenProject},
    {"OnTitleTextEntryAdd", 4,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 0);
       h.OnTitleTextEntryAdd(startMS, a.Duration(0, 1), a.StorableText(2), a.Int(3));
     }, kOpenProject},
    {"OnTitleTextEntryUpdate", 5,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 1);
       h.OnTitleTextEntryUpdate(a.Int(0), startMS, a.Duration(1, 2), a.StorableText(3),
                                a.Int(4));
     }, kOpenProject},
    {"OnTitleTextEntryDelete", 1,
     [](H& h, const A& a) { h.OnTitleTextEntryDelete(a.Int(0)); },
     kOpenProject},
    {"OnClosedCaptionAdd", 5,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 1);
       h.OnClosedCaptionAdd(a.Int(0), startMS, a.Duration(1, 2), a.TextIfString(3),
                            CaptionRecording(h, a, 4));
     }, kOpenProject, kRefusedDuringSpeech},
    {"OnClosedCaptionUpdate", 6,
     [](H& h, const A& a) {
       const int startMS = InProject(h, a, 1);
       h.OnClosedCaptionUpdate(a.Int(0), startMS, a.Duration(1, 2), a.TextIfString(3),
                               CaptionRecording(h, a, 4));
       if (a.Bool(5)) h.onMsgGenerateClosedCaptionFile();
     }, kOpenProject, kRefusedDuringSpeech},
    {"OnClosedCaptionDelete", 1,
     [](H& h, const A& a) { h.OnClosedCaptionDelete(a.Int(0)); },
     kOpenProject, kRefusedDuringSpeech},
    // Captions and speech-to-text.
    {"OnMakeCaptionsFromSpeech", 1,
     [](H& h, const A& a) { h.OnMakeCaptionsFromSpeech(a.Bool(0)); }, kOpenProject,
     kRefusedDuringSpeech},
    {"OnCancelCaptionsFromSpeech", -1, [](H& h, const A&) { h.OnCancelCaptionsFromSpeech(); }},
    {"OnSTTRequest", 1, [](H& h, const A& a) { h.OnSTTRequest(a.Bool(0)); }, kOpenProject,
     kRefusedDuringSpeech},
    {"onRegenerateVideoClosedCaption", -1,
     [](H& h, const A&) { h.onRegenerateVideoClosedCaption(); }, kOpenProject,
     kRefusedDuringSpeech},
    {"onMsgGenerateClosedCaptionFile", -1,
     [](H& h, const A&) { h.onMsgGenerateClosedCaptionFile(); }, kOpenProject},
    {"OnSaveClosedCaptionScriptFile", 2,
     [](H& h, const A& a) {
       h.OnSaveClosedCaptionScriptFile(a.AbsolutePathOrNone(0), a.Bool(1));
     },
     kOpenProject, kRefusedDuringSpeech},
    {"OnSetClosedCaptionState", 1,
     [](H& h, const A& a) { h.OnSetClosedCaptionState(a.Bool(0)); },
     kOpenProject},
    {"OnGenerateSubtitleFile", -1,
     [](H& h, const A&) { h.OnGenerateSubtitleFile(); },
     kOpenProject},
    // Preferences, devices and branding.
    {"OnSetIsEditorInTrimMode", 1, [](H& h, const A& a) { h.OnSetIsEditorInTrimMode(a.Bool(0)); }},
    {"OnIncludeMouse", 1, [](H& h, const A& a) { h.OnIncludeMouse(a.Bool(0)); }},
    {"OnPublishQualityChanged", 1, [](H& h, const A& a) { h.OnPublishQualityChanged(a.Int(0)); }},
    {"OnPublishBasePathChanged", 1,
     [](H& h, const A& a) { h.OnPublishBasePathChanged(a.AbsolutePath(0)); }},
    {"OnAutoColorChanged", 1, [](H& h, const A& a) { h.OnAutoColorChanged(a.Bool(0)); }},
    {"OnAutoContrastChanged", 1, [](H& h, const A& a) { h.OnAutoContrastChanged(a.Bool(0)); }},
    {"OnAutoToneChanged", 1, [](H& h, const A& a) { h.OnAutoToneChanged(a.Bool(0)); }},
    {"OnNoiseReduceChanged", 1, [](H& h, const A& a) { h.OnNoiseReduceChanged(a.Bool(0)); }},
    {"OnRecordingPreferencesChanged", 5,
     [](H& h, const A& a) {
       h.OnRecordingPreferencesChanged(a.Int(0), a.Text(1), a.Text(2), a.AbsolutePath(3),
                                       a.Bool(4));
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
    {"GetMicVolume", 1, [](H& h, const A& a) { h.GetMicVolume(Microphone(h, a, 0)); }},
    {"SetMicVolume", 2,
     [](H& h, const A& a) { h.SetMicVolume(Microphone(h, a, 0), a.Int(1)); }},
    {"OnBrandingVideoChanged", 6,
     [](H& h, const A& a) {
       h.OnBrandingVideoChanged(a.Bool(0), a.ThemeOrAbsolutePath(1), a.Bool(2),
                                a.ThemeOrAbsolutePath(3), a.Bool(4), a.ThemeOrAbsolutePath(5));
     },
     kOpenProject},
    {"OnBrandingIconChanged", 4,
     [](H& h, const A& a) {
       h.OnBrandingIconChanged(a.Bool(0), a.AbsolutePathOrNone(1), a.Bool(2),
                               a.AbsolutePathOrNone(3));
     }},
    // Publishing and sharing.
    {"OnSetPublishMode", 1, [](H& h, const A& a) { h.OnSetPublishMode(a.Text(0)); }, kOpenProject},
    {"OnPublish", -1, [](H& h, const A&) { h.OnPublish(); }, kOpenProject, kRefusedDuringSpeech},
    {"OnPublishCancel", -1, [](H& h, const A&) { h.OnPublishCancel(); }},
    {"OnPublishOpen", -1, [](H& h, const A&) { h.OnPublishOpen(); }, kOpenProject},
    {"OnExportToPPT", -1, [](H& h, const A&) { h.OnExportToPPT(); }, kOpenProject},
    {"OnAssemblonUpload", 5,
     [](H& h, const A& a) {
       h.OnAssemblonUpload(a.Text(0), a.Text(1), a.Text(2), a.Bool(3), a.Bool(4));
     }, kOpenProject},
    {"OnCancelAssemblonUpload", -1, [](H& h, const A&) { h.OnCancelAssemblonUpload(); }},
    {"OnLaunchSocialShare", 1,
     [](H& h, const A& a) { h.OnLaunchSocialShare(a.Int(0)); },
     kOpenProject},
    // Saving, diagnostics and usage analytics.
    {"OnSaveProject", -1, [](H& h, const A&) { h.OnSaveProject(); }, kOpenProject},
    {"OpenBeaconryDialog", -1,
     [](H& h, const A&) { h.GetContext().GetBeaconry().ShowOptIn(nullptr); }},
    {"OnMsgLogBeaconry", 3,
     [](H& h, const A& a) { h.OnMsgLogBeaconry(a.Text(0), a.Text(1), a.Text(2)); }},
    {"OnGenerateDumpZipFile", -1, [](H& h, const A&) { h.OnGenerateDumpZipFile(); }},
    {"OnSendDiagLogs", -1, [](H& h, const A&) { h.OnSendDiagLogs(); }},
    {"OnSaveDiagLogs", 1, [](H& h, const A& a) { h.OnSaveDiagLogs(a.AbsolutePath(0)); }},
};

}  // namespace

QVTNUIExtIntCallable::QVTNUIExtIntCallable(QVTNUIEventHandler* handler) : m_handler(handler) {}

std::vector<std::pair<std::string, int>> QVTNUIExtIntCallable::CallsForTesting() {
  std::vector<std::pair<std::string, int>> calls;
  for (const CallRow& row : kCalls) calls.emplace_back(row.name, row.members);
  return calls;
}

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
    // The shape first: a malformed call is the page's fault whether a project is open or not.
    const QVTNCallArguments args = row.members < 0
                                       ? QVTNCallArguments()
                                       : QVTNCallArguments(call, static_cast<size_t>(row.members));
    if (row.needs == kOpenProject) m_handler->RequireOpenProject();
    if (row.speech == kRefusedDuringSpeech) m_handler->RefuseWhileMakingCaptions();
    row.run(*m_handler, args);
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
