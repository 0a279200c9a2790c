// The caption and speech-to-text handlers: caption edits, the caption switch, script files,
// speech-to-text from the cloud service or run locally beside the interface (polled here,
// its result applied on this thread), and the results turned into the project's caption
// file, the movie's caption display and a SubRip file beside the video.
#include "QVTNUIEventHandler.h"

#include "renderer/IQVTNVideoPlayer.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"

#include "IQVStream.h"
#include "QVAssert.h"
#include "QVClosedCaptionFileReader.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVUITimer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The project's caption file, in caption time.
constexpr const char* kCaptionFileName = "ClosedCaption.txt";

// How often the speech-to-text run is asked how far it is.
constexpr uint32_t kSpeechPollMS = 250;

QVPath InFolder(const QVFile& folder, const QVString& name) {
  QVPath path = folder.GetPath();
  path.Append(name);
  return path;
}

}  // namespace

uint64_t QVTNUIEventHandler::s_speechTimerId = 0;

// The application keeps the caption rules itself (QVTN::OnAddClosedCaption): a page that
// has not listed the captions yet, or a call sent directly, cannot add one over another.
void QVTNUIEventHandler::OnClosedCaptionAdd(int entryTimeMS, int startMS, int durationMS,
                                            const QVString& text, int position) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({text});
  m_controller->OnAddClosedCaption(entryTimeMS, startMS, durationMS, text, position);
}

void QVTNUIEventHandler::OnClosedCaptionUpdate(int oldStartMS, int startMS, int durationMS,
                                               const QVString& text, int position) {
  RefuseWhilePublishing();
  QVTNRequireDrawnTexts({text});
  const int place = PlaceOfEntryAt(GetContext().GetClosedCaptionEntries(), oldStartMS,
                                   "kQVTNCaptionGone");
  m_controller->OnUpdateClosedCaption(place, startMS, durationMS, text, position);
  if (m_renderer != nullptr) m_renderer->RenderFrame(false);
}

void QVTNUIEventHandler::OnClosedCaptionDelete(int startMS) {
  RefuseWhilePublishing();
  m_controller->OnDeleteClosedCaption(
      PlaceOfEntryAt(GetContext().GetClosedCaptionEntries(), startMS, "kQVTNCaptionGone"));
}

void QVTNUIEventHandler::onMsgGenerateClosedCaptionFile() {
  if (!QVTNSubtitleCreator::GenerateClosedCaptionTimeFile(GetContext())) {
    QVTN_THROW("kQVTNSaveFileError");
  }
}

void QVTNUIEventHandler::onRegenerateVideoClosedCaption() {
  QVTNSubtitleCreator::ReGenerateEachVideoClosedCaptionTimeFile(GetContext());
}

void QVTNUIEventHandler::OnSetClosedCaptionState(bool on) {
  RefuseWhilePublishing();
  IQVTNContext& context = GetContext();
  context.GetBeaconry().LogEvent("ClosedCaption", "",
                                 on ? "Closed Caption On" : "Closed Caption Off");
  context.SetClosedCaptionEnabled(on);
  if (m_renderer != nullptr) {
    m_renderer->RenderFrame(false);
  }
}

void QVTNUIEventHandler::OnSaveClosedCaptionScriptFile(const QVString& path,
                                                       bool everyRecording) {
  RefuseWhilePublishing();
  IQVTNContext& context = GetContext();
  const QVPath script(path);
  if (!everyRecording) {
    if (!path.IsEmpty() && QVFileUtil::Exists(script)) {
      context.GetBeaconry().LogEvent("ClosedCaption", "", "Closed Caption Script Given");
    }
    context.SetScript(path);
    return;
  }
  if (!QVFileUtil::Exists(script)) return;
  for (unsigned i = 1; i <= context.GetSubRecordingCount(); ++i) {
    QVPath target = context.GetProjectFolder().GetPath();
    target.Append("mt");
    target.Append(QVString("presentation_video" + std::to_string(i)));
    target.Append("script");
    target.Append("Script.txt");
    if (QVFileUtil::Exists(target)) continue;
    QVFileUtil::CreateDirectory(target.GetParentQVPath(), true);
    QVFileUtil::FileCopy(script, target, false);
  }
}

void QVTNUIEventHandler::OnSTTRequest(bool uploadFirst) {
  // It switches the captions on, which the publish draws.
  RefuseWhilePublishing();
  IQVTNContext& context = GetContext();
  QVTNCloudManagerService& cloud = m_controller->GetCloudService();
  const QVString guid = context.GetProjectGUID();
  const QVFile& folder = context.GetProjectFolder();
  if (uploadFirst) {
    m_controller->SetUploadRequestID(cloud.UploadRequest(guid, guid, folder));
  }
  const std::vector<uint32_t> dependsOn{context.GetUploadRequestID()};
  QVTNCloudSTTRequestData data;
  data.m_language = context.GetLanguageID();
  cloud.STTRequest(guid, folder, dependsOn, data);
  m_controller->SetIsCCGenerated(false);
  context.SetClosedCaptionEnabled(true);
  m_formatter.SendCCState();
}

void QVTNUIEventHandler::OnMakeCaptionsFromSpeech(bool keepCaptions) {
  RefuseWhilePublishing();
  RefuseWhileMakingCaptions();
  // The poll first: a run nobody polls would never be finished.
  StartSpeechToTextTimer();
  try {
    m_controller->StartCaptionsFromSpeech(keepCaptions);
  } catch (...) {
    StopSpeechToTextTimer();
    throw;
  }
  m_lastSpeechPercent = 0;
  m_speechStartMS = QVGetTickCountSinceAppStartTimeNS100() / 10000;
  SendSpeechToTextProgress(0);
}

void QVTNUIEventHandler::SendSpeechToTextProgress(int percent) {
  const uint64_t elapsed = QVGetTickCountSinceAppStartTimeNS100() / 10000 - m_speechStartMS;
  m_formatter.SendFunctionCall("setSTTProgress", percent,
                               static_cast<int>(std::min<uint64_t>(elapsed, INT32_MAX)));
}

void QVTNUIEventHandler::OnCancelCaptionsFromSpeech() {
  // The run's end, polled on this thread, tells the page; without a run there is nothing
  // to stop.
  m_controller->CancelCaptionsFromSpeech();
}

void QVTNUIEventHandler::RefuseWhileMakingCaptions() const {
  if (m_controller->IsMakingCaptionsFromSpeech()) {
    QVTN_THROW("kQVTNSpeechToTextInProgressEditRefused");
  }
}

void QVTNUIEventHandler::StartSpeechToTextTimer() {
  if (s_speechTimerId != 0) StopSpeechToTextTimer();
  if (!QVCreateUITimer(kSpeechPollMS, &s_speechTimerId, &SpeechToTextTimerTick, this)) {
    QV_LOG("OnMakeCaptionsFromSpeech: no UI timer");
    QVTN_THROW("kQVErrorInternal");
  }
}

void QVTNUIEventHandler::StopSpeechToTextTimer() {
  QVKillUITimer(s_speechTimerId);
  s_speechTimerId = 0;
}

void QVTNUIEventHandler::SpeechToTextTimerTick(uint64_t timerID, void* userData) {
  if (userData == nullptr || timerID != s_speechTimerId) return;
  static_cast<QVTNUIEventHandler*>(userData)->OnSpeechToTextTick();
}

void QVTNUIEventHandler::OnSpeechToTextTick() {
  int percent = 0;
  const QVTN::SpeechToTextState state = m_controller->PollCaptionsFromSpeech(percent);
  if (state == QVTN::SpeechToTextState::kRunning) {
    if (percent == m_lastSpeechPercent) return;
    m_lastSpeechPercent = percent;
    SendSpeechToTextProgress(percent);
    return;
  }
  StopSpeechToTextTimer();
  // The controller that ran it was replaced (the application closing): nothing was applied.
  if (state == QVTN::SpeechToTextState::kNone) {
    m_formatter.SendFunctionCall("setSTTCancelled");
    return;
  }
  int recognised = -1;
  try {
    recognised = m_controller->FinishCaptionsFromSpeech();
  } catch (const QVTNException& exception) {
    // No call is there to answer failure: the error is shown here, the captions as they were.
    OnError(exception);
  } catch (...) {
    OnErrorMessage(QVString("kQVErrorInternal"));
  }
  if (recognised == QVTN::kSpeechToTextCancelled) {
    m_formatter.SendFunctionCall("setSTTCancelled");
    return;
  }
  // The page ends its run with the captions the project then holds.
  m_formatter.SendClosedCaptionEntries();
  if (recognised > 0 && m_renderer != nullptr) m_renderer->RenderFrame(false);
  m_formatter.SendFunctionCall("setSTTFinished", recognised < 0 ? 0 : recognised == 0 ? 2 : 1);
}

void QVTNUIEventHandler::OnGenerateSubtitleFile() {
  // It writes into the publish folder, which a running publish fills (and takes away again
  // when cancelled, if it made it).
  RefuseWhilePublishing();
  IQVTNContext& context = GetContext();
  const QVPath publishFolder = context.GetPublishFolder().GetPath();
  const bool fromThePage = !context.GetCmdOptions().m_sttRequested;
  if (context.GetProjectFolder().GetPath().IsEmpty() || publishFolder.IsEmpty()) {
    if (fromThePage) QVTN_THROW("kQVTNSaveFileError");
    return;
  }
  const QVPath subRip = InFolder(context.GetPublishFolder(),
                                 QVString(publishFolder.GetFileName().GetUTF8String() + ".srt"));
  // A first publish makes the folder; captions may come before it.
  if (!QVFileUtil::Exists(publishFolder) &&
      (!fromThePage || !context.GetClosedCaptionEntries().empty())) {
    QVFileUtil::CreateDirectory(publishFolder, true);
  }
  if (fromThePage) {
    // The captions the page lists are those the project holds, whatever the caption file
    // still says. Without a cue an older file, with captions the project no longer holds,
    // is removed, and the page names it.
    const bool older = QVFileUtil::Exists(subRip);
    const QVPath written = QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionEntries(context);
    const bool removed = written.IsEmpty() && older;
    m_formatter.SendFunctionCall("setSubtitleFileSaved", QVString(written.GetUTF8Path()),
                                 removed ? QVString(subRip.GetUTF8Path()) : QVString());
    return;
  }
  QVTNSubtitleCreator::GenerateSubtitleFileFromClosedCaptionFile(context);
  const QVPath captions = InFolder(context.GetProjectFolder(), kCaptionFileName);
  if (QVClosedCaptionFileReader::GetLinesFromFile(captions, 4).empty()) return;
  if (!QVFileUtil::Exists(subRip)) {
    QV_LOG("OnGenerateSubtitleFile: no SubRip file '%s' made from '%s'",
           subRip.GetUTF8Path().c_str(), captions.GetUTF8Path().c_str());
    QVTN_THROW("kQVTNSaveFileError");
  }
}

void QVTNUIEventHandler::ProcessClosedCaptionFile() {
  const QVPath captions = InFolder(GetContext().GetProjectFolder(), kCaptionFileName);
  if (!QVFileUtil::Exists(captions)) return;
  m_controller->SetIsCCGenerated(true);
  m_formatter.SendCCState();
  // Read here in one pass, the page sent the result: the page used to add each line with a
  // call of its own, which took seconds for a long talk while its list stayed empty.
  LoadCaptionFile();
  m_formatter.SendClosedCaptionEntries();
}

void QVTNUIEventHandler::OnCloudJobUpdated(const QVTNCloudJob& job) {
  if (job.m_jobType != kCloudJobTypeSTT || job.m_status != kCloudJobStatusCompleted) return;
  QVTNCloudModelManager& model = m_controller->GetCloudService().GetModelManager();
  const QVTNCloudProject project = model.GetCloudProjectForJob(job);
  // Captions are written once, from the last of the project's speech-to-text work.
  if (!model.GetAllCloudJobRequestsForProject(project.m_guid, kCloudJobTypeSTT).empty()) return;
  for (const QVTNCloudJob& other :
       model.GetAllCloudJobsForProject(project.m_guid, kCloudJobTypeSTT)) {
    if (other.m_status != kCloudJobStatusCompleted) return;
  }
  try {
    QVPath captions(project.m_path);
    captions.Append(kCaptionFileName);
    // Captions the project holds are never replaced without the person's word. A project
    // that is not open is read with every recording number taken: the lines it keeps are
    // held to its recordings when it opens.
    const unsigned recordings = GetContext().GetProjectGUID() == project.m_guid
                                    ? GetContext().GetSubRecordingCount()
                                    : static_cast<unsigned>(std::numeric_limits<int>::max());
    const std::string bytes = QVTNSubtitleCreator::CaptionFileJoinedWith(
        captions, job.m_sttOutput.GetUTF8String(), recordings);
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(captions));
    if (stream) {
      const bool written = stream->Write(bytes.data(), bytes.size()) == bytes.size() &&
                           stream->Flush() && stream->Close();
      if (!written) QVTN_THROW("kQVTNSaveFileError");
    }
    if (m_renderer != nullptr && GetContext().GetProjectGUID() == project.m_guid) {
      ProcessClosedCaptionFile();
    }
  } catch (const QVTNException& e) {
    // The cloud's captions were not written (the file cannot be read whole, or written):
    // the person is told why, and the file stays as it was.
    OnError(e);
  }
}

void QVTNUIEventHandler::OnCloudError(const QVTNCloudError& error) {
  QVTNCloudModelManager& model = m_controller->GetCloudService().GetModelManager();
  const bool serviceError = model.IsAnyCloudServiceError();
  if (error.m_serviceKind != kCloudServiceNone) {
    if (m_renderer != nullptr) {
      m_formatter.SendFunctionCall("CCErrorStatus", serviceError ? 1 : 0);
    }
    return;
  }
  const QVString& openGuid = GetContext().GetProjectGUID();
  const QVTNCloudJobRequest& request = error.m_jobRequest;
  if (request.m_jobType != kCloudJobTypeNone) {
    const bool requestError = model.IsJobRequestError(request.m_requestId);
    const bool captionWork =
        request.m_jobType == kCloudJobTypeUpload || request.m_jobType == kCloudJobTypeSTT;
    if (m_renderer != nullptr && request.m_projectGuid == openGuid && captionWork) {
      m_formatter.SendFunctionCall("CCErrorStatus", serviceError || requestError ? 1 : 0);
    }
    return;
  }
  const QVTNCloudJob& job = error.m_job;
  if (job.m_jobType == kCloudJobTypeNone) return;
  const bool jobError = model.IsJobError(job.m_id);
  const QVTNCloudProject project = model.GetCloudProjectForJob(job);
  if (m_renderer != nullptr && project.m_guid == openGuid && job.m_jobType == kCloudJobTypeSTT) {
    m_formatter.SendFunctionCall("CCErrorStatus", serviceError || jobError ? 1 : 0);
  }
}
