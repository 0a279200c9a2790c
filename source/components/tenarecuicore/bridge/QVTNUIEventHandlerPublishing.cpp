// The publishing and sharing handlers of QVTNUIEventHandler: the publish's settings, start,
// progress and end, opening the result, the PowerPoint deck, the web-conferencing upload
// and the social-sharing dialog.
#include "QVTNUIEventHandler.h"

#include "IQVTNApplicationNotifier.h"
#include "renderer/IQVTNVideoPlayer.h"
#include "renderer/QVTNVideoRenderer.h"
#include "QVAssemblonUploader.h"
#include "QVTNAssemblonStatus.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/project/QVTNRecordingMediaEnds.h"
#include "tenareccore/recording/QVTNPowerpointCreator.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVSWFPlayer.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVUINTSize.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// What was last reported to the interface, for the whole process (one handler exists).
struct ReportMemory {
  // The publish under way: when it started, and each report with its time on the publish's
  // own clock (ms since that start), so that every page says the time left from the same
  // reports at the same times, one that loads during the publish too.
  uint64_t publishStartMS = 0;
  std::vector<QVTNPublishReport> publishReports;
  int lastUploadPercent = 0;
};
ReportMemory gReports;

constexpr uint64_t kPublishReportGapMS = 3000;

// A monotonic clock in ms (the foundation's, which tests replace).
uint64_t NowMS() { return QVGetTickCountSinceAppStartTimeNS100() / 10000; }

// The ms since the publish started, as its reports carry them.
int ElapsedMS(uint64_t now) {
  return static_cast<int>(std::min<uint64_t>(now - gReports.publishStartMS, INT32_MAX));
}

}  // namespace

void QVTNUIEventHandler::ResetPublishReportsForTesting() { gReports = ReportMemory(); }

void QVTNUIEventHandler::SendPublishProgressSoFar() {
  m_formatter.SendPublishProgressSoFar(gReports.publishReports, ElapsedMS(NowMS()));
}

void QVTNUIEventHandler::OnSetPublishMode(const QVString& mode) {
  // The publish is made by the preview's renderer: before it exists there is nothing to
  // set up, and the page is told in words.
  RequirePreview();
  GetContext().GetBeaconry().LogEvent("Publish", "Publish Type", mode.GetUTF8String().c_str());

  QVFile file = GetContext().GetDefaultPublishContentFile();
  QVUINTSize size = GetContext().GetProjectVideoSize();
  int quality = GetContext().GetPublishQuality();
  const QVString folderName = GetContext().GetProjectFolder().GetFileName();
  if (mode == "Powerpoint") {
    if (size.width == 1280) {
      file = QVFile(QVFile(QVFileUtil::GetSessionTempFolder()), folderName + QVString("_ppt.mp4"));
      size = QVUINTSize(960, 540);
    }
  } else if (mode == "Assemblon") {
    QVFile folder(QVFileUtil::GetSessionTempFolder());
    folder.Append(QVString("assemblon"));
    // The publisher writes into the folder but makes none: without it the publish fails.
    if (!QVFileUtil::Exists(folder.GetPath()) &&
        !QVFileUtil::CreateDirectory(folder.GetPath(), true)) {
      QVTN_THROW("kQVTNSaveFileError");
    }
    file = QVFile(folder, folderName + QVString(".mp4"));
    quality = kQVTNPublishQualityMedium;
  }
  m_controller->UpdateCurrentPublishContentFile(file);
  m_renderer->SetPublishSize(size);
  m_renderer->SetPublishQuality(quality);
}

void QVTNUIEventHandler::OnPublish() {
  // Answered success without a renderer, nothing was published.
  RequirePreview();
  m_controller->Publish();
  // The publish renders from the start on its own thread: a playback under way stops first
  // (the page is told, so its Play is offered again once the publish ends).
  if (RendererState() == kQVTNVideoRendererPlaying) {
    m_renderer->Pause();
    m_formatter.SendFunctionCall(QVString("setPlaybackFinished"));
  }
  // A drag of the playhead left open (its end never sent) ends here: its timer would seek
  // the playhead the publish moves.
  if (s_seekTimerId != 0) StopSeekTimer();
  m_renderer->EndSeek();
  // The snapshot shown is the last publish's until this one names its own.
  QVSWFSetPublishedSnapshot(QVString());
  gReports.publishStartMS = NowMS();
  gReports.publishReports.clear();
  m_renderer->StartPublish();
  // A publish that did not start is refused in words; the player stays as it was. One that
  // started may already have ended (its thread fails fast, or never ran): the poll reports
  // its end, so it is not refused a second time.
  if (RendererState() != 0 && !IsPublishing()) QVTN_THROW("kQVTNSaveFileError");
}

void QVTNUIEventHandler::OnPublishCancel() {
  if (!CanRender()) return;
  // Nothing to cancel once the publish has ended (or before it started).
  const int state = RendererState();
  if (state != 0 && state != kQVTNVideoRendererPublishing) return;
  m_renderer->CancelPublish();
}

void QVTNUIEventHandler::OnBackFromPublishOptions() {
  // A page sends it whenever it learns that a publish ended, which may be while the next
  // one runs: the screen rendering would take the drawing from under that publish.
  RefuseWhilePublishing();
  // Without a renderer there is no screen rendering to go back to; the next one starts in it.
  if (m_renderer == nullptr) return;
  m_renderer->RestoreScreenRendering();
}

void QVTNUIEventHandler::OnPublishOpen() {
  const QVFile& folder = GetContext().GetPublishFolder();
  QVShellExecutionInfo info;
  // The folder comes from the user's preferences: the shell would run a file of that name.
  if (!folder.IsDirectory() ||
      !QVFileUtil::FileOpen(folder.GetPath(), QVString(), info, true, false)) {
    QV_ASSERT_FAILED("QVFileUtil::FileOpen(GetContext().GetPublishFolder())");
    // Said in words, so the user goes to the folder by hand instead of waiting for a window.
    QVTN_THROW("kQVTNPublishFolderOpenError");
  }
}

void QVTNUIEventHandler::OnExportToPPT() {
  // The deck carries the published video, which a publish under way is still writing.
  RefuseWhilePublishing();
  const QVString deck = QVTNPowerpointCreator::CreatePPT(GetContext());
  // The deck is a file the user opens later: the interface says where it went.
  m_formatter.SendFunctionCall(QVString("setPowerpointFile"), deck);
}

void QVTNUIEventHandler::OnAssemblonUpload(const QVString& server, const QVString& login,
                                           const QVString& password, bool makePublic,
                                           bool rememberMe) {
  // The upload sends the published video, which a publish under way is still writing.
  RefuseWhilePublishing();
  if (rememberMe) {
    m_controller->ChangeAssemblonPreferences(server, login, password, true);
  } else {
    m_controller->ChangeAssemblonPreferences(QVString(), QVString(), QVString(), false);
  }
  if (m_assemblonUploader != nullptr) {
    // Deleting joins the upload's thread: cancelled first, it ends after its clean-up
    // instead of holding the interface for the rest of the file.
    if (m_assemblonUploader->IsUploading()) m_assemblonUploader->CancelUpload();
    delete m_assemblonUploader;
    m_assemblonUploader = nullptr;
  }
  if (m_assemblonStatus == nullptr) m_assemblonStatus = new QVTNAssemblonStatus(*this);
  m_assemblonUploader = new QVAssemblonUploader(m_assemblonStatus, m_exceptionHandler,
                                                &GetContext().IsDebuggingAssemblonUpload());

  const QVFile& file = GetContext().GetCurrentPublishContentFile();
  if (!file.Exists()) {
    QV_ASSERT_FAILED("Output file does not exist or it's name has been changed");
    QVTN_THROW("kQVTNPublishedFileDoesntExist");
  }
  m_assemblonUploader->StartUpload(server, login, password, makePublic ? 1 : 0, file.GetPath());
}

void QVTNUIEventHandler::OnCancelAssemblonUpload() {
  if (m_assemblonUploader != nullptr) m_assemblonUploader->CancelUpload();
}

void QVTNUIEventHandler::OnLaunchSocialShare(int service) {
  m_notifier->OnLaunchSocialShare(static_cast<QVSSService>(service));
}

void QVTNUIEventHandler::OnPublishProgress(int percent) {
  if (!CanRender()) return;
  percent = std::clamp(percent, 5, 100);
  const bool always = percent == 5 || percent == 100;
  const uint64_t now = NowMS();
  const std::vector<QVTNPublishReport>& reports = gReports.publishReports;
  if (!always && !reports.empty()) {
    const QVTNPublishReport& last = reports.back();
    if (percent == last.percent) return;
    // No wait after a report of 5 or 100 (and before the first): the next one goes at once.
    const bool timed = last.percent != 5 && last.percent != 100;
    if (timed && now - (gReports.publishStartMS + last.elapsedMS) < kPublishReportGapMS) return;
  }
  QV_LOG("\tPublish %% Completed: %d", percent);
  const int elapsedMS = ElapsedMS(now);
  m_formatter.SendFunctionCall(QVString("setPublishProgress"), percent, elapsedMS);
  gReports.publishReports.push_back({percent, elapsedMS});
}

void QVTNUIEventHandler::OnPublishFinished(bool cancelled, bool succeeded) {
  if (!CanRender()) return;
  if (cancelled) {
    m_formatter.SendFunctionCall(QVString("setPublishCancelled"));
  } else {
    if (!succeeded) {
      m_formatter.SendFunctionCall(QVString("setPublishFinished"), 0);
      return;
    }
    // Where the video and its snapshot are, so the user can find them.
    const QVFile& published = GetContext().GetCurrentPublishContentFile();
    const QVFile snapshot = QVTNVideoRenderer::PublishSnapshotFile(published);
    const QVString shown = snapshot.Exists() ? snapshot.GetPathString() : QVString();
    QVSWFSetPublishedSnapshot(shown);
    m_formatter.SendFunctionCall(QVString("setPublishedFile"), published.GetPathString(), shown);
    // The video holds a frozen picture or silence where a recording file ends early: the
    // finished line says so, as the open did.
    QVString endsEarly;
    for (const QVTNException& early : QVTNFindMediaEndingEarly(GetContext())) {
      if (!endsEarly.IsEmpty()) endsEarly += " ";
      endsEarly += WordsOf(early);
    }
    if (endsEarly.IsEmpty()) {
      m_formatter.SendFunctionCall(QVString("setPublishFinished"), 1);
    } else {
      m_formatter.SendFunctionCall(QVString("setPublishFinished"), 1, endsEarly);
    }
  }
}

void QVTNUIEventHandler::OnAssemblonUploadProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent != 100 && percent == gReports.lastUploadPercent) return;
  QV_LOG("\tAssemblon Upload %% Completed: %d", percent);
  m_formatter.SendFunctionCall(QVString("setAssemblonUploadProgress"), percent);
  gReports.lastUploadPercent = percent;
}

void QVTNUIEventHandler::OnAssemblonUploadFailed(const QVTNException& exception) {
  m_formatter.SendFunctionCall(QVString("setAssemblonUploadFailReason"),
                               QVTNUtils::GetDictErr(exception.GetReason()));
  m_notifier->OnException(exception);
}

void QVTNUIEventHandler::ReleaseAssemblonUpload() {
  delete m_assemblonUploader;
  m_assemblonUploader = nullptr;
  delete m_assemblonStatus;
  m_assemblonStatus = nullptr;
}
