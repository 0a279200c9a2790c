// Opening a project into the controller, reloading it after an undo, closing it, and the
// usage events of a publish.
#include "tenareccore/recording/QVTN.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVTNHost.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/recording/QVTNInterruptedRecordings.h"
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The loader's keys for a folder that is no project (any more): it leaves the recent list.
bool IsBrokenProjectKey(const QVString& key) {
  return key == "kQVTNExceptionManifestFileCorrupt" ||
         key == "kQVTNExceptionManifestFileParseError" ||
         key == "kQVTNExceptionProjectNotFound" || key == "kQVTNWrongProject";
}

const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

// Fills a new set with `read` and gives it to the manager.
template <class EntrySet, class Manager, class Read>
void ReplaceEntries(Manager& manager, Read read) {
  auto entries = std::make_unique<EntrySet>();
  read(*entries);
  manager.SetEntries(std::move(entries));
}

}  // namespace

void QVTN::OpenProject(const QVString& folder) {
  gQVLogger.Log("QVTN::OpenProject()");
  m_context.GetBeaconry().LogEvent("Open", "", "Open Project");
  RequireState(kIdle);
  m_context.SetProjectFolder(QVFile(QVPath(folder)));
  // A recording that never ended left its media under the recorders' working names and
  // the manifests as they were before it: the media are set aside now and join the project
  // as its next recording once it is loaded.
  const std::vector<QVPath> interrupted = QVTNRepairInterruptedRecordings(QVPath(folder));
  QVTNProjectLoader loader(m_context);
  LoadProject(loader);
  loader.RemoveLeftOverWrites();
  m_undoManager.RemoveLeftOvers();

  m_context.SetProjectVideoSize(loader.ReadVideoSize());
  m_context.SetHasPresentation(loader.HasPresentationVideoSource());
  if (m_context.HasPresentation()) {
    m_context.SetPresentationFile(loader.ReadPresentationVideoSource());
    m_context.SetPresentationVideoSize(loader.ReadPresentationVideoSize());
  }
  m_context.SetHasPresenter(loader.HasPresenterVideoSource());
  if (m_context.HasPresenter()) {
    m_context.SetPresenterFile(loader.ReadPresenterVideoSource());
    m_context.SetPresenterVideoSize(loader.ReadPresenterVideoSize());
  }
  ReadTimelineAfterLoad(loader);
  ReadSettingsAfterLoad(loader);

  const QVString guid = loader.ReadGUID();
  if (guid.IsEmpty()) {
    m_context.SetProjectGUID(QVSystemUtils::CreateGUID());
    MarkProject();
  } else {
    m_context.SetProjectGUID(guid);
  }
  const int64_t count =
      loader.ReadNumber("subRecordingCount", 0);
  m_context.SetSubRecordingCount(count > 0 ? static_cast<unsigned>(count) : 1u);

  QVTNClipEntryList clips;
  loader.ReadClips(clips);
  m_context.GetClipsManager().GetEntries() = clips;
  if (m_context.GetClipEntries().size() < m_context.GetSubRecordingCount()) {
    QV_ASSERT_FAILED("m_context.GetClipEntries().size() < count");
    m_context.SetSubRecordingCount(static_cast<unsigned>(m_context.GetClipEntries().size()));
    MarkProject();
  }

  SetupPublishFolder();
  RemoveLeftOverPublishWrites();
  FixProjectErrorsIfAny();
  // Trims the editor would not make (shorter than a frame, say) would be cut from the sound
  // and not from the picture: they are held to the editor's rules once the branding and
  // the length they are confined to are known.
  TellLengthenedTrims(m_context.GetTrimsManager().ApplyRulesToStored());
  RecoverInterruptedRecording(interrupted);
  m_context.SetupCaptureResolutionsFromSizes();
  if (m_context.UpdateRecentProjectsList()) m_host.OnUpdateRecentProjectsList();
  if (m_context.GetAppType() == kQVTNAppTypeCloudClient &&
      m_cloudService.GetModelManager().GetCloudProjectForGuid(m_context.GetProjectGUID())
          .m_guid.IsEmpty()) {
    RegisterWithCloud();
  }
}

// A trim the editor does not make changes what the talk loses: the person is told which.
void QVTN::TellLengthenedTrims(const std::vector<QVTNTrimEntry>& lengthened) {
  if (lengthened.empty()) return;
  std::string detail;
  for (const QVTNTrimEntry& trim : lengthened) {
    detail += (detail.empty() ? "" : " ") + std::string("The trim at ") +
              std::to_string(trim.startTimeMS) + " ms lasting " + std::to_string(trim.durationMS) +
              " ms is made " + std::to_string(QVTNTrimsManager::MinimumTrimMS()) + " ms long.";
  }
  QVTNException notice("kQVTNStoredTrimsLengthened", __FILE__, __LINE__);
  notice.SetDetail(QVString(detail.c_str()));
  m_leftOutAtOpen.push_back(notice);
}

// A publish killed while it wrote left its writer's temporary file (a talk's worth of video)
// and perhaps its snapshot's beside where the video goes; none is under way while a project
// opens.
void QVTN::RemoveLeftOverPublishWrites() {
  const QVFile& published = m_context.GetDefaultPublishContentFile();
  const QVPath folder = m_context.GetPublishFolder().GetPath();
  if (published.GetFileName().IsEmpty() || !QVFileUtil::Exists(folder)) return;
  QVStreamUtil::RemoveStaleReplaceTemporaries(
      folder, {published.GetFileName(), published.GetBaseFileName() + QVString(".bmp")});
}

void QVTN::ReadTimelineAfterLoad(const QVTNProjectLoader& loader) {
  ReplaceEntries<QVTNTriggerEntrySet>(m_context.GetTriggersManager(),
                                      [&](auto& entries) { loader.ReadTriggers(entries); });
  ReadUndoableEntries(loader);
  loader.ReadBrandingInfo(m_context.GetBrandingInfoRW());
  // An opening clip switched off is stored with the length the title texts' timeline
  // counts with; the clip itself has none while it is off.
  QVTNBrandingVideoInfo& begin = m_context.GetBrandingInfoRW().m_beginBrandVideo;
  const bool offLengthStored = !begin.m_on && begin.m_durationMS <= static_cast<unsigned>(std::numeric_limits<int>::max());
  m_context.SetOffBeginClipLengthMS(offLengthStored ? static_cast<int>(begin.m_durationMS) : 0);
  if (!begin.m_on) begin.m_durationMS = 0;
  loader.ReadClosedCaption(m_context.GetClosedCaptionEnabledRW(), m_context.IsCCGeneratedRW());
  loader.ReadAnnotations(m_context.GetAnnotationManager());
}

// What the editor's undoable commands change besides the annotations (the texts included).
void QVTN::ReadUndoableEntries(const QVTNProjectLoader& loader) {
  ReplaceEntries<QVTNSwitchOverEntrySet>(m_context.GetSwitchOversManager(),
                                         [&](auto& entries) { loader.ReadSwitchOvers(entries); });
  ReplaceEntries<QVTNTrimEntrySet>(m_context.GetTrimsManager(),
                                   [&](auto& entries) { loader.ReadTrims(entries); });
  ReplaceEntries<QVTNPanZoomEntrySet>(m_context.GetPresentationPanZoomsManager(), [&](auto& entries) {
    loader.ReadPanZooms("prtn_pan_zooms", entries);
  });
  ReplaceEntries<QVTNPanZoomEntrySet>(m_context.GetPresenterPanZoomsManager(), [&](auto& entries) {
    loader.ReadPanZooms("prtr_pan_zooms", entries);
  });
  ReplaceEntries<QVTNGenericTextEntrySet>(m_context.GetLowerThirdsManager(),
                                          [&](auto& entries) { loader.ReadLowerThirds(entries); });
  ReplaceEntries<QVTNGenericTextEntrySet>(m_context.GetTitleTextsManager(),
                                          [&](auto& entries) { loader.ReadTitleTexts(entries); });
}

// The values that are project settings and preferences at once take the project's.
void QVTN::ReadSettingsAfterLoad(const QVTNProjectLoader& loader) {
  // Codes outside their rows refuse the project as damaged (the loader), naming the value.
  const auto readInt = [&](const char* name, int value) {
    return static_cast<int>(loader.ReadNumber(name, value));
  };
  const auto readBool = [&](const char* name, bool value) { return loader.ReadBool(name, value); };
  m_context.SetProjectDuration(loader.ReadDurationMS());
  m_context.SetProjectPlayhead(loader.ReadPlayheadMS());
  m_context.SetPublishQuality(
      static_cast<QVTNPublishQuality>(readInt("publishQuality", m_context.GetPublishQuality())));
  m_context.SetIncludeMouse(readBool("captureMouse", m_context.GetIncludeMouse()));
  m_context.SetAutoColorEnabled(readBool("autoColour", m_context.GetAutoColorEnabled()));
  m_context.SetAutoContrastEnabled(readBool("autoContrast", m_context.GetAutoContrastEnabled()));
  m_context.SetAutoToneEnabled(readBool("autoTone", m_context.GetAutoToneEnabled()));
  m_context.SetAdaptiveNoiseReductionEnabled(
      readBool("adaptiveNoiseReduction", m_context.GetAdaptiveNoiseReductionEnabled()));
  m_context.SetDefaultPresenterPositionInPIP(static_cast<QVTNSpatialPosition>(
      readInt("defaultPresenterPositionInPIP", m_context.GetDefaultPresenterPositionInPIP())));
  m_context.SetDefaultPresenterPositionInSideBySide(static_cast<QVTNSpatialPosition>(readInt(
      "defaultPresenterPositionInSideBySide", m_context.GetDefaultPresenterPositionInSideBySide())));
}

void QVTN::LoadProject(QVTNProjectLoader& loader) {
  try {
    loader.Load();
    const int64_t version =
        loader.ReadNumber("xml_version", 0);
    if (version < 2) QVTN_THROW("kQVTNExceptionOldProject");
  } catch (const QVTNException& e) {
    if (IsBrokenProjectKey(e.GetReason()) &&
        m_context.PurgeFromProjectList(m_context.GetProjectFolder().GetPath())) {
      m_host.OnUpdateRecentProjectsList();
    }
    QVTNProjectLoader::RaiseNamingDamagedFile(e, m_context.GetProjectManifestFile());
  }
}

void QVTN::RefreshProjectAfterUndo() {
  gQVLogger.Log("QVTN::RefreshProjectAfterUndo()");
  QVTNProjectLoader loader(m_context);
  LoadProject(loader);
  ReadUndoableEntries(loader);
  loader.ReadAnnotations(m_context.GetAnnotationManager());
  FixProjectErrorsIfAny();
  m_context.GetTrimsManager().ApplyRulesToStored();
}

void QVTN::OnCloseProject() { m_context.SetProjectGUID(QVString()); }

// ---- Usage events of a publish ----

void QVTN::Publish() {
  // A project of no time (none recorded, or trims that cover it all) would give a video
  // without streams; trims longer than the project would wrap the length round to weeks.
  int64_t remainingMS = m_context.GetProjectDuration();
  for (const QVTNTrimEntry& trim : m_context.GetTrimEntries()) remainingMS -= trim.durationMS;
  if (remainingMS <= 0) {
    QVTNException nothing("kQVTNNothingToPublish", __FILE__, __LINE__);
    nothing.SetDetail(QVString(("The project is " + std::to_string(m_context.GetProjectDuration()) +
                                " ms long, " + std::to_string(remainingMS) +
                                " ms after its trims.")
                                   .c_str()));
    throw nothing;
  }
  LogBeaconryBrandingInfo();
  LogBeaconryProjectEditInfo();
  LogBeaconryProjectPublishInfo();
}

void QVTN::LogBeaconryBrandingInfo() {
  IQVBeaconryCallback& beaconry = m_context.GetBeaconry();
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const auto logChoice = [&](const char* name, const char* typeName, bool on, const QVString& value) {
    beaconry.LogEvent("Themes", name, YesNo(on));
    if (!on) return;
    const std::string type = QVTNUtils::IsCustomPath(value) ? "Custom" : value.GetUTF8String();
    beaconry.LogEvent("Themes", typeName, type.c_str());
  };
  logChoice("Start Video", "Start Video Type", branding.m_beginBrandVideo.m_on,
            branding.m_beginBrandVideo.m_value);
  logChoice("End Video", "End Video Type", branding.m_endBrandVideo.m_on,
            branding.m_endBrandVideo.m_value);
  logChoice("Background", "Background Type", branding.m_backgroundON, branding.m_background);
  beaconry.LogEvent("Themes", "Left Icon", YesNo(branding.m_leftBrandIconON));
  beaconry.LogEvent("Themes", "Right Icon", YesNo(branding.m_rightBrandIconON));
  beaconry.LogEvent("Themes", "Lower Third", YesNo(!m_context.GetLowerThirdEntries().empty()));
}

void QVTN::LogBeaconryProjectEditInfo() {
  IQVBeaconryCallback& beaconry = m_context.GetBeaconry();
  const auto log = [&](const char* name, const std::string& value) {
    beaconry.LogEvent("Edit", name, value.c_str());
  };
  log("PanZooms Count",
      std::to_string(m_context.GetPresentationPanZoomsManager().GetEntries().size()));
  const QVTNTrimEntrySet& trims = m_context.GetTrimEntries();
  log("Trims Count", std::to_string(trims.size()));
  std::string entries;
  for (const QVTNTrimEntry& trim : trims) {
    entries += std::to_string(trim.startTimeMS / 1000) + ":" +
               std::to_string(trim.durationMS / 1000) + ",";
  }
  log("Trim Entries", entries);
  const QVTNSwitchOverEntrySet& switchOvers = m_context.GetSwitchOverEntries();
  log("Switchovers Count", std::to_string(switchOvers.size()));
  entries.clear();
  for (const QVTNSwitchOverEntry& entry : switchOvers) {
    entries += std::to_string(entry.m_timeMs / 1000) + ":" +
               std::to_string(static_cast<int>(entry.m_type)) + ",";
  }
  log("Switchover Entries", entries);
}

void QVTN::LogBeaconryProjectPublishInfo() {
  static const char* const kQualities[] = {"Low", "Medium", "High", "Best"};
  const int quality = static_cast<int>(m_context.GetPublishQuality());
  const char* name = quality >= 0 && quality < 4 ? kQualities[quality] : "";
  m_context.GetBeaconry().LogEvent("Publish", "Publish Quality", name);
}
