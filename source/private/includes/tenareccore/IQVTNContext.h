// The project context as every part of the system sees it: the application settings and
// the open project's data model, passed around as `const IQVTNContext&`. QVTNContext
// implements it; the controller holds that by value and alone changes it.
#pragma once

#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/preferences/QVTNRecentProject.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTriggerEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "tenareccore/base/QVTNTypes.h"

#include "QVCameraDevice.h"
#include "QVCameraDeviceCapability.h"
#include "QVFile.h"
#include "QVRect.h"
#include "QVRendererInitializationParams.h"
#include "QVString.h"
#include "QVUINTSize.h"
#include "QVVideoResourceTypeEnum.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class IQVBeaconryCallback;
class IQVTNPanZoomsManager;
class QVEncoderParams;
class QVTNAnnotationParams;
class QVTNApplicationPreferences;
class QVTNAVEffectInitializationParams;
class QVTNBrandingInfo;
class QVTNClosedCaptionInitializationParams;
class QVTNCloudParams;
class QVTNCmdOptions;
class QVTNLowerThirdInitializationParams;
class QVTNRecordingParams;
class QVTNRenderEffectInitializationParams;
class QVTNTitleTextInitializationParams;
class QVTNTransformInitializationParams;
class QVTNVideoDeliveryInfo;

class IQVTNContext {
 public:
  // Settings records (filled from the settings file, then repaired).
  virtual const QVTNRecordingParams& GetRecordingParams() const = 0;
  virtual const QVRendererInitializationParams& GetRendererInitializationParams() const = 0;
  virtual const QVTNTransformInitializationParams& GetTransformInitializationParams() const = 0;
  virtual const QVTNLowerThirdInitializationParams& GetLowerThirdInitializationParams()
      const = 0;
  virtual const QVTNTitleTextInitializationParams& GetTitleTextInitializationParams() const = 0;
  virtual const QVTNRenderEffectInitializationParams& GetRenderEffectInitializationParams()
      const = 0;
  virtual const QVTNAVEffectInitializationParams& GetAVEffectInitializationParams() const = 0;
  virtual const QVEncoderParams& GetCameraEncoderParams() const = 0;
  virtual QVTNAnnotationParams& GetAnnotationParams() = 0;
  virtual const QVTNAnnotationParams& GetAnnotationParams() const = 0;
  virtual bool IsLogEnabled() const = 0;
  virtual bool IsBeaconryEnabled() const = 0;
  virtual bool IsExtendedDebuggingEnabled() const = 0;
  virtual unsigned GetRecordAtTime() const = 0;

  // Per-user files.
  virtual const QVFile& GetPrefFile() const = 0;
  virtual const QVFile& GetYtSecureStoreFile() const = 0;
  virtual const QVFile& GetAssemblonSecureStoreFile() const = 0;
  virtual const QVFile& GetOAuthSecureStoreFile() const = 0;

  // Project and publish files and folders.
  virtual unsigned GetPublishFPS() const = 0;
  virtual const QVFile& GetPublishFolder() const = 0;
  virtual const QVFile& GetProjectFolder() const = 0;
  virtual const std::deque<QVTNRecentProject>& GetRecentProjects() const = 0;  // newest first
  virtual unsigned GetSubRecordingCount() const = 0;
  virtual const QVFile& GetPresenterFile() const = 0;
  virtual const QVFile& GetPresentationFile() const = 0;
  virtual const QVFile& GetDefaultPublishContentFile() const = 0;
  virtual void SetDefaultPublishContentFile(const QVFile& file) = 0;
  virtual const QVFile& GetCurrentPublishContentFile() const = 0;
  virtual void SetCurrentPublishContentFile(const QVFile& file) = 0;
  virtual const QVFile& GetVideoWorkingFolder() const = 0;

  // Sizes and rates of the captures and the project.
  virtual const QVUINTSize& GetPresentationVideoMaxSize() const = 0;
  virtual const QVUINTSize& GetPresenterVideoMaxSize() const = 0;
  virtual const QVUINTSize& GetProjectVideoSize() const = 0;
  virtual const QVUINTSize& GetPresentationVideoSize() const = 0;
  virtual const QVUINTSize& GetPresenterVideoSize() const = 0;
  virtual unsigned GetPresentationVideoBitsPerPixels() const = 0;
  virtual unsigned GetPresenterVideoFPS() const = 0;
  virtual unsigned GetPresentationVideoFPS() const = 0;
  virtual bool HasPresentation() const = 0;
  virtual bool HasPresenter() const = 0;
  virtual const QVFile& GetProjectManifestFile() const = 0;
  virtual const QVFile& GetPublishManifestFile() const = 0;
  virtual unsigned GetProjectDuration() const = 0;  // ms
  virtual unsigned GetProjectPlayhead() const = 0;  // ms
  virtual const QVFile& GetPlayerStoredFolder() const = 0;

  // Devices.
  virtual const std::map<int, QVString>& GetAudioDevices() const = 0;
  virtual const std::vector<QVCameraDevice>& GetCameraDevices() const = 0;
  virtual int GetSelectedAudioDeviceID() const = 0;  // -1: none
  // Empty when no device is selected or the id is not listed.
  virtual QVString GetSelectedAudioDeviceName() const = 0;

  // The timeline.
  virtual const QVTNClipEntryList& GetClipEntries() const = 0;
  virtual const QVTNSwitchOverEntrySet& GetSwitchOverEntries() const = 0;
  virtual const QVTNTrimEntrySet& GetTrimEntries() const = 0;
  virtual const IQVTNPanZoomsManager& GetPresentationPanZoomsManager() const = 0;
  virtual const IQVTNPanZoomsManager& GetPresenterPanZoomsManager() const = 0;
  virtual const QVTNGenericTextEntrySet& GetLowerThirdEntries() const = 0;
  virtual const QVTNGenericTextEntrySet& GetTitleTextEntries() const = 0;
  virtual const QVTNTriggerEntrySet& GetTriggerEntries() const = 0;
  virtual QVTNAnnotationManager& GetAnnotationManager() = 0;
  virtual const QVTNAnnotationManager& GetAnnotationManager() const = 0;

  virtual const QVString& GetSelectedCameraDeviceName() const = 0;
  virtual const QVCameraDeviceCapability& GetSelectedCameraDeviceCap() const = 0;
  virtual const QVVideoResourceTypeEnum& GetPresenterVideoCaptureFormat() const = 0;
  virtual const QVTNBrandingInfo& GetBrandingInfo() const = 0;
  // The length of the opening clip while it is switched off, 0 while it is on. Title texts
  // keep their times on the timeline that starts with that clip, so a time on the timeline
  // without it lies this much later for them.
  virtual int GetOffBeginClipLengthMS() const = 0;
  virtual const QVTNVideoDeliveryInfo& GetVideoDeliveryInfo() const = 0;
  virtual const QVTNApplicationPreferences& GetApplicationPreferences() const = 0;
  virtual const QVTNCmdOptions& GetCmdOptions() const = 0;
  virtual const bool& GetIsApplicationPreferencesDirty() const = 0;
  virtual const bool& GetIsProjectDirty() const = 0;
  virtual const bool& GetIsEditorInTrimMode() const = 0;
  virtual IQVBeaconryCallback& GetBeaconry() const = 0;
  virtual QVTNAppMode GetAppMode() const = 0;
  virtual QVTNAppType GetAppType() const = 0;
  virtual bool IsDiagnosticMode() const = 0;
  virtual int GetKeyFrameGapInFrames() const = 0;
  virtual QVString GetLanguageID() const = 0;
  virtual bool GetAutoColorEnabled() const = 0;
  virtual bool GetAutoContrastEnabled() const = 0;
  virtual bool GetAutoToneEnabled() const = 0;
  virtual bool GetAdaptiveNoiseReductionEnabled() const = 0;
  // Where the next clip of the current sub-recording starts after a pause: the end of
  // the last clip of that recording on the timeline; 0 when there is none.
  virtual int GetNextClipTimeAfterPauseMS() const = 0;
  virtual bool IsAdditionalRecordingEnabled() const = 0;
  // The current publish output exists, is not empty and is newer than the manifest.
  virtual bool IsProjectPublished() const = 0;
  virtual bool IsNewRecording() const = 0;
  virtual bool IsCCGenerated() const = 0;
  virtual bool GetIncludeMouse() const = 0;
  virtual QVTNPublishQuality GetPublishQuality() const = 0;
  virtual bool GetAutoGenerateSwitchover() const = 0;
  virtual QVTNSpatialPosition GetDefaultPresenterPositionInPIP() const = 0;
  virtual QVTNSpatialPosition GetDefaultPresenterPositionInSideBySide() const = 0;
  virtual const QVString& GetGPUHelpURL() const = 0;
  virtual const QVString& GetCameraFPSHelpURL() const = 0;
  virtual const bool& IsAudioCaptureInDirectShow() const = 0;
  virtual const bool& IsDebuggingAssemblonUpload() const = 0;
  virtual const QVString& GetProjectGUID() const = 0;
  virtual const QVString& GetProjectName() const = 0;
  virtual const QVTNGenericTextEntrySet& GetClosedCaptionEntries() const = 0;
  virtual const QVTNClosedCaptionInitializationParams& GetClosedCaptionInitializationParams()
      const = 0;
  virtual void SetScript(const QVString& script) = 0;
  virtual const QVString& GetScript() const = 0;
  // Also marks the project changed.
  virtual void SetClosedCaptionEnabled(const bool& enabled) = 0;
  virtual const bool& GetClosedCaptionEnabled() const = 0;
  virtual const QVTNCloudParams& GetCloudParams() const = 0;
  virtual const uint32_t& GetUploadRequestID() const = 0;
  virtual const std::vector<uint32_t>& GetSTTRequestIDVector() const = 0;
  // The annotation rectangle scaled about its centre by the annotation extra scale; the
  // rectangle unchanged when the scaled one would leave the frame.
  virtual QVRect GetScaledAnnotationPosition(const QVRect& annotation,
                                             const QVRect& frame) const = 0;
  // Snaps a line annotation's direction to vertical (0, 1) or horizontal (1, 0) when it
  // lies within the angle tolerance of one.
  virtual void LineAnnotationQuantizeAngleValues(double& x, double& y) const = 0;
  virtual bool IsLineAnnotationEnabled() const = 0;
  virtual ~IQVTNContext() = default;
};
