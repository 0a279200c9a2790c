// Building a project context and its own operations: defaults, files and folders, recent
// projects, the preferences and device steps, the trust file and the derived values.
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "../QVTNContextFixture.h"
#include "TempFiles.h"
#include "Utf8.h"

#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using qvtest::ContextTest;

using qvtest::U8;
// Adds an overload for files beside the imported one for strings and paths, so the checks can
// compare each of them as UTF-8 text.
std::string U8(const QVFile& f) { return f.GetPathString().GetUTF8String(); }

// ---- Construction ------------------------------------------------------------------------

TEST_F(ContextTest, DefaultsWithoutSettingsFileOrPreferences) {
  // Nothing is written to the settings or preferences beforehand, so the values below are what the
  // constructor itself chooses. A changed default has to be changed here too.
  const auto context = MakeContext();
  const IQVTNContext& c = *context;
  EXPECT_EQ(c.GetPublishFPS(), 15u);
  EXPECT_EQ(c.GetKeyFrameGapInFrames(), 5);
  EXPECT_EQ(c.GetPublishQuality(), kQVTNPublishQualityBest);
  EXPECT_EQ(c.GetDefaultPresenterPositionInPIP(), kQVTNSpatialPositionTopLeft);
  EXPECT_EQ(c.GetDefaultPresenterPositionInSideBySide(), kQVTNSpatialPositionLeft);
  EXPECT_EQ(c.GetPresenterVideoCaptureFormat(), kQVVideoResourceTypeWMV);
  EXPECT_EQ(c.GetPresentationVideoBitsPerPixels(), 32u);
  EXPECT_TRUE(c.GetIncludeMouse());
  EXPECT_TRUE(c.GetAutoColorEnabled());
  EXPECT_TRUE(c.GetAutoContrastEnabled());
  EXPECT_FALSE(c.GetAutoToneEnabled());
  EXPECT_TRUE(c.GetAdaptiveNoiseReductionEnabled());
  EXPECT_FALSE(c.IsLogEnabled());
  EXPECT_FALSE(c.GetIsProjectDirty());
  EXPECT_FALSE(c.GetIsApplicationPreferencesDirty());
  EXPECT_EQ(c.GetAppType(), kQVTNAppTypeStandalone);  // no settings file: no cloud rule
  EXPECT_EQ(c.GetLanguageID(), QVString("en_US"));
  EXPECT_EQ(c.GetSelectedCameraDeviceCap().m_type, QVCameraDeviceCapability::kUnknown);

  const QVTNBrandingInfo& branding = c.GetBrandingInfo();
  EXPECT_TRUE(branding.m_beginBrandVideo.m_on);
  EXPECT_EQ(branding.m_beginBrandVideo.m_durationMS, 8000u);
  EXPECT_EQ(U8(branding.m_beginBrandVideo.m_value), "inkdrop-white");
  EXPECT_TRUE(branding.m_endBrandVideo.m_on);
  EXPECT_EQ(branding.m_endBrandVideo.m_durationMS, 8000u);
  EXPECT_EQ(U8(branding.m_endBrandVideo.m_value), "inkdrop-white");
  EXPECT_TRUE(branding.m_backgroundON);
  EXPECT_EQ(U8(branding.m_background), "inkdrop-white");

  // The preferences file and the three secure stores share one folder under the configuration
  // directory, while the working folder lies in the temporary directory and the player in the
  // resources.
  const fs::path prefs = ConfigDir() / "Dolvera Reelmaker 9.0";
  EXPECT_EQ(U8(c.GetPrefFile()), (prefs / "preferences.xml").string());
  EXPECT_EQ(U8(c.GetYtSecureStoreFile()), (prefs / "ytSecure.binary").string());
  EXPECT_EQ(U8(c.GetAssemblonSecureStoreFile()), (prefs / "assemblonSecure.binary").string());
  EXPECT_EQ(U8(c.GetOAuthSecureStoreFile()), (prefs / "ott.binary").string());
  EXPECT_EQ(U8(c.GetVideoWorkingFolder()), (TempDir() / "QVTN-video-working-folder").string());
  EXPECT_EQ(U8(c.GetPlayerStoredFolder()),
            (ResourcesDir() / "swf_components" / "TNVideoPlayer").string());
  EXPECT_EQ(U8(c.GetGPUHelpURL()),
            "https://help.tenarec.invalid/en/dolvera/using/record-video-presentations.html"
            "#presentation_has_a_jagged_appearance_in_side_by_side_layout");
  EXPECT_EQ(U8(c.GetCameraFPSHelpURL()),
            "https://help.tenarec.invalid/en/dolvera/using/record-video-presentations.html"
            "#the_quality_of_the_orvane_dolvera_video_is_low");
  EXPECT_TRUE(c.GetProjectFolder().IsEmpty());
  EXPECT_TRUE(c.GetClipEntries().empty());
  EXPECT_TRUE(c.GetPresenterPanZoomsManager().GetEntries().empty());
}

TEST_F(ContextTest, WritesTheTrustFileWithTwoFolderLines) {
  const auto context = MakeContext();
  const fs::path trust = ConfigDir() / "Tellicor" / "Glint Player" / "#Security" /
                         "GlintPlayerTrust" / "OrvaneDvRk.cfg";
  // The file starts with the UTF-8 byte order mark, followed by the program's folder and the
  // publish base folder, each ended by a newline. The comparison is byte for byte, so a missing
  // last newline would fail it.
  const std::string expected =
      "\xEF\xBB\xBF" + QVFileUtil::GetCurrentExecutablePath().GetParentQVPath().GetUTF8Path() +
      "\n" + U8(context->GetApplicationPreferences().m_publishBasePath) + "\n";
  EXPECT_EQ(qvtest::ReadFileBytes(trust), expected);
}

TEST_F(ContextTest, TrustFileThatCannotBeWrittenEndsConstruction) {
  qvtest::AssertRecorder asserts;
  // The fault is aimed at the file's name, so other files the constructor may open are not
  // affected by it.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, "OrvaneDvRk.cfg");
  QV_EXPECT_KEY(MakeContext(), "kQVTNExceptionTrustFolderProblem");
  EXPECT_TRUE(asserts.Saw("QVStreamUtil::CreateFileStreamWrite(trustCFGFile)"));
}

TEST_F(ContextTest, TrustFolderThatCannotBeMadeEndsConstruction) {
  qvtest::AssertRecorder asserts;
  QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1, "GlintPlayerTrust");
  QV_EXPECT_KEY(MakeContext(), "kQVTNExceptionTrustFolderProblem");
  // Here the check that fails is the one for the parent folder, not the opening of the file, yet
  // the caller sees the same key as for a failed write.
  EXPECT_TRUE(asserts.Saw("trustCFGFile.ParentExists()"));
}

// A trust file that already holds what the context would write is left alone, so a full
// home disk does not keep a project from opening; a missing or different one is written,
// and a failed write still ends construction.
enum class TrustFileBefore { kMatching, kMissing, kStale, kSameSizeDifferent };

// One row of the table: what the trust file holds before the second start, whether writing fails,
// and the outcome. An exception is expected just where a write is needed and the disk is full.
struct TrustFileCase {
  const char* name;
  TrustFileBefore before;
  // Simulated by making the opening, writing, flushing, folder creation and renaming operations
  // fail.
  bool fullDisk;
  bool expectThrow;
};
QV_PRINT_CASE_NAME(TrustFileCase)

const TrustFileCase kTrustFileCases[] = {
    {"matching_file_is_kept_on_a_full_disk", TrustFileBefore::kMatching, true, false},
    {"missing_file_is_written", TrustFileBefore::kMissing, false, false},
    {"stale_file_is_rewritten", TrustFileBefore::kStale, false, false},
    {"same_size_different_file_is_rewritten", TrustFileBefore::kSameSizeDifferent, false,
     false},
    {"missing_file_on_a_full_disk_raises", TrustFileBefore::kMissing, true, true},
    {"stale_file_on_a_full_disk_raises", TrustFileBefore::kStale, true, true},
};

class TrustFileTest : public ContextTest, public ::testing::WithParamInterface<TrustFileCase> {};

// Builds the context twice in the same home. The first build supplies the correct bytes, the file
// is then altered as the row says, and the second build is the one under test.
TEST_P(TrustFileTest, WritesOnlyWhatIsMissingOrDifferent) {
  const TrustFileCase& row = GetParam();
  const fs::path trust = ConfigDir() / "Tellicor" / "Glint Player" / "#Security" /
                         "GlintPlayerTrust" / "OrvaneDvRk.cfg";
  // A first start makes the default folders and the file as it should read.
  MakeContext();
  // Taking the bytes from the first build keeps this test independent of the exact text, which the
  // two-line test above already checks.
  const std::string expected = qvtest::ReadFileBytes(trust);
  ASSERT_FALSE(expected.empty());

  std::string before = expected;
  switch (row.before) {
    case TrustFileBefore::kMatching:
      break;
    case TrustFileBefore::kMissing:
      fs::remove(trust);
      break;
    case TrustFileBefore::kStale:
      before = "\xEF\xBB\xBF/old/program\n/old/publish\n";
      break;
    case TrustFileBefore::kSameSizeDifferent:
      // The last byte is the closing newline, so replacing it keeps the length. A check that
      // compared sizes alone would wrongly keep this file.
      before.back() = 'x';
      break;
  }
  // The missing case must skip this write, which would bring the removed file back.
  if (row.before != TrustFileBefore::kMissing) qvtest::WriteFileBytes(trust, before);

  if (row.fullDisk) {
    // No path is given, so the faults are not tied to the trust file. They are set after the first
    // build has made the default folders; a matching file must let the second build succeed in
    // spite of them.
    for (QVFaultOperation operation :
         {QVFaultOperation::kStreamOpenWrite, QVFaultOperation::kStreamWrite,
          QVFaultOperation::kStreamFlush, QVFaultOperation::kCreateDirectory,
          QVFaultOperation::kFileRename}) {
      QVFaultInjection::FailForTesting(operation);
    }
  }
  // Switched on after the first build, whose own opening of the trust file would otherwise be
  // found by the loop below.
  QVFaultInjection::RecordCallsForTesting(true);
  qvtest::AssertRecorder asserts;
  if (row.expectThrow) {
    QV_EXPECT_KEY(MakeContext(), "kQVTNExceptionTrustFolderProblem");
    EXPECT_TRUE(asserts.Saw("QVStreamUtil::CreateFileStreamWrite(trustCFGFile)"));
    // A failed write must leave the disk as it was: no half-made file where there was none, and
    // the old bytes where there was one.
    if (row.before == TrustFileBefore::kMissing) {
      EXPECT_FALSE(fs::exists(trust));
    } else {
      EXPECT_EQ(qvtest::ReadFileBytes(trust), before);
    }
    return;
  }
  EXPECT_NE(MakeContext(), nullptr);
  EXPECT_EQ(qvtest::ReadFileBytes(trust), expected);
  bool opened = false;
  for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
    if (call.operation == QVFaultOperation::kStreamOpenWrite &&
        call.path.find("OrvaneDvRk") != std::string::npos) {
      opened = true;
    }
  }
  // The bytes alone cannot tell a kept file from one rewritten with the same content, so the
  // recorded calls decide it.
  EXPECT_EQ(opened, row.before != TrustFileBefore::kMatching);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustFileTest, ::testing::ValuesIn(kTrustFileCases),
                         qvtest::CaseName());

TEST_F(ContextTest, DiagnosticModeSwitchesLoggingOnOverTheSettings) {
  // Both switches are off in the settings, so finding them on can come from the diagnostic option
  // alone. The checks also cover the global logger and the exception class, which hold the state
  // outside the context.
  WriteIni("PRESENTATION_FPS=10\nLOG=false\nEXTENDED_DEBUGGING=false\n");
  m_options.m_diagnosticMode = true;
  const auto context = MakeContext();
  EXPECT_TRUE(context->IsLogEnabled());
  EXPECT_TRUE(context->IsExtendedDebuggingEnabled());
  EXPECT_TRUE(gQVLogger.IsLogEnabled());
  EXPECT_TRUE(QVTNException::IsExtendedDebuggingEnabled());
}

// ---- Files and folders ---------------------------------------------------------------------

TEST_F(ContextTest, MissingProjectFolderIsRefusedAndChangesNothing) {
  const auto context = MakeContext();
  const fs::path first = TempDir() / "First";
  fs::create_directories(first);
  // A valid folder is set first so that the refused one has something to overwrite: folder, name
  // and manifest path must all still point to "First" afterwards.
  context->SetProjectFolder(QVFile(first.string().c_str()));
  QV_EXPECT_KEY(context->SetProjectFolder(QVFile((TempDir() / "Missing").string().c_str())),
                "kQVTNExceptionProjectNotFound");
  EXPECT_EQ(U8(context->GetProjectFolder()), first.string());
  EXPECT_EQ(U8(context->GetProjectName()), "First");
  EXPECT_EQ(U8(context->GetProjectManifestFile()), (first / "tnmanifest.xml").string());
}

// The project's name is its folder's whole name: a dot in it starts no extension ("talk.v2"
// used to show as "talk" and publish "talk.mp4" beside "talk.v2.srt").
struct ProjectNameCase {
  const char* name;
  // Used both as the folder to create and as the exact project name to expect.
  const char* folder;
};
QV_PRINT_CASE_NAME(ProjectNameCase)
const ProjectNameCase kProjectNameCases[] = {
    {"plain", "MyTalk"},
    {"with_a_dot", "talk.v2"},
    {"like_a_video_file", "talk.mp4"},
};

class ProjectFolderTest : public ContextTest,
                          public ::testing::WithParamInterface<ProjectNameCase> {};

TEST_P(ProjectFolderTest, ProjectAndPublishFolderGiveTheirComponentFiles) {
  const std::string name = GetParam().folder;
  const auto context = MakeContext();
  const fs::path project = TempDir() / "p" / name;
  // The folder must exist before it is set, because a missing project folder is refused with an
  // exception.
  fs::create_directories(project);
  context->SetProjectFolder(QVFile(project.string().c_str()));
  EXPECT_EQ(U8(context->GetProjectName()), name);
  EXPECT_EQ(U8(context->GetProjectManifestFile()), (project / "tnmanifest.xml").string());
  EXPECT_EQ(U8(context->GetPresentationFile()), (project / "presentation_video.xml").string());
  EXPECT_EQ(U8(context->GetPresenterFile()), (project / "presenter_video.xml").string());

  const fs::path publish = TempDir() / "out";
  // Nothing in this test creates "out", and the setter still accepts it, unlike the one for the
  // project folder.
  context->SetPublishFolder(QVFile(publish.string().c_str()));
  // The extension is added to the whole name and replaces nothing: "talk.v2" gives "talk.v2.mp4",
  // and "talk.mp4" gives "talk.mp4.mp4".
  EXPECT_EQ(U8(context->GetDefaultPublishContentFile()), (publish / (name + ".mp4")).string());
  EXPECT_EQ(U8(context->GetPublishManifestFile()), (publish / "manifest.xml").string());
}

INSTANTIATE_TEST_SUITE_P(Names, ProjectFolderTest, ::testing::ValuesIn(kProjectNameCases),
                         qvtest::CaseName());

// ---- Recent projects -------------------------------------------------------------------------

class RecentProjectsTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    // One context serves the whole test, so the list grows from one opened project to the next.
    m_context = MakeContext();
  }
  // Opens the project folder "<temp>/<name>" and updates the list.
  bool Open(const std::string& name) {
    const fs::path folder = TempDir() / name;
    fs::create_directories(folder);
    m_context->SetProjectFolder(QVFile(folder.string().c_str()));
    // True means the list changed; opening the project that is already at the top gives false.
    return m_context->UpdateRecentProjectsList();
  }
  // Joins the names in list order, newest first, with a space after each one, so the expected
  // strings end in a space too.
  std::string Names() const {
    std::string names;
    for (const QVTNRecentProject& p : m_context->GetRecentProjects()) names += U8(p.m_name) + " ";
    return names;
  }
  std::unique_ptr<QVTNContext> m_context;
};

TEST_F(RecentProjectsTest, SixDistinctProjectsKeepTheNewestFive) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) EXPECT_TRUE(Open(name));
  // "a" was opened first and is the one dropped when "f" arrives as the sixth.
  EXPECT_EQ(Names(), "f e d c b ");
  EXPECT_TRUE(m_context->GetIsApplicationPreferencesDirty());
}

TEST_F(RecentProjectsTest, ReopeningTheTopProjectChangesNothing) {
  Open("a");
  Open("b");
  // The two openings above have already set the flag, so it is cleared to show whether the next
  // step sets it again.
  m_context->SetIsApplicationPreferencesDirty(false);
  EXPECT_FALSE(Open("b"));
  EXPECT_EQ(Names(), "b a ");
  EXPECT_FALSE(m_context->GetIsApplicationPreferencesDirty());
}

TEST_F(RecentProjectsTest, ReopeningAnOlderProjectMovesItFirstWithItsStoredName) {
  Open("a");
  Open("b");
  Open("c");
  std::deque<QVTNRecentProject> projects = m_context->GetRecentProjects();
  // The list reads c, b, a at this point, so index 2 is "a". The changed name shows that reopening
  // moves the stored entry and does not build a new one from the folder's name.
  projects[2].m_name = "Stored";
  m_context->SetRecentProjects(projects);
  m_context->SetIsApplicationPreferencesDirty(false);
  EXPECT_TRUE(Open("a"));
  EXPECT_EQ(Names(), "Stored c b ");
  EXPECT_TRUE(m_context->GetIsApplicationPreferencesDirty());
}

TEST_F(RecentProjectsTest, PurgeRemovesOnlyAListedPath) {
  Open("a");
  Open("b");
  m_context->SetIsApplicationPreferencesDirty(false);
  // An unlisted path must give false and leave the flag alone, so that no needless save of the
  // preferences is called for.
  EXPECT_FALSE(m_context->PurgeFromProjectList(QVPath((TempDir() / "zzz").string())));
  EXPECT_FALSE(m_context->GetIsApplicationPreferencesDirty());
  EXPECT_TRUE(m_context->PurgeFromProjectList(QVPath((TempDir() / "a").string())));
  EXPECT_EQ(Names(), "b ");
  EXPECT_TRUE(m_context->GetIsApplicationPreferencesDirty());
}

// ---- Preferences and devices through their seams -----------------------------------------------

TEST_F(ContextTest, LoadedPreferencesAreAppliedAndMarkThePreferencesChanged) {
  // The loader has to be in place before MakeContext, since the constructor is what calls it and
  // applies the values it fills in.
  QVTNContextSeams::SetPreferencesLoader([](QVTNContext&, QVTNLoadedPreferences& loaded) {
    QVTNRecentProject project;
    project.m_name = "Old";
    project.m_path = QVPath("/x/Old");
    loaded.recentProjects.push_back(project);
    // The sense is turned round on the way to the renderer: acceleration off becomes the flag that
    // forces extensions off, checked as true below.
    loaded.preferences.m_hardwareAcceleration = false;
    loaded.preferences.m_leftBrandIconON = true;
    loaded.preferences.m_leftBrandIcon = QVPath("/icons/left.png");
    loaded.positionInPIP = kQVTNSpatialPositionTopRight;
    loaded.positionInSideBySide = kQVTNSpatialPositionRight;
    loaded.includeMouse = false;
    loaded.publishQuality = kQVTNPublishQualityLow;
    loaded.adaptiveNoiseReduction = false;
  });
  const auto context = MakeContext();
  ASSERT_EQ(context->GetRecentProjects().size(), 1u);
  EXPECT_EQ(U8(context->GetRecentProjects()[0].m_name), "Old");
  EXPECT_TRUE(context->GetRendererInitializationParams().m_forceDisableExtensions);
  EXPECT_TRUE(context->GetBrandingInfo().m_leftBrandIconON);
  EXPECT_EQ(U8(context->GetBrandingInfo().m_leftBrandIcon), "/icons/left.png");
  EXPECT_EQ(context->GetDefaultPresenterPositionInPIP(), kQVTNSpatialPositionTopRight);
  EXPECT_EQ(context->GetDefaultPresenterPositionInSideBySide(), kQVTNSpatialPositionRight);
  EXPECT_FALSE(context->GetIncludeMouse());
  EXPECT_EQ(context->GetPublishQuality(), kQVTNPublishQualityLow);
  EXPECT_FALSE(context->GetAdaptiveNoiseReductionEnabled());
  EXPECT_TRUE(context->GetIsApplicationPreferencesDirty());
}

TEST_F(ContextTest, UnreadablePreferencesFileIsMovedAsideAndDefaultsStay) {
  const fs::path prefs = ConfigDir() / "Dolvera Reelmaker 9.0" / "preferences.xml";
  // The loader below does not read this text. It serves to recognise the file after it has been
  // renamed.
  qvtest::WriteFileBytes(prefs, "<broken");
  QVTNContextSeams::SetPreferencesLoader([](QVTNContext&, QVTNLoadedPreferences& loaded) {
    // Set before the exception on purpose: a half-filled result must be dropped, so the mouse
    // setting is still the default true at the end.
    loaded.includeMouse = false;
    QVTN_THROW("kQVTNPrefFileReadError");
  });
  const auto context = MakeContext();
  EXPECT_FALSE(fs::exists(prefs));
  EXPECT_EQ(qvtest::ReadFileBytes(prefs.parent_path() / "preferences.unreadable.xml"), "<broken");
  EXPECT_TRUE(context->GetIncludeMouse());
  EXPECT_FALSE(context->GetIsApplicationPreferencesDirty());
}

TEST_F(ContextTest, OtherPreferencesFailureKeepsTheFile) {
  const fs::path prefs = ConfigDir() / "Dolvera Reelmaker 9.0" / "preferences.xml";
  qvtest::WriteFileBytes(prefs, "<ok/>");
  QVTNContextSeams::SetPreferencesLoader(
      [](QVTNContext&, QVTNLoadedPreferences&) { QVTN_THROW("kQVErrorInternal"); });
  const auto context = MakeContext();
  EXPECT_TRUE(fs::exists(prefs));
  EXPECT_FALSE(context->GetIsApplicationPreferencesDirty());
}

TEST_F(ContextTest, CamerasAreListedWithTheirModesLargestFirst) {
  QVTNContextSeams::SetCameraLister([] {
    using Cap = QVCameraDeviceCapability;
    QVCameraDevice camera;
    camera.m_name = "Cam";
    // The sort goes by frame size and then by frame rate, both falling. The 1280x720 mode at 30
    // comes first, the two at 15 follow in their listed order, and 640x480 is last although it
    // also runs at 30.
    camera.m_capabilities = {Cap{Cap::kYUY2, 640, 480, 30}, Cap{Cap::kMJPG, 1280, 720, 15},
                             Cap{Cap::kYUY2, 1280, 720, 30}, Cap{Cap::kI420, 1280, 720, 15}};
    return std::vector<QVCameraDevice>{camera};
  });
  QVTNContextSeams::SetAudioDeviceLister([] { return std::map<int, QVString>{{3, "Mic"}}; });
  const auto context = MakeContext();
  ASSERT_EQ(context->GetCameraDevices().size(), 1u);
  const auto& caps = context->GetCameraDevices()[0].m_capabilities;
  ASSERT_EQ(caps.size(), 4u);
  EXPECT_EQ(caps[0].m_fps, 30);
  EXPECT_EQ(caps[1].m_type, QVCameraDeviceCapability::kMJPG);  // equal modes keep their order
  EXPECT_EQ(caps[2].m_type, QVCameraDeviceCapability::kI420);
  EXPECT_EQ(caps[3].m_width, 640);

  EXPECT_TRUE(context->GetSelectedAudioDeviceName().IsEmpty());  // -1: none
  context->SetSelectedAudioDeviceID(3);
  EXPECT_EQ(U8(context->GetSelectedAudioDeviceName()), "Mic");
  // An ID that is not in the device map gives an empty name, just like the initial -1, and not an
  // error.
  context->SetSelectedAudioDeviceID(4);
  EXPECT_TRUE(context->GetSelectedAudioDeviceName().IsEmpty());
}

// ---- Derived values ------------------------------------------------------------------------------

TEST_F(ContextTest, NextClipTimeIsTheEndOfTheLastClipOfTheCurrentRecording) {
  const auto context = MakeContext();
  EXPECT_EQ(context->GetNextClipTimeAfterPauseMS(), 0);
  QVTNClipEntryList& clips = context->GetClipsManager().GetEntries();
  // Each entry gives start, end, type and the recording it belongs to; its length is end minus
  // start, so the third clip counts 3000.
  clips = {{0, 8000, kClipTypeBrandBegin, -1},
           {0, 5000, kClipTypeRecording, 1},
           {1000, 4000, kClipTypeRecording, 2},
           {5000, 7000, kClipTypeRecording, 1},
           {0, 8000, kClipTypeBrandEnd, -1}};
  context->SetSubRecordingCount(1);
  // The sum runs from the front of the list to the last clip of recording 1 and takes in the clip
  // of recording 2 between them: 18000 in all. The closing brand clip comes later and is left out.
  EXPECT_EQ(context->GetNextClipTimeAfterPauseMS(), 8000 + 5000 + 3000 + 2000);
  context->SetSubRecordingCount(2);
  // The last clip of recording 2 is the third entry, so the sum stops at 16000.
  EXPECT_EQ(context->GetNextClipTimeAfterPauseMS(), 8000 + 5000 + 3000);
  context->SetSubRecordingCount(3);
  // No clip belongs to recording 3, so the result is 0 and not the length of the whole list.
  EXPECT_EQ(context->GetNextClipTimeAfterPauseMS(), 0);
}

TEST_F(ContextTest, ProjectIsPublishedOnlyWithANewerNonEmptyOutput) {
  const auto context = MakeContext();
  const fs::path project = TempDir() / "Talk";
  fs::create_directories(project);
  context->SetProjectFolder(QVFile(project.string().c_str()));
  const fs::path manifest = project / "tnmanifest.xml";
  const fs::path output = TempDir() / "Talk.mp4";
  context->SetCurrentPublishContentFile(QVFile(output.string().c_str()));
  qvtest::WriteFileBytes(manifest, "<lecture_data/>");
  EXPECT_FALSE(context->IsProjectPublished());  // no output

  // The output exists now but has no bytes, which must not count as published.
  qvtest::WriteFileBytes(output, "");
  EXPECT_FALSE(context->IsProjectPublished());  // empty output

  qvtest::WriteFileBytes(output, "video");
  const auto now = fs::file_time_type::clock::now();
  // Both times are set by hand, an hour apart, so the result does not hang on the order of the
  // writes or on how finely the file system keeps time.
  fs::last_write_time(manifest, now);
  fs::last_write_time(output, now - std::chrono::hours(1));
  EXPECT_FALSE(context->IsProjectPublished());  // older than the manifest

  fs::last_write_time(output, now + std::chrono::hours(1));
  EXPECT_TRUE(context->IsProjectPublished());
}

TEST_F(ContextTest, AnnotationScalingStaysInsideTheFrame) {
  WriteIni("PRESENTATION_FPS=10\nANNOTATION_EXTRA_SCALE_PERCENTAGE=100\n");
  const auto context = MakeContext();
  const QVRect frame(0, 0, 100, 100);
  // At 100 percent the size doubles around the centre: 20 by 10 becomes 40 by 20, so 10 is added
  // left and right and 5 above and below.
  EXPECT_EQ(context->GetScaledAnnotationPosition(QVRect(40, 40, 60, 50), frame),
            QVRect(30, 35, 70, 55));
  // Doubling would give -10 to 30 on both axes, outside the frame. The rectangle comes back
  // unchanged; it is not clipped to 0 to 30.
  EXPECT_EQ(context->GetScaledAnnotationPosition(QVRect(0, 0, 20, 20), frame),
            QVRect(0, 0, 20, 20));
}

TEST_F(ContextTest, LineDirectionSnapsWithinTheAngleTolerance) {
  WriteIni("PRESENTATION_FPS=10\nLINE_ANNOTATION_ANGLE_TOLERANCE_DEGREES=10\n");
  const auto context = MakeContext();
  double x = 0.1, y = 0.99;  // below sin(10 degrees) = 0.17
  // Both values are passed by reference and changed in place. The small one becomes 0 and the
  // other exactly 1, so the direction stays a unit vector.
  context->LineAnnotationQuantizeAngleValues(x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 1.0);
  x = 0.99, y = 0.1;  // above cos(10 degrees) = 0.98
  context->LineAnnotationQuantizeAngleValues(x, y);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 0.0);
  // 0.7 lies between the two limits, 0.17 and 0.98, so neither axis is near enough and both values
  // stay as they are.
  x = 0.7, y = 0.7;
  context->LineAnnotationQuantizeAngleValues(x, y);
  EXPECT_EQ(x, 0.7);
  EXPECT_EQ(y, 0.7);
}

// ---- Branding files ------------------------------------------------------------------------------

TEST_F(ContextTest, BrandingFilesResolveToAssetsThenResources) {
  const auto context = MakeContext();
  context->SetProjectVideoSize(QVUINTSize(1280, 720));
  EXPECT_EQ(QVTNUtils::GetBrandingBasePath(*context), QVString("branding/videos/hd_ws/"));
  const fs::path relative = fs::path("branding") / "videos" / "hd_ws";
  // Just the background is put into the assets folder, so one project shows both outcomes: a file
  // found there and videos that are not.
  qvtest::WriteFileBytes(AssetsDir() / relative / "inkdrop-white-background.png", "png");
  EXPECT_EQ(QVTNBrandingInfo::GetBackgroundPath(*context).GetUTF8Path(),
            (AssetsDir() / relative / "inkdrop-white-background.png").string());
  // The assets lack the videos: the resources folder is named instead.
  EXPECT_EQ(QVTNBrandingInfo::GetBeginBrandingVideoPath(*context).GetUTF8Path(),
            (ResourcesDir() / relative / "inkdrop-white-begin.mp4").string());
  EXPECT_EQ(QVTNBrandingInfo::GetEndBrandingVideoPath(*context).GetUTF8Path(),
            (ResourcesDir() / relative / "inkdrop-white-end.mp4").string());

  // An absolute path is returned as it stands, without the branding folder, the size folder or the
  // "-background.png" ending.
  context->GetBrandingInfoRW().m_background = "/home/me/bg.png";
  EXPECT_EQ(QVTNBrandingInfo::GetBackgroundPath(*context).GetUTF8Path(), "/home/me/bg.png");
}

TEST_F(ContextTest, BrandingBaseFolderFollowsTheProjectSize) {
  const auto context = MakeContext();
  // The width equals that of the 1280x720 project above, so the height alone makes the difference
  // between "hd_ws" and "hd_ws_mac".
  context->SetProjectVideoSize(QVUINTSize(1280, 800));
  EXPECT_EQ(QVTNUtils::GetBrandingBasePath(*context), QVString("branding/videos/hd_ws_mac/"));
  context->SetProjectVideoSize(QVUINTSize(640, 360));
  EXPECT_EQ(QVTNUtils::GetBrandingBasePath(*context), QVString("branding/videos/sd_ws/"));
  // The relative path is built from the brand's value and the clip type, with "-end" for the
  // closing clip and no file extension.
  context->GetBrandingInfoRW().m_endBrandVideo.m_value = "slate";
  EXPECT_EQ(QVTNUtils::GenerateBrandingVideoRelativePath(*context, kClipTypeBrandEnd).GetUTF8Path(),
            "branding/videos/sd_ws/slate-end");
}

TEST_F(ContextTest, PresenterMediaAndAudioPathsLieInTheProject) {
  const auto context = MakeContext();
  const fs::path project = TempDir() / "Talk";
  fs::create_directories(project);
  context->SetProjectFolder(QVFile(project.string().c_str()));
  // Index 2 goes into the "mt" subfolder with the number at the end of the name; index 0 below
  // lies directly in the project folder and carries no number. The extension follows the capture
  // format, WMV by default.
  EXPECT_EQ(U8(QVTNUtils::GeneratePresenterMediaFilePath(*context, 2)),
            (project / "mt" / "presenter_video2.wmv").string());
  context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeRDMP4);
  EXPECT_EQ(U8(QVTNUtils::GeneratePresenterMediaFilePath(*context, 0)),
            (project / "presenter_video.rdmp4").string());
  // Despite its extension, "presentation_video.rdmp4" is a folder here, and the sound file lies
  // inside it.
  const fs::path audio = project / "mt" / "presentation_video.rdmp4" / "SubAudioData.wav";
  EXPECT_EQ(U8(QVTNUtils::GeneratePresenterAudioFilePath(*context)), audio.string());
  // The test makes just the project folder itself, so asking for these paths also creates the
  // folder that the sound file needs.
  EXPECT_TRUE(fs::is_directory(audio.parent_path()));
}

}  // namespace
