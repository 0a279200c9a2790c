// The one object behind every call the UI (or the console) makes into the core, and the
// sender of the core's notifications to it. The UI core makes exactly one, keeps it for its
// whole life and rebinds it whenever the controller or the renderer is replaced. Everything
// runs on the user-interface thread.
#pragma once

#include "QVTNEIFormatter.h"
#include "TenarecUICoreExport.h"

#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

#include "QVReal.h"
#include "QVString.h"

#include <cstdint>
#include <string>

class IQVCustomExceptionHandler;
class IQVEICaller;
class IQVTNApplicationNotifier;
class IQVTNContext;
class IQVTNVideoPlayer;
class QVAssemblonUploader;
class QVTN;
class QVTNAssemblonStatus;
class QVTNAudioImportProgressCallBack;
class QVTNCloudError;
class QVTNCloudJob;
class QVTNDOMHostObjectCommunicator;
class QVTNException;
class QVTNRecordingParams;
class TNResolutionManager;
class TNSystemTrayHelper;

class TENARECUICORE_EXPORT QVTNUIEventHandler {
 public:
  // Every reference must outlive the handler; the controller may be replaced later.
  QVTNUIEventHandler(IQVTNApplicationNotifier& notifier, IQVEICaller& caller,
                     IQVCustomExceptionHandler& exceptionHandler, QVTN& controller,
                     TNSystemTrayHelper& trayHelper, QVTNDOMHostObjectCommunicator& domCommunicator);
  ~QVTNUIEventHandler();
  QVTNUIEventHandler(const QVTNUIEventHandler&) = delete;
  QVTNUIEventHandler& operator=(const QVTNUIEventHandler&) = delete;

  // ---- Binding ----
  // The UI's resource-string XML; kept by the caller for the handler's life.
  void SetResourceStrings(const QVString* resourceStrings);
  // Null after the renderer was deleted: stops both live-editing timers.
  void SetVideoRenderer(IQVTNVideoPlayer* renderer);
  // Null before the host objects are deleted: stops both live-editing timers (they read
  // the live values), after which nothing reads or hands over anything through them.
  void SetDOMCommunicator(QVTNDOMHostObjectCommunicator* communicator);
  // Null raises "kQVErrorInternal" and keeps the current controller.
  void ReInitializeQVTN(QVTN* controller);
  IQVTNContext& GetContext();
  // Whether a renderer is set; logs "CanRender() NEGATIVE" when not.
  bool CanRender();
  // Whether the renderer is publishing: from the start until the end is reported.
  bool IsPublishing() const;
  // Whether a project is open: opened or recorded, and not closed or deleted since. A
  // failed open leaves none behind but the one open before.
  bool IsProjectOpen();
  // The dispatcher's gate for every call that acts on the open project: with none open the
  // call is refused in words ("kQVTNNoProjectOpen") before anything runs.
  void RequireOpenProject();

  // ---- Errors ----
  void OnError(const QVTNException& exception);
  void OnErrorMessage(const QVString& key);

  // ---- Live-editing timers ----
  static void TimerTick(uint64_t timerID, void* userData);
  void StartPanZoomTimer(int source, int timeMS);
  void StopPanZoomTimer();
  void OnPanZoomTimerTick(bool force);
  void StartSeekTimer();
  void StopSeekTimer();
  void OnSeekTimerTick();

  // ---- Start-up and project life cycle ----
  void OnInitialized();
  void OnSwfVisible();
  void OnClose(int editTimeMS);
  void OnOpenProject(const QVString& folder);
  void OnCloseProject(int editTimeMS);
  void OnRenameProject(const QVString& newName, bool showEditor);
  void OnDeleteProject(const QVString& guid);
  void OnSaveProject();
  void SavePreferences();
  void SendProjectState(bool ready);
  // setProjectName, setProjectDuration and the cuts (with the length they leave) of the
  // project a running recording records.
  void SendRecordedProject();
  void SendProjectTimeline();
  void SetMediaPlayerState(bool player, int value);
  void RequestAppCloseConditional();
  void OnProjectPreparationError();
  void OnUpdateRecentProjectsList();
  void ShowInfoDialog(const QVString& text, bool flag, int number);

  // ---- Recording ----
  void OnReadyForCapture(int recordAtMS, bool additional, const QVString& microphone,
                         const QVString& camera, bool closedCaptions);
  void OnStartCapture();
  void OnCancelRecord(bool projectReady);
  void EndCapture(bool paused);
  // Every road that replaces the controller or ends the application passes here first: a
  // recording that runs is ended as the user's end would, so its take is in the project and
  // saved before the controller goes; nothing is sent to the interface, whose project is
  // about to change. When the application ends, the project stays marked for the next
  // start's offer and a failed end is only logged (its media stay for the next opening);
  // otherwise a failed end is thrown and the call refused. Between takes (paused) every
  // take is saved already: nothing to do.
  void EndRecordingBeforeLeaving(bool applicationEnds);
  // A page that loads while a recording is prepared (a reload or another tab during the
  // countdown) has lost the countdown that would have started it: the recording is called
  // off. The project open before a new project's preparation is opened again, and the
  // folder prepared for the new one taken back, so no empty project is left on disk or in
  // the recent list; a take that would have followed a pause leaves its project paused.
  // True when a recording was called off.
  bool CallOffLostCountdown();

  // ---- Playback and seeking ----
  void OnPlay();
  void OnPause();
  void OnSeek(int timeMS);
  void OnSeekStart();
  void OnSeekEnd();
  void OnPanZoomPreviewChange(bool on);
  void onRefreshVideoPlayer();

  // ---- Editing ----
  // Layout types 0 to 5, placed at the renderer's playhead.
  void OnSwitchOver(int layoutType);
  void OnSwitchoverToggle();
  void OnTrimStartMarker(int timeMS);
  void OnTrimEndMarker(int timeMS);
  void OnTrimUpdateEnd(int trimStartMS, int newStartMS, int newDurationMS);
  void OnTrimEntryDelete(int trimStartMS);
  void OnSetIsEditorInTrimMode(bool trimMode);
  void OnLowerThirdEntryAdd(int startMS, int durationMS, const QVString& title,
                            const QVString& subTitle);
  void OnLowerThirdEntryUpdate(int oldStartMS, int startMS, int durationMS,
                               const QVString& title, const QVString& subTitle);
  void OnLowerThirdEntryDelete(int startMS);
  void OnTitleTextEntryAdd(int startMS, int durationMS, const QVString& text, int position);
  void OnTitleTextEntryUpdate(int oldStartMS, int startMS, int durationMS, const QVString& text,
                              int position);
  void OnTitleTextEntryDelete(int startMS);
  void OnPresentationPanZoomChange(int timeMS, QVReal x, QVReal y, QVReal zoom, int speed,
                                   double scale);
  void OnPresenterPanZoomChange(int timeMS, QVReal x, QVReal y, QVReal zoom, int speed,
                                double scale);
  void OnPresentationPanZoomChangeStart(int timeMS, QVReal x, QVReal y, QVReal zoom, int speed,
                                        double scale);
  void OnPresenterPanZoomChangeStart(int timeMS, QVReal x, QVReal y, QVReal zoom, int speed,
                                     double scale);
  void OnPanZoomChangeEnd();
  void OnIncludeMouse(bool include);
  void deleteAnnotation(uint64_t annotationID);
  void OnUndo();
  void RefreshAfterUndo();

  // ---- Undo snapshots, for the dispatcher ----
  void PushUndoState();
  void ClearUndoState();
  static bool IsUndoableCall(const QVString& name);
  static bool IsUndoClearingCall(const QVString& name);

  // ---- Renderer and DOM notifications ----
  void OnPlayheadChanged();
  void OnPlaybackFinished();
  void OnRendererEvent(int event);
  void OnPanZoomEnabled(bool presentation, bool presenter);
  void OnAudioReloaded();
  void AskSwfToGetPresentationBuffer(int width, int height);
  void AskSwfToGetPresenterBuffer(int width, int height);

  // ---- Publishing and sharing ----
  void OnSetPublishMode(const QVString& mode);
  void OnPublish();
  void OnPublishCancel();
  void OnBackFromPublishOptions();
  void OnPublishOpen();
  void OnExportToPPT();
  void OnAssemblonUpload(const QVString& server, const QVString& login, const QVString& password,
                         bool makePublic, bool rememberMe);
  void OnCancelAssemblonUpload();
  void OnLaunchSocialShare(int service);
  void OnPublishProgress(int percent);
  void OnPublishFinished(bool cancelled, bool succeeded);
  void OnAssemblonUploadProgress(int percent);
  void OnAssemblonUploadFailed(const QVTNException& exception);

  // ---- Preferences, devices and branding ----
  void OnPublishQualityChanged(int quality);
  void OnPublishBasePathChanged(const QVString& folder);
  void OnAutoColorChanged(bool on);
  void OnAutoContrastChanged(bool on);
  void OnAutoToneChanged(bool on);
  void OnNoiseReduceChanged(bool on);
  void OnRecordingPreferencesChanged(int captureResolutionMode, const QVString& camera,
                                     const QVString& microphone, const QVString& projectBasePath,
                                     bool switchResolution);
  void OnHWAccelerationPreferenceChanged(bool on);
  void SetHelpDialogVisibility(int dialogID, bool visible);
  void RefreshDeviceList();
  void ShowCameraDevicePropertiesDialog(const QVString& camera);
  void ShowAudioDevicePropertiesDialog(const QVString& microphone);
  void GetMicVolume(const QVString& microphone);
  void SetMicVolume(const QVString& microphone, int percent);
  void OnBrandingVideoChanged(bool beginOn, const QVString& begin, bool endOn,
                              const QVString& end, bool backgroundOn, const QVString& background);
  void OnBrandingIconChanged(bool leftOn, const QVString& left, bool rightOn,
                             const QVString& right);

  // ---- Captions and speech-to-text ----
  void OnClosedCaptionAdd(int entryTimeMS, int startMS, int durationMS, const QVString& text,
                          int position);
  void OnClosedCaptionUpdate(int oldStartMS, int startMS, int durationMS, const QVString& text,
                             int position);
  void OnClosedCaptionDelete(int startMS);
  void onMsgGenerateClosedCaptionFile();
  void onRegenerateVideoClosedCaption();
  void OnSetClosedCaptionState(bool on);
  void OnSaveClosedCaptionScriptFile(const QVString& path, bool everyRecording);
  void OnSTTRequest(bool uploadFirst);
  // Speech to text beside the interface, for the page and the console: the recognised
  // captions join the project's own (kept) or replace them. The call answers at once; the
  // run reports "setSTTProgress" (percent done) as it goes, then the captions the project
  // holds and "setSTTFinished" (1 captions recognised, 2 no speech heard, 0 failed; nothing
  // changed then), or "setSTTCancelled" after a cancel, with the captions as they were.
  void OnMakeCaptionsFromSpeech(bool keepCaptions);
  void OnCancelCaptionsFromSpeech();
  // While speech to text runs: "kQVTNSpeechToTextInProgressEditRefused". The dispatcher asks
  // it for each call its table marks as one that would change what the run reads or replaces.
  void RefuseWhileMakingCaptions() const;
  // The SubRip file: a run without interface writes it from the caption file its speech to
  // text made; the page's from the captions the project holds, and the page is told the file
  // written ("setSubtitleFileSaved", "" when no caption gives a cue, and no file is left; then
  // with the older file removed as second value, "" when there was none).
  void OnGenerateSubtitleFile();
  // The project's caption file (made anew by the cloud's speech to text) read into the
  // captions held, and the page sent the captions then held.
  void ProcessClosedCaptionFile();
  void OnCloudJobUpdated(const QVTNCloudJob& job);
  void OnCloudError(const QVTNCloudError& error);

  // ---- Diagnostics and usage analytics ----
  void OnGenerateDumpZipFile();
  void OnSaveDiagLogs(const QVString& path);
  void OnSendDiagLogs();
  void OnMsgLogBeaconry(const QVString& category, const QVString& name, const QVString& value);
  // A "Project Information" usage group of the open project; nothing when none is open.
  void LogProjectInformation(int editTimeMS);

  // ---- For tests ----
  IQVTNVideoPlayer* GetVideoRendererForTesting() const { return m_renderer; }
  QVTNDOMHostObjectCommunicator* GetDOMCommunicatorForTesting() const { return m_domCommunicator; }
  TNResolutionManager* GetResolutionManagerForTesting() const { return m_resolutionManager; }
  QVAssemblonUploader* GetAssemblonUploaderForTesting() const { return m_assemblonUploader; }
  const QVString& GetDumpZipPathForTesting() const { return m_dumpZipPath; }
  const QVTNPanZoomEntry& GetLastPanZoomForTesting() const { return m_lastPanZoom; }
  static uint64_t GetPanZoomTimerIDForTesting() { return s_panZoomTimerId; }
  static uint64_t GetSeekTimerIDForTesting() { return s_seekTimerId; }
  static uint64_t GetSpeechToTextTimerIDForTesting() { return s_speechTimerId; }
  // Forgets the publish and upload progress last reported (kept for the whole process).
  static void ResetPublishReportsForTesting();
  // Every report of the publish under way with its time (setPublishProgressSoFar), for a
  // page that loads during it.
  void SendPublishProgressSoFar();

 private:
  friend class QVTNAssemblonStatus;
  friend class QVTNRecStatus;

  // Every call that changes the project, replaces the controller or reloads the renderer's
  // sources starts here: while a publish runs, its thread reads the timeline, the settings
  // and the renderer's media, so such a call is refused before anything changes
  // ("kQVTNPublishInProgressEditRefused").
  void RefuseWhilePublishing() const;
  // Every call that plays, moves the playhead, acts at it or changes how the preview draws
  // starts here: refused in words while a publish runs (as above) and before the renderer
  // exists, when there is nothing to play and no playhead ("kQVTNPreviewNotReady").
  void RequirePreview() const;
  // The place in start order (what the controller's edits take) of the timed text that
  // starts at `startMS`, the key its set is ordered by. The page names an entry to change or
  // delete by its start: a place it saw named another entry once one before it had gone (a
  // Delete pressed twice), and a place past the list failed as an internal error. A start no
  // entry has is refused with `goneKey`'s words, nothing changed.
  static int PlaceOfEntryAt(const QVTNGenericTextEntrySet& entries, int startMS,
                            const char* goneKey);

  // After a failed open: a fresh controller that holds nothing of the folder that failed,
  // with the project open before (`folder`, empty for none) opened again and its editor
  // asked for, its undo step (`undoStep`, the snapshot's bytes; empty for none) taken back.
  // If that one does not open either, no project is open and the page is told.
  void ReopenAfterFailedOpen(const QVString& folder, const std::string& undoStep);
  // A part of the open project it opened without (its caption file, a branding video);
  // `leftOut` says which and why. Shown as an error where the run goes on (the desktop) or
  // `needed` it; a run without interface that does not need it prints the words on standard
  // error and goes on.
  void TellLeftOut(const QVTNException& leftOut, bool needed);
  // Every open of a folder (the person's, a reopen after a failed open or rename, the
  // rename's own): the controller reads it, then the handler tells the branding clips it
  // left out and holds the captions of its caption file, so that a caption added later joins
  // them rather than replacing the file. Throws what the controller's open throws.
  void OpenAndTakeIn(const QVString& folder);
  // An exception's words as the person reads them: its key's text, then its detail.
  static QVString WordsOf(const QVTNException& exception);
  // The words of the exception being handled (its key's text and its detail), for a message
  // that says what failed inside another step. Called only inside a catch.
  static QVString DescribeCurrentException();
  // Checks that the project's caption file can be read whole and, when `read`, reads it into
  // the captions held, telling what it left out (a file it cannot read whole, lines that
  // give no caption); false when it read none.
  bool LoadCaptionFile(bool read = true);

  // Recording steps.
  void ApplyCaptureDevices(QVTNRecordingParams& params, int audioDeviceID,
                           const QVString& camera);
  void ShowVideoProcessingProgress();
  void SendRecordingPaused();
  // What a page that loads is told besides the start-up data: the open project with its
  // player, a publish under way, a recording between takes (a running recording the page
  // reads from the recording clock).
  void SendCurrentState();
  // The renderer's state (QVTNVideoRendererState); 0 for a player that is not the system's
  // own renderer, or none.
  int RendererState() const;
  void RestoreScreenResolution();
  // The warning that side-by-side layouts need graphics features this machine lacks; shown
  // until the user turns it off.
  void WarnAboutGPUOnce(int layoutType);
  // The poll of a speech-to-text run, on this thread: progress to the page, then the run's
  // end applied.
  void StartSpeechToTextTimer();
  void StopSpeechToTextTimer();
  static void SpeechToTextTimerTick(uint64_t timerID, void* userData);
  void OnSpeechToTextTick();
  // "setSTTProgress" with the share done and the ms since the run started, so that a page
  // that loads during the run counts its time as the page that started it.
  void SendSpeechToTextProgress(int percent);
  // Deletes the web-conferencing uploader, then its listener (the destructor's part that
  // belongs to publishing).
  void ReleaseAssemblonUpload();

  QVTNEIFormatter m_formatter;
  IQVCustomExceptionHandler* m_exceptionHandler;
  QVTN* m_controller;
  TNSystemTrayHelper* m_trayHelper;
  IQVTNApplicationNotifier* m_notifier;
  IQVTNVideoPlayer* m_renderer = nullptr;
  const QVString* m_resourceStrings = nullptr;
  TNResolutionManager* m_resolutionManager = nullptr;
  QVAssemblonUploader* m_assemblonUploader = nullptr;
  QVTNAssemblonStatus* m_assemblonStatus = nullptr;
  QVTNAudioImportProgressCallBack* m_audioImportCallback;
  QVString m_dumpZipPath;
  QVTNDOMHostObjectCommunicator* m_domCommunicator;
  int m_panZoomTime = -1;
  int m_panZoomSource = 0;
  QVTNPanZoomEntry m_lastPanZoom;
  int m_lastSeekPlayhead = -1;
  double m_panZoomScale = 1.0;
  // The controller's project was closed (or deleted): it is not written again, since its
  // GUID is gone and its folder may be.
  bool m_projectClosed = false;
  // A recording was paused: its takes are in the project and the next one may follow.
  bool m_recordingPaused = false;
  // The folder of the project open when a new project's recording was prepared; empty when
  // none was open.
  QVString m_folderBeforeCapture;
  // The first page's start-up has run: the interrupted recording was offered and the
  // cloud started; a page that loads later is only told the state.
  bool m_startedUp = false;
  // The last share done of the speech-to-text run told to the page.
  int m_lastSpeechPercent = 0;
  // When the speech-to-text run started, on the foundation's monotonic clock (ms).
  uint64_t m_speechStartMS = 0;

  // One handler exists, so the two timers are the process's.
  static uint64_t s_panZoomTimerId;
  static uint64_t s_seekTimerId;
  static uint64_t s_speechTimerId;
};
