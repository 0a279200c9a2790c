#include "QVTNUICore.h"

#include "Beaconry.h"
#include "IQVTNBaseUIProvider.h"
#include "QVTNCallbackImpl.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "QVTNUICoreStrings.h"
#include "QVTNSSCaller.h"
#include "QVTNUICoreUtils.h"
#include "bridge/QVTNUIEventHandler.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "renderer/QVTNVideoRenderer.h"
#include "TNSystemTrayHelper.h"
#include "TenarecUICoreInitTerminate.h"

#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestService.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNLogger.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVExceptionUtils.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVSystemUtils.h"
#include "QVUITimer.h"
#include "windows.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

uint64_t QVTNUICore::m_createRendererTimer = 0;
uint64_t QVTNUICore::m_cloudUpdateTimer = 0;
QVMutex QVTNUICore::m_cloudUpdateMutex;
std::vector<QVTNCloudProject> QVTNUICore::m_cloudProjectsToAddOrUpdate;
std::vector<QVTNCloudProject> QVTNUICore::m_cloudProjectsToDelete;
std::vector<QVTNCloudJob> QVTNUICore::m_cloudJobsToUpdate;
std::vector<QVTNCloudError> QVTNUICore::m_cloudErrorsToUpdate;

namespace {

constexpr const char* kDiskSpaceMarker = "C:\\tndebughacks.txt";
constexpr const char* kAppVersion = "Dolvera Reelmaker 9,0,0,130";
constexpr const char* kBeaconryBuild = "130";
constexpr const char* kBeaconryProductCode = "Tesselo";
constexpr const char* kBeaconryProductName = "Orvane Dolvera Ambrel";
constexpr int kBeaconryStartMode = 2;

void Internal(const char* condition) {
  QV_ASSERT_FAILED(condition);
  QVTN_THROW("kQVErrorInternal");
}

}  // namespace

// ---- Construction and start-up ----

QVTNUICore::QVTNUICore(IQVTNBaseUIProvider& provider, const QVTNCmdOptions& options,
                       const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType)
    : m_pUIProvider(&provider),
      m_cmdOptions(options),
      m_appMode(appMode),
      m_appType(appType),
      m_stringResourceXML(QVTNUtils::GetStringDictionary()),
      m_languageID(languageID) {
  m_pCallback = new QVTNCallbackImpl(this);
  QVExceptionUtils::GetInstance().SetHandler(m_pCallback);
  try {
    QVTNCoreRegisterStrings(QVTNUtils::GetStringDictionary(), &m_stringResourceXML);
    QVTNUICoreRegisterStrings(QVTNUtils::GetStringDictionary(), &m_stringResourceXML);
    ValidateMinScreenResolutionForUI();
    ValidateMinDiskSpaceRequirement();
  } catch (...) {
    // The destructor does not run for a failed construction: the foundation must not keep
    // reporting to the callback object about to go.
    QVExceptionUtils::GetInstance().SetHandler(nullptr);
    delete m_pCallback;
    m_pCallback = nullptr;
    throw;
  }
}

void QVTNUICore::ValidateMinScreenResolutionForUI() {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  int width = 0;
  int height = 0;
  // An unreadable mode counts as 0 x 0.
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    width = static_cast<int>(mode.dmPelsWidth);
    height = static_cast<int>(mode.dmPelsHeight);
  }
  if (width < QVTN_MIN_SCREEN_RES_WIDTH) {
    QV_ASSERT_FAILED("m_fullScreenRect.Width() < QVTN_MIN_SCREEN_RES_WIDTH");
    QVTN_THROW("kQVTNErrorMinScreenResolution");
  }
  if (height < QVTN_MIN_SCREEN_RES_HEIGHT) {
    QV_ASSERT_FAILED("m_fullScreenRect.Height() < QVTN_MIN_SCREEN_RES_HEIGHT");
    QVTN_THROW("kQVTNErrorMinScreenResolution");
  }
}

void QVTNUICore::ValidateMinDiskSpaceRequirement() {
  if (QVFileUtil::Exists(QVPath(kDiskSpaceMarker))) return;
  const int64_t freeBytes = QVTNUtils::CalculateDiskFreeSpace();
  // Unknown free space (-1) counts as none.
  const uint64_t freeGB = freeBytes < 0 ? 0 : static_cast<uint64_t>(freeBytes) / 1024 / 1024 / 1024;
  if (freeGB < kMinFreeDiskSpaceGB) QVTN_THROW("kQVTNNotEnoughDiskSpace");
}

void QVTNUICore::Initialize() {
  m_state.Validate(0);
  CreateUIWindow();

  TenarecUICoreInitStruct init;
  init.uiWindow = m_uiWnd;
  TenarecUICoreInitTerminate::Initialize(init);
  QV_LOG("App version: %s", kAppVersion);

  m_pCloudManager = new QVTNCloudManagerService(*m_pCallback, *m_pCallback);
  CreateQVTN();
  IQVTNContext& context = m_pTenarec->GetContext();
  if (context.GetAppType() == kQVTNAppTypeCloudClient) {
    QVTNCloudParams params = context.GetCloudParams();
    params.m_caCertificatePath = QVFileUtil::GetSSLCACertificatePath();
    m_pCloudManager->SetCloudParams(params);
    m_pCloudManager->Initialize();
  }
  InitializeSystemTrayHelper();
  m_pPanZoomCommunicator =
      new QVTNDOMHostObjectCommunicator(m_pCallback, m_pCallback, &m_pTenarec->GetContext());
  m_pEventHandler = new QVTNUIEventHandler(*m_pCallback, *m_pCallback, *m_pCallback, *m_pTenarec,
                                           *m_pTrayHelper, *m_pPanZoomCommunicator);
  m_resourceStrings = m_stringResourceXML.GetResourceXMLString();
  m_pEventHandler->SetResourceStrings(&m_resourceStrings);
  m_pEIReceiver = new QVTNUIExtIntCallable(m_pEventHandler);
  m_pUIProvider->OnInitalizeUI(m_uiWnd, m_pTenarec->GetContext().IsLogEnabled(),
                               *m_pPanZoomCommunicator, *m_pEIReceiver);
  RegisterDeviceNotifications();
  HWND parent = m_pUIProvider->GetGraphicsParentWindow();
  m_graphicsParentWnd = parent != nullptr ? parent : m_uiWnd;
  CreateGraphicsWindow();
  m_state.Set(1);

  InitializeBeaconry();
  m_pCallback->LogEvent("App", "", "Application Initialized");
  m_pCallback->LogEvent("App", "Launch Mode",
                        m_pTenarec->GetContext().IsDiagnosticMode() ? "Diagnostic" : "Normal");
  if (m_pTenarec->GetContext().IsLogEnabled()) {
    std::unique_ptr<QVTNLogger> logger(QVTNLoggerCreate());
    logger->LogDeviceInfo();
  }
  m_pUIProvider->OnInitialized(m_pTenarec->GetContext());
}

void QVTNUICore::CreateQVTN() {
  m_pTenarec = new QVTN(*m_pCallback, *m_pCallback, *m_pCallback, *m_pCallback, *m_pCallback,
                        m_cmdOptions, m_languageID, m_appMode, m_appType, *m_pCloudManager);
  if (QVTNUtils::IsHeadlessMode(m_appMode)) m_pTenarec->SetBeaconryEnabled(false);
}

void QVTNUICore::InitializeSystemTrayHelper() {
  m_pTrayHelper = new TNSystemTrayHelper();
  m_pTrayHelper->Initialize(m_uiWnd);
}

void QVTNUICore::InitializeBeaconry() {
  if (!m_pTenarec->GetContext().IsBeaconryEnabled()) return;
  QVString version = QVTNUtils::GetTwoDigitAppVersionNumber();
  version += ".";
  version += "0";
  if (m_uiWnd == nullptr) Internal("beaconry -> !m_uiWnd");
  BeaconrySetCrashDetection(false);
  BeaconryStart(kBeaconryProductCode, kBeaconryProductName, version.GetUTF8String().c_str(),
                kBeaconryBuild, m_languageID.GetUTF8String().c_str(), kBeaconryStartMode, m_uiWnd,
                nullptr, nullptr);
}

void QVTNUICore::TerminateBeaconryConditional() {
  if (m_pTenarec != nullptr && m_pTenarec->GetContext().IsBeaconryEnabled()) BeaconryStop();
}

void QVTNUICore::ValidateDelayLoadDLLs() { QVTN::ValidateDelayLoadDLLs(); }

// ---- Destruction ----

QVTNUICore::~QVTNUICore() {
  m_state.Validate(1);
  if (m_uiWnd != nullptr) QV_ASSERT_FAILED("m_uiWnd Not destoryed correctly");
  if (m_graphicsWnd != nullptr) QV_ASSERT_FAILED("m_graphicsWnd Not destroyed correctly");
  if (m_pPanZoomCommunicator != nullptr) {
    QV_ASSERT_FAILED("m_pPanZoomCommunicator Not destoryed correctly");
    // A start that failed never reached the destroy: the host objects still go.
    if (m_pEventHandler != nullptr) m_pEventHandler->SetDOMCommunicator(nullptr);
    delete m_pPanZoomCommunicator;
    m_pPanZoomCommunicator = nullptr;
  }
  if (m_pVideoRenderer != nullptr) QV_ASSERT_FAILED("m_pVideoRenderer Not destoryed correctly");

  // No timer of this object may tick into it once it is gone.
  if (m_createRendererTimer != 0) QVKillUITimer(m_createRendererTimer);
  StopWatchingCloseAsked();
  {
    std::lock_guard<QVMutex> lock(m_errorMutex);
    if (m_errorTimer != 0) QVKillUITimer(m_errorTimer);
    m_errorTimer = 0;
    m_pendingErrors.clear();
  }
  delete m_pCloudManager;  // joins its threads: no cloud notification comes after this
  m_pCloudManager = nullptr;
  delete m_pEIReceiver;
  m_pEIReceiver = nullptr;
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  delete m_pTrayHelper;
  m_pTrayHelper = nullptr;
  TerminateBeaconryConditional();
  // The controller reports to the callback object while it goes (saving the preferences),
  // so it goes first; the foundation stops reporting before the callback object goes.
  delete m_pTenarec;
  m_pTenarec = nullptr;
  QVExceptionUtils::GetInstance().SetHandler(nullptr);
  delete m_pCallback;
  m_pCallback = nullptr;
  ResetClassStatics();
  QVFileUtil::DeleteAllTempFilesCreated();
  TenarecUICoreInitTerminate::Terminate();
}

void QVTNUICore::ResetClassStatics() {
  std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
  if (m_cloudUpdateTimer != 0) QVKillUITimer(m_cloudUpdateTimer);
  m_cloudUpdateTimer = 0;
  if (m_createRendererTimer != 0) QVKillUITimer(m_createRendererTimer);
  m_createRendererTimer = 0;
  m_cloudProjectsToAddOrUpdate.clear();
  m_cloudProjectsToDelete.clear();
  m_cloudJobsToUpdate.clear();
  m_cloudErrorsToUpdate.clear();
}

// ---- The controller ----

void QVTNUICore::ReInitializeQVTN() {
  m_state.Validate(1);
  // The renderer reads the controller's context (the playhead, the timeline, the publish
  // settings) until it is deleted, so it goes before the controller does; the page learns
  // that there is no player (setMediaPlayerState 0) and the next project asks for its own.
  if (m_pVideoRenderer != nullptr) CloseRenderer();
  delete m_pTenarec;
  m_pTenarec = nullptr;
  CreateQVTN();
  m_pEventHandler->ReInitializeQVTN(m_pTenarec);
  m_pPanZoomCommunicator->SetContext(&m_pTenarec->GetContext());
  m_pUIProvider->OnContextChange(m_pTenarec->GetContext());
}

// ---- The renderer ----

void QVTNUICore::CreateRendererConditional() {
  // One armed timer at most: a second one would overwrite the id and tick for ever.
  if (m_pVideoRenderer != nullptr || m_createRendererTimer != 0) return;
  QVCreateUITimer(kTimerPeriodMS, &m_createRendererTimer, &QVTNUICore::TimerTick, this);
}

void QVTNUICore::OnCreateRendererTimerTick() {
  // One shot, also when what follows fails: a failure must not come back every period.
  QVKillUITimer(m_createRendererTimer);
  m_createRendererTimer = 0;
  if (m_pTenarec == nullptr) QVTN_THROW("kQVErrorInternal");
  // The page may show the graphics window before any project is open: there is nothing to
  // play yet, and opening or recording a project arms the timer again.
  if (m_pTenarec->GetContext().GetProjectGUID().IsEmpty()) return;

  if (m_pTenarec->GetContext().GetAppType() == kQVTNAppTypeCloudClient) {
    FileCloudRequestsForProject();
  }
  try {
    IQVTNContext& context = m_pTenarec->GetContext();
    const int width = m_graphicsRect.Width();
    const int height = m_graphicsRect.Height();
    m_pVideoRenderer = new QVTNVideoRenderer(
        context, QVRect(0, 0, width, height), static_cast<uint32_t>(width),
        static_cast<uint32_t>(height), *m_pCallback, m_pCallback, m_graphicsWnd,
        *m_pPanZoomCommunicator, m_fontManager);
    m_pEventHandler->SetVideoRenderer(m_pVideoRenderer);
    m_pVideoRenderer->Seek(0);
    ShowCaptureQualityWarnings();
  } catch (...) {
    m_pEventHandler->OnProjectPreparationError();
    throw;
  }
  m_pEventHandler->SetMediaPlayerState(true, 0);
  m_pEventHandler->OnPlayheadChanged();
}

void QVTNUICore::FileCloudRequestsForProject() {
  if (m_pCloudManager == nullptr || m_pCallback == nullptr) QVTN_THROW("kQVErrorInternal");
  IQVTNContext& context = m_pTenarec->GetContext();
  const QVString guid = context.GetProjectGUID();
  const QVFile folder = context.GetProjectFolder();

  m_pTenarec->SetUploadRequestID(
      m_pCloudManager->UploadRequest(guid, context.GetProjectName(), folder));
  const bool captionFileExists =
      QVFileUtil::Exists(QVPath(folder.GetPath()).Append("ClosedCaption.txt"));

  bool sttPending =
      !m_pCloudManager->GetJobRequestService().GetAllJobRequestsOfType(kCloudJobTypeSTT, guid).empty();
  for (const QVTNCloudJob& job :
       m_pCloudManager->GetModelManager().GetAllCloudJobsForProject(guid, kCloudJobTypeSTT)) {
    if (job.m_status != kCloudJobStatusCompleted) sttPending = true;
  }

  const bool newRecording = context.IsNewRecording();
  const bool captionsWanted = newRecording ? context.GetRecordingParams().m_closedCaption
                                           : context.GetClosedCaptionEnabled();
  if (captionsWanted && (newRecording || (!captionFileExists && !sttPending))) {
    QVTNCloudSTTRequestData sttData;
    sttData.m_language = context.GetLanguageID();
    m_pCloudManager->STTRequest(guid, folder, {context.GetUploadRequestID()}, sttData);
    sttPending = true;
  }
  const bool ccGenerated = context.IsCCGenerated();
  m_pTenarec->SetIsCCGenerated(false);
  if ((captionsWanted && captionFileExists && !sttPending) || (!newRecording && ccGenerated)) {
    m_pCallback->ProcessClosedCaptionFile();
  }
}

void QVTNUICore::ShowCaptureQualityWarnings() {
  // Told once, with the player of the recording they concern: kept, they came back with
  // every project opened later, and after a recording without a camera, as its camera's.
  const int flags = m_pTenarec->GetCaptureQuality().m_flags;
  m_pTenarec->GetCaptureQuality().m_flags = 0;
  auto warning = [this](const char* key) {
    IQVTNContext& context = m_pTenarec->GetContext();
    QVString text("<small>");
    text += QVTNUtils::GetStringDictionaryValue(key);
    text += " <a href=\"";
    text += context.GetCameraFPSHelpURL();
    text += "\">";
    text += QVTNUtils::GetStringDictionaryValue("kQVTNClickHereForMoreDetailsMsg");
    text += "</a></small>";
    return text;
  };
  if (flags & kBadAverageFPS) {
    QV_LOG("Bad average FPS!");
    ShowInfoDialog(warning("kQVTNAverageFPSWarningMsg"), false, -1);
  } else if (flags & kBadBlockFPS) {
    QV_LOG("Bad block FPS!");
    ShowInfoDialog(warning("kQVTNBlockFPSWarningMsg"), false, -1);
  } else if (flags & kDroppedSamples) {
    QV_LOG("Bad dropped sample!");
  }
}

void QVTNUICore::DeleteRendererConditional() {
  if (m_pVideoRenderer == nullptr) return;
  delete m_pVideoRenderer;
  m_pVideoRenderer = nullptr;
  if (m_pEventHandler != nullptr) m_pEventHandler->SetVideoRenderer(nullptr);
}

void QVTNUICore::CloseRenderer() {
  m_state.Validate(1);
  DeleteRendererConditional();
  m_pEventHandler->SetMediaPlayerState(false, 0);
}

// ---- The graphics window ----

namespace {

bool IsScreenPlace(const QVIntRect& bounds) {
  const int64_t side = QVTNUICore::kLargestScreenSide;
  const int64_t width = static_cast<int64_t>(bounds.right) - bounds.left;
  const int64_t height = static_cast<int64_t>(bounds.bottom) - bounds.top;
  return width >= 1 && width <= side && height >= 1 && height <= side &&
         width * height <= QVTNUICore::kLargestPreviewPixels &&
         std::abs(static_cast<int64_t>(bounds.left)) <= side &&
         std::abs(static_cast<int64_t>(bounds.top)) <= side;
}

}  // namespace

void QVTNUICore::SetGraphicsWindowBounds(const QVIntRect& bounds) {
  if (!m_graphicsVisible) return;
  if (!IsScreenPlace(bounds)) {
    OnError(QVString("kQVTNGraphicsWindowBoundsRefused"));
    return;
  }
  const bool sizeChanged =
      bounds.Width() != m_graphicsRect.Width() || bounds.Height() != m_graphicsRect.Height();
  m_graphicsRect = bounds;
  if (m_pVideoRenderer != nullptr && m_pTenarec != nullptr && sizeChanged) {
    const QVUINTSize& video = m_pTenarec->GetContext().GetProjectVideoSize();
    m_pVideoRenderer->UpdateViewport(static_cast<uint32_t>(bounds.Width()),
                                     static_cast<uint32_t>(bounds.Height()), video.width,
                                     video.height);
  }
  MoveGraphicsWindow();
  ShowGraphicsWindow();
  if (m_pVideoRenderer != nullptr) m_pVideoRenderer->RenderFrame(false);
}

void QVTNUICore::SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) {
  if (visible == m_graphicsVisible) return;
  if (visible && !IsScreenPlace(bounds)) {
    OnError(QVString("kQVTNGraphicsWindowBoundsRefused"));
    return;
  }
  const bool placementChanged = !m_graphicsVisible || bounds != m_graphicsRect;
  m_graphicsVisible = visible;
  if (placementChanged) {
    m_graphicsRect = bounds;
    MoveGraphicsWindow();
  }
  ShowGraphicsWindow();
  if (visible) CreateRendererConditional();
  if (placementChanged && m_pVideoRenderer != nullptr && m_pTenarec != nullptr) {
    const QVUINTSize& video = m_pTenarec->GetContext().GetProjectVideoSize();
    m_pVideoRenderer->UpdateViewport(static_cast<uint32_t>(m_graphicsRect.Width()),
                                     static_cast<uint32_t>(m_graphicsRect.Height()), video.width,
                                     video.height);
  }
  if (visible && m_pVideoRenderer != nullptr) m_pVideoRenderer->RenderFrame(false);
}

void QVTNUICore::OnAppActivated() {
  if (m_pVideoRenderer != nullptr && m_graphicsVisible) m_pVideoRenderer->RenderFrame(false);
}

void QVTNUICore::OnUIVisible() {
  m_uiVisible = true;
  ShowUIWindow();
  m_pUIProvider->OnShowUI();
}

void QVTNUICore::OnUIWindowSizeChanged(int width, int height) {
  if (width == 0 || height == 0) return;
  m_pUIProvider->OnMoveUI(QVRect(0, 0, width, height));
}

// ---- Calls to the UI ----

QVString QVTNUICore::CallUI(QVString xml) {
  if (gQVLogger.IsLogEnabled()) {
    const std::u16string& text = xml.GetUTF16String();
    std::u16string name;
    const size_t at = text.find(u"invoke name=");
    if (at != std::u16string::npos) {
      const size_t open = text.find(u'"', at);
      if (open != std::u16string::npos) {
        const size_t close = text.find(u'"', open + 1);
        name = text.substr(open + 1, close == std::u16string::npos ? close : close - open - 1);
      }
    }
    if (QVString(name) != "setPlayhead") {
      gQVLogger.Log("Outgoing XS function: %s", QVString(name).GetUTF8String().c_str());
    }
  }
  m_state.Validate(1);
  return m_pUIProvider->OnCallUI(xml);
}

// ---- Capture control ----

void QVTNUICore::OnHotKey(int id) {
  m_state.Validate(1);
  if (m_pTrayHelper->IsEndCaptureHotKey(id)) {
    EndCapture();
  } else if (m_pTrayHelper->IsPauseCaptureHotKey(id)) {
    PauseCapture();
  }
}

void QVTNUICore::OnTrayIconClick() {
  m_state.Validate(1);
  EndCapture();
}

void QVTNUICore::OnTrayMenuPauseCapture() {
  m_state.Validate(1);
  PauseCapture();
}

bool QVTNUICore::PauseCaptureFromPage() {
  const bool allowed = m_pTenarec != nullptr && m_pTenarec->CanEndCapture();
  OnTrayMenuPauseCapture();
  return allowed;
}

bool QVTNUICore::EndCaptureFromPage() {
  const bool allowed = m_pTenarec != nullptr && m_pTenarec->CanEndCapture();
  OnTrayIconClick();
  return allowed;
}

int64_t QVTNUICore::GetRecordedMS() const {
  return m_pTenarec != nullptr ? m_pTenarec->GetRecordedMS() : -1;
}

void QVTNUICore::EndCapture() {
  if (m_pTenarec->CanEndCapture()) m_pEventHandler->EndCapture(false);
}

void QVTNUICore::PauseCapture() {
  if (!m_pTenarec->CanEndCapture()) return;
  m_pCallback->LogEvent("Capture", "", "Pause Recording");
  m_pEventHandler->EndCapture(true);
}

// ---- Cloud notifications ----

void QVTNUICore::ArmCloudUpdateTimerLocked() {
  if (m_cloudUpdateTimer == 0) {
    QVCreateUITimer(kTimerPeriodMS, &m_cloudUpdateTimer, &QVTNUICore::TimerTick, this);
  }
}

void QVTNUICore::QueueCloudProject(const QVTNCloudProject& project, bool deleted) {
  std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
  (deleted ? m_cloudProjectsToDelete : m_cloudProjectsToAddOrUpdate).push_back(project);
  ArmCloudUpdateTimerLocked();
}

void QVTNUICore::QueueCloudJob(const QVTNCloudJob& job) {
  std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
  m_cloudJobsToUpdate.push_back(job);
  ArmCloudUpdateTimerLocked();
}

void QVTNUICore::QueueCloudError(const QVTNCloudError& error) {
  std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
  m_cloudErrorsToUpdate.push_back(error);
  ArmCloudUpdateTimerLocked();
}

void QVTNUICore::TimerTick(uint64_t timerID, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("QVTNUICore:time userdata is Null");
    return;
  }
  QVTNUICore* core = static_cast<QVTNUICore*>(userData);
  if (timerID == m_createRendererTimer) {
    core->OnCreateRendererTimerTick();
    return;
  }
  bool cloudTick = false;
  {
    std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
    cloudTick = timerID != 0 && timerID == m_cloudUpdateTimer;
  }
  if (cloudTick) {
    core->DeliverCloudUpdates();
    return;
  }
  bool errorTick = false;
  {
    std::lock_guard<QVMutex> lock(core->m_errorMutex);
    errorTick = timerID != 0 && timerID == core->m_errorTimer;
  }
  if (errorTick) {
    core->DeliverPendingErrors();
    return;
  }
  if (timerID != 0 && timerID == core->m_closeAskedTimer) core->OnCloseAskedTick();
}

void QVTNUICore::DeliverCloudUpdates() {
  // Taken under the lock with the timer disarmed, delivered outside it: a delivery that
  // fails or runs a nested loop neither stops later notifications nor blocks the services.
  std::vector<QVTNCloudProject> added;
  std::vector<QVTNCloudProject> deleted;
  std::vector<QVTNCloudJob> jobs;
  std::vector<QVTNCloudError> errors;
  {
    std::lock_guard<QVMutex> lock(m_cloudUpdateMutex);
    QVKillUITimer(m_cloudUpdateTimer);
    m_cloudUpdateTimer = 0;
    added.swap(m_cloudProjectsToAddOrUpdate);
    deleted.swap(m_cloudProjectsToDelete);
    jobs.swap(m_cloudJobsToUpdate);
    errors.swap(m_cloudErrorsToUpdate);
  }
  // Added, updated and deleted projects have no receiver in the event handler.
  for (const QVTNCloudJob& job : jobs) {
    if (m_pEventHandler == nullptr) break;
    m_pEventHandler->OnCloudJobUpdated(job);
    if (job.m_status == kCloudJobStatusCompleted && job.m_jobType == kCloudJobTypePublish) {
      QVSystemUtils::BounceApplicationTrayIcon(m_uiWnd);
    }
  }
  for (const QVTNCloudError& error : errors) {
    if (m_pEventHandler == nullptr) break;
    m_pEventHandler->OnCloudError(error);
  }
}

bool QVTNUICore::RequestHandShakeDone() {
  if (m_pCloudManager == nullptr) return false;
  if (!m_pCloudManager->GetCloudParams().IsHandShakeOkay()) {
    QVTNCloudManagerService::RequestHandshake();
  }
  return m_pCloudManager->GetCloudParams().IsHandShakeOkay();
}

// ---- Social sharing ----

void QVTNUICore::OnLaunchSocialShare(const QVSSService& service) {
  if (m_uiWnd == nullptr) Internal("OnLaunchSocialShare !m_uiWnd ");
  if (m_pTenarec == nullptr) Internal("OnLaunchSocialShare !m_pTenarec ");
  const QVTNApplicationPreferences& preferences =
      m_pTenarec->GetContext().GetApplicationPreferences();
  QVTNSSCaller caller(*m_pTenarec, *m_pCallback, service, preferences.m_oAuthToken,
                      preferences.m_oAuthTokenSecret);
  const QVIntRect window = GetUIWindowRect();
  const QVIntRect ownerRect(0, 0, window.Width(), window.Height());
  // An application destroy dispatched by the dialog's loop waits until the token is stored
  // and the dialog is gone.
  ModalLoopScope modal(*this);
  caller.DoModal(m_uiWnd, ownerRect);
  if (service == kQVSSServiceVimeo) {
    // Also after a failed authorisation: the token it cleared must not be kept.
    m_pTenarec->UpdateOAuthInKeyStore(service, caller.GetOAuthToken(), caller.GetOAuthSecret());
  }
}

// ---- Forwarders ----

void QVTNUICore::OnChangingUIState(const QVString& state) { m_uiStateName = state; }

void QVTNUICore::ShowInfoDialog(const QVString& text, const bool& flag, const int& number) {
  m_pEventHandler->ShowInfoDialog(text, flag, number);
}

void QVTNUICore::ShowCameraDevicePropertiesDialog(const QVString& name) {
  QVTN::ShowCameraDevicePropertiesDialog(m_graphicsParentWnd, name);
}

void QVTNUICore::ShowAudioDevicePropertiesDialog(const QVString& name) {
  QVTN::ShowAudioDevicePropertiesDialog(m_graphicsParentWnd, name);
}

QVString QVTNUICore::BrowseForFolder(const QVString& startFolder, const QVString& title,
                                     const QVString& dialogIdentity) {
  m_pCallback->LogEvent("Open", "", "Trying to open project by Browse folder");
  return QVTNUtils::BrowseForFolder(m_graphicsParentWnd, startFolder, title, dialogIdentity);
}

QVString QVTNUICore::BrowseForFile(const QVString& startFolder, const QVString& title,
                                   int resourceType) {
  return QVTNUtils::BrowseForFile(m_graphicsParentWnd, startFolder, title,
                                  static_cast<QVTNResourceType>(resourceType));
}

void QVTNUICore::AskSwfToGetPresentationBuffer(int width, int height) {
  m_pEventHandler->AskSwfToGetPresentationBuffer(width, height);
}

void QVTNUICore::AskSwfToGetPresenterBuffer(int width, int height) {
  m_pEventHandler->AskSwfToGetPresenterBuffer(width, height);
}

void QVTNUICore::OnProjectPreparationError() { m_pEventHandler->OnProjectPreparationError(); }

void QVTNUICore::OnUpdateRecentProjectsList() {
  m_state.Validate(1);
  m_pEventHandler->OnUpdateRecentProjectsList();
}

void QVTNUICore::OnDevicesChanged() { m_pEventHandler->RefreshDeviceList(); }

// ---- Errors ----

bool QVTNUICore::IsUIThread() const { return QVSystemUtils::IsMainThread(); }

void QVTNUICore::OnError(const QVString& key) {
  OnError(QVTNException(key, __FILE__, __LINE__));
}

void QVTNUICore::OnError(const QVTNException& exception) {
  if (IsUIThread()) {
    ShowError(exception);
    return;
  }
  QueueError(exception);
}

void QVTNUICore::QueueError(const QVTNException& exception) {
  std::lock_guard<QVMutex> lock(m_errorMutex);
  m_pendingErrors.push_back(exception);
  if (m_errorTimer != 0) return;
  // The shortest period the timers have: the error waits only for the loop's next turn.
  if (!QVCreateUITimer(1, &m_errorTimer, &QVTNUICore::TimerTick, this)) {
    // No timer service (before start-up or after the end): nothing would show it, so it is
    // shown from here, without the windows of the user-interface thread.
    m_pendingErrors.pop_back();
    QVTNUICoreUtils::ShowErrorMessage(nullptr, exception, m_appMode);
  }
}

void QVTNUICore::DeliverPendingErrors() {
  std::vector<QVTNException> errors;
  {
    std::lock_guard<QVMutex> lock(m_errorMutex);
    QVKillUITimer(m_errorTimer);
    m_errorTimer = 0;
    errors.swap(m_pendingErrors);
  }
  for (const QVTNException& error : errors) ShowError(error);
}

void QVTNUICore::ShowError(const QVTNException& exception) {
  // The tray object exists only between start-up and the end.
  if (m_pTrayHelper != nullptr) m_pTrayHelper->BringOutOfTray();
  QVTNUICoreUtils::ShowErrorMessage(m_uiWnd, exception, m_appMode);
  if (!QVTNUtils::IsHeadlessMode(m_appMode)) {
    ShowErrorOnPage(exception);
    return;
  }
  m_closedByError.store(true);
  // Before Initialize finished, or after the window went, there is nothing to close: the
  // failure reaches the entry on its own.
  if (m_state.Get() == 1 && m_uiWnd != nullptr) OnAppClose();
}

void QVTNUICore::ShowErrorOnPage(const QVTNException& exception) {
  // The message box has no window here; the interface page is where the user looks, so the
  // same text goes there as an information message.
  if (m_uiWnd == nullptr || m_pEventHandler == nullptr) return;
  // The detail names what the words speak of (a file, a folder), as the message box does.
  QVString message = QVTNUtils::GetDictErr(exception.GetReason());
  if (!exception.GetDetail().IsEmpty()) {
    message = message + QVString("\n\n") + exception.GetDetail();
  }
  try {
    m_pEventHandler->ShowInfoDialog(message, false, -1);
  } catch (...) {
    QV_LOG("ShowErrorOnPage: the interface did not take the message");
  }
}

// ---- Close and destroy ----

void QVTNUICore::OnAppCloseMessage() {
  if (m_pUIProvider->IsUISeen()) {
    m_pEventHandler->RequestAppCloseConditional();
    // The page may go (its tab closed just now) before it answers, and then nobody will:
    // while the question stands, each period looks whether the page is still there.
    if (m_closeAskedTimer == 0) {
      QVCreateUITimer(kTimerPeriodMS, &m_closeAskedTimer, &QVTNUICore::TimerTick, this);
    }
    return;
  }
  QV_LOG("OnAppCloseMessage: the interface is not connected; closing as its Close does");
  CloseWithoutPage();
}

void QVTNUICore::OnCloseAskedTick() {
  if (m_uiWnd != nullptr && m_pUIProvider->IsUISeen()) return;
  StopWatchingCloseAsked();
  if (m_uiWnd == nullptr) return;
  QV_LOG("OnAppCloseMessage: the interface went away unanswered; closing as its Close does");
  CloseWithoutPage();
}

void QVTNUICore::StopWatchingCloseAsked() {
  if (m_closeAskedTimer != 0) QVKillUITimer(m_closeAskedTimer);
  m_closeAskedTimer = 0;
}

void QVTNUICore::CloseWithoutPage() {
  // Nobody would answer the interface's question (its browser tab is closed): the close
  // goes the way of the interface's own Close, which saves the project and ends a running
  // recording, keeping it.
  if (m_pEIReceiver == nullptr) {
    OnAppClose();
    return;
  }
  const QVString close =
      QVGQWriteInvoke("OnClose", {QVVariant(QVVariant::AssocArray{{"0", QVVariant(0)}})});
  QVString reply;
  m_pEIReceiver->Call(QVGQFunctionArgumentList(close), reply);
  // A close that failed still closes: the user asked for it and nobody can be asked.
  if (reply != QVString("<string>success</string>") && m_uiWnd != nullptr) OnAppClose();
}

void QVTNUICore::OnShowUIAgain() {
  QV_LOG("OnShowUIAgain: another start asked for the interface");
  m_pUIProvider->OnShowUIAgain();
}

void QVTNUICore::OnAppClose() {
  m_state.Validate(1);
  // The close is under way: a question still put to the page is answered.
  StopWatchingCloseAsked();
  // Every close, whoever asks for it, keeps a running recording's take first.
  if (m_pEventHandler != nullptr && m_pTenarec != nullptr) {
    try {
      m_pEventHandler->EndRecordingBeforeLeaving(true);
    } catch (...) {
      QV_LOG("OnAppClose: the running recording could not be ended");
    }
  }
  DestroyUIWindow();
}

void QVTNUICore::OnAppDestroy() {
  m_state.Validate(1);
  if (m_modalDepth > 0) {
    // The dialog's player and its caller are still on the stack: tearing the UI down now
    // would free them under their feet. The outermost scope's end posts the destroy again.
    m_destroyDeferred = true;
    return;
  }
  TearDownUI();
  QuitMessageLoop();
}

void QVTNUICore::TearDownUIIfLeftUp() {
  if (m_uiWnd == nullptr || m_modalDepth != 0) return;
  // Runs in a destructor: a failure is logged, never thrown out of it.
  try {
    TearDownUI();
  } catch (...) {
    QV_LOG("QVTNUICore: the UI left up at the end could not be taken down");
  }
}

void QVTNUICore::TearDownUI() {
  StopWatchingCloseAsked();
  DeleteRendererConditional();
  // The event handler's live-editing timers and thumbnail hand-overs read the host objects:
  // it lets go of them (its timers stopped) before they are freed.
  if (m_pEventHandler != nullptr) {
    m_pEventHandler->SetDOMCommunicator(nullptr);
  }
  delete m_pPanZoomCommunicator;
  m_pPanZoomCommunicator = nullptr;
  m_pUIProvider->OnDestroyUI();
  ReleaseWindows();
  m_uiWnd = nullptr;
  m_graphicsWnd = nullptr;
}

QVTNUICore::ModalLoopScope::ModalLoopScope(QVTNUICore& core) : m_core(core) {
  ++m_core.m_modalDepth;
}

QVTNUICore::ModalLoopScope::~ModalLoopScope() {
  if (--m_core.m_modalDepth > 0 || !m_core.m_destroyDeferred) return;
  m_core.m_destroyDeferred = false;
  if (m_core.m_uiWnd != nullptr) m_core.DestroyUIWindow();
}
