// The one object behind every interface the core libraries are given back into the
// application: it routes each call to the UI core or its event handler, carries cloud
// notifications from service threads onto the user-interface thread through the UI core's
// queues and keeps the usage-statistics log handle. Made first and owned by the UI core.
#pragma once

#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/IQVTNDomSwfNotifier.h"
#include "bridge/IQVTNGraphicsWindowOwner.h"
#include "renderer/IQVTNVideoRendererCallback.h"
#include "TenarecUICoreExport.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"

#include "IQVExceptionHandler.h"

class QVTNUICore;

class TENARECUICORE_EXPORT QVTNCallbackImpl final : public IQVTNVideoRendererCallback,
                                                    public IQVEICaller,
                                                    public IQVTNApplicationNotifier,
                                                    public IQVCustomExceptionHandler,
                                                    public IQVExceptionHandler,
                                                    public IQVTNHost,
                                                    public IQVTNDomSwfNotifier,
                                                    public IQVBeaconryCallback,
                                                    public IQVTNGraphicsWindowOwner,
                                                    public IQVCloudCallback {
 public:
  explicit QVTNCallbackImpl(QVTNUICore* uiCore) : m_pUICore(uiCore) {}
  QVTNCallbackImpl(const QVTNCallbackImpl&) = delete;
  QVTNCallbackImpl& operator=(const QVTNCallbackImpl&) = delete;

  // IQVTNVideoRendererCallback: to the event handler, dropped without one.
  void OnPlayheadChanged() override;
  void OnPlaybackFinished() override;
  void OnPublishFinished(bool cancelled, bool succeeded) override;
  void OnPublishProgress(int percent) override;
  void OnRendererEvent(int event) override;
  void OnPanZoomEnabled(bool presentation, bool presenter) override;
  void OnAudioReloaded() override;

  // IQVEICaller
  QVString CallEI(const QVString& invokeXML) override;

  // IQVTNApplicationNotifier
  void OnAppClose() override;
  void CloseRenderer() override;
  void ReInitializeQVTN() override;
  void OnError(const QVString& key) override;
  // Also IQVCustomExceptionHandler's and IQVTNHost's: "kQVErrorInternal" and the exception
  // go to the UI core's error display.
  void OnUnknownException() override;
  void OnException(const QVTNException& exception) override;
  void OnLaunchSocialShare(const QVSSService& service) override;
  void OnCloseSocialShare() override;
  void OnUIVisible() override;
  void CreateRendererConditional() override;
  void ShowCameraDevicePropertiesDialog(const QVString& name) override;
  void ShowAudioDevicePropertiesDialog(const QVString& name) override;
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString& state) override;
  void ProcessClosedCaptionFile() override;
  bool RequestHandShakeDone() override;

  // IQVExceptionHandler: the reason text as a key.
  void HandleException(QVException& exception) override;

  // IQVTNHost
  // Not supported: an assertion and "kQVTNNotImplemented".
  void ShowMsg(const QVString& message) override;
  void OnUpdateRecentProjectsList() override;
  void OnProjectPreparationError() override;

  // IQVTNDomSwfNotifier
  void AskSwfToGetPresentationBuffer(int width, int height) override;
  void AskSwfToGetPresenterBuffer(int width, int height) override;

  // IQVBeaconryCallback: nothing while analytics are off or no controller exists.
  void ShowOptIn(void* window) override;
  void LogEvent(const char* category, const char* name, const char* value) override;
  void LogEventGroup(const char* groupName, const char* category, const char* name,
                     const EventPairs& pairs) override;

  // IQVTNGraphicsWindowOwner
  void SetGraphicsWindowBounds(const QVIntRect& bounds) override;
  void SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) override;
  QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                           const QVString& dialogIdentity) override;
  int64_t GetRecordedMS() override;
  bool PauseCaptureFromPage() override;
  bool EndCaptureFromPage() override;
  QVString BrowseForFile(const QVString& startFolder, const QVString& title,
                         int resourceType) override;

  // IQVCloudCallback: delivered at once on the process's main thread, else queued for the
  // UI core's next cloud-update tick. Deleted jobs are ignored on every thread.
  void OnCloudProjectAdded(const QVTNCloudProject& project) override;
  void OnCloudProjectUpdated(const QVTNCloudProject& project) override;
  void OnCloudProjectDeleted(const QVTNCloudProject& project) override;
  void OnCloudJobUpdated(const QVTNCloudJob& job) override;
  void OnCloudJobDeleted(const QVTNCloudJob& job) override;
  void OnCloudError(const QVTNCloudError& error) override;

 private:
  // The usage-statistics log handle, or null while none could be fetched.
  void* UsageLogHandle();

  QVTNUICore* m_pUICore;
  void* m_usageLogHandle = nullptr;
};
