// The start-up and project life-cycle handlers: the movie's start-up data, opening, closing,
// renaming, deleting and saving projects, and the open project's state sent to the movie.
#include "QVTNUIEventHandler.h"

#include "IQVTNApplicationNotifier.h"
#include "renderer/IQVTNVideoPlayer.h"
#include "renderer/QVTNVideoRendererState.h"
#include "QVTNDOMHostObjectCommunicator.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"
#include "tenareccore/project/QVTNRecordingMediaEnds.h"
#include "tenareccore/project/QVTNUndoManager.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <iostream>
#include <string>

namespace {

const char* const kCaptionFileName = "ClosedCaption.txt";
const char* const kManifestFileName = "tnmanifest.xml";
constexpr size_t kLongestFolderNameBytes = 255;

// A new project name becomes one folder beside the old one: nothing that would name another
// place (a separator, "." or "..", nothing at all), that no folder name should hold, or that
// would hide the folder (a leading dot), so the project vanished from the person's view.
bool IsPlainFolderName(const QVString& name) {
  const std::string utf8 = name.GetUTF8String();
  if (utf8.empty() || utf8[0] == '.') return false;
  for (const unsigned char c : utf8) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Only a project folder is ever deleted: an absolute path that holds a project manifest.
bool IsProjectFolder(const QVString& path) {
  const QVPath folder(path);
  if (!folder.IsAbsolute()) return false;
  return QVFileUtil::Exists(QVFile(QVFile(folder), QVString(kManifestFileName)).GetPath());
}

}  // namespace

void QVTNUIEventHandler::OnInitialized() {
  if (m_resourceStrings == nullptr) QVTN_THROW("kQVErrorInternal");
  IQVTNContext& context = GetContext();
  const QVString languageID = context.GetLanguageID();
  m_formatter.SendFunctionCall("setLanguageID", languageID);
  m_formatter.SendFunctionCall("setHelpBaseURL", QVTNUtils::ConstructHelpBaseURL(languageID));
  m_formatter.SendFunctionCall("setIsDiagnosticMode", context.IsDiagnosticMode() ? 1 : 0);
  m_formatter.SendFunctionCall("setIsBeaconryEnabled", context.IsBeaconryEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setIsAdditionalRecordingEnabled",
                               context.IsAdditionalRecordingEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setBuildVersion", QVTNUtils::GetFourDigitAppVersionNumber());
  m_formatter.SendFunctionCall("setResourceString", *m_resourceStrings);
  m_formatter.SendApplicationPreferences();
  m_formatter.SendFunctionCall("setRecentProjectsFolder",
                               context.GetApplicationPreferences().m_projectBasePath);
  m_formatter.SendRecentProjectList();
  m_formatter.SendFunctionCall("setLogEnabled", context.IsLogEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setCameraMinFps",
                               static_cast<int>(context.GetRecordingParams().m_presenterMinFPS));
  m_formatter.SendFunctionCall("setAppType", QVTNUtils::AppTypeEnumToString(context.GetAppType()));
  m_formatter.SendBrandVideoNames();
  m_formatter.SendDevices();
  // A page that loads later (a reload, another tab) is told what runs now instead; the
  // running recording's mark is no interrupted recording.
  if (m_startedUp) {
    const bool calledOff = CallOffLostCountdown();
    SendCurrentState();
    if (calledOff) m_formatter.SendFunctionCall("onRecordingCalledOff");
    return;
  }
  m_startedUp = true;
  // The project whose recording the application's last end cut off is offered once.
  const QVString interrupted = m_controller->TakeInterruptedRecording();
  if (!interrupted.IsEmpty()) m_formatter.SendFunctionCall("offerInterruptedRecording", interrupted);
  // The cloud threads start only once the movie has everything it needs.
  if (context.GetAppType() == kQVTNAppTypeCloudClient) {
    m_controller->GetCloudService().StartService();
  }
}

void QVTNUIEventHandler::SendCurrentState() {
  // A running recording: the project it records, as the first page shows it; the page reads
  // the clock itself.
  if (m_controller->GetRecordingState() == QVTN::kRecording) {
    SendRecordedProject();
    return;
  }
  if (m_controller->GetRecordingState() != QVTN::kIdle) return;
  if (!IsProjectOpen()) return;
  // The new page mirrors the captions held (the project state carries them).
  if (m_recordingPaused) {
    SendProjectState(false);
    SendRecordingPaused();
    return;
  }
  SendProjectState(true);
  // Speech to text under way: the new page shows its run and can cancel it.
  int percent = 0;
  if (m_controller->PollCaptionsFromSpeech(percent) == QVTN::SpeechToTextState::kRunning) {
    SendSpeechToTextProgress(percent);
  }
  if (m_renderer == nullptr) return;
  // The new page starts with the player paused: it has no part of the playback so far.
  if (RendererState() == kQVTNVideoRendererPlaying) m_renderer->Pause();
  m_formatter.SendCCState();
  m_formatter.SendFunctionCall("setMediaPlayerState", 1, 0);
  OnPlayheadChanged();
  // A publish under way: its reports so far, timed from its start, so that the new page says
  // the time left as the first one does; its end reaches the page as usual.
  if (IsPublishing()) SendPublishProgressSoFar();
}

void QVTNUIEventHandler::OnSwfVisible() {
  // A page loaded during a recording leaves the window where the recording put it (out of
  // the picture, in the tray).
  if (m_controller->GetRecordingState() == QVTN::kRecording) return;
  m_notifier->OnUIVisible();
}

void QVTNUIEventHandler::OnClose(int editTimeMS) {
  EndRecordingBeforeLeaving(true);
  LogProjectInformation(editTimeMS);
  m_notifier->OnAppClose();
}

void QVTNUIEventHandler::OnOpenProject(const QVString& folder) {
  RefuseWhilePublishing();
  // A folder that is not there is refused before the open project is closed, which stays
  // as it was, its preview and its undo steps with it (a reopen would start them afresh).
  if (!QVFile(QVPath(folder)).Exists()) QVTN_THROW("kQVTNExceptionProjectNotFound");
  // A folder that does not open leaves the project that was open before as it was: it is
  // opened again under a fresh controller, its state and editor with it.
  const QVString previousFolder =
      IsProjectOpen() ? GetContext().GetProjectFolder().GetPathString() : QVString();
  // Its undo step goes through that reopen too: an open removes the step it finds, as one a
  // killed run left. Read now, not at the reopen: the failed open may be of this very
  // folder, and may have removed the file before it failed.
  const std::string undoStep =
      IsProjectOpen() ? m_controller->GetUndoManager().SnapshotBytes() : std::string();
  EndRecordingBeforeLeaving(false);
  m_recordingPaused = false;
  m_notifier->ReInitializeQVTN();
  try {
    OpenAndTakeIn(folder);
  } catch (...) {
    ReopenAfterFailedOpen(previousFolder, undoStep);
    throw;
  }
  IQVTNContext& context = GetContext();
  if (context.GetCmdOptions().m_sttRequested) {
    SetMediaPlayerState(true, 1);
    return;
  }
  SendProjectState(true);
  m_notifier->CreateRendererConditional();
}

void QVTNUIEventHandler::OpenAndTakeIn(const QVString& folder) {
  m_controller->OpenProject(folder);
  IQVTNContext& context = GetContext();
  for (const QVTNException& leftOut : m_controller->TakeLeftOutAtOpen()) {
    TellLeftOut(leftOut, false);
  }
  // A recording file cut short (a full disk, a crash) still opens: its last picture or
  // silence stands to the clip's end, and the person reads which file and for how long.
  for (const QVTNException& early : QVTNFindMediaEndingEarly(context)) {
    TellLeftOut(early, false);
  }
  // The captions are held from the open on, before any preview: a caption added then is
  // checked against them, and the page lists them as it gets the project. A console publish
  // goes without them, as it always has; speech to text and a cloud worker need them.
  LoadCaptionFile(!QVTNUtils::IsHeadlessMode(context.GetAppMode()) ||
                  context.GetCmdOptions().m_sttRequested ||
                  context.GetAppType() == kQVTNAppTypeCloudWorker);
}

bool QVTNUIEventHandler::LoadCaptionFile(bool read) {
  IQVTNContext& context = GetContext();
  const QVString captionFile =
      QVFile(context.GetProjectFolder(), QVString(kCaptionFileName)).GetPathString();
  // The caption file is read whole on this thread: a pipe in its place, or a huge file, is
  // left unread and the person told why; the project still opens.
  try {
    QVTNUtils::CheckWholeFile(QVPath(captionFile), QVTNUtils::kLargestCaptionFileBytes,
                              "kQVTNCaptionFileNotRegular", "kQVTNCaptionFileTooLarge");
  } catch (const QVTNException& refused) {
    // A cloud worker's publish shows the captions it reads here: without them the video
    // would lack what the project shows, so that run fails, in the same words.
    TellLeftOut(refused, context.GetAppType() == kQVTNAppTypeCloudWorker &&
                             context.GetClosedCaptionEnabled());
    return false;
  }
  if (!read) return false;
  const bool found = m_controller->OnProcessProjectCCFile(captionFile);
  for (const QVTNException& leftOut : m_controller->TakeCaptionLinesLeftOut()) {
    TellLeftOut(leftOut, false);
  }
  return found;
}

void QVTNUIEventHandler::TellLeftOut(const QVTNException& leftOut, bool needed) {
  // An error ends a run without interface; any other of its work (a speech-to-text run
  // makes the captions anew, a publish goes without the branding clip) goes on, and the
  // person reads why.
  if (!QVTNUtils::IsHeadlessMode(GetContext().GetAppMode()) || needed) {
    OnError(leftOut);
    return;
  }
  const std::string words = WordsOf(leftOut).GetUTF8String();
  QV_LOG("OnOpenProject: opened without a part: %s", words.c_str());
  std::cerr << words << std::endl;
}

void QVTNUIEventHandler::ReopenAfterFailedOpen(const QVString& folder,
                                               const std::string& undoStep) {
  // The failed controller holds the folder it was given (and may hold part of it): every
  // later call would act on that path as if it were the project, a rename would move it.
  m_notifier->ReInitializeQVTN();
  if (folder.IsEmpty()) return;
  try {
    OpenAndTakeIn(folder);
    m_controller->GetUndoManager().TakeBackSnapshot(undoStep);
    SendProjectState(true);
    m_notifier->CreateRendererConditional();
  } catch (const QVTNException& e) {
    // Gone meanwhile: no project is open; the first failure is the one reported, and the
    // page, which still shows that project, is given the empty one.
    QV_LOG("OnOpenProject: the previous project did not open again: %s",
           e.GetReason().GetUTF8String().c_str());
    m_notifier->ReInitializeQVTN();
    SendProjectState(false);
  }
}

void QVTNUIEventHandler::OnCloseProject(int editTimeMS) {
  RefuseWhilePublishing();
  LogProjectInformation(editTimeMS);
  m_notifier->CloseRenderer();
  ClearUndoState();
  m_controller->OnCloseProject();
  m_projectClosed = true;
  m_recordingPaused = false;
}

void QVTNUIEventHandler::OnRenameProject(const QVString& newName, bool showEditor) {
  RefuseWhilePublishing();
  // Refused before anything changes: such a name would move the project out of its folder
  // or nest it. The name is what is wrong, not the folder's permissions.
  if (!IsPlainFolderName(newName)) QVTN_THROW("kQVTNProjectNameInvalidError");
  // The file system's limit for one folder name, in bytes: a longer one fails the move, which
  // would be reported as a matter of permissions.
  if (newName.GetUTF8String().size() > kLongestFolderNameBytes) {
    QVTN_THROW("kQVTNProjectNameTooLong");
  }
  // The folder's path goes into the preferences and the recent list: one those files cannot
  // store would fail every later save, and the project would not open again.
  if (!QVTNUtils::IsStorablePath(newName)) QVTN_THROW("kQVTNProjectNameNotStorable");

  EndRecordingBeforeLeaving(false);
  m_controller->SaveProject();
  const QVFile oldFolder = GetContext().GetProjectFolder();
  const QVFile target(oldFolder.GetParent(), newName);
  if (QVFileUtil::Exists(target.GetPath())) QVTN_THROW("kQVTNProjectRenameFolderExistsError");
  const QVString guid = GetContext().GetProjectGUID();

  m_notifier->CloseRenderer();
  m_controller->PurgeCurrProjFromRecentProjList();
  m_notifier->ReInitializeQVTN();

  QVTNCloudManagerService& cloud = m_controller->GetCloudService();
  QVTNCloudModelManager& model = cloud.GetModelManager();
  QVTNCloudProject record = model.GetCloudProjectForGuid(guid);
  const bool cloudClient = GetContext().GetAppType() == kQVTNAppTypeCloudClient;
  if (cloudClient) {
    model.DeleteCloudProject(record, true);
    cloud.Pause(true);
  }

  if (!QVFileUtil::MoveFile(oldFolder.GetPath(), target.GetPath(), false)) {
    if (cloudClient) {
      model.AddOrUpdateCloudProject(record);
      cloud.Resume();
    }
    OpenAndTakeIn(oldFolder.GetPathString());
    SendProjectState(true);
    if (showEditor) m_notifier->CreateRendererConditional();
    QVTN_THROW("kQVTNProjectRenameError");
  }

  // The cloud's record and jobs follow the folder, whether or not the project opens there.
  const auto followInCloud = [&](const QVString& name) {
    if (!cloudClient) return;
    record.m_path = target.GetPathString();
    record.m_name = name;
    model.AddOrUpdateCloudProject(record);
    for (QVTNCloudJobRequest request :
         model.GetAllCloudJobRequestsForProject(record.m_guid, kCloudJobTypeNone)) {
      request.m_projectFolder = target;
      model.UpdateCloudJobRequest(request);
    }
    cloud.Resume();
  };
  try {
    OpenAndTakeIn(target.GetPathString());
  } catch (...) {
    // The project is whole in its new folder but not open: the person is told where it is
    // and why it did not open, rather than the open's own error, which would leave them
    // looking for it under its old name.
    const QVString why = DescribeCurrentException();
    m_notifier->ReInitializeQVTN();
    SendProjectState(false);
    followInCloud(newName);
    QVTNException renamed("kQVTNProjectRenamedButNotOpened", __FILE__, __LINE__);
    renamed.SetDetail(QVString(("Its folder is now '" + target.GetPathString().GetUTF8String() +
                                "'. Opening it there failed: " + why.GetUTF8String())
                                   .c_str()));
    throw renamed;
  }
  SendProjectState(true);
  followInCloud(GetContext().GetProjectName());
  if (showEditor) m_notifier->CreateRendererConditional();
}

void QVTNUIEventHandler::OnDeleteProject(const QVString& guid) {
  // No GUID names the open project alone; with none open it names nothing to delete.
  if (guid.IsEmpty()) RequireOpenProject();
  // A project the cloud list does not hold (one made on this desktop) is known by the open
  // project's folder.
  QVString openFolder;
  if (guid == GetContext().GetProjectGUID()) {
    if (!guid.IsEmpty()) openFolder = GetContext().GetProjectFolder().GetPathString();
    OnCloseProject(0);
    m_controller->PurgeCurrProjFromRecentProjList();
  }
  QVTNCloudModelManager& model = m_controller->GetCloudService().GetModelManager();
  const QVTNCloudProject record = model.GetCloudProjectForGuid(guid);
  model.DeleteCloudProject(record, true);
  QVTNCloudUtils::SleepMS(100);
  const QVString path = record.m_path.IsEmpty() ? openFolder : record.m_path;

  // The path is deleted recursively, so anything but a project folder (an unknown GUID gives
  // an empty path) is left alone and reported as a failed delete.
  if (!IsProjectFolder(path)) {
    OnErrorMessage("kQVTNProjectRenameError");
    return;
  }
  const QVPath folder(path);
  if (QVFileUtil::DeleteDirectory(folder, false)) return;
  QVTNCloudUtils::SleepMS(200);
  if (!QVFileUtil::DeleteDirectory(folder, false)) OnErrorMessage("kQVTNProjectRenameError");
}

QVString QVTNUIEventHandler::WordsOf(const QVTNException& exception) {
  QVString words = QVTNUtils::GetDictErr(exception.GetReason());
  if (!exception.GetDetail().IsEmpty()) {
    words += " ";
    words += exception.GetDetail();
  }
  return words;
}

QVString QVTNUIEventHandler::DescribeCurrentException() {
  try {
    throw;
  } catch (const QVTNException& e) {
    return WordsOf(e);
  } catch (...) {
    return QVTNUtils::GetDictErr(QVString("kQVErrorInternal"));
  }
}

// A closed project is not written again: its GUID is gone (the manifest would lose it) and
// its folder may be too.
void QVTNUIEventHandler::OnSaveProject() {
  if (m_projectClosed) {
    m_controller->SavePreferences();
    return;
  }
  m_controller->SaveProject();
}

void QVTNUIEventHandler::SavePreferences() { m_controller->SavePreferences(); }

void QVTNUIEventHandler::SendProjectState(bool ready) {
  IQVTNContext& context = GetContext();
  m_formatter.SendFunctionCall("setProjectName", context.GetProjectName());
  m_formatter.SendFunctionCall("setProjectGUID", context.GetProjectGUID());
  SendProjectTimeline();
  m_formatter.SendFunctionCall("setProjectVideoSources", context.HasPresentation() ? 1 : 0,
                               context.HasPresenter() ? 1 : 0);
  const QVUINTSize& project = context.GetProjectVideoSize();
  m_formatter.SendFunctionCall("setProjectVidSize", static_cast<int>(project.width),
                               static_cast<int>(project.height));
  const QVUINTSize& presentation = context.GetPresentationVideoSize();
  m_formatter.SendFunctionCall("setPresentationVidSize", static_cast<int>(presentation.width),
                               static_cast<int>(presentation.height));
  const QVUINTSize& presenter = context.GetPresenterVideoSize();
  m_formatter.SendFunctionCall("setPresenterVidSize", static_cast<int>(presenter.width),
                               static_cast<int>(presenter.height));
  m_formatter.SendFunctionCall("setIncludeMouse", context.GetIncludeMouse() ? 1 : 0);
  m_formatter.SendFunctionCall("setPublishQuality", static_cast<int>(context.GetPublishQuality()));
  m_formatter.SendFunctionCall("setAutoColorEnabled", context.GetAutoColorEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setAutoContrastEnabled", context.GetAutoContrastEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setAutoToneEnabled", context.GetAutoToneEnabled() ? 1 : 0);
  m_formatter.SendFunctionCall("setAdaptiveNoiseReductionEnabled",
                               context.GetAdaptiveNoiseReductionEnabled() ? 1 : 0);
  // The page lists the captions held, and takes new ones only once it has them.
  m_formatter.SendClosedCaptionEntries();
  if (ready) m_formatter.SendFunctionCall("setProjectReady");
  m_formatter.SendRecentProjectList();
}

void QVTNUIEventHandler::SendProjectTimeline() {
  IQVTNContext& context = GetContext();
  m_formatter.SendFunctionCall("setProjectDuration", static_cast<int>(context.GetProjectDuration()));
  m_formatter.SendFunctionCall("setProjectPlayhead", static_cast<int>(context.GetProjectPlayhead()));
  m_formatter.SendBrandingInfo();
  m_formatter.SendAnnotations();
  m_formatter.SendSwitchOverEntries();
  m_formatter.SendLowerThirdEntries();
  m_formatter.SendTitleTextEntries();
  m_formatter.SendTrimEntries();
  m_formatter.SendPanZoomEntries();
  m_formatter.SendTriggerEntries();
}

void QVTNUIEventHandler::SetMediaPlayerState(bool player, int value) {
  // The thumbnail is handed over to the host objects; without them it is not made.
  if (m_domCommunicator != nullptr) {
    void* thumbnail = nullptr;
    int length = 0;
    if (CanRender()) m_renderer->GetAudioThumbnail(&thumbnail, &length);
    m_domCommunicator->SetAudioThumbnail(thumbnail, length);
  }
  m_controller->SetIsNewRecording(false);
  m_formatter.SendCCState();
  m_formatter.SendFunctionCall("setMediaPlayerState", player ? 1 : 0, value);
}

void QVTNUIEventHandler::RequestAppCloseConditional() {
  m_formatter.SendFunctionCall("requestAppCloseConditional");
}

void QVTNUIEventHandler::OnProjectPreparationError() {
  m_formatter.SendFunctionCall("setProjectPreparationFailed");
}

void QVTNUIEventHandler::OnUpdateRecentProjectsList() { m_formatter.SendRecentProjectList(); }

void QVTNUIEventHandler::ShowInfoDialog(const QVString& text, bool flag, int number) {
  m_formatter.ShowInfoDialog(text, flag, number);
}

void QVTNUIEventHandler::LogProjectInformation(int editTimeMS) {
  IQVTNContext& context = GetContext();
  const QVString& guid = context.GetProjectGUID();
  if (guid.IsEmpty()) return;
  const std::string texts[] = {
      guid.GetUTF8String(),
      std::to_string(editTimeMS / 1000),
      std::to_string(context.GetProjectDuration() / 1000),
      std::to_string(context.GetPresentationPanZoomsManager().GetEntries().size()),
      std::to_string(context.GetPresenterPanZoomsManager().GetEntries().size()),
      std::to_string(context.GetTrimEntries().size()),
  };
  const IQVBeaconryCallback::EventPairs pairs = {
      {"ProjectID", texts[0].c_str()},
      {"EditTime", texts[1].c_str()},
      {"Duration", texts[2].c_str()},
      {"PresentationPanZoomCount", texts[3].c_str()},
      {"PresenterPanZoomCount", texts[4].c_str()},
      {"TrimCount", texts[5].c_str()},
      {nullptr, nullptr},
  };
  context.GetBeaconry().LogEventGroup("Project Information", "Project Information",
                                      "Project Information", pairs);
}
