// The controller of one open project: prepares, starts and ends its recordings, turns each
// finished recording into part of the project (media in numbered places, a clip, triggers,
// switch-overs and annotations), saves it, and keeps its branding in step with the user's
// choices. The interface makes one per open project and calls it on its own thread only;
// the trackers' timers call back on that thread too.
#pragma once

#include "TenarecCoreExport.h"

#include "tenareccore/base/QVClock.h"
#include "QVTNApplicationTracker.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/records/QVSSUserInfo.h"
#include "QVTNPowerpointTracker.h"
#include "tenareccore/project/QVTNUndoManager.h"

#include "QVCaptureQuality.h"
#include "QVPath.h"
#include "QVRefcountedPtr.h"
#include "QVStateMachine.h"
#include "QVString.h"
#include "QVTNException.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IQVBeaconryCallback;
class IQVCloudCallback;
class IQVCustomExceptionHandler;
class IQVEICaller;
class IQVTNCamFrameReceiver;
class IQVTNHost;
class IQVTNRecordingEndStatusCallback;
class QVMediaPublishMetaInfo;
class QVTNCamCapture;
class QVTNCloudManagerService;
class QVTNCmdOptions;
class QVTNProjectLoader;
class QVTNRecordingParams;
class QVTNScreenCapture;
class QVTNSpeechToTextRun;
struct HWND__;

class TENARECCORE_EXPORT QVTN : public IChapterChangeNotificationReceiver,
                                public IApplicationChangeNotificationReceiver {
 public:
  // Recording states.
  enum State { kIdle = 0, kReady = 1, kRecording = 2, kEnding = 3 };

  // Builds the project context (settings, preferences, device lists) and raises what its
  // constructor raises. Every reference must outlive the controller.
  QVTN(IQVTNHost& host, IQVBeaconryCallback& beaconry, IQVCustomExceptionHandler& handler,
       IQVEICaller& caller, IQVCloudCallback& cloudCallback, const QVTNCmdOptions& options,
       const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType,
       QVTNCloudManagerService& cloudService);
  QVTN(const QVTN&) = delete;
  QVTN& operator=(const QVTN&) = delete;
  // Ends nothing that still runs on its own: deletes the captures (which stop their
  // recorders) and saves changed preferences; never throws.
  ~QVTN() override;

  IQVTNContext& GetContext() { return m_context; }
  IQVTNHost& GetHost() { return m_host; }
  QVTNCloudManagerService& GetCloudService() { return m_cloudService; }
  QVTNUndoManager& GetUndoManager() { return m_undoManager; }
  QVCaptureQuality& GetCaptureQuality() { return m_captureQuality; }
  IQVTNCamFrameReceiver* GetCamFrameReceiver();
  int GetRecordingState() const { return m_state.Get(); }

  // ---- Recording ----
  // Prepares a recording (state 0 to 1): pauses the cloud services, checks the devices,
  // creates the project folder for a first recording and the captures. A failure leaves
  // state 0, resumes the cloud services and removes a folder this call made.
  void ReadyForCapture(const QVTNRecordingParams& params);
  // Takes back a preparation whose recording never started (state 1 to 0): the captures go,
  // the cloud services resume, and a first recording's folder, still empty, leaves the disk
  // and the recent list.
  void CallOffCapture();
  // Starts the clock, the trackers, the camera and the screen, in that order (state 1 to 2).
  // A capture that fails to start ends those already started.
  void Start();
  // Not supported: raises "kQVTNExceptionNotImplemented".
  void Pause();
  // Whether the running recording is long enough to end (more than 3 s).
  bool CanEndCapture() const;
  // The recorded time of the project: its takes so far and, while one runs, the running
  // take's clock; what the recording bar and "paused at" show. -1 while no recording runs.
  int64_t GetRecordedMS() const;
  // The length of the project's takes so far (its clips without the branding).
  int64_t GetTakesMS() const;
  // Ends the recording and makes it part of the project, then saves (state 2 to 0, also
  // on failure). A failed recording never deletes recorded media.
  void End(IQVTNRecordingEndStatusCallback* status);
  // At start-up: the folder of the project whose recording the application's last end cut
  // off (empty when none, or when it is gone); asked once, the mark goes.
  QVString TakeInterruptedRecording();
  // The folder a recording with these parameters gets: the parameters' folder (else the
  // preferences' project folder) / project name + number (when not 0).
  QVPath ConstructProjectPath(const QVTNRecordingParams& params, unsigned number) const;
  static void ValidateDelayLoadDLLs();

  // ---- Saving ----
  // Write the project (and then the preferences), or the preferences, when marked changed;
  // a failed write keeps the mark.
  void SaveProject();
  void SavePreferences();
  // Removes the project from the recent projects and tells the host.
  void PurgeCurrProjFromRecentProjList();

  // ---- Branding ----
  void UpdateBrandingVideoInfo(bool beginOn, const QVString& begin, bool endOn,
                               const QVString& end, bool backgroundOn,
                               const QVString& background);
  // The branding change as one step: the project is saved, changed, saved again and
  // `playClips` run (the preview's reload of the new clips); when any of that fails the
  // project and the preferences are put back as they were, in memory and on disk, and the
  // failure goes on to the caller. A refused choice changes nothing to begin with.
  void ChangeBrandingVideos(bool beginOn, const QVString& begin, bool endOn, const QVString& end,
                            bool backgroundOn, const QVString& background,
                            const std::function<void()>& playClips);
  void UpdateBrandingIconInfo(bool leftOn, const QVString& left, bool rightOn,
                              const QVString& right);
  // Checks a custom branding video against the project and decodes its sound into the
  // program's own folder; gives its duration in ms.
  void PrepareCustomBrandingVideo(const QVString& path, int& durationMS);
  // What the last open left out of the project or changed in it, for the person to read:
  // the branding videos the repair left out (missing, unreadable or named by a relative
  // path), one "kQVTNBrandingVideoUnableToFindError" each naming the file in its detail, and
  // stored trims shorter than the editor makes, lengthened as it makes them
  // ("kQVTNStoredTrimsLengthened", its detail naming each). The list is emptied.
  std::vector<QVTNException> TakeLeftOutAtOpen();

  // ---- Opening and closing a project ----
  // Opens a project folder into this new controller (state 0): the manifest, its media
  // manifest's clips, the publish folder, the branding repair and the recent projects.
  // Raises "kQVTNExceptionProjectNotFound", the loader's keys or "kQVTNExceptionOldProject";
  // the context then keeps what was read before the failure.
  void OpenProject(const QVString& folder);
  // Loads the manifest and refuses one older than version 2 ("kQVTNExceptionOldProject").
  // A missing, unreadable or corrupt manifest also leaves the recent projects (host told
  // when it was listed); the exception is raised again.
  void LoadProject(QVTNProjectLoader& loader);
  // After an undo put an earlier manifest in place: switch-overs, trims, pan-zooms, lower
  // thirds, title texts and annotations are read again; everything else keeps its value.
  void RefreshProjectAfterUndo();
  void OnCloseProject();
  // Usage events of a publish (branding, edits, quality); the interface publishes.
  // "kQVTNNothingToPublish" when no time is left to publish once the trims are cut.
  void Publish();
  // ---- Captions from the speech ----
  // Starts recognising, on a thread of its own, the speech of every recording that has
  // neither recognised words nor a caption file of its own yet. The person chose whether the
  // captions the project holds stay: kept, a recognised caption joins only where none of
  // them shows; else the recognised captions replace them. Raises
  // "kQVTNExceptionProjectNotFound" without a project folder, "kQVTNCaptionFileNotReplaced"
  // when the caption file cannot be read whole (it would be replaced unread),
  // "kQVErrorInternal" while a run goes on.
  void StartCaptionsFromSpeech(bool keepCaptions);
  enum class SpeechToTextState { kNone, kRunning, kDone };
  // Where the run stands; `percent`: its share done, 0 to 100.
  SpeechToTextState PollCaptionsFromSpeech(int& percent) const;
  bool IsMakingCaptionsFromSpeech() const { return m_speechRun != nullptr; }
  // The recogniser stops at its next stretch of speech; the run then ends as cancelled,
  // also when it was just done and not yet finished.
  void CancelCaptionsFromSpeech();
  // Once the run is done, on this thread: its captions applied, the caption file written
  // from the project's captions, and the run forgotten. The number of recognised captions,
  // 0 when it heard nothing, -1 after a failed recognition (each failed recording named on
  // standard output), kSpeechToTextCancelled after a cancel: those change no caption. A
  // caption file that cannot be written raises its error, the captions as they were.
  static constexpr int kSpeechToTextCancelled = -2;
  int FinishCaptionsFromSpeech();

  void SetUploadRequestID(uint32_t id) { m_context.SetUploadRequestID(id); }
  void AddSTTRequestID(uint32_t id) { m_context.AddSTTRequestID(id); }
  void SetIsNewRecording(bool isNew) { m_context.SetIsNewRecording(isNew); }
  void SetIsCCGenerated(bool generated);
  void SetBeaconryEnabled(bool enabled) { m_context.SetBeaconryEnabled(enabled); }
  void UpdateCurrentPublishContentFile(const QVFile& file) {
    m_context.SetCurrentPublishContentFile(file);
  }

  // ---- Editing ----
  // Each command changes one timeline manager and marks the project, except where said.
  // Times are ms on the project timeline; text indexes count in start order from 0.
  // A start marker begins a pending trim (replacing one); no mark.
  void OnTrimStartMarker(int timeMS);
  // Trims between the pending start and this time, in either order; the pending trim ends.
  // Without a start marker nothing is added or marked.
  void OnTrimEndMarker(int timeMS);
  void GetStartEndMarkerEnabledAndSelectedEntry(int timeMS, bool& startMarkerEnabled,
                                                bool& endMarkerEnabled,
                                                QVTNTrimEntry* selected);
  void OnTrimUpdate(int oldStartMS, int startMS, int durationMS);
  void DeleteTrim(int startMS);
  void SetIsEditorInTrimMode(bool trimMode) { m_context.SetIsEditorInTrimMode(trimMode); }
  void ChangePresentationPanZoom(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                 QVTNPanZoomSpeed speed, double scale);
  void ChangePresenterPanZoom(int timeMS, QVReal x, QVReal y, QVReal zoom,
                              QVTNPanZoomSpeed speed, double scale);
  void ChangeSwitchOver(int timeMS, QVTNSwitchOverEntryType type);
  // Also sets a default presenter position: marks the preferences too.
  void ToggleSwitchoverLeftRight(int timeMS);
  void OnAddLowerThird(int startMS, int durationMS, const QVString& title,
                       const QVString& subTitle);
  void OnUpdateLowerThird(int index, int startMS, int durationMS, const QVString& title,
                          const QVString& subTitle);
  void OnDeleteLowerThird(int index);
  void OnAddTitleText(int startMS, int durationMS, const QVString& text, int position);
  void OnUpdateTitleText(int index, int startMS, int durationMS, const QVString& text,
                         int position);
  void OnDeleteTitleText(int index);
  // Captions live in the caption files, not the manifest: these mark nothing.
  // A caption added or updated is shown alone: one at the start of another is refused
  // ("kQVTNCaptionStartTaken"), one shown at the same time as another
  // ("kQVTNCaptionsOverlap"), one without a length ("kQVTNCaptionNoLength") and one outside
  // 0 to kQVTNLongestTalkMS ("kQVTNCaptionTimeOutOfRange"), one whose text holds a control
  // character ("kQVTNCaptionTextControlCharacter"); a refused one changes nothing. The
  // very caption held already is no fault and added once.
  void OnAddClosedCaption(int ignored, int startMS, int durationMS, const QVString& text,
                          int recordingNumber);
  void OnUpdateClosedCaption(int index, int startMS, int durationMS, const QVString& text,
                             int recordingNumber);
  void OnDeleteClosedCaption(int index);
  // Adds a caption for each line "start, end, text, recording" of a project caption file
  // (without the recording, as the cloud writes them: the first), in one pass: the captions held stay, a line whose very caption is held is skipped, and
  // captions of the file may overlap (speech to text and older files made such). A line that
  // the file's rule (QVTNSubtitleCreator::ReadCaptionFileText) refuses, or that starts where a
  // caption held starts, is left out; TakeCaptionLinesLeftOut names them, and the file keeps
  // them. A file saved as UTF-16 gives no caption ("kQVTNCaptionFileUTF16"). False when the
  // file does not exist.
  bool OnProcessProjectCCFile(const QVString& path);
  // Why lines of the last caption file read were left out ("kQVTNCaptionLinesLeftOut", its
  // detail naming each line); empty when none was.
  std::vector<QVTNException> TakeCaptionLinesLeftOut();
  // Marks the project when one was deleted.
  bool deleteAnnotation(uint64_t timestamp);

  // ---- Preferences and devices ----
  // These mark the preferences, and the project too where the value is also a project
  // setting (the picture filters, noise reduction, mouse, publish quality).
  void SetAutoColorEnabled(bool enabled);
  void SetAutoContrastEnabled(bool enabled);
  void SetAutoToneEnabled(bool enabled);
  void SetAdaptiveNoiseReductionEnabled(bool enabled);
  void IncludeMouse(bool include);
  void ChangePublishQuality(QVTNPublishQuality quality);
  void ChangePublishBasePath(const QVString& path);
  void ChangeRecordingPreferences(QVTNCaptureResolutionMode mode, const QVString& camera,
                                  const QVString& microphone, const QVString& projectBasePath,
                                  bool switchResolution);
  void ChangeHWAccelerationPreference(bool on);
  void ChangeSocialSharePreferences(const QVSSUserInfo& info);
  void ChangeAssemblonPreferences(const QVString& server, const QVString& userName,
                                  const QVString& password, bool rememberMe);
  // One token and secret are kept, whatever the service.
  void UpdateOAuthInKeyStore(QVSSService service, const QVString& token,
                             const QVString& secret);
  // An id outside the dialogs raises "kQVErrorInternal".
  void SetHelpDialogVisibility(QVTNDialogID id, bool visible);
  // No mark from here on.
  void RefreshDeviceList() { m_context.RefreshDeviceList(); }
  static void ShowCameraDevicePropertiesDialog(HWND__* owner, const QVString& name);
  static void ShowAudioDevicePropertiesDialog(HWND__* owner, const QVString& name);
  // The capture volume in percent; -1 when the device's volume cannot be read.
  float GetMicVolume(int deviceId) const;
  void SetMicVolume(int deviceId, float percent);

  // The thumbnail numbers continue across recordings and controllers of one process.
  static void ResetThumbnailCountersForTesting();
  QVTNContext& GetContextForTesting() { return m_context; }
  QVClock& GetClockForTesting() { return *m_clock; }
  QVTNScreenCapture* GetScreenCaptureForTesting() const { return m_screenCapture; }
  QVTNCamCapture* GetCamCaptureForTesting() const { return m_camCapture; }
  WQVTNPowerpointTracker* GetPowerpointTrackerForTesting() const { return m_pptTracker; }
  WQVTNApplicationTracker* GetApplicationTrackerForTesting() const { return m_appTracker; }
  QVMediaPublishMetaInfo* GetMetaInfoForTesting() const { return m_metaInfo.Get(); }

 private:
  friend class QVTNTestAccess;  // the tests reach End's steps one by one

  void ChapterChanged(uint64_t ticks, QVTNPptSlideChange& change) override;
  void ApplicationChanged(uint64_t ticks, QVTNApplicationChange& change) override;
  void MarkChapter(uint64_t ticks, const char* prefix, std::atomic<unsigned>& counter,
                   QVString& thumbnail);

  void RequireState(int state) const;
  void ValidateCameraForAdditionalRecording();
  // An additional recording goes where the recordings are: from the end of the opening clip
  // to the start of the closing clip ("kQVTNRecordAtTimeOutsideTheRecordings" elsewhere).
  void ValidateRecordAtTime(const QVTNRecordingParams& params) const;
  // Returns whether it made the folder.
  bool SetupProjectFolder();
  void UndoProjectFolder();
  void CreateIndividualCaptures();
  void DeleteIndividualCaptures();
  void StartIndividualCaptures();
  void EndIndividualCaptures(IQVTNRecordingEndStatusCallback* status);

  // End's steps.
  struct TimelineCopy;
  void ConsolidateIndividualCaptures(unsigned number);
  int GetCorrectedClipDuration(unsigned number);
  // A recording whose screen stopped for low disk space within its first second holds
  // nothing worth keeping.
  static constexpr int kShortestRecordingKeptAfterFullDiskMS = 1000;
  // Whether the screen recording stopped early because its disk was (nearly) full.
  bool StoppedForFullDisk() const;
  // While recording, a UI timer looks out for the screen and the sound stopping at the
  // disk's margin: the camera then stops with them (or it would film on until the disk is
  // full) and the user is told at once.
  static constexpr uint32_t kDiskWatchPeriodMS = 100;
  static void DiskWatchTick(uint64_t timerID, void* controller);
  void StartDiskWatch();
  void EndDiskWatch();
  void StopCameraForFullDisk();
  // The smallest of `length` and the lengths of recording `number`'s media.
  int ShortestRecordedMedium(unsigned number, int length);
  // Puts recording `number` of `length` ms into the timeline at `at` with what derives from
  // it (branding and publish folder for a first recording, triggers, switch-overs, pan-zoom
  // regions, annotations); the end of a recording and the recovery of an interrupted one
  // share it.
  void InsertRecording(unsigned number, int length, int at);
  void SetupPublishFolder();
  void GenerateTriggersForThisRecording(int at);
  void GenerateSwitchOversForThisRecording(int start, int length);
  void GenerateSwitchOversForAdditionalRecording(int at, int length);
  void CopyScript(unsigned number);
  void CreateAnnotationsForProject(int at, int length, unsigned number);
  void RegisterWithCloud();
  void LogBeaconryRecordingInfo(bool firstRecording);
  void RollBackFailedRecording(unsigned number, const TimelineCopy& before);

  // Opening and publishing.
  void RemoveLeftOverPublishWrites();
  // Adds "kQVTNStoredTrimsLengthened" naming the trims to what the open tells, when any.
  void TellLengthenedTrims(const std::vector<QVTNTrimEntry>& lengthened);
  void ReadTimelineAfterLoad(const QVTNProjectLoader& loader);
  void ReadUndoableEntries(const QVTNProjectLoader& loader);
  void ReadSettingsAfterLoad(const QVTNProjectLoader& loader);
  void RecoverInterruptedRecording(const std::vector<QVPath>& kept);
  // "recording-in-progress" beside the preferences.
  QVPath RecordingMarkFile() const;
  bool RecoverInterruptedTake(const QVPath& screen, const std::vector<QVPath>& cameras);
  void LogBeaconryBrandingInfo();
  void LogBeaconryProjectEditInfo();
  void LogBeaconryProjectPublishInfo();
  void MarkProject() { m_context.SetIsProjectDirty(true); }
  void MarkPreferences() { m_context.SetIsApplicationPreferencesDirty(true); }
  void MarkBoth() {
    MarkProject();
    MarkPreferences();
  }
  void MoveFailedMediaAside(unsigned number);

  // Branding.
  void UpdateProjectForBrandingVideos(const QVTNBrandingVideoInfo& begin,
                                      const QVTNBrandingVideoInfo& end);
  void UpdateCustomBrandVideoPref(const QVTNBrandingVideoInfo& begin,
                                  const QVTNBrandingVideoInfo& end);
  void UpdateCustomBackgroundPref(bool backgroundOn, const QVString& background);
  void FixBrandingThemesIfRequired();
  void FixIconsIfRequired();
  void FixProjectErrorsIfAny();

  IQVTNHost& m_host;
  [[maybe_unused]] IQVEICaller& m_caller;  // kept for the interface; not called here
  QVStateMachine m_state{kIdle};
  QVTNCamCapture* m_camCapture = nullptr;
  QVTNScreenCapture* m_screenCapture = nullptr;
  WQVTNPowerpointTracker* m_pptTracker = nullptr;
  WQVTNApplicationTracker* m_appTracker = nullptr;
  [[maybe_unused]] IQVCustomExceptionHandler& m_exceptionHandler;  // kept; not called here
  QVTNContext m_context;
  QVTNUndoManager m_undoManager;
  std::unique_ptr<QVClock> m_clock;
  QVRefcountedPtr<QVMediaPublishMetaInfo> m_metaInfo;
  QVCaptureQuality m_captureQuality;
  QVTNCloudManagerService& m_cloudService;
  [[maybe_unused]] IQVCloudCallback& m_cloudCallback;  // kept; not called here
  uint64_t m_diskWatchTimer = 0;
  bool m_toldOfFullDisk = false;  // during this recording
  // The speech-to-text run under way or done and not yet finished; none otherwise.
  std::unique_ptr<QVTNSpeechToTextRun> m_speechRun;
  bool m_speechKeepsCaptions = true;
  std::vector<QVTNException> m_leftOutAtOpen;
  std::vector<QVTNException> m_captionLinesLeftOut;
};
