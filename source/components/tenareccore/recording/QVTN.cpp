// The controller's life and the road from "ready" to "recording": the project folder a
// first recording makes, the captures and trackers, and the chapter marks of slide and
// application changes.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVTNHost.h"
#include "tenareccore/recording/QVTNCamCapture.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/recording/QVTNInterruptedRecordings.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"
#include "tenareccore/recording/QVTNScreenCapture.h"
#include "tenareccore/recording/QVTNSpeechToTextRun.h"

#include "QVMediaPublishMetaInfo.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"
#include "QVUITimer.h"

#include <atomic>
#include <cstdint>
#include <exception>

namespace {

// Thumbnail names of one process: "thumb-<n>.jpg" and "thumbApp-<n>.jpg", numbered from 1
// and rising across recordings and controllers so a name is never given twice.
std::atomic<unsigned> gSlideThumbnailCounter{0};
std::atomic<unsigned> gApplicationThumbnailCounter{0};

// A project name becomes one folder name below the base folder: it must not climb out of
// it or name the base itself.
bool IsSingleFolderName(const QVString& name) {
  const std::string text = name.GetUTF8String();
  if (text.empty() || text == "." || text == "..") return false;
  return text.find('/') == std::string::npos && text.find('\\') == std::string::npos;
}

}  // namespace

QVTN::QVTN(IQVTNHost& host, IQVBeaconryCallback& beaconry, IQVCustomExceptionHandler& handler,
           IQVEICaller& caller, IQVCloudCallback& cloudCallback, const QVTNCmdOptions& options,
           const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType,
           QVTNCloudManagerService& cloudService)
    : m_host(host),
      m_caller(caller),
      m_exceptionHandler(handler),
      m_context(beaconry, options, languageID, appMode, appType),
      m_undoManager(m_context),
      m_clock(std::make_unique<QVClock>()),
      m_cloudService(cloudService),
      m_cloudCallback(cloudCallback) {
  m_captureQuality.m_flags = 0;
  gQVLogger.Log("QVTN()");
}

QVTN::~QVTN() {
  gQVLogger.Log("~QVTN()");
  EndDiskWatch();
  try {
    // The screen recorder is one per process: a recording still running ends here, its
    // media left where they were recorded, so the next controller can record. Its mark
    // stays: the next start offers the project, whose opening makes them its next
    // recording.
    if (m_state.Get() == kRecording) EndIndividualCaptures(nullptr);
  } catch (const std::exception& e) {
    gQVLogger.Log("~QVTN: ending the recording failed: %s", e.what());
  }
  try {
    DeleteIndividualCaptures();
  } catch (const std::exception& e) {
    gQVLogger.Log("~QVTN: ending the captures failed: %s", e.what());
  }
  try {
    SavePreferences();
  } catch (const std::exception& e) {
    // The changes stay unsaved; nothing can be reported from here.
    gQVLogger.Log("~QVTN: saving the preferences failed: %s", e.what());
  }
}

IQVTNCamFrameReceiver* QVTN::GetCamFrameReceiver() { return m_camCapture; }

void QVTN::ValidateDelayLoadDLLs() { QVTNCamCapture::ValidateDelayLoadDLLs(); }

void QVTN::ResetThumbnailCountersForTesting() {
  gSlideThumbnailCounter = 0;
  gApplicationThumbnailCounter = 0;
}

void QVTN::RequireState(int state) const {
  if (!m_state.Validate(state)) QVTN_THROW("kQVErrorInternal");
}

// ---- Preparing ----

void QVTN::ReadyForCapture(const QVTNRecordingParams& params) {
  gQVLogger.Log("QVTN::ReadyForCapture()");
  // The state comes first so that a call in the wrong state pauses nothing.
  RequireState(kIdle);
  m_cloudService.Pause(false);
  bool madeFolder = false;
  try {
    const bool firstRecording = m_context.GetSubRecordingCount() == 0;
    if (firstRecording) m_context.SetupCaptureResolutionsFromPreferences();
    ValidateCameraForAdditionalRecording();
    ValidateRecordAtTime(params);
    m_context.ValidateRecordingParams(params);
    m_context.SetRecordingParams(params);
    if (firstRecording) {
      madeFolder = SetupProjectFolder();
    } else if (m_context.GetThumbnailFolder().GetPath().IsEmpty()) {
      // A project opened in this controller: its thumbnails go where the first recording's
      // went.
      QVPath thumbnails = m_context.GetProjectFolder().GetPath();
      thumbnails.Append("thumbnails");
      if (!QVFileUtil::Exists(thumbnails) && !QVFileUtil::CreateDirectory(thumbnails, true)) {
        QVTN_THROW("kQVTNExceptionUnableToCreateProjectFolder");
      }
      m_context.SetThumbnailFolder(QVFile(thumbnails));
    }
    DeleteIndividualCaptures();
    CreateIndividualCaptures();
  } catch (...) {
    try {
      DeleteIndividualCaptures();
      if (madeFolder) UndoProjectFolder();
    } catch (const std::exception& e) {
      gQVLogger.Log("QVTN::ReadyForCapture: cleaning up failed: %s", e.what());
    }
    m_cloudService.Resume();
    throw;
  }
  m_state.Set(kReady);
}

void QVTN::CallOffCapture() {
  gQVLogger.Log("QVTN::CallOffCapture()");
  RequireState(kReady);
  DeleteIndividualCaptures();
  if (m_context.GetSubRecordingCount() == 0) UndoProjectFolder();
  m_cloudService.Resume();
  m_state.Set(kIdle);
}

void QVTN::ValidateCameraForAdditionalRecording() {
  if (m_context.GetSubRecordingCount() > 0 && m_context.HasPresenter() &&
      m_context.GetCameraDevices().empty()) {
    QVTN_THROW("kQVTNNoCamForAddnlRecError");
  }
}

void QVTN::ValidateRecordAtTime(const QVTNRecordingParams& params) const {
  if (m_context.GetSubRecordingCount() == 0) return;  // the first goes after the opening clip
  // Inside a branding clip the insertion fails once the take is recorded (a branding clip is
  // not split), and before the opening clip or after the closing one the take would be
  // framed the wrong way round: refused before anything is recorded.
  const QVTNClipEntryList& clips = m_context.GetClipEntries();
  int64_t first = 0;
  int64_t last = m_context.GetProjectDuration();
  if (!clips.empty() && clips.front().m_clipType == kClipTypeBrandBegin) {
    first = clips.front().LengthMS();
  }
  if (!clips.empty() && clips.back().m_clipType == kClipTypeBrandEnd) {
    last -= clips.back().LengthMS();
  }
  const int64_t at = params.m_recordAtTimeMS;
  if (at < first || at > last) {
    gQVLogger.Log("QVTN::ReadyForCapture: a recording at %lld ms lies outside the recordings "
                  "(%lld to %lld ms)",
                  static_cast<long long>(at), static_cast<long long>(first),
                  static_cast<long long>(last));
    QVTN_THROW("kQVTNRecordAtTimeOutsideTheRecordings");
  }
}

QVPath QVTN::ConstructProjectPath(const QVTNRecordingParams& params, unsigned number) const {
  QVPath path(params.m_projectLocation.IsEmpty()
                  ? m_context.GetApplicationPreferences().m_projectBasePath
                  : params.m_projectLocation);
  QVString name = params.m_projectName;
  if (number != 0) name += QVString(std::to_string(number));
  path.Append(name);
  return path;
}

bool QVTN::SetupProjectFolder() {
  const QVTNRecordingParams& params = m_context.GetRecordingParams();
  if (params.m_projectName.IsEmpty()) {
    QV_ASSERT_FAILED("kQVTNExceptionProjectNameIsEmpty");
    QVTN_THROW("kQVTNExceptionProjectNameIsEmpty");
  }
  const unsigned number = static_cast<unsigned>(params.m_projectNumber);
  QVString folderName = params.m_projectName;
  if (number != 0) folderName += QVString(std::to_string(number));
  if (!IsSingleFolderName(folderName)) {
    gQVLogger.Log("QVTN: the project name does not name one folder: %s",
                  folderName.GetUTF8String().c_str());
    QVTN_THROW("kQVTNExceptionUnableToCreateProjectFolder");
  }
  const QVPath folder = ConstructProjectPath(params, number);
  if (QVFileUtil::Exists(folder)) {
    QV_ASSERT_FAILED("projectFolder.Exists()");
    QVTN_THROW("kQVTNExceptionPublishFolderAlreadyExists");
  }
  if (!QVFileUtil::CreateDirectory(folder, true)) {
    QV_ASSERT_FAILED("QVFileUtil::CreateDirectoryW( projectFolder,true)");
    QVTN_THROW("kQVTNExceptionUnableToCreateProjectFolder");
  }
  try {
    QVPath media = folder;
    media.Append("mt");
    if (!QVFileUtil::CreateDirectory(media, true)) {
      QV_ASSERT_FAILED("QVFileUtil::CreateDirectoryW( mtFolder,true)");
      QVTN_THROW("kQVTNExceptionUnableToCreateProjectFolder");
    }
    m_context.SetProjectFolder(QVFile(folder));
    QVPath thumbnails = folder;
    thumbnails.Append("thumbnails");
    if (!QVFileUtil::CreateDirectory(thumbnails, true)) {
      QV_ASSERT_FAILED("QVFileUtil::CreateDirectoryW( thumbnailFolder,true)");
      QVTN_THROW("kQVTNExceptionUnableToCreateProjectFolder");
    }
    m_context.SetThumbnailFolder(QVFile(thumbnails));
    if (m_context.UpdateRecentProjectsList()) m_host.OnUpdateRecentProjectsList();
  } catch (...) {
    QVFileUtil::DeleteDirectory(folder, false);
    throw;
  }
  return true;
}

// Takes back the folder a failed preparation made: nothing was recorded into it yet.
void QVTN::UndoProjectFolder() {
  const QVPath folder = m_context.GetProjectFolder().GetPath();
  if (folder.IsEmpty()) return;
  if (m_context.PurgeFromProjectList(folder)) m_host.OnUpdateRecentProjectsList();
  if (!QVFileUtil::DeleteDirectory(folder, false)) {
    gQVLogger.Log("QVTN: could not remove the unused project folder %s",
                  folder.GetPathString().GetUTF8String().c_str());
  }
}

void QVTN::CreateIndividualCaptures() {
  const QVTNRecordingParams& params = m_context.GetRecordingParams();
  // What is found of this recording's camera alone: a recording without one has none to
  // report, whatever an earlier recording's camera did.
  m_captureQuality.m_flags = 0;
  if (params.m_presentationCapture) {
    auto* meta = new QVMediaPublishMetaInfo();
    meta->SetFrameRate(30.0);
    m_metaInfo = QVRefcountedPtr<QVMediaPublishMetaInfo>(meta);
  }
  if (params.m_presenterCapture) {
    QVPath logPath = QVFileUtil::GetSystemTempFolder();
    logPath.Append("qvtn_fixts.txt");
    m_camCapture = new QVTNCamCapture(m_context);
    m_camCapture->ReadyForCapture(m_metaInfo.Get(), m_captureQuality,
                                  m_context.IsDiagnosticMode(), logPath.GetPathString());
  }
  if (params.m_presentationCapture) m_screenCapture = new QVTNScreenCapture(m_context);
  if (params.m_presentationTrackPPT) {
    m_pptTracker = new WQVTNPowerpointTracker(m_context, *m_clock);
    m_pptTracker->SetChapterChangeNotificationReceiver(this);
  }
  if (params.m_presentationTrackApp) {
    m_appTracker = new WQVTNApplicationTracker(m_context, *m_clock);
    m_appTracker->SetApplicationChangeNotificationReceiver(this);
  }
}

void QVTN::DeleteIndividualCaptures() {
  delete m_camCapture;
  m_camCapture = nullptr;
  delete m_screenCapture;
  m_screenCapture = nullptr;
  delete m_pptTracker;
  m_pptTracker = nullptr;
  delete m_appTracker;
  m_appTracker = nullptr;
  if (!m_metaInfo.IsNull()) m_metaInfo = QVRefcountedPtr<QVMediaPublishMetaInfo>();
}

// ---- Recording ----

void QVTN::Start() {
  gQVLogger.Log("QVTN::Start()");
  RequireState(kReady);
  // Room for the manifests, should the recording fill the disk.
  QVTNReserveManifestSpace(m_context.GetProjectFolder().GetPath());
  try {
    StartIndividualCaptures();
  } catch (...) {
    QVTNReleaseManifestSpace(m_context.GetProjectFolder().GetPath());
    throw;
  }
  m_state.Set(kRecording);
  StartDiskWatch();
  // Until it ends and is kept, the recording is one a crash or a kill would cut off.
  QVTNMarkRecordingRunning(RecordingMarkFile(), m_context.GetProjectFolder().GetPath());
}

void QVTN::StartDiskWatch() {
  m_toldOfFullDisk = false;
  // Without a timer service (no user interface) the end of the recording stops the camera.
  if (!QVCreateUITimer(kDiskWatchPeriodMS, &m_diskWatchTimer, &QVTN::DiskWatchTick, this)) {
    gQVLogger.Log("QVTN: no timer watches the disk during this recording");
  }
}

void QVTN::EndDiskWatch() {
  if (m_diskWatchTimer != 0) QVKillUITimer(m_diskWatchTimer);
  m_diskWatchTimer = 0;
}

void QVTN::DiskWatchTick(uint64_t, void* controller) {
  auto* self = static_cast<QVTN*>(controller);
  if (self->m_state.Get() != kRecording || !QVTNScreenCapture::StoppingForFullDisk()) return;
  self->EndDiskWatch();
  self->StopCameraForFullDisk();
}

void QVTN::StopCameraForFullDisk() {
  gQVLogger.Log("QVTN: the disk reached its margin; the camera stops with the screen and sound");
  if (m_camCapture) {
    try {
      m_camCapture->StopForFullDisk();
    } catch (const std::exception& e) {
      gQVLogger.Log("QVTN: stopping the camera failed: %s", e.what());
    }
  }
  m_toldOfFullDisk = true;
  m_host.OnException(QVTNScreenCapture::NotEnoughDiskSpace());
}

QVPath QVTN::RecordingMarkFile() const {
  QVPath mark = m_context.GetPrefFile().GetPath().GetParentQVPath();
  mark.Append("recording-in-progress");
  return mark;
}

QVString QVTN::TakeInterruptedRecording() { return QVTNTakeRecordingMark(RecordingMarkFile()); }

void QVTN::StartIndividualCaptures() {
  m_clock->End();
  m_clock->Start();
  bool trackersStarted = false;
  bool cameraStarted = false;
  try {
    if (m_pptTracker) m_pptTracker->Start();
    if (m_appTracker) m_appTracker->Start();
    trackersStarted = true;
    if (m_camCapture) {
      m_camCapture->Start();
      cameraStarted = true;
    }
    if (m_screenCapture) {
      m_screenCapture->Start(m_metaInfo);
      // The screen recording's time begins as its recorder returns (after opening its
      // writer, which takes a while on a busy machine): the triggers count from there, so
      // that each one lands on the frame that shows it.
      m_clock->Start();
    }
  } catch (...) {
    // Nothing may go on recording (or polling) for a recording that never started.
    try {
      if (trackersStarted) {
        if (m_pptTracker) m_pptTracker->End();
        if (m_appTracker) m_appTracker->End();
      }
      if (cameraStarted) m_camCapture->End(nullptr);
    } catch (const std::exception& e) {
      gQVLogger.Log("QVTN::Start: ending the started captures failed: %s", e.what());
    }
    m_clock->End();
    throw;
  }
}

void QVTN::Pause() {
  RequireState(kRecording);
  QV_ASSERT_FAILED("kQVTNExceptionNotImplemented");
  QVTN_THROW("kQVTNExceptionNotImplemented");
}

bool QVTN::CanEndCapture() const {
  const int state = m_state.Get();
  if (state == kIdle || state == kEnding) return false;
  const double ticks = static_cast<double>(m_clock->GetClockTime());
  const int ms = static_cast<int>(ticks / 1000.0 * 100.0 / 1000.0);
  return ms > 3000;
}

int64_t QVTN::GetRecordedMS() const {
  if (m_state.Get() != kRecording) return -1;
  return GetTakesMS() + static_cast<int64_t>(m_clock->GetClockTime() / 10000);
}

int64_t QVTN::GetTakesMS() const {
  int64_t total = 0;
  for (const QVTNClipEntry& clip : m_context.GetClipEntries()) {
    if (clip.recordingNumber >= 0) total += clip.LengthMS();
  }
  return total;
}

// ---- Chapter marks ----

void QVTN::ChapterChanged(uint64_t ticks, QVTNPptSlideChange& change) {
  MarkChapter(ticks, "thumb-", gSlideThumbnailCounter, change.thumbnail);
}

void QVTN::ApplicationChanged(uint64_t ticks, QVTNApplicationChange& change) {
  MarkChapter(ticks, "thumbApp-", gApplicationThumbnailCounter, change.thumbnail);
}

void QVTN::MarkChapter(uint64_t ticks, const char* prefix, std::atomic<unsigned>& counter,
                       QVString& thumbnail) {
  if (m_screenCapture) {
    const unsigned number = ++counter;
    thumbnail = QVString(prefix) + QVString(std::to_string(number)) + ".jpg";
    QVPath path = m_context.GetThumbnailFolder().GetPath();
    path.Append(thumbnail);
    m_screenCapture->SetThumbnailOptions(true, path.GetPathString());
    m_screenCapture->MarkChapterChange(ticks);
  }
  if (m_camCapture) m_camCapture->MarkChapterChange(ticks);
}
