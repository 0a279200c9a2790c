/*
 * Passes calls from the core libraries on to the UI core or its event handler. Most methods
 * forward their arguments unchanged; renderer events go to the event handler and are dropped while
 * there is none. Usage events first obtain a log handle, which depends on the controller and its
 * analytics setting. Cloud notifications are sorted by thread: off the main thread they go into
 * the UI core's queues, on it jobs and errors go straight to the handler. The UI core pointer is
 * used without a test, so it must be valid for this object's whole life.
 */
#include "QVTNCallbackImpl.h"

#include "Beaconry.h"
#include "QVTNUICore.h"
#include "bridge/QVTNUIEventHandler.h"

#include "tenareccore/recording/QVTN.h"

#include "QVAssert.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"
#include "Trailog.h"

#include <cstdint>

// ---- IQVTNVideoRendererCallback ----

void QVTNCallbackImpl::OnPlayheadChanged() {
  // The handler is asked for anew on each call and not kept, because the UI core may have none at
  // the moment.
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnPlayheadChanged();
}

void QVTNCallbackImpl::OnPlaybackFinished() {
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnPlaybackFinished();
}

void QVTNCallbackImpl::OnPublishFinished(bool cancelled, bool succeeded) {
  // The outcome is not held for later: a publish that ends while no handler exists goes unreported
  // here.
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) {
    handler->OnPublishFinished(cancelled, succeeded);
  }
}

void QVTNCallbackImpl::OnPublishProgress(int percent) {
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) {
    handler->OnPublishProgress(percent);
  }
}

void QVTNCallbackImpl::OnRendererEvent(int event) {
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnRendererEvent(event);
}

void QVTNCallbackImpl::OnPanZoomEnabled(bool presentation, bool presenter) {
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) {
    handler->OnPanZoomEnabled(presentation, presenter);
  }
}

void QVTNCallbackImpl::OnAudioReloaded() {
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnAudioReloaded();
}

// ---- IQVEICaller ----

QVString QVTNCallbackImpl::CallEI(const QVString& invokeXML) { return m_pUICore->CallUI(invokeXML); }

// ---- IQVTNApplicationNotifier, IQVCustomExceptionHandler, IQVTNHost ----

void QVTNCallbackImpl::OnAppClose() { m_pUICore->OnAppClose(); }
void QVTNCallbackImpl::CloseRenderer() { m_pUICore->CloseRenderer(); }
void QVTNCallbackImpl::ReInitializeQVTN() { m_pUICore->ReInitializeQVTN(); }
void QVTNCallbackImpl::OnError(const QVString& key) { m_pUICore->OnError(key); }
// An unknown exception carries no reason of its own, so the general internal-error key stands in
// for it.
void QVTNCallbackImpl::OnUnknownException() { m_pUICore->OnError(QVString("kQVErrorInternal")); }
void QVTNCallbackImpl::OnException(const QVTNException& exception) {
  m_pUICore->OnError(exception);
}
void QVTNCallbackImpl::OnLaunchSocialShare(const QVSSService& service) {
  m_pUICore->OnLaunchSocialShare(service);
}
void QVTNCallbackImpl::OnCloseSocialShare() { m_pUICore->OnCloseSocialShare(); }
void QVTNCallbackImpl::OnUIVisible() { m_pUICore->OnUIVisible(); }
void QVTNCallbackImpl::CreateRendererConditional() { m_pUICore->CreateRendererConditional(); }
void QVTNCallbackImpl::ShowCameraDevicePropertiesDialog(const QVString& name) {
  m_pUICore->ShowCameraDevicePropertiesDialog(name);
}
void QVTNCallbackImpl::ShowAudioDevicePropertiesDialog(const QVString& name) {
  m_pUICore->ShowAudioDevicePropertiesDialog(name);
}
void QVTNCallbackImpl::OnChangingUIState(const QVString& state) {
  m_pUICore->OnChangingUIState(state);
}
void QVTNCallbackImpl::ProcessClosedCaptionFile() {
  // The event handler itself asks for this, so it exists.
  m_pUICore->GetEventHandler()->ProcessClosedCaptionFile();
}
bool QVTNCallbackImpl::RequestHandShakeDone() { return m_pUICore->RequestHandShakeDone(); }

// Passes on the reason text alone, which the UI core takes as an error key; OnException hands over
// the whole exception object instead.
void QVTNCallbackImpl::HandleException(QVException& exception) {
  m_pUICore->OnError(exception.GetReason());
}

void QVTNCallbackImpl::ShowMsg(const QVString& /*message*/) {
  QV_ASSERT_FAILED("ShowMsg not implemented");
  QVTN_THROW("kQVTNNotImplemented");
}
void QVTNCallbackImpl::OnUpdateRecentProjectsList() { m_pUICore->OnUpdateRecentProjectsList(); }
void QVTNCallbackImpl::OnProjectPreparationError() { m_pUICore->OnProjectPreparationError(); }

// ---- IQVTNDomSwfNotifier ----

void QVTNCallbackImpl::AskSwfToGetPresentationBuffer(int width, int height) {
  m_pUICore->AskSwfToGetPresentationBuffer(width, height);
}
void QVTNCallbackImpl::AskSwfToGetPresenterBuffer(int width, int height) {
  m_pUICore->AskSwfToGetPresenterBuffer(width, height);
}

// ---- IQVBeaconryCallback ----

void QVTNCallbackImpl::ShowOptIn(void* /*window*/) {
  // The dialog's owner is the UI window, not the window passed in. The returned code is not used;
  // the log handle tested below tells whether the library is there.
  BeaconryShowOptInDialog(m_pUICore->GetUIWindow());
  // Without the usage-statistics program nothing opened: the person is told why, rather
  // than left with a button that does nothing.
  if (BeaconryGetLogHandle() == nullptr) QVTN_THROW("kQVTNUsageStatisticsUnavailableError");
}

// Tests the controller and the analytics setting on each event, before the kept handle, so
// switching analytics off stops logging at once even when a handle was fetched earlier.
void* QVTNCallbackImpl::UsageLogHandle() {
  QVTN* controller = m_pUICore->GetTenarec();
  if (controller == nullptr || !controller->GetContext().IsBeaconryEnabled()) return nullptr;
  // A null handle (no usage-statistics library) is asked for again on the next event.
  if (m_usageLogHandle == nullptr) m_usageLogHandle = BeaconryGetLogHandle();
  return m_usageLogHandle;
}

void QVTNCallbackImpl::LogEvent(const char* category, const char* name, const char* value) {
  void* handle = UsageLogHandle();
  // No handle is an ordinary state, so the event is dropped without an error.
  if (handle == nullptr) return;
  UTLogEvent(handle, category, name, value, nullptr, 0);
}

void QVTNCallbackImpl::LogEventGroup(const char* groupName, const char* category,
                                     const char* name, const EventPairs& pairs) {
  void* handle = UsageLogHandle();
  if (handle == nullptr) return;
  // Filled in by UTNewDataGroup through the pointer; the pairs below are attached to the group by
  // this number.
  int32_t groupID = -1;
  UTNewDataGroup(handle, category, name, groupName, &groupID, 0, 0);
  for (const auto& [pairName, pairValue] : pairs) {
    // A null name ends the list, while a null value skips just its own pair. Of ("a", "1"), ("b",
    // null), ("c", "2"), (null, null), ("d", "3"), the pairs a and c are added.
    if (pairName == nullptr) break;
    if (pairValue != nullptr) UTAddToGroup(handle, groupID, pairName, pairValue);
  }
}

// ---- IQVTNGraphicsWindowOwner ----

void QVTNCallbackImpl::SetGraphicsWindowBounds(const QVIntRect& bounds) {
  m_pUICore->SetGraphicsWindowBounds(bounds);
}
void QVTNCallbackImpl::SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) {
  m_pUICore->SetGraphicsWindowVisible(visible, bounds);
}
QVString QVTNCallbackImpl::BrowseForFolder(const QVString& startFolder, const QVString& title,
                                           const QVString& dialogIdentity) {
  return m_pUICore->BrowseForFolder(startFolder, title, dialogIdentity);
}
QVString QVTNCallbackImpl::BrowseForFile(const QVString& startFolder, const QVString& title,
                                         int resourceType) {
  return m_pUICore->BrowseForFile(startFolder, title, resourceType);
}
int64_t QVTNCallbackImpl::GetRecordedMS() { return m_pUICore->GetRecordedMS(); }
bool QVTNCallbackImpl::PauseCaptureFromPage() { return m_pUICore->PauseCaptureFromPage(); }
bool QVTNCallbackImpl::EndCaptureFromPage() { return m_pUICore->EndCaptureFromPage(); }

// ---- IQVCloudCallback ----

void QVTNCallbackImpl::OnCloudProjectAdded(const QVTNCloudProject& project) {
  // Delivered on the user-interface thread to an operation that does nothing.
  if (!QVSystemUtils::IsMainThread()) m_pUICore->QueueCloudProject(project, false);
}
// Added and updated projects take the same path, so the queue does not tell them apart; the flag
// marks deletion alone.
void QVTNCallbackImpl::OnCloudProjectUpdated(const QVTNCloudProject& project) {
  OnCloudProjectAdded(project);
}
// The flag true marks the project as deleted. As with an added project, a call on the main thread
// has no effect.
void QVTNCallbackImpl::OnCloudProjectDeleted(const QVTNCloudProject& project) {
  if (!QVSystemUtils::IsMainThread()) m_pUICore->QueueCloudProject(project, true);
}
// From a service thread the job is queued and the method returns, so the event handler is not
// entered from that thread. On the main thread the handler gets the job at once, or it is dropped
// when there is no handler.
void QVTNCallbackImpl::OnCloudJobUpdated(const QVTNCloudJob& job) {
  if (!QVSystemUtils::IsMainThread()) {
    m_pUICore->QueueCloudJob(job);
    return;
  }
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnCloudJobUpdated(job);
}
void QVTNCallbackImpl::OnCloudJobDeleted(const QVTNCloudJob& /*job*/) {}
// Follows the same split as OnCloudJobUpdated: the return after queueing keeps an error from being
// handled on the service thread as well.
void QVTNCallbackImpl::OnCloudError(const QVTNCloudError& error) {
  if (!QVSystemUtils::IsMainThread()) {
    m_pUICore->QueueCloudError(error);
    return;
  }
  if (QVTNUIEventHandler* handler = m_pUICore->GetEventHandler()) handler->OnCloudError(error);
}
