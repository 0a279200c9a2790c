// The end of a recording: the captures stopped, their media moved to the recording's
// numbered places, the recording measured and inserted into the timeline, triggers,
// switch-overs and annotations derived from it, and the project saved. A failure never
// deletes what was recorded. The same insertion makes a recording that never ended (found
// when its project is opened) the project's next recording.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVTNHost.h"
#include "tenareccore/base/QVMouseCoordinateHolder.h"
#include "tenareccore/recording/QVTNAnnotationGenerator.h"
#include "tenareccore/recording/QVTNCamCapture.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/recording/QVTNInterruptedRecordings.h"
#include "tenareccore/model/preferences/QVTNPrefSaver.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/recording/QVTNScreenCapture.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "tenareccore/IQVBeaconryCallback.h"

#include "QVAssert.h"
#include "QVDShowDevices.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"

#include <algorithm>
#include <exception>
#include <string>

// Everything a recording's end may change on the timeline, to put back when it fails.
struct QVTN::TimelineCopy {
  // The fields hold values, not references, so edits made later through the managers do not reach
  // the copy. The sub-recording count is not among them: both users of the copy set it back to
  // number - 1 themselves.
  explicit TimelineCopy(QVTNContext& context)
      : clips(context.GetClipEntries()),
        switchOvers(context.GetSwitchOverEntries()),
        trims(context.GetTrimEntries()),
        presentationPanZooms(context.GetPresentationPanZoomsManager().GetEntries()),
        presenterPanZooms(context.GetPresenterPanZoomsManager().GetEntries()),
        lowerThirds(context.GetLowerThirdEntries()),
        titleTexts(context.GetTitleTextEntries()),
        triggers(context.GetTriggerEntries()),
        closedCaptions(context.GetClosedCaptionEntries()),
        annotations(context.GetAnnotationManager()),
        durationMS(context.GetProjectDuration()),
        branding(context.GetBrandingInfo()),
        offBeginClipLengthMS(context.GetOffBeginClipLengthMS()),
        guid(context.GetProjectGUID()) {}

  // Clips and annotations are assigned in place through the reference their manager hands out; the
  // other entry sets are rebuilt from the copy and handed over whole. The copy itself is left as
  // it was.
  void Restore(QVTNContext& context) const {
    context.GetClipsManager().GetEntries() = clips;
    context.GetSwitchOversManager().SetEntries(std::make_unique<QVTNSwitchOverEntrySet>(switchOvers));
    context.GetTrimsManager().SetEntries(std::make_unique<QVTNTrimEntrySet>(trims));
    context.GetPresentationPanZoomsManager().SetEntries(
        std::make_unique<QVTNPanZoomEntrySet>(presentationPanZooms));
    context.GetPresenterPanZoomsManager().SetEntries(
        std::make_unique<QVTNPanZoomEntrySet>(presenterPanZooms));
    context.GetLowerThirdsManager().SetEntries(std::make_unique<QVTNGenericTextEntrySet>(lowerThirds));
    context.GetTitleTextsManager().SetEntries(std::make_unique<QVTNGenericTextEntrySet>(titleTexts));
    context.GetTriggersManager().SetEntries(std::make_unique<QVTNTriggerEntrySet>(triggers));
    context.GetClosedCaptionManager().SetEntries(
        std::make_unique<QVTNGenericTextEntrySet>(closedCaptions));
    context.GetAnnotationManager() = annotations;
    context.SetProjectDuration(durationMS);
    context.SetBrandingInfo(branding);
    context.SetOffBeginClipLengthMS(offBeginClipLengthMS);
    context.SetProjectGUID(guid);
  }

  QVTNClipEntryList clips;
  QVTNSwitchOverEntrySet switchOvers;
  QVTNTrimEntrySet trims;
  QVTNPanZoomEntrySet presentationPanZooms;
  QVTNPanZoomEntrySet presenterPanZooms;
  QVTNGenericTextEntrySet lowerThirds;
  QVTNGenericTextEntrySet titleTexts;
  QVTNTriggerEntrySet triggers;
  QVTNGenericTextEntrySet closedCaptions;
  QVTNAnnotationManager annotations;
  unsigned durationMS;
  QVTNBrandingInfo branding;
  int offBeginClipLengthMS;
  QVString guid;
};

// Stops the captures, moves their media, measures them and puts the recording on the timeline, in
// that order because each step reads what the one before left. A throw inside the try block rolls
// the recording back and goes on to the caller. A failure from the save onwards is not rolled
// back, since the recording is on the timeline by then.
void QVTN::End(IQVTNRecordingEndStatusCallback* status) {
  gQVLogger.Log("QVTN::End()");
  RequireState(kRecording);
  EndDiskWatch();
  m_state.Set(kEnding);
  // Whatever happens below, the controller can record, open or end again afterwards.
  struct BackToIdle {
    // A reference to the controller's own state, so the destructor sets kIdle on a normal return
    // and on a throw alike. The guard exists only once the state is kEnding: a call refused by
    // RequireState leaves the state alone.
    QVStateMachine& state;
    ~BackToIdle() { state.Set(kIdle); }
  } backToIdle{m_state};

  // The clock ends before the captures do. GetCorrectedClipDuration reads its time later as the
  // upper limit of the recording's length.
  m_clock->End();
  // With two recordings in the project this one is number 3. The same number names its media on
  // disk and marks its clip, and a failed recording gives it back, so the next attempt uses 3
  // again.
  const unsigned number = m_context.GetSubRecordingCount() + 1;
  m_context.SetSubRecordingCount(number);
  const bool firstRecording = number == 1;
  // Must be taken before InsertRecording, the first step here that changes entries; what it holds
  // is what RollBackFailedRecording puts back.
  const TimelineCopy before(m_context);

  std::string deviceGone;
  try {
    EndIndividualCaptures(status);
    // A camera or microphone that went during the recording (unplugged) left its key.
    deviceGone = QVDShowTakeDeviceError();
    // The move comes before the measuring, because GetCorrectedClipDuration looks for the media
    // under the recording's number.
    ConsolidateIndividualCaptures(number);
    const int length = GetCorrectedClipDuration(number);
    if (StoppedForFullDisk() && length < kShortestRecordingKeptAfterFullDiskMS) {
      // The screen stopped before anything worth keeping was filmed: the project stays as
      // it was, the media are kept aside, and the user learns why.
      gQVLogger.Log("QVTN: the disk filled after %d ms of recording %u; it is not kept", length,
                    number);
      // Thrown inside the try block on purpose: the rollback below then takes the number back and
      // deals with the media. A recording that reached the shortest length goes on and is reported
      // only after it is saved.
      throw QVTNScreenCapture::NotEnoughDiskSpace();
    }
    if (firstRecording) {
      // The project takes its video sizes from its first recording; later recordings leave them
      // unchanged.
      if (m_screenCapture) m_context.SetPresentationVideoSize(m_screenCapture->GetCaptureSize());
      if (m_camCapture) {
        const QVCameraDeviceCapability& cap = m_context.GetSelectedCameraDeviceCap();
        m_context.SetPresenterVideoSize(
            QVUINTSize(static_cast<unsigned>(cap.m_width), static_cast<unsigned>(cap.m_height)));
      }
    }
    InsertRecording(number, length, static_cast<int>(m_context.GetRecordAtTime()));
    CopyScript(number);
  } catch (...) {
    // The rollback logs standard exceptions of its own and does not pass them on, so the rethrow
    // below carries the fault that stopped the recording.
    RollBackFailedRecording(number, before);
    throw;
  }

  m_context.SetIsNewRecording(true);
  // SaveProject skips the project when this flag is clear, so it has to be set before the call.
  m_context.SetIsProjectDirty(true);
  SaveProject();
  // The recording is the project's now: nothing is left for the next start to offer.
  QVTNClearRecordingMark(RecordingMarkFile());
  // Comes after InsertRecording, which gives a first recording's project the GUID that
  // RegisterWithCloud sends along.
  if (m_context.GetAppType() == kQVTNAppTypeCloudClient && firstRecording) RegisterWithCloud();
  LogBeaconryRecordingInfo(firstRecording);
  // The recording is saved with what it holds; the user learns why it is shorter.
  if (StoppedForFullDisk() && !m_toldOfFullDisk) {
    // Told through the host instead of thrown, because the recording succeeded. The flag keeps the
    // user from being told a second time.
    m_host.OnException(QVTNScreenCapture::NotEnoughDiskSpace());
  }
  // Its part holds what it recorded until it went (then silence, or its last picture).
  if (!deviceGone.empty()) {
    gQVLogger.Log("QVTN: a device went during recording %u (%s); it is kept", number,
                  deviceGone.c_str());
    m_host.OnException(QVTNException(QVString(deviceGone), __FILE__, __LINE__));
  }
}

// Without a screen capture the answer is false, even when a camera was recording.
bool QVTN::StoppedForFullDisk() const {
  return m_screenCapture && m_screenCapture->StoppedForFullDisk();
}

// Shared by End and by the recovery of an interrupted recording. `at` is the recording's start in
// the project and moves only for a first recording that gets a begin clip: with a begin clip of
// 5000 ms, at = 0 and length = 60000, the recording covers 5000 to 65000 ms.
void QVTN::InsertRecording(unsigned number, int length, int at) {
  const bool firstRecording = number == 1;
  if (firstRecording) {
    SetupPublishFolder();
    const QVTNBrandingVideoInfo& begin = m_context.GetBrandingInfo().m_beginBrandVideo;
    if (begin.m_on) {
      m_context.GetClipsManager().Add(static_cast<int>(begin.m_durationMS), kClipTypeBrandBegin,
                                      -1, -1);
    }
    FixProjectErrorsIfAny();
    // The recording follows the begin clip only if the repair kept it: a theme whose files
    // are missing takes its clip away again.
    const QVTNClipEntryList& clips = m_context.GetClipEntries();
    // The shift uses the clip as it stands on the timeline, not the branding's duration, so the
    // two cannot disagree after the repair.
    if (!clips.empty() && clips.front().m_clipType == kClipTypeBrandBegin) {
      at += clips.front().LengthMS();
    }
  }
  // The clip goes in before the triggers, whose limit is taken from the project's duration, and
  // the triggers before the switch-overs, which are worked out from them.
  m_context.GetClipsManager().Add(length, kClipTypeRecording, static_cast<int>(number), at);
  GenerateTriggersForThisRecording(at);
  if (firstRecording) {
    GenerateSwitchOversForThisRecording(at, length);
  } else {
    GenerateSwitchOversForAdditionalRecording(at, length);
    m_context.GetPresentationPanZoomsManager().InsertUnzoomedRegion(at, length);
    m_context.GetPresenterPanZoomsManager().InsertUnzoomedRegion(at, length);
  }
  if (firstRecording) {
    const QVTNBrandingVideoInfo& end = m_context.GetBrandingInfo().m_endBrandVideo;
    if (end.m_on) {
      m_context.GetClipsManager().Add(static_cast<int>(end.m_durationMS), kClipTypeBrandEnd, -1,
                                      -1);
    }
    // Made once, with the first recording. A rollback puts the earlier value back from the copy.
    m_context.SetProjectGUID(QVSystemUtils::CreateGUID());
  }
  CreateAnnotationsForProject(at, length, number);
}

// A tracker or capture the recording did not use is null and is skipped. Only the two captures
// report to the status callback.
void QVTN::EndIndividualCaptures(IQVTNRecordingEndStatusCallback* status) {
  if (m_pptTracker) m_pptTracker->End();
  if (m_appTracker) m_appTracker->End();
  if (m_screenCapture) m_screenCapture->End(status);
  if (m_camCapture) m_camCapture->End(status);
  // The captures are complete: what was set aside goes to the manifests now.
  QVTNReleaseManifestSpace(m_context.GetProjectFolder().GetPath());
}

// Gives the media their numbered names by renaming them within their folder. It is all or nothing:
// when the camera's file cannot be renamed after the screen's was, the screen's gets its working
// name back before the fault goes on.
void QVTN::ConsolidateIndividualCaptures(unsigned number) {
  QVPath media = m_context.GetProjectFolder().GetPath();
  media.Append("mt");
  QVPath screenFrom = media;
  screenFrom.Append(QVString("presentation_video") + ".rdmp4");
  const QVPath screenTo = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
  // Number 0 stands for the working name the camera's file has before it gets a recording's
  // number.
  const QVPath cameraFrom(QVTNUtils::GeneratePresenterMediaFilePath(m_context, 0));
  const QVPath cameraTo(QVTNUtils::GeneratePresenterMediaFilePath(m_context, static_cast<int>(number)));
  bool screenMoved = false;
  bool cameraMoved = false;
  try {
    // Without a screen recording the folder may still hold the sound the camera recorded;
    // it moves with the recording's number so the next recording starts from nothing.
    if (m_screenCapture || QVFileUtil::Exists(screenFrom)) {
      // Reached with a missing source only when a screen capture ran, and then there is nothing to
      // insert, so the recording fails.
      if (!QVFileUtil::Exists(screenFrom)) QVTN_THROW("kQVErrorInternal");
      if (!QVFileUtil::RenameFile(screenFrom, screenTo.GetFileName())) {
        QV_ASSERT_FAILED("QVFileUtil::RenameFile(videoFolder, newName) FAILED !");
        QVTN_THROW("kQVErrorInternal");
      }
      screenMoved = true;
      // The media are already in their numbered place here, so a leftover that cannot be deleted
      // is asserted but does not fail the recording.
      if (QVFileUtil::Exists(screenFrom) && !QVFileUtil::DeleteDirectory(screenFrom, false)) {
        QV_ASSERT_FAILED("!videoFile.Delete()");
      }
    }
    if (m_camCapture) {
      if (!QVFileUtil::RenameFile(cameraFrom, cameraTo.GetFileName())) {
        QVTN_THROW("kQVErrorInternal");
      }
      cameraMoved = true;
    }
  } catch (...) {
    // Put the media back under the names they were recorded to; what cannot go back stays
    // where it is, and the log says where.
    const auto moveBack = [](bool moved, const QVPath& from, const QVPath& to) {
      // Nothing to do when this medium was not moved or is no longer at its numbered place. When
      // something already has the working name, the move back is skipped too, so it overwrites
      // nothing.
      if (!moved || !QVFileUtil::Exists(to) || QVFileUtil::Exists(from)) return;
      if (!QVFileUtil::RenameFile(to, from.GetFileName())) {
        gQVLogger.Log("QVTN: recorded media kept at %s", to.GetPathString().GetUTF8String().c_str());
      }
    };
    moveBack(screenMoved, screenFrom, screenTo);
    moveBack(cameraMoved, cameraFrom, cameraTo);
    throw;
  }
}

// The clock counts units of 100 ns: 600,000,000 ticks / 1000 * 100 / 1000 gives 60000 ms. The sum
// is done in double, so no step before the final cast drops a fraction.
int QVTN::GetCorrectedClipDuration(unsigned number) {
  const double ticks = static_cast<double>(m_clock->GetClockTime());
  return ShortestRecordedMedium(number, static_cast<int>(ticks / 1000.0 * 100.0 / 1000.0));
}

// The clip may not outlast any of its media, so the smallest duration wins: from 60000 ms by the
// clock, 59800 of screen, 59900 of sound and 59500 of camera, the result is 59500. It asks the
// context which tracks exist, not the capture objects, so it also works for a recovered recording,
// which has no captures.
int QVTN::ShortestRecordedMedium(unsigned number, int length) {
  const QVPath recording = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
  const QVString folder = recording.GetPathString();
  if (m_context.HasPresentation()) {
    length = std::min(length, QVTNUtils::GetVideoDurationMS(folder, folder, kQVVideoResourceTypeRDMP4));
  }
  QVPath sound = recording;
  sound.Append("SubAudioData.wav");
  // The sound file is optional; when it is missing, the length rests on the other media.
  if (QVFileUtil::Exists(sound)) {
    length = std::min(length, QVTNUtils::GetAudioDurationMS(sound.GetPathString()));
  }
  if (m_context.HasPresenter()) {
    const QVString camera = QVTNUtils::GeneratePresenterMediaFilePath(m_context, static_cast<int>(number));
    length = std::min(length, QVTNUtils::GetVideoDurationMS(m_context.GetProjectFolder().GetPath().GetPathString(),
                                                            camera, kQVVideoResourceTypeWMV));
  }
  return length;
}

// The publish folder is the project folder's name under the preferred base path. With no project
// folder name yet, the present publish folder stays. ChangePublishBasePath calls this too, so a
// new base path takes effect at once.
void QVTN::SetupPublishFolder() {
  const QVString name = m_context.GetProjectFolder().GetPath().GetFileName();
  if (name.IsEmpty()) return;
  QVPath publish(m_context.GetApplicationPreferences().m_publishBasePath);
  publish.Append(name);
  m_context.SetPublishFolder(QVFile(publish));
}

// The trackers count from the recording's start, so `at` is added: a slide change at 2000 ms in a
// recording placed at 5000 becomes a trigger at 7000. A project of 65000 ms whose last clip is an
// end clip of 4000 has the limit 61000; a trigger exactly there is kept, one at 61001 is dropped.
void QVTN::GenerateTriggersForThisRecording(int at) {
  // Changes after the end of the recording's clip are dropped. The end clip counts only
  // once the timeline has it (a first recording gets it after this step).
  int limit = static_cast<int>(m_context.GetProjectDuration());
  const QVTNBrandingVideoInfo& end = m_context.GetBrandingInfo().m_endBrandVideo;
  const QVTNClipEntryList& clips = m_context.GetClipEntries();
  if (end.m_on && !clips.empty() && clips.back().m_clipType == kClipTypeBrandEnd) {
    limit -= static_cast<int>(end.m_durationMS);
  }
  QVTNTriggersManager& triggers = m_context.GetTriggersManager();
  const auto add = [&](int time, const QVString& name, int type) {
    const int t = at + time;
    if (t > limit) {
      gQVLogger.Log("Dropping trigger.");
      return;
    }
    triggers.Add(t, name, type);
  };
  if (m_pptTracker) {
    gQVLogger.Log("=======SlideChanges=======");
    for (const QVTNPptSlideChange& change : m_pptTracker->GetPptSlideChanges()) {
      gQVLogger.Log("%d: %s", change.time, change.title.GetUTF8String().c_str());
      // Slide changes are stored with type 0 and application changes with type 1.
      add(change.time, change.title, 0);
    }
  }
  if (m_appTracker) {
    gQVLogger.Log("=======AppChanges=======");
    for (const QVTNApplicationChange& change : m_appTracker->GetAppChanges()) {
      gQVLogger.Log("%d: %s", change.time, change.title.GetUTF8String().c_str());
      add(change.time, change.title, 1);
    }
  }
  gQVLogger.Log("=======Triggers=======");
  // Logs the project's whole trigger list, including triggers from earlier recordings.
  for (const QVTNTriggerEntry& trigger : m_context.GetTriggerEntries()) {
    gQVLogger.Log("%d : %s", trigger.time, trigger.name.GetUTF8String().c_str());
  }
}

// Sets the opening layout first; the rest needs both a presenter and the preference. With start 0
// and triggers at 3000, 10000, 30000 and 45000: 3000 is too early, 10000 shows the presentation,
// 30000 is only 20 s later and is passed over, and 45000 brings side by side at 25000 and the
// presenter at 40000. Counting then goes on from 40000.
void QVTN::GenerateSwitchOversForThisRecording(int start, int length) {
  QVTNSwitchOversManager& switchOvers = m_context.GetSwitchOversManager();
  const auto change = [&](QVTNSwitchOverEntryType type, int time) {
    switchOvers.Change(type, time);
    m_context.SetIsProjectDirty(true);
  };
  change(m_context.HasPresenter() ? kQVTNSwitchOverPresenterOnly : kQVTNSwitchOverPresentationOnly,
         start);
  if (!m_context.GetAutoGenerateSwitchover() || !m_context.HasPresenter()) return;
  // A slide change at least 5 s after the last switch shows the presentation; after more
  // than 30 s on it, the next one brings side by side 15 s after that switch and the
  // presenter back 30 s after it.
  int layout = 0;
  int last = 0;
  const QVTNTriggerEntrySet triggers = m_context.GetTriggerEntries();
  for (const QVTNTriggerEntry& trigger : triggers) {
    const int t = trigger.time;
    if (t < start) continue;
    // Stopping here relies on the triggers coming in order of time.
    if (t > start + length) break;
    if (t - last < 5000) continue;
    if (layout == 0) {
      change(kQVTNSwitchOverPresentationOnly, t);
      layout = 1;
      last = t;
    } else {
      if (t - last <= 30000) continue;
      // Both switches lie before the trigger that causes them. The test above guarantees t > last
      // + 30000, so they cannot run past this trigger or the recording's end.
      change(kQVTNSwitchOverSideBySideLeft, last + 15000);
      last += 30000;
      change(kQVTNSwitchOverPresenterOnly, last);
      layout = 0;
    }
  }
}

// Keeps the layout around an inserted recording. With at = 20000, length = 10000 and a side by
// side entry at 30000, that entry is the last one up to the end. With automatic switch-overs the
// new recording gets its own and side by side is set again at 30000; without them side by side is
// also set at 20000, so the new part has it too.
void QVTN::GenerateSwitchOversForAdditionalRecording(int at, int length) {
  const int end = at + length;
  // The fallback when no entry lies at or before the end. Its time of -1 cannot equal the end, so
  // it leads to a change only in the automatic case.
  QVTNSwitchOverEntry last(kQVTNSwitchOverPresenterOnly, -1);
  for (const QVTNSwitchOverEntry& entry : m_context.GetSwitchOverEntries()) {
    if (entry.m_timeMs > end) break;
    // Copied by value, and read before the generation below adds entries that would otherwise be
    // found here instead.
    last = entry;
  }
  if (m_context.GetAutoGenerateSwitchover()) {
    GenerateSwitchOversForThisRecording(at, length);
    m_context.GetSwitchOversManager().Change(last.m_type, end);
    m_context.SetIsProjectDirty(true);
  } else if (last.m_timeMs == end && last.m_type != kQVTNSwitchOverNoLayout) {
    m_context.GetSwitchOversManager().Change(last.m_type, at);
    m_context.SetIsProjectDirty(true);
  }
}

// Having no script, or one whose file is gone, is not a fault. A copy that fails is: it throws
// inside End's try block, so the whole recording is rolled back.
void QVTN::CopyScript(unsigned number) {
  const QVString& script = m_context.GetScript();
  if (script.IsEmpty() || !QVFileUtil::Exists(QVPath(script))) return;
  QVPath folder = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
  folder.Append("script");
  QVPath copy = folder;
  copy.Append("Script.txt");
  if (QVFileUtil::Exists(copy)) {
    // An old copy shows that the folder exists, so the folder is created only in the other branch.
    QVFileUtil::DeleteFile(copy);
  } else {
    QVFileUtil::CreateDirectory(folder, true);
  }
  if (!QVFileUtil::FileCopy(QVPath(script), copy, true)) QVTN_THROW("kQVErrorInternal");
}

void QVTN::CreateAnnotationsForProject(int at, int length, unsigned number) {
  // Annotations come from the screen recording's pointer and control-key data; without
  // one there is nothing to read.
  if (!m_context.HasPresentation()) return;
  const QVPath recording = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
  QVMouseCoordinateHolder holder;
  try {
    QVTNUtils::GetVideoMouseData(recording.GetPathString(), recording.GetPathString(),
                                 kQVVideoResourceTypeRDMP4, holder);
  } catch (const std::exception& e) {
    // The recording stays whole; it only gets no annotations.
    gQVLogger.Log("QVTN: no annotations, the pointer data cannot be read: %s", e.what());
    return;
  }
  // Outside the try block: unreadable pointer data costs only the annotations, but a fault raised
  // here reaches the caller and undoes the recording.
  QVTNAnnotationGenerator::GenerateAnnotations(at, static_cast<unsigned>(length), holder,
                                               m_context);
}

void QVTN::RegisterWithCloud() {
  QVTNCloudProject project;
  project.m_path = m_context.GetProjectFolder().GetPath().GetPathString();
  project.m_name = m_context.GetProjectName();
  project.m_guid = m_context.GetProjectGUID();
  // Adding 0.5 before the cast rounds to the nearest second: 61400 ms becomes 61 and 61600 ms
  // becomes 62.
  project.m_durationSec = static_cast<uint32_t>(
      static_cast<float>(m_context.GetProjectDuration()) * 0.001f + 0.5f);
  project.m_sortKey = 0;
  m_cloudService.GetModelManager().AddOrUpdateCloudProject(project);
}

// The duration logged is the whole project's, not this recording's, cut to full seconds: 61900 ms
// is logged as 61. Two of the resolution modes count as HD for the screen, only one of them for
// the camera.
void QVTN::LogBeaconryRecordingInfo(bool firstRecording) {
  IQVBeaconryCallback& beaconry = m_context.GetBeaconry();
  const QVTNApplicationPreferences& prefs = m_context.GetApplicationPreferences();
  const auto log = [&](const char* name, const std::string& value) {
    beaconry.LogEvent("Capture", name, value.c_str());
  };
  log("", firstRecording ? "Recording Completed" : "Additional Recording Completed");
  log("Screen Dimension Preference",
      prefs.m_captureResolution == kQVTNScreenHDCamSD || prefs.m_captureResolution == kQVTNScreenHDCamHD
          ? "HD"
          : "SD");
  log("Camera Dimension Preference", prefs.m_captureResolution == kQVTNScreenHDCamHD ? "HD" : "SD");
  log("Switch Screen Resolution During Recording", prefs.m_switchResolution ? "Yes" : "No");
  log("Camera", prefs.m_selectedCamera.GetUTF8String());
  log("Microphone", prefs.m_selectedMicrophone.GetUTF8String());
  log("Duration", std::to_string(m_context.GetProjectDuration() / 1000));
  log("Presenter Video", m_context.HasPresenter() ? "Yes" : "No");
}

// Puts the count and timeline back first, then sees to the media, so trouble with files leaves the
// project already restored. Standard exceptions end here in the log, because End is about to
// rethrow the original fault.
void QVTN::RollBackFailedRecording(unsigned number, const TimelineCopy& before) {
  try {
    m_context.SetSubRecordingCount(number - 1);
    before.Restore(m_context);
    if (number == 1) {
      PurgeCurrProjFromRecentProjList();
      QVPath media = m_context.GetProjectFolder().GetPath();
      media.Append("mt");
      // The new project's folder is deleted only when no file is found under its media folder; a
      // single recorded file is enough to keep it.
      if (QVFileUtil::GetFileNamesInFolderAtPathRecursively(media).empty()) {
        QVFileUtil::DeleteDirectory(m_context.GetProjectFolder().GetPath(), false);
      } else {
        gQVLogger.Log("QVTN: the failed first recording's media are kept in %s",
                      m_context.GetProjectFolder().GetPath().GetPathString().GetUTF8String().c_str());
      }
    } else {
      MoveFailedMediaAside(number);
    }
  } catch (const std::exception& e) {
    gQVLogger.Log("QVTN: rolling back the failed recording failed: %s", e.what());
  }
}

// The media of a failed additional recording leave the names the next recording writes
// to and the numbered names the project's clips use, and are kept under unused names.
void QVTN::MoveFailedMediaAside(unsigned number) {
  QVPath screenWorking = m_context.GetProjectFolder().GetPath();
  screenWorking.Append("mt");
  screenWorking.Append(QVString("presentation_video") + ".rdmp4");
  // The failure may have come before or after the media were renamed, so the working and the
  // numbered names are both looked at; those that do not exist are skipped.
  const QVPath recorded[] = {
      screenWorking,
      QVTNUtils::GenerateRecordingFolderPath(m_context, number),
      QVPath(QVTNUtils::GeneratePresenterMediaFilePath(m_context, 0)),
      QVPath(QVTNUtils::GeneratePresenterMediaFilePath(m_context, static_cast<int>(number))),
  };
  for (const QVPath& path : recorded) {
    if (!QVFileUtil::Exists(path)) continue;
    const QVString aside =
        QVTNUtils::GetUnusedPlaceAside(path.GetParentCPPath(), "failed", path.GetFileName())
            .GetFileName();
    // A rename that fails is logged and the loop goes on, so one stuck file does not keep the
    // others from being moved.
    if (QVFileUtil::RenameFile(path, aside)) {
      gQVLogger.Log("QVTN: the failed recording's %s is kept as %s",
                    path.GetFileName().GetUTF8String().c_str(), aside.GetUTF8String().c_str());
    } else {
      gQVLogger.Log("QVTN: the failed recording's media stay at %s",
                    path.GetPathString().GetUTF8String().c_str());
    }
  }
}

// The entry leaves the list before the host is told, so a host that reads the list on this call
// finds it updated.
void QVTN::PurgeCurrProjFromRecentProjList() {
  m_context.PurgeFromProjectList(m_context.GetProjectFolder().GetPath());
  m_host.OnUpdateRecentProjectsList();
}

// The flag is cleared only after Save returns, so a save that throws leaves the project marked for
// the next attempt. Preferences have their own flag and are looked at even when the project needed
// no writing.
void QVTN::SaveProject() {
  if (m_context.GetIsProjectDirty()) {
    QVTNProjectSaver saver(m_context);
    saver.Save();
    m_context.SetIsProjectDirty(false);
  }
  SavePreferences();
}

void QVTN::SavePreferences() {
  if (!m_context.GetIsApplicationPreferencesDirty()) return;
  QVTNPrefSaver saver(m_context);
  saver.Save();
  m_context.SetIsApplicationPreferencesDirty(false);
}

// ---- A recording that never ended ----

namespace {

// Looks for the part anywhere in the file name, so a name with something added before or after
// still matches.
bool NameHas(const QVPath& path, const char* part) {
  return path.GetFileName().GetUTF8String().find(part) != std::string::npos;
}

std::string PathText(const QVPath& path) { return path.GetPathString().GetUTF8String(); }

}  // namespace

// Ends in one of three ways: the take joins the project, it stays where it is because the project
// has other recordings to open, or the call throws because there are none. Places that are not the
// screen's recording count as camera candidates.
void QVTN::RecoverInterruptedRecording(const std::vector<QVPath>& kept) {
  if (kept.empty()) return;
  const QVPath* screen = nullptr;
  std::vector<QVPath> cameras;
  for (const QVPath& place : kept) {
    if (NameHas(place, "presentation_video.rdmp4")) {
      screen = &place;
    } else {
      cameras.push_back(place);
    }
  }
  if (screen != nullptr && RecoverInterruptedTake(*screen, cameras)) return;
  const QVTNClipEntryList& clips = m_context.GetClipEntries();
  const bool anyRecording = std::any_of(clips.begin(), clips.end(), [](const QVTNClipEntry& clip) {
    return clip.m_clipType == kClipTypeRecording;
  });
  if (anyRecording) return;
  // A project whose only recording cannot be played has nothing to open; the user learns
  // where its media are.
  QVTNException failure("kQVTNWrongProject", __FILE__, __LINE__);
  // Names the screen recording if there was one, otherwise the first place; the empty check at the
  // top guarantees that there is a first.
  failure.SetDetail(QVString(PathText(screen != nullptr ? *screen : kept.front())));
  throw failure;
}

// The screen recording (and the camera's file, when the project has a presenter track)
// becomes recording N + 1 at the end of the recordings, measured from its media. False,
// logged, with everything where it was, when it cannot be played or placed.
bool QVTN::RecoverInterruptedTake(const QVPath& screen, const std::vector<QVPath>& cameras) {
  const unsigned number = m_context.GetSubRecordingCount() + 1;
  const QVPath folder = QVTNUtils::GenerateRecordingFolderPath(m_context, number);
  const QVPath cameraTo(QVTNUtils::GeneratePresenterMediaFilePath(m_context, static_cast<int>(number)));
  const QVString projectRoot = m_context.GetProjectFolder().GetPath().GetPathString();
  // A file that cannot be read counts as 0 ms, so the tests below treat unreadable and empty media
  // alike.
  const auto playableMS = [](const QVString& root, const QVPath& file, QVVideoResourceTypeEnum type) {
    try {
      return QVTNUtils::GetVideoDurationMS(root, file.GetPathString(), type);
    } catch (const std::exception& e) {
      gQVLogger.Log("QVTN: %s cannot be played: %s", PathText(file).c_str(), e.what());
      return 0;
    }
  };
  int length = playableMS(screen.GetPathString(), screen, kQVVideoResourceTypeRDMP4);
  // Something already at the numbered place is not overwritten; the take is then refused before
  // anything has been moved.
  if (length <= 0 || QVFileUtil::Exists(folder)) {
    gQVLogger.Log("QVTN: the interrupted recording at %s stays there", PathText(screen).c_str());
    return false;
  }
  const QVPath* camera = nullptr;
  for (const QVPath& candidate : cameras) {
    // The first file with the right extension that plays is taken; once one is found, the first
    // condition keeps the rest from being opened.
    if (camera == nullptr && candidate.GetExtension() == cameraTo.GetExtension() &&
        playableMS(projectRoot, candidate, kQVVideoResourceTypeWMV) > 0) {
      camera = &candidate;
    }
  }
  if (m_context.HasPresenter() && camera == nullptr) {
    // The presenter track belongs to the whole project, so a later recording cannot switch it off
    // for those before it and is refused instead.
    if (number != 1) {
      gQVLogger.Log("QVTN: the interrupted recording at %s has no camera file that plays; it stays there",
                    PathText(screen).c_str());
      return false;
    }
    // A first recording without its camera's file is a recording of the screen.
    m_context.SetHasPresenter(false);
  }
  // In a project without a presenter track a camera file is not used and stays where it is.
  if (!m_context.HasPresenter()) camera = nullptr;

  const TimelineCopy before(m_context);
  bool screenMoved = false;
  bool cameraMoved = false;
  try {
    if (!QVFileUtil::RenameFile(screen, folder.GetFileName())) QVTN_THROW("kQVErrorInternal");
    // Set only after the rename has succeeded, as is the camera's flag, so the handler below
    // undoes just the moves that happened.
    screenMoved = true;
    if (camera != nullptr) {
      if (!QVFileUtil::RenameFile(*camera, cameraTo.GetFileName())) QVTN_THROW("kQVErrorInternal");
      cameraMoved = true;
    }
    m_context.SetSubRecordingCount(number);
    // Starts from the screen's own duration, as there is no clock to ask, and must follow the
    // renames because it reads the numbered places.
    length = ShortestRecordedMedium(number, length);
    int at = 0;
    if (number == 1) {
      const QVString media = folder.GetPathString();
      // Read from the media: unlike in End, there is no capture or selected camera to take the
      // sizes from.
      m_context.SetPresentationVideoSize(QVTNUtils::GetVideoSize(media, media, kQVVideoResourceTypeRDMP4));
      if (camera != nullptr) {
        m_context.SetPresenterVideoSize(
            QVTNUtils::GetVideoSize(projectRoot, cameraTo.GetPathString(), kQVVideoResourceTypeWMV));
      }
    } else {
      // After the last recording, before the end clip.
      for (const QVTNClipEntry& clip : m_context.GetClipEntries()) {
        if (clip.m_clipType == kClipTypeBrandEnd) break;
        // A begin clip of 5000 ms, a recording of 60000 and an end clip give at = 65000. For a
        // first recording `at` stays 0 and InsertRecording adds the begin clip's length.
        at += clip.LengthMS();
      }
    }
    InsertRecording(number, length, at);
    MarkProject();
    // Inside the try block, unlike in End: if the save fails, the timeline and the file names go
    // back and the take can be offered again.
    SaveProject();
  } catch (const std::exception& e) {
    gQVLogger.Log("QVTN: the interrupted recording cannot join the project: %s", e.what());
    m_context.SetSubRecordingCount(number - 1);
    before.Restore(m_context);
    // `camera` is not null here, because cameraMoved is set only after its file was renamed. A
    // file that cannot get its old name back stays under the new one, and the log says where.
    if (cameraMoved && !QVFileUtil::RenameFile(cameraTo, camera->GetFileName())) {
      gQVLogger.Log("QVTN: recorded media kept at %s", PathText(cameraTo).c_str());
    }
    if (screenMoved && !QVFileUtil::RenameFile(folder, screen.GetFileName())) {
      gQVLogger.Log("QVTN: recorded media kept at %s", PathText(folder).c_str());
    }
    return false;
  }
  gQVLogger.Log("QVTN: the interrupted recording at %s is recording %u (%d ms)",
                PathText(screen).c_str(), number, length);
  return true;
}
