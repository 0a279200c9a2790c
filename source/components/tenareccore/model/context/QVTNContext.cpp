/*
 * Keeps the settings, file locations, capture devices and recent projects of one context, and
 * derives values from them. The constructor fills in defaults, runs the INI step, loads the saved
 * preferences, then writes the player's trust file and lists the devices; later steps use what
 * earlier ones set. Project and publish folders arrive afterwards through their setters, the
 * project first. Camera validation depends on the order in which the device refresh sorts the
 * modes. Preferences and devices come from the functions in QVTNContextSeams when those are set,
 * otherwise from the real loader and the system. Two dirty flags record changes, one for the
 * project and one for the preferences.
 */
#include "tenareccore/model/context/QVTNContext.h"

#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/model/context/QVTNInstallationSettings.h"
#include "tenareccore/model/preferences/QVTNPrefLoader.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "WQVGetCameraDeviceMap.h"

#include "QVAudioCaptureDevices.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVPublicUtils.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Joined to the help base URL as it stands, so the leading slash here is the only separator the
// code adds. The two topics below are fragments within this page.
const char kHelpPagePath[] = "/dolvera/using/record-video-presentations.html";
const char kGPUHelpTopic[] = "#presentation_has_a_jagged_appearance_in_side_by_side_layout";
const char kCameraFPSHelpTopic[] = "#the_quality_of_the_orvane_dolvera_video_is_low";
const char kUserPreferenceProduct[] = "Dolvera Reelmaker";
const char kDefaultBrandingTheme[] = "inkdrop-white";
const unsigned kDefaultBrandingVideoMS = 8000;
const size_t kMaxRecentProjects = 5;

// Works on a copy of the folder's path, since Append changes the path it is called on.
QVFile InFolder(const QVPath& folder, const QVString& name) {
  QVPath path = folder;
  path.Append(name);
  return QVFile(path);
}

// True when the file exists and holds exactly `bytes`; a file that cannot be read counts
// as different.
bool FileHolds(const QVFile& file, const std::string& bytes) {
  if (!file.Exists()) return false;
  const std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
  // The size is compared first, so a file of another length is rejected without being read, and
  // the read below needs exactly as many bytes as the expected text has.
  if (!stream || stream->GetSize() != bytes.size()) return false;
  std::string held(bytes.size(), '\0');
  return stream->Read(held.data(), held.size()) == held.size() && held == bytes;
}

}  // namespace

// The three managers receive this context before the constructor's body has run, so their own
// constructors cannot rely on anything set in that body, such as the file paths or the loaded
// preferences.
QVTNContext::QVTNContext(IQVBeaconryCallback& beaconry, const QVTNCmdOptions& options,
                         const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType)
    : m_languageID(languageID),
      m_beaconry(beaconry),
      m_cmdOptions(options),
      m_appMode(appMode),
      m_appType(appType),
      m_clipsManager(*this),
      m_switchOversManager(*this),
      m_trimsManager(*this) {
  const QVString helpPage = QVTNUtils::ConstructHelpBaseURL(m_languageID) + kHelpPagePath;
  m_gpuHelpURL = helpPage + kGPUHelpTopic;
  m_cameraFPSHelpURL = helpPage + kCameraFPSHelpTopic;

  m_videoWorkingFolder = InFolder(QVFileUtil::GetSystemTempFolder(), "QVTN-video-working-folder");
  QVPath playerFolder = QVFileUtil::GetResourcesFolderPath();
  playerFolder.Append("swf_components");
  playerFolder.Append("TNVideoPlayer");
  m_playerStoredFolder = QVFile(playerFolder);
  // The version number is part of the folder's name, so a version with another number has its own
  // preferences and secure stores. These paths must be set before LoadPreferences, whose failure
  // path moves m_prefFile.
  const QVPath preferenceFolder = QVFileUtil::GetUserPreferenceFolder(
      QVString(kUserPreferenceProduct) + " " + QVTNUtils::GetTwoDigitAppVersionNumber());
  m_prefFile = InFolder(preferenceFolder, "preferences.xml");
  m_ytSecureStoreFile = InFolder(preferenceFolder, "ytSecure.binary");
  m_assemblonSecureStoreFile = InFolder(preferenceFolder, "assemblonSecure.binary");
  m_oAuthSecureStoreFile = InFolder(preferenceFolder, "ott.binary");

  // One theme serves all three places: the opening clip is filled in first, the background copies
  // its switch and value, and the closing clip takes its value from the background. Changing the
  // opening defaults therefore changes the other two, except for the closing duration, which is
  // set separately.
  QVTNBrandingVideoInfo& begin = m_brandingInfo.m_beginBrandVideo;
  begin.m_on = true;
  begin.m_durationMS = kDefaultBrandingVideoMS;
  begin.m_value = kDefaultBrandingTheme;
  m_brandingInfo.m_backgroundON = begin.m_on;
  m_brandingInfo.m_background = begin.m_value;
  QVTNBrandingVideoInfo& end = m_brandingInfo.m_endBrandVideo;
  end.m_on = begin.m_on;
  end.m_value = m_brandingInfo.m_background;
  end.m_durationMS = kDefaultBrandingVideoMS;

  // The installation's own cloud host, which the settings file may switch to staging.
  m_cloudParams.m_serverHost = QVTNInstallationSettings::GetText(
      QVTNInstallationSettings::kCloudProductionHost,
      QVString(QVTNCloudParams::kProductionServerHost));
  m_cloudParams.m_serverPort = QVTNInstallationSettings::GetText(
      QVTNInstallationSettings::kCloudServerPort, m_cloudParams.m_serverPort);
  // The order matters from here on. The icons are copied out of the loaded preferences, and the
  // trust file contains the publish base path from them, so both must follow LoadPreferences.
  SetupFromINI();
  LoadPreferences();
  SetupIconsFromPreferences();
  // Applied after the INI step and the preferences, so that diagnostic mode has logging and
  // extended debugging on whatever those have set.
  if (m_cmdOptions.m_diagnosticMode) {
    m_extendedDebugging = true;
    m_logEnabled = true;
  }
  // Logging is switched before the devices are listed, so the camera modes logged by
  // RefreshDeviceList follow the final setting.
  gQVLogger.LogEnableAtRuntime(m_logEnabled);
  QVTNException::SetExtendedDebuggingEnabled(m_extendedDebugging);
  ComputeTrustCFGPath();
  CreateTrustCFGFile();
  RefreshDeviceList();
}

QVTNContext::~QVTNContext() = default;

// ---- Files and folders ---------------------------------------------------------------

void QVTNContext::SetProjectFolder(const QVFile& folder) {
  // Checked before any member changes, so a call that throws leaves the former project in place.
  if (!folder.Exists()) QVTN_THROW("kQVTNExceptionProjectNotFound");
  m_projectFolder = folder;
  // The folder's whole name: a dot in it ("talk.v2") starts no extension.
  m_projectName = QVFileUtil::GetFileName(folder);
  SetupDefaultProjectComponentFiles();
}

// Call this after SetProjectFolder: the default output file is named after the project folder, and
// SetProjectFolder does not recompute it. A project folder "talk.v2" gives "talk.v2.mp4" in the
// publish folder.
void QVTNContext::SetPublishFolder(const QVFile& folder) {
  m_publishFolder = folder;
  SetupDefaultPublishComponentFiles();
}

// Derives the paths from m_projectFolder alone and does not check that the files exist, so it has
// to run again whenever that folder changes.
void QVTNContext::SetupDefaultProjectComponentFiles() {
  m_presentationFile = InFolder(m_projectFolder, QVString("presentation_video") + ".xml");
  m_presenterFile = InFolder(m_projectFolder, QVString("presenter_video") + ".xml");
  m_projectManifestFile = InFolder(m_projectFolder, "tnmanifest.xml");
}

void QVTNContext::SetupDefaultPublishComponentFiles() {
  m_defaultPublishContentFile =
      InFolder(m_publishFolder, QVFileUtil::GetFileName(m_projectFolder) + ".mp4");
  m_publishManifestFile = InFolder(m_publishFolder, "manifest.xml");
}

// ---- Preferences -----------------------------------------------------------------------

void QVTNContext::LoadPreferences() {
  // Everything is loaded into this local first and copied to the members only after the load has
  // succeeded. An exception part way through therefore leaves the constructor's defaults whole
  // instead of mixing them with half-read values.
  QVTNLoadedPreferences loaded;
  try {
    const QVTNContextSeams::PreferencesLoader& loader = QVTNContextSeams::GetPreferencesLoader();
    if (loader) {
      // A replacement loader fills the result directly, and the preferences file is then not read
      // here.
      loader(*this, loaded);
    } else {
      QVTNPrefLoader prefLoader(*this);
      prefLoader.Load();
      loaded = prefLoader.GetLoaded();
    }
  } catch (const QVTNException& e) {
    // Only a read error moves the file away. Any other QVTNException leaves it where it is, and in
    // both cases the context carries on with its defaults, so bad preferences do not stop the
    // construction.
    if (e.GetReason() == "kQVTNPrefFileReadError") MovePreferencesFileAside();
    return;
  }
  m_recentProjects = loaded.recentProjects;
  SetApplicationPreferences(loaded.preferences);
  m_positionInSideBySide = loaded.positionInSideBySide;
  m_positionInPIP = loaded.positionInPIP;
  // This setter and SetPublishQuality also set m_preferencesDirty, so the flag is set after a
  // successful load.
  SetIncludeMouse(loaded.includeMouse);
  SetPublishQuality(loaded.publishQuality);
  m_adaptiveNoiseReduction = loaded.adaptiveNoiseReduction;
}

// An unreadable file would fail every later start, so it must not stay; it is kept under a
// new name rather than deleted, because it still holds the user's recent projects and
// settings. The next save writes a fresh "preferences.xml".
void QVTNContext::MovePreferencesFileAside() {
  if (!QVFileUtil::Exists(m_prefFile)) return;
  const QVPath aside = QVFileUtil::GetUniqueTemporaryFile(m_prefFile.GetParent(),
                                                          "preferences.unreadable", ".xml");
  if (!aside.IsEmpty() && QVFileUtil::MoveFile(m_prefFile, aside, true)) {
    QV_LOG("QVTNContext: unreadable preferences moved to '%s'", aside.GetUTF8Path().c_str());
    return;
  }
  // The move failed, so whatever stands under the new name is removed; otherwise each failed start
  // could leave one more file behind. The original preferences file is not touched here.
  if (!aside.IsEmpty()) QVFileUtil::DeleteFile(aside);
  QV_LOG("QVTNContext: cannot move the unreadable preferences '%s' aside",
         m_prefFile.GetPathString().GetUTF8String().c_str());
}

// The renderer's flag is the negation of the hardware acceleration preference. Assigning
// m_preferences directly would let the two drift apart, so new preferences should come through
// here.
void QVTNContext::SetApplicationPreferences(const QVTNApplicationPreferences& preferences) {
  m_preferences = preferences;
  m_rendererParams.m_forceDisableExtensions = !m_preferences.m_hardwareAcceleration;
}

// Copies the icon settings once. SetApplicationPreferences does not call this, so after new
// preferences it must be called again for m_brandingInfo to follow them.
void QVTNContext::SetupIconsFromPreferences() {
  m_brandingInfo.m_leftBrandIconON = m_preferences.m_leftBrandIconON;
  m_brandingInfo.m_leftBrandIcon = QVFile(m_preferences.m_leftBrandIcon);
  m_brandingInfo.m_rightBrandIconON = m_preferences.m_rightBrandIconON;
  m_brandingInfo.m_rightBrandIcon = QVFile(m_preferences.m_rightBrandIcon);
}

// ---- Trust file of the animation player -------------------------------------------------

QVPath QVTNContext::ComputeTrustCFGPath() {
  QVPath path = QVGetKnownFolderPath(QVKnownFolder::kUserAppData);
  if (path.IsEmpty()) QV_ASSERT_FAILED("SHGetFolderPathW(CSIDL_APPDATA)");
  for (const char* component : {"Tellicor", "Glint Player", "#Security", "GlintPlayerTrust"}) {
    path.Append(component);
  }
  // The folder is created before the file name is appended; after it, the call would create a
  // folder under the file's name. The file itself is written by CreateTrustCFGFile, which needs
  // the path stored here.
  QVFileUtil::CreateDirectory(path, true);
  path.Append("OrvaneDvRk.cfg");
  m_trustCFGPath = path;
  return m_trustCFGPath;
}

void QVTNContext::CreateTrustCFGFile() {
  const QVFile trustCFGFile(m_trustCFGPath);
  if (!trustCFGFile.ParentExists()) QVFileUtil::CreateDirectory(trustCFGFile.GetParent(), true);
  // Tested again because the result of CreateDirectory is not looked at; only the folder's
  // presence decides whether to go on.
  if (!trustCFGFile.ParentExists()) {
    QV_ASSERT_FAILED("trustCFGFile.ParentExists()");
    QVTN_THROW("kQVTNExceptionTrustFolderProblem");
  }
  // One folder a line. There is no short (8.3) form of a path here, so the third line,
  // the short form of the publish folder, is always left out.
  std::string text = "\xEF\xBB\xBF";
  // The text already starts with the UTF-8 byte order mark, which is thus part of the comparison
  // with the existing file. The executable's folder comes first, then the publish base path, each
  // ended by a newline.
  text += QVFileUtil::GetCurrentExecutablePath().GetParentQVPath().GetUTF8Path() + "\n";
  text += m_preferences.m_publishBasePath.GetUTF8String() + "\n";
  // A file that already says this is left alone: every project opens through a new
  // context, and a rewrite that fails (a full home disk) would keep the user from opening
  // one, even to free space.
  if (FileHolds(trustCFGFile, text)) return;
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(trustCFGFile));
  if (!stream) {
    QV_ASSERT_FAILED("QVStreamUtil::CreateFileStreamWrite(trustCFGFile)");
    QVTN_THROW("kQVTNExceptionTrustFolderProblem");
  }
  // The result is kept rather than acted on at once, so that Close runs even after a short write.
  // A failure of either one counts as a failed file.
  const bool written = stream->Write(text.data(), text.size()) == text.size();
  if (!stream->Close() || !written) {
    QV_ASSERT_FAILED("QVStreamUtil::CreateFileStreamWrite(trustCFGFile)");
    QVTN_THROW("kQVTNExceptionTrustFolderProblem");
  }
}

// ---- Devices ----------------------------------------------------------------------------

void QVTNContext::RefreshDeviceList() {
  RefreshCameraDeviceList();
  RefreshAudioDeviceList();
}

// Rebuilds the list from nothing, so cameras that are gone disappear. The modes are sorted because
// ValidateRecordingParams takes the first one that fits, which makes that the largest and then the
// fastest.
void QVTNContext::RefreshCameraDeviceList() {
  m_cameraDevices.clear();
  const QVTNContextSeams::CameraLister& lister = QVTNContextSeams::GetCameraLister();
  std::vector<QVCameraDevice> listed;
  if (lister) {
    listed = lister();
  } else {
    std::map<int, QVCameraDevice> byKey;
    WQVGetCameraDeviceMap(byKey);
    // The map is walked in ascending key order, which becomes the order of the cameras and so
    // decides which one is used when no name is asked for.
    for (const auto& entry : byKey) listed.push_back(entry.second);
  }
  // Taken by value, since the modes are sorted in this copy before it is stored.
  for (QVCameraDevice device : listed) {
    // Largest, then fastest mode first; equal modes keep the listing order.
    std::stable_sort(device.m_capabilities.begin(), device.m_capabilities.end(),
                     [](const QVCameraDeviceCapability& a, const QVCameraDeviceCapability& b) {
                       // Width decides first, then height, then frame rate. For example, 1280x720
                       // at 30, 1920x1080 at 30 and 1280x720 at 60 end up as 1920x1080 at 30,
                       // 1280x720 at 60, 1280x720 at 30.
                       if (a.m_width != b.m_width) {
                         return static_cast<unsigned>(a.m_width) > static_cast<unsigned>(b.m_width);
                       }
                       if (a.m_height != b.m_height) {
                         return static_cast<unsigned>(a.m_height) >
                                static_cast<unsigned>(b.m_height);
                       }
                       return static_cast<unsigned>(a.m_fps) > static_cast<unsigned>(b.m_fps);
                     });
    gQVLogger.Log("device :: '%s':", device.m_name.GetUTF8String().c_str());
    for (const QVCameraDeviceCapability& capability : device.m_capabilities) {
      QVPublicUtils::LogCameraDeviceCapability(capability);
    }
    m_cameraDevices.push_back(device);
  }
}

void QVTNContext::RefreshAudioDeviceList() {
  m_audioDevices.clear();
  const QVTNContextSeams::AudioDeviceLister& lister = QVTNContextSeams::GetAudioDeviceLister();
  if (lister) {
    m_audioDevices = lister();
  } else {
    GetAudioCaptureDeviceMap(m_audioDevices);
  }
  // Runs on the list from either source, so replaced devices have their names corrected just like
  // real ones.
  QVTNUtils::CorrectAudioDeviceNames(m_audioDevices);
}

// Checks that something is to be captured and, when the presenter is, chooses the camera and mode.
// It throws when neither source is on or no mode fits. It searches m_cameraDevices as last
// refreshed and does not list the cameras anew.
void QVTNContext::ValidateRecordingParams(const QVTNRecordingParams& recordingParams) {
  if (!recordingParams.m_presentationCapture && !recordingParams.m_presenterCapture) {
    QV_ASSERT_FAILED("! recordingParams.m_presentationCapture && ! recordingParams.m_presenterCapture");
    QVTN_THROW("kQVErrorInternal");
  }
  // Cleared first, so after a recording without a presenter, or after a failed search, no mode
  // from an earlier call remains. The selected camera's name is not cleared.
  m_selectedCameraCap = QVCameraDeviceCapability();
  if (!recordingParams.m_presenterCapture) return;
  QVString wanted = recordingParams.m_cameraName;
  for (const QVCameraDevice& device : m_cameraDevices) {
    // With no name given, the first camera's name becomes the wanted one. If that camera has no
    // fitting mode the search fails, even when another camera would have fitted.
    if (wanted.IsEmpty()) wanted = device.m_name;
    if (!(device.m_name == wanted)) continue;
    for (const QVCameraDeviceCapability& capability : device.m_capabilities) {
      // Size limits are upper bounds and the minimum frame rate a lower one; values equal to a
      // limit pass. With a limit of 1280x720 and at least 15 frames, 1920x1080 at 30 is skipped
      // and 1280x720 at 60 is taken.
      if (static_cast<unsigned>(capability.m_width) > recordingParams.m_presenterCaptureSize.width ||
          static_cast<unsigned>(capability.m_height) > recordingParams.m_presenterCaptureSize.height ||
          static_cast<unsigned>(capability.m_fps) < recordingParams.m_presenterMinFPS ||
          capability.m_type == QVCameraDeviceCapability::kUnknown) {
        continue;
      }
      m_selectedCameraName = device.m_name;
      m_selectedCameraCap = capability;
      // A mode that is too fast is not rejected but capped: 60 frames a second with a maximum of
      // 30 is stored as 30. Only the selected copy changes, not the device list.
      if (static_cast<unsigned>(m_selectedCameraCap.m_fps) > recordingParams.m_presenterMaxFPS) {
        m_selectedCameraCap.m_fps = static_cast<int>(recordingParams.m_presenterMaxFPS);
      }
      QV_LOG("Selected camera configuration: ");
      QVPublicUtils::LogCameraDeviceCapability(m_selectedCameraCap);
      return;
    }
    break;  // only the first camera of that name is examined
  }
  QV_ASSERT_FAILED("Unable to find suitable camera/configuration");
  QVTN_THROW("kQVTNExceptionSuitableCameraNotFound");
}

QVString QVTNContext::GetSelectedAudioDeviceName() const {
  // Looked up with find, so an ID that is no longer listed gives an empty name and adds no entry
  // to the map.
  const auto found = m_audioDevices.find(m_recordingParams.m_audioDeviceID);
  return found == m_audioDevices.end() ? QVString() : found->second;
}

void QVTNContext::SetupCaptureResolutionsFromPreferences() {
  const QVUINTSize hd = QVPublicUtils::GetNewProjectSize(true);
  const QVUINTSize sd = QVPublicUtils::GetNewProjectSize(false);
  // There is no default case: a value other than these three leaves both maximum sizes as they
  // were.
  switch (m_preferences.m_captureResolution) {
    case kQVTNScreenSDCamSD:
      SetPresentationVideoMaxSize(sd);
      SetPresenterVideoMaxSize(sd);
      break;
    case kQVTNScreenHDCamSD:
      SetPresentationVideoMaxSize(hd);
      SetPresenterVideoMaxSize(sd);
      break;
    case kQVTNScreenHDCamHD:
      SetPresentationVideoMaxSize(hd);
      SetPresenterVideoMaxSize(hd);
      break;
  }
}

// Works from the sizes of the project and the presenter video instead of the preference. Each is
// judged by width alone, and a width equal to the SD width still counts as SD.
void QVTNContext::SetupCaptureResolutionsFromSizes() {
  const QVUINTSize hd = QVPublicUtils::GetNewProjectSize(true);
  const QVUINTSize sd = QVPublicUtils::GetNewProjectSize(false);
  SetPresentationVideoMaxSize(m_recordingParams.m_projectVideoSize.width > sd.width ? hd : sd);
  SetPresenterVideoMaxSize(m_presenterVideoSize.width > sd.width ? hd : sd);
}

// ---- Recent projects --------------------------------------------------------------------

bool QVTNContext::UpdateRecentProjectsList() {
  const QVPath& path = m_projectFolder.GetPath();
  const auto found = std::find_if(m_recentProjects.begin(), m_recentProjects.end(),
                                  [&](const QVTNRecentProject& p) { return p.m_path == path; });
  // The second test is for an empty list, where begin and end are equal and the project must still
  // be added. A project already at the front changes nothing and leaves the preferences flag
  // alone.
  if (found == m_recentProjects.begin() && found != m_recentProjects.end()) return false;
  QVTNRecentProject project;
  if (found == m_recentProjects.end()) {
    // The last entry makes room for the new one. With A, B, C, D, E listed, opening F gives F, A,
    // B, C, D, while opening C only moves it: C, A, B, D, E.
    if (m_recentProjects.size() >= kMaxRecentProjects) m_recentProjects.pop_back();
    project.m_name = m_projectFolder.GetFileName();
    project.m_path = path;
  } else {
    // Copied before the erase, which destroys the entry. The stored name is kept with it.
    project = *found;
    m_recentProjects.erase(found);
  }
  m_recentProjects.push_front(project);
  m_preferencesDirty = true;
  return true;
}

bool QVTNContext::PurgeFromProjectList(const QVPath& path) {
  const auto found = std::find_if(m_recentProjects.begin(), m_recentProjects.end(),
                                  [&](const QVTNRecentProject& p) { return p.m_path == path; });
  if (found == m_recentProjects.end()) return false;
  m_recentProjects.erase(found);
  m_preferencesDirty = true;
  return true;
}

// ---- Switches -----------------------------------------------------------------------------

void QVTNContext::SetClosedCaptionEnabled(const bool& enabled) {
  m_closedCaptionEnabled = enabled;
  // Captions count as a change to the project, whereas the mouse and publish quality switches
  // below mark the preferences.
  m_projectDirty = true;
}

void QVTNContext::SetAutoColorEnabled(bool enabled) {
  gQVLogger.Log("SetAutoColorEnabled=%d", enabled);
  m_autoColor = enabled;
}

void QVTNContext::SetAutoContrastEnabled(bool enabled) {
  gQVLogger.Log("SetAutoContrastEnabled=%d", enabled);
  m_autoContrast = enabled;
}

void QVTNContext::SetAutoToneEnabled(bool enabled) {
  gQVLogger.Log("SetAutoToneEnabled=%d", enabled);
  m_autoTone = enabled;
}

void QVTNContext::SetIncludeMouse(bool include) {
  gQVLogger.Log("SetIncludeMouse=%d", include);
  m_preferencesDirty = true;
  m_includeMouse = include;
}

void QVTNContext::SetPublishQuality(QVTNPublishQuality quality) {
  gQVLogger.Log("SetPublishQuality=%d", static_cast<int>(quality));
  m_publishQuality = quality;
  m_preferencesDirty = true;
}

// ---- Derived values -----------------------------------------------------------------------

int QVTNContext::GetNextClipTimeAfterPauseMS() const {
  // Finds the end of the last clip that belongs to the current sub-recording, as a sum of clip
  // lengths from the start. Clips of 4000, 3000 and 2000 ms with recording numbers 1, 2, 1 give
  // 9000 for count 1 and 7000 for count 2. Without a match the result is 0.
  int sum = 0;
  int result = 0;
  for (const QVTNClipEntry& clip : m_clipsManager.GetEntries()) {
    sum += clip.LengthMS();
    if (clip.recordingNumber == static_cast<int>(m_subRecordingCount)) result = sum;
  }
  return result;
}

bool QVTNContext::IsProjectPublished() const {
  // The output must be strictly newer than the project manifest, so saving the project after
  // publishing makes it count as unpublished again. An empty output file does not count either.
  return m_currentPublishContentFile.Exists() && m_currentPublishContentFile.GetSize() != 0 &&
         m_currentPublishContentFile.GetModificationTime() >
             m_projectManifestFile.GetModificationTime();
}

QVRect QVTNContext::GetScaledAnnotationPosition(const QVRect& annotation,
                                                const QVRect& frame) const {
  // Scales about the annotation's centre. A width of 100 centred on 200 with scale 1.5 runs from
  // 125 to 275. If the result does not lie within the frame, the annotation is returned unscaled,
  // not clipped or moved.
  const double scale = m_annotationParams.m_extraScale;
  const double halfWidth = annotation.Width() * scale / 2.0;
  const double halfHeight = annotation.Height() * scale / 2.0;
  const QVRect scaled(annotation.CenterX() - halfWidth, annotation.CenterY() - halfHeight,
                      annotation.CenterX() + halfWidth, annotation.CenterY() + halfHeight);
  return scaled.RectIn(frame) ? scaled : annotation;
}

void QVTNContext::LineAnnotationQuantizeAngleValues(double& x, double& y) const {
  // Snaps a direction close to an axis onto it. With a tolerance of 5 degrees the limits are about
  // 0.087 and 0.996, so an x of 0.05 becomes (0, 1), an x of 0.999 becomes (1, 0), and 0.5 leaves
  // both values unchanged.
  const double tolerance = m_annotationParams.m_lineAngleToleranceDegrees * M_PI / 180.0;
  if (x < std::sin(tolerance)) {
    x = 0.0;
    y = 1.0;
  } else if (x > std::cos(tolerance)) {
    x = 1.0;
    y = 0.0;
  }
}
