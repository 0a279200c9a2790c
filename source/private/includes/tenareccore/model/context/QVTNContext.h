// The project context: the application settings (settings file, preferences, devices) and
// the open project's data model (files, values, timeline managers). Owned by value by one
// controller and changed only on the user-interface thread; the publishing thread reads it
// while the interface is in its publishing state.
#pragma once

#include "tenareccore/IQVTNContext.h"
#include "QVEncoderParams.h"
#include "QVTNAVEffectInitializationParams.h"
#include "QVTNAnnotationManager.h"
#include "QVTNAnnotationParams.h"
#include "QVTNApplicationPreferences.h"
#include "QVTNBrandingInfo.h"
#include "QVTNClipsManager.h"
#include "QVTNClosedCaptionInitializationParams.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "QVTNGenericTextEntriesManager.h"
#include "QVTNLowerThirdInitializationParams.h"
#include "QVTNPanZoomsManager.h"
#include "QVTNRecordingParams.h"
#include "QVTNRenderEffectInitializationParams.h"
#include "QVTNSwitchOversManager.h"
#include "QVTNTitleTextInitializationParams.h"
#include "QVTNTransformInitializationParams.h"
#include "QVTNTriggersManager.h"
#include "QVTNTrimsManager.h"
#include "QVTNVideoDeliveryInfo.h"
#include "TenarecCoreExport.h"

#include "QVPath.h"

// Keeps the settings, the open project's values and the timeline managers as members of one object
// and gives them out in two ways. Code holding the interface or a const context reads through the
// overrides, though the interface also lets it write the annotation data and a few values; code
// holding the concrete class has the setters and non-const accessors too. Accessors that return
// references expose the live members, so later changes show through them, and the class has no
// lock of its own. Inline setters only store, which leaves checking values and marking the project
// or preferences as changed to the caller.
class TENARECCORE_EXPORT QVTNContext : public IQVTNContext {
 public:
  // Builds the whole context: settings records, the settings file, the preferences, the
  // player's trust file and the device lists. Throws QVTNException
  // "kQVTNMyProjectsFolderCreateError" / "kQVTNMyPublishFolderCreateError" (default
  // folders), "kQVTNExceptionIniFileError" (a settings file without PRESENTATION_FPS) or
  // "kQVTNExceptionTrustFolderProblem" (trust file). The beaconry callback must outlive it.
  QVTNContext(IQVBeaconryCallback& beaconry, const QVTNCmdOptions& options,
              const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType);
  ~QVTNContext() override;
  // References to members are handed out widely, so a second context would split the state: edits
  // made in one copy would never reach code that still reads the other.
  QVTNContext(const QVTNContext&) = delete;
  QVTNContext& operator=(const QVTNContext&) = delete;

  // ---- IQVTNContext ----
  const QVTNRecordingParams& GetRecordingParams() const override { return m_recordingParams; }
  // Chosen for a const context or through the interface. A non-const QVTNContext picks the
  // writable overload further down, even when the caller only reads.
  const QVRendererInitializationParams& GetRendererInitializationParams() const override {
    return m_rendererParams;
  }
  const QVTNTransformInitializationParams& GetTransformInitializationParams() const override {
    return m_transformParams;
  }
  const QVTNLowerThirdInitializationParams& GetLowerThirdInitializationParams() const override {
    return m_lowerThirdParams;
  }
  const QVTNTitleTextInitializationParams& GetTitleTextInitializationParams() const override {
    return m_titleTextParams;
  }
  const QVTNRenderEffectInitializationParams& GetRenderEffectInitializationParams()
      const override {
    return m_renderEffectParams;
  }
  const QVTNAVEffectInitializationParams& GetAVEffectInitializationParams() const override {
    return m_avEffectParams;
  }
  const QVEncoderParams& GetCameraEncoderParams() const override { return m_encoderParams; }
  // Writable through the interface as well, unlike the other settings records. A change made this
  // way goes straight into the member: no validation runs and neither changed flag is set.
  QVTNAnnotationParams& GetAnnotationParams() override { return m_annotationParams; }
  const QVTNAnnotationParams& GetAnnotationParams() const override { return m_annotationParams; }
  bool IsLogEnabled() const override { return m_logEnabled; }
  bool IsBeaconryEnabled() const override { return m_beaconryEnabled; }
  bool IsExtendedDebuggingEnabled() const override { return m_extendedDebugging; }
  // Read out of the recording record, so replacing that record with SetRecordingParams changes
  // this answer too.
  unsigned GetRecordAtTime() const override { return m_recordingParams.m_recordAtTimeMS; }
  const QVFile& GetPrefFile() const override { return m_prefFile; }
  const QVFile& GetYtSecureStoreFile() const override { return m_ytSecureStoreFile; }
  const QVFile& GetAssemblonSecureStoreFile() const override {
    return m_assemblonSecureStoreFile;
  }
  const QVFile& GetOAuthSecureStoreFile() const override { return m_oAuthSecureStoreFile; }
  unsigned GetPublishFPS() const override { return m_publishFPS; }
  const QVFile& GetPublishFolder() const override { return m_publishFolder; }
  const QVFile& GetProjectFolder() const override { return m_projectFolder; }
  const std::deque<QVTNRecentProject>& GetRecentProjects() const override {
    return m_recentProjects;
  }
  unsigned GetSubRecordingCount() const override { return m_subRecordingCount; }
  const QVFile& GetPresenterFile() const override { return m_presenterFile; }
  const QVFile& GetPresentationFile() const override { return m_presentationFile; }
  const QVFile& GetDefaultPublishContentFile() const override {
    return m_defaultPublishContentFile;
  }
  // The default and the current publish file are independent members; setting one leaves the other
  // as it was.
  void SetDefaultPublishContentFile(const QVFile& file) override {
    m_defaultPublishContentFile = file;
  }
  const QVFile& GetCurrentPublishContentFile() const override {
    return m_currentPublishContentFile;
  }
  void SetCurrentPublishContentFile(const QVFile& file) override {
    m_currentPublishContentFile = file;
  }
  const QVFile& GetVideoWorkingFolder() const override { return m_videoWorkingFolder; }
  // The limits for capture sit in the recording record, while the sizes of the videos themselves
  // are separate members (m_presentationVideoSize, m_presenterVideoSize). The two can differ, so
  // take care which one a calculation needs.
  const QVUINTSize& GetPresentationVideoMaxSize() const override {
    return m_recordingParams.m_presentationCaptureSize;
  }
  const QVUINTSize& GetPresenterVideoMaxSize() const override {
    return m_recordingParams.m_presenterCaptureSize;
  }
  const QVUINTSize& GetProjectVideoSize() const override {
    return m_recordingParams.m_projectVideoSize;
  }
  const QVUINTSize& GetPresentationVideoSize() const override { return m_presentationVideoSize; }
  const QVUINTSize& GetPresenterVideoSize() const override { return m_presenterVideoSize; }
  // No setter is offered for this value; it starts at 32.
  unsigned GetPresentationVideoBitsPerPixels() const override {
    return m_presentationBitsPerPixel;
  }
  // This is the highest rate allowed for the camera, not a measured one: the same field caps the
  // rate of the chosen camera mode.
  unsigned GetPresenterVideoFPS() const override { return m_recordingParams.m_presenterMaxFPS; }
  unsigned GetPresentationVideoFPS() const override { return m_recordingParams.m_presentationFPS; }
  bool HasPresentation() const override { return m_recordingParams.m_presentationCapture; }
  bool HasPresenter() const override { return m_recordingParams.m_presenterCapture; }
  const QVFile& GetProjectManifestFile() const override { return m_projectManifestFile; }
  const QVFile& GetPublishManifestFile() const override { return m_publishManifestFile; }
  unsigned GetProjectDuration() const override { return m_projectDurationMS; }
  unsigned GetProjectPlayhead() const override { return m_projectPlayheadMS; }
  const QVFile& GetPlayerStoredFolder() const override { return m_playerStoredFolder; }
  const std::map<int, QVString>& GetAudioDevices() const override { return m_audioDevices; }
  const std::vector<QVCameraDevice>& GetCameraDevices() const override {
    return m_cameraDevices;
  }
  int GetSelectedAudioDeviceID() const override { return m_recordingParams.m_audioDeviceID; }
  QVString GetSelectedAudioDeviceName() const override;
  // This and the entry getters below pass on the manager's own collection, not a snapshot. Do not
  // keep iterators into it across an edit made through the writable manager accessors.
  const QVTNClipEntryList& GetClipEntries() const override { return m_clipsManager.GetEntries(); }
  const QVTNSwitchOverEntrySet& GetSwitchOverEntries() const override {
    return m_switchOversManager.GetEntries();
  }
  const QVTNTrimEntrySet& GetTrimEntries() const override { return m_trimsManager.GetEntries(); }
  // Read-only callers get the pan-zoom manager as its interface, whereas the non-const overload
  // returns the concrete class. The declared type of a variable therefore depends on whether the
  // context is const.
  const IQVTNPanZoomsManager& GetPresentationPanZoomsManager() const override {
    return m_presentationPanZoomsManager;
  }
  const IQVTNPanZoomsManager& GetPresenterPanZoomsManager() const override {
    return m_presenterPanZoomsManager;
  }
  const QVTNGenericTextEntrySet& GetLowerThirdEntries() const override {
    return m_lowerThirdsManager.GetEntries();
  }
  const QVTNGenericTextEntrySet& GetTitleTextEntries() const override {
    return m_titleTextsManager.GetEntries();
  }
  const QVTNTriggerEntrySet& GetTriggerEntries() const override {
    return m_triggersManager.GetEntries();
  }
  // Non-const through the interface, so code that was given only an IQVTNContext can still edit
  // annotations. Such an edit does not set the project's changed flag here.
  QVTNAnnotationManager& GetAnnotationManager() override { return m_annotationManager; }
  const QVTNAnnotationManager& GetAnnotationManager() const override {
    return m_annotationManager;
  }
  const QVString& GetSelectedCameraDeviceName() const override { return m_selectedCameraName; }
  const QVCameraDeviceCapability& GetSelectedCameraDeviceCap() const override {
    return m_selectedCameraCap;
  }
  const QVVideoResourceTypeEnum& GetPresenterVideoCaptureFormat() const override {
    return m_presenterCaptureFormat;
  }
  const QVTNBrandingInfo& GetBrandingInfo() const override { return m_brandingInfo; }
  int GetOffBeginClipLengthMS() const override { return m_offBeginClipLengthMS; }
  const QVTNVideoDeliveryInfo& GetVideoDeliveryInfo() const override { return m_videoDelivery; }
  const QVTNApplicationPreferences& GetApplicationPreferences() const override {
    return m_preferences;
  }
  const QVTNCmdOptions& GetCmdOptions() const override { return m_cmdOptions; }
  // The flags returned as const bool& refer to the member itself. A caller that binds a reference
  // sees later changes; one that needs the value of this moment must copy it into a plain bool.
  const bool& GetIsApplicationPreferencesDirty() const override { return m_preferencesDirty; }
  const bool& GetIsProjectDirty() const override { return m_projectDirty; }
  const bool& GetIsEditorInTrimMode() const override { return m_editorInTrimMode; }
  // A const method can return a non-const reference here because constness covers the reference
  // member, not the object it refers to.
  IQVBeaconryCallback& GetBeaconry() const override { return m_beaconry; }
  QVTNAppMode GetAppMode() const override { return m_appMode; }
  QVTNAppType GetAppType() const override { return m_appType; }
  // Comes from the command options copied at construction, for which the class has no setter.
  bool IsDiagnosticMode() const override { return m_cmdOptions.m_diagnosticMode; }
  int GetKeyFrameGapInFrames() const override { return m_keyFrameGapInFrames; }
  QVString GetLanguageID() const override { return m_languageID; }
  bool GetAutoColorEnabled() const override { return m_autoColor; }
  bool GetAutoContrastEnabled() const override { return m_autoContrast; }
  bool GetAutoToneEnabled() const override { return m_autoTone; }
  bool GetAdaptiveNoiseReductionEnabled() const override { return m_adaptiveNoiseReduction; }
  int GetNextClipTimeAfterPauseMS() const override;
  bool IsAdditionalRecordingEnabled() const override { return m_additionalRecording; }
  bool IsProjectPublished() const override;
  bool IsNewRecording() const override { return m_newRecording; }
  bool IsCCGenerated() const override { return m_ccGenerated; }
  bool GetIncludeMouse() const override { return m_includeMouse; }
  QVTNPublishQuality GetPublishQuality() const override { return m_publishQuality; }
  bool GetAutoGenerateSwitchover() const override { return m_autoGenerateSwitchover; }
  QVTNSpatialPosition GetDefaultPresenterPositionInPIP() const override { return m_positionInPIP; }
  QVTNSpatialPosition GetDefaultPresenterPositionInSideBySide() const override {
    return m_positionInSideBySide;
  }
  const QVString& GetGPUHelpURL() const override { return m_gpuHelpURL; }
  const QVString& GetCameraFPSHelpURL() const override { return m_cameraFPSHelpURL; }
  const bool& IsAudioCaptureInDirectShow() const override { return m_audioCaptureInDirectShow; }
  const bool& IsDebuggingAssemblonUpload() const override { return m_debugAssemblonUpload; }
  const QVString& GetProjectGUID() const override { return m_projectGUID; }
  const QVString& GetProjectName() const override { return m_projectName; }
  const QVTNGenericTextEntrySet& GetClosedCaptionEntries() const override {
    return m_closedCaptionManager.GetEntries();
  }
  const QVTNClosedCaptionInitializationParams& GetClosedCaptionInitializationParams()
      const override {
    return m_closedCaptionParams;
  }
  // Part of the interface, so it can be called without the concrete class. It replaces the whole
  // text and leaves the project's changed flag alone.
  void SetScript(const QVString& script) override { m_script = script; }
  const QVString& GetScript() const override { return m_script; }
  // Goes through a method body of its own, unlike GetClosedCaptionEnabledRW, which writes the flag
  // directly and skips whatever this method does besides.
  void SetClosedCaptionEnabled(const bool& enabled) override;
  const bool& GetClosedCaptionEnabled() const override { return m_closedCaptionEnabled; }
  const QVTNCloudParams& GetCloudParams() const override { return m_cloudParams; }
  const uint32_t& GetUploadRequestID() const override { return m_uploadRequestID; }
  const std::vector<uint32_t>& GetSTTRequestIDVector() const override { return m_sttRequestIDs; }
  QVRect GetScaledAnnotationPosition(const QVRect& annotation,
                                     const QVRect& frame) const override;
  void LineAnnotationQuantizeAngleValues(double& x, double& y) const override;
  // The setting is compared with 0, so any other value counts as on.
  bool IsLineAnnotationEnabled() const override {
    return m_annotationParams.m_lineAnnotationEnable != 0;
  }

  // ---- Files and folders ----
  // The folder must exist, else "kQVTNExceptionProjectNotFound" and nothing changes. Sets
  // the project name to the folder's name and the project's component files in it.
  void SetProjectFolder(const QVFile& folder);
  // Sets the default publish file and the publish manifest in the folder.
  void SetPublishFolder(const QVFile& folder);
  // Stores the file without the existence check that SetProjectFolder makes for its folder.
  void SetPresenterFile(const QVFile& file) { m_presenterFile = file; }
  void SetPresentationFile(const QVFile& file) { m_presentationFile = file; }
  // The thumbnail folder is not part of the interface: neither this setter nor its getter
  // overrides anything, so both need the concrete class.
  void SetThumbnailFolder(const QVFile& folder) { m_thumbnailFolder = folder; }
  const QVFile& GetThumbnailFolder() const { return m_thumbnailFolder; }

  // ---- Sizes and values ----
  void SetPresentationVideoMaxSize(const QVUINTSize& size) {
    // Writes one field of the recording record. A later SetRecordingParams replaces it, so call
    // this afterwards if both are used.
    m_recordingParams.m_presentationCaptureSize = size;
  }
  void SetPresenterVideoMaxSize(const QVUINTSize& size) {
    m_recordingParams.m_presenterCaptureSize = size;
  }
  void SetProjectVideoSize(const QVUINTSize& size) { m_recordingParams.m_projectVideoSize = size; }
  // Not compared with the capture limit: storing 1920 x 1080 while the limit is 1280 x 720 keeps
  // both values as given.
  void SetPresentationVideoSize(const QVUINTSize& size) { m_presentationVideoSize = size; }
  void SetPresenterVideoSize(const QVUINTSize& size) { m_presenterVideoSize = size; }
  // Changes the upper limit of the camera's rate only; the camera mode already selected keeps its
  // own rate until a mode is chosen again.
  void SetPresenterVideoFPS(unsigned fps) { m_recordingParams.m_presenterMaxFPS = fps; }
  void SetPresentationVideoFPS(unsigned fps) { m_recordingParams.m_presentationFPS = fps; }
  void SetPublishFPS(unsigned fps) { m_publishFPS = fps; }
  // Overwrites the duration, whereas AdjustInternalTimings adds to it. With 60000 stored, a shift
  // by 5000 gives 65000; setting 60000 again after the shift would lose those 5000 ms while the
  // entries stay moved.
  void SetProjectDuration(unsigned durationMS) { m_projectDurationMS = durationMS; }
  void SetOffBeginClipLengthMS(int lengthMS) { m_offBeginClipLengthMS = lengthMS; }
  // Not limited to the project duration, so a caller that shortens the project has to bring the
  // playhead back itself.
  void SetProjectPlayhead(unsigned playheadMS) { m_projectPlayheadMS = playheadMS; }
  void SetSubRecordingCount(unsigned count) { m_subRecordingCount = count; }
  void SetHasPresentation(bool has) { m_recordingParams.m_presentationCapture = has; }
  void SetHasPresenter(bool has) { m_recordingParams.m_presenterCapture = has; }
  // Name, capability and capture format describe one camera but are set by three separate calls.
  // Change them together, or readers see the name of one device with the mode of another.
  void SetSelectedCameraDeviceName(const QVString& name) { m_selectedCameraName = name; }
  void SetSelectedCameraDeviceCap(const QVCameraDeviceCapability& cap) {
    m_selectedCameraCap = cap;
  }
  void SetPresenterVideoCaptureFormat(QVVideoResourceTypeEnum format) {
    m_presenterCaptureFormat = format;
  }
  // The number is not looked up in m_audioDevices here, so it may name a device that the last
  // listing did not contain.
  void SetSelectedAudioDeviceID(int id) { m_recordingParams.m_audioDeviceID = id; }
  void SetAudioCaptureInDirectShow(bool withCamera) { m_audioCaptureInDirectShow = withCamera; }
  // Replaces the whole record at once: capture limits, project video size, presenter and
  // presentation rates, both capture switches, the audio device and the record-at time. Any of
  // these set singly before this call is lost; the selected camera and the actual video sizes are
  // separate members and stay.
  void SetRecordingParams(const QVTNRecordingParams& params) { m_recordingParams = params; }

  // ---- Repair of out-of-range settings (also run after reading the settings file) ----
  void ValidateRendererInitializationParams();
  // The writable accessors check nothing, so after editing a record through one of them, run the
  // Validate method for that record before the values are used.
  void ValidateTransformInitializationParams();
  void ValidateGenericTextInitializationParams();
  void ValidateRenderEffectInitializationParams();
  void ValidateAnnotationParams();

  // ---- Writable access ----
  QVRendererInitializationParams& GetRendererInitializationParams() { return m_rendererParams; }
  // Gives direct access to the record, so an edit takes effect at once for everyone who holds a
  // reference to it.
  QVTNTransformInitializationParams& GetTransformInitializationParams() {
    return m_transformParams;
  }
  QVTNLowerThirdInitializationParams& GetLowerThirdInitializationParams() {
    return m_lowerThirdParams;
  }
  QVTNTitleTextInitializationParams& GetTitleTextInitializationParams() {
    return m_titleTextParams;
  }
  QVTNRenderEffectInitializationParams& GetRenderEffectInitializationParams() {
    return m_renderEffectParams;
  }
  QVTNAVEffectInitializationParams& GetAVEffectInitializationParams() { return m_avEffectParams; }
  QVEncoderParams& GetCameraEncoderParams() { return m_encoderParams; }
  QVTNClosedCaptionInitializationParams& GetClosedCaptionInitializationParams() {
    return m_closedCaptionParams;
  }
  // Editing the preferences in place skips SetApplicationPreferences, so a change of hardware
  // acceleration made here does not carry over to the renderer's extensions. It does not mark the
  // preferences as changed either.
  QVTNApplicationPreferences& GetApplicationPreferences() { return m_preferences; }
  QVTNPanZoomsManager& GetPresentationPanZoomsManager() { return m_presentationPanZoomsManager; }
  QVTNPanZoomsManager& GetPresenterPanZoomsManager() { return m_presenterPanZoomsManager; }
  QVTNClipsManager& GetClipsManager() { return m_clipsManager; }
  QVTNTrimsManager& GetTrimsManager() { return m_trimsManager; }
  QVTNSwitchOversManager& GetSwitchOversManager() { return m_switchOversManager; }
  // Lower thirds, title texts and closed captions use the same manager class and entry type. The
  // compiler cannot catch a mix-up between them; only the accessor tells which timeline is being
  // edited.
  QVTNGenericTextEntriesManager& GetLowerThirdsManager() { return m_lowerThirdsManager; }
  QVTNGenericTextEntriesManager& GetTitleTextsManager() { return m_titleTextsManager; }
  QVTNTriggersManager& GetTriggersManager() { return m_triggersManager; }
  QVTNGenericTextEntriesManager& GetClosedCaptionManager() { return m_closedCaptionManager; }

  // Assigns the preferences and turns the renderer's extensions off exactly when hardware
  // acceleration is off.
  void SetApplicationPreferences(const QVTNApplicationPreferences& preferences);
  // Replaces the complete branding, icon files included, so icons set one by one must be set after
  // it.
  void SetBrandingInfo(const QVTNBrandingInfo& branding) { m_brandingInfo = branding; }
  QVTNBrandingInfo& GetBrandingInfoRW() { return m_brandingInfo; }
  // Changes only the file in the branding. The preferences keep their own icon, and
  // SetupIconsFromPreferences copies that one back over this.
  void SetBrandingLeftIcon(const QVFile& icon) { m_brandingInfo.m_leftBrandIcon = icon; }
  void SetBrandingRightIcon(const QVFile& icon) { m_brandingInfo.m_rightBrandIcon = icon; }
  // Mode and URI are stored by separate calls; between them the new mode stands beside the old
  // URI, so set both before anyone reads the delivery record.
  void SetVideoDeliveryMode(QVTNVideoDeliveryMode mode) { m_videoDelivery.m_mode = mode; }
  void SetVideoDeliveryURI(const QVString& uri) { m_videoDelivery.m_uri = uri; }

  // ---- Recent projects (newest first, at most five) ----
  void SetRecentProjects(const std::deque<QVTNRecentProject>& projects) {
    // Takes the list as it comes: it is neither cut to five entries nor checked for order, and the
    // preferences are not marked as changed, unlike with the two methods below.
    m_recentProjects = projects;
  }
  // Puts the current project folder first; true (and the preferences marked changed) when
  // the list changed.
  bool UpdateRecentProjectsList();
  // Removes the entry with that path; true (and the preferences marked changed) when there
  // was one.
  bool PurgeFromProjectList(const QVPath& path);

  // ---- Switches and flags ----
  void SetBeaconryEnabled(bool enabled) { m_beaconryEnabled = enabled; }
  // The inline setters of project values do not raise this flag, so code that edits the project
  // has to call this itself.
  void SetIsProjectDirty(bool dirty) { m_projectDirty = dirty; }
  void SetIsApplicationPreferencesDirty(bool dirty) { m_preferencesDirty = dirty; }
  void SetIsEditorInTrimMode(bool trimMode) { m_editorInTrimMode = trimMode; }
  void SetIsNewRecording(bool isNew) { m_newRecording = isNew; }
  void SetIsCCGenerated(bool generated) { m_ccGenerated = generated; }
  // A writable reference to the member, valid as long as the context; writing through it has the
  // same effect as SetIsCCGenerated.
  bool& IsCCGeneratedRW() { return m_ccGenerated; }
  bool& GetClosedCaptionEnabledRW() { return m_closedCaptionEnabled; }
  void SetAutoColorEnabled(bool enabled);
  void SetAutoContrastEnabled(bool enabled);
  void SetAutoToneEnabled(bool enabled);
  void SetAdaptiveNoiseReductionEnabled(bool enabled) { m_adaptiveNoiseReduction = enabled; }
  // Both also mark the preferences changed.
  void SetIncludeMouse(bool include);
  void SetPublishQuality(QVTNPublishQuality quality);
  // Only stores the position. Unlike SetIncludeMouse and SetPublishQuality above, it does not mark
  // the preferences as changed.
  void SetDefaultPresenterPositionInPIP(QVTNSpatialPosition position) {
    m_positionInPIP = position;
  }
  void SetDefaultPresenterPositionInSideBySide(QVTNSpatialPosition position) {
    m_positionInSideBySide = position;
  }
  void SetProjectGUID(const QVString& guid) { m_projectGUID = guid; }
  // SetProjectFolder also sets the name, from the folder. A different name has to be set after
  // that call or it is overwritten.
  void SetProjectName(const QVString& name) { m_projectName = name; }
  void SetUploadRequestID(uint32_t id) { m_uploadRequestID = id; }
  // Ids are appended in call order and duplicates are kept; no method of this class removes them.
  // Appending can reallocate the vector, which ends the validity of iterators taken from
  // GetSTTRequestIDVector.
  void AddSTTRequestID(uint32_t id) { m_sttRequestIDs.push_back(id); }

  // Copies the brand-icon switches and files of the preferences into the branding.
  void SetupIconsFromPreferences();
  // Capture sizes from the preferences' capture-resolution mode, or from the sizes of an
  // opened project.
  void SetupCaptureResolutionsFromPreferences();
  void SetupCaptureResolutionsFromSizes();
  // Lists the cameras, then the audio capture devices, again.
  void RefreshDeviceList();
  // Chooses the camera mode for the next recording: the first mode of the wanted camera (the
  // first camera when no name is given) within the capture size and at least the minimum
  // frame rate, its rate capped at the maximum. Throws "kQVErrorInternal" when nothing is
  // captured and "kQVTNExceptionSuitableCameraNotFound" when no mode fits.
  void ValidateRecordingParams(const QVTNRecordingParams& recordingParams);

 private:
  // Opens the private part to the clips manager, above all AdjustInternalTimings, which moves
  // entries on several timelines and would break their agreement if it were called on its own from
  // elsewhere.
  friend class QVTNClipsManager;

  void SetupDefaultProjectComponentFiles();
  void SetupDefaultPublishComponentFiles();
  void SetupFromINI();
  void LoadPreferences();
  void MovePreferencesFileAside();
  QVPath ComputeTrustCFGPath();
  void CreateTrustCFGFile();
  void RefreshCameraDeviceList();
  void RefreshAudioDeviceList();
  // Moves every timeline entry at or after `timeMS` by `deltaMS` (title texts only when
  // asked, and those at or after the same moment of their own timeline, which starts with
  // the opening clip even while it is off), then grows the project duration by `deltaMS`.
  void AdjustInternalTimings(int timeMS, int deltaMS, bool shiftTitleTexts);

  QVString m_languageID;
  QVTNApplicationPreferences m_preferences;
  QVTNRecordingParams m_recordingParams;
  QVRendererInitializationParams m_rendererParams;
  QVTNTransformInitializationParams m_transformParams;
  QVTNLowerThirdInitializationParams m_lowerThirdParams;
  QVTNTitleTextInitializationParams m_titleTextParams;
  QVTNRenderEffectInitializationParams m_renderEffectParams;
  QVTNAVEffectInitializationParams m_avEffectParams;
  QVEncoderParams m_encoderParams;
  QVTNAnnotationParams m_annotationParams;
  QVTNClosedCaptionInitializationParams m_closedCaptionParams;
  std::deque<QVTNRecentProject> m_recentProjects;
  // Not owned. As a reference it must be bound in the constructor's initializer list and cannot be
  // pointed at another object later.
  IQVBeaconryCallback& m_beaconry;
  QVUINTSize m_presenterVideoSize;
  QVUINTSize m_presentationVideoSize;
  // 32 bits are 4 bytes a pixel, so an uncompressed 1280 x 720 picture takes 1280 * 720 * 4 =
  // 3686400 bytes.
  unsigned m_presentationBitsPerPixel = 32;
  // Unsigned, while the shift passed to AdjustInternalTimings is signed. Taking 5000 from 60000
  // gives 55000, but a shift that went below zero would wrap to a huge duration, so a negative
  // shift must not exceed the stored value.
  unsigned m_projectDurationMS = 0;
  int m_offBeginClipLengthMS = 0;
  unsigned m_projectPlayheadMS = 0;
  QVFile m_projectFolder;
  QVFile m_presenterFile;
  QVFile m_projectManifestFile;
  QVFile m_presentationFile;
  QVFile m_playerStoredFolder;
  QVFile m_publishFolder;
  QVFile m_defaultPublishContentFile;
  QVFile m_currentPublishContentFile;
  QVFile m_publishManifestFile;
  QVFile m_videoWorkingFolder;
  QVFile m_thumbnailFolder;
  QVPath m_trustCFGPath;
  QVFile m_prefFile;
  QVFile m_ytSecureStoreFile;
  QVFile m_assemblonSecureStoreFile;
  QVFile m_oAuthSecureStoreFile;
  // Ordered by the integer key, with one name for each key. The keys need not be consecutive, so
  // look a device up by key and not by its place in the map.
  std::map<int, QVString> m_audioDevices;
  QVString m_selectedCameraName;
  // Held by value and not as a pointer into m_cameraDevices, so it stays valid when the device
  // list is rebuilt, even if the camera is no longer in it.
  QVCameraDeviceCapability m_selectedCameraCap;
  std::vector<QVCameraDevice> m_cameraDevices;
  QVVideoResourceTypeEnum m_presenterCaptureFormat = kQVVideoResourceTypeWMV;
  QVTNBrandingInfo m_brandingInfo;
  QVTNVideoDeliveryInfo m_videoDelivery;
  // At 15 frames per second a frame lasts 1000 / 15, about 67 ms.
  unsigned m_publishFPS = 15;
  bool m_logEnabled = false;
  bool m_beaconryEnabled = false;
  // Counted in frames, so the gap in time depends on the frame rate: 5 frames are about 333 ms at
  // 15 frames per second and about 167 ms at 30.
  int m_keyFrameGapInFrames = 5;
  bool m_projectDirty = false;
  bool m_preferencesDirty = false;
  bool m_extendedDebugging = false;
  // A copy, so the options object passed to the constructor need not outlive the context.
  QVTNCmdOptions m_cmdOptions;
  // Neither this nor m_appType has a default here, so the constructor must set both; reading them
  // before that would be undefined.
  QVTNAppMode m_appMode;
  QVTNAppType m_appType;
  bool m_autoColor = true;
  bool m_autoContrast = true;
  bool m_autoTone = false;
  bool m_adaptiveNoiseReduction = true;
  bool m_additionalRecording = false;
  bool m_autoGenerateSwitchover = false;
  // The managers are members by value, so references to them last as long as the context. Members
  // are built in declaration order and destroyed in reverse, so the settings records and the
  // beaconry reference above exist before the managers and outlast them. Keep the managers below
  // anything their construction or destruction may need.
  QVTNClipsManager m_clipsManager;
  QVTNSwitchOversManager m_switchOversManager;
  QVTNTrimsManager m_trimsManager;
  QVTNPanZoomsManager m_presentationPanZoomsManager;
  QVTNPanZoomsManager m_presenterPanZoomsManager;
  QVTNGenericTextEntriesManager m_lowerThirdsManager;
  QVTNGenericTextEntriesManager m_titleTextsManager;
  QVTNTriggersManager m_triggersManager;
  QVTNGenericTextEntriesManager m_closedCaptionManager;
  QVTNAnnotationManager m_annotationManager;
  bool m_editorInTrimMode = false;
  unsigned m_subRecordingCount = 0;
  bool m_includeMouse = true;
  bool m_newRecording = false;
  bool m_ccGenerated = false;
  // The starting values from here to m_positionInSideBySide hold until a setter or the loaded
  // settings replace them.
  QVTNPublishQuality m_publishQuality = kQVTNPublishQualityBest;
  QVTNSpatialPosition m_positionInPIP = kQVTNSpatialPositionTopLeft;
  QVTNSpatialPosition m_positionInSideBySide = kQVTNSpatialPositionLeft;
  QVString m_gpuHelpURL;
  QVString m_cameraFPSHelpURL;
  bool m_audioCaptureInDirectShow = false;
  bool m_debugAssemblonUpload = false;
  QVString m_projectGUID;
  QVString m_projectName;
  QVString m_script;
  bool m_closedCaptionEnabled = false;
  // Readable through GetCloudParams only; the class offers no setter and no writable accessor for
  // it.
  QVTNCloudParams m_cloudParams;
  // Holds one id, and a new one replaces the old, while m_sttRequestIDs below collects a list.
  uint32_t m_uploadRequestID = 0;
  std::vector<uint32_t> m_sttRequestIDs;
};
