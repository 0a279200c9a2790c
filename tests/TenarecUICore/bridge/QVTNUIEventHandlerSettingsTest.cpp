// The UI event handler's preference, caption and diagnostics handlers over a real
// controller and a written project: microphones and values the handlers refuse, the cloud
// caption requests and the caption file written from the last finished job, the SubRip file
// beside the published video, and the diagnostic logs' zip, its failures and its copies.
#include "bridge/QVTNUIEventHandler.h"

#include "bridge/IQVTNApplicationNotifier.h"
#include "shell/TNSystemTrayHelper.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "ImageBytes.h"
#include "NamedCases.h"
#include "QuietListeners.h"
#include "RendererTestProject.h"
#include "TempFiles.h"
#include "Utf8.h"
#include "ZipProbe.h"

#include "QVExceptionUtils.h"
#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVGQFunctionArgumentList.h"
#include "QVLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::QuietCloudCallback;
using qvtest::QuietExceptionHandler;
using qvtest::QuietHost;

using qvtest::U8;

// The movie's side: each message as "name" or "name(a,b)".
class MessageLog : public IQVEICaller {
 public:
  QVString CallEI(const QVString& xml) override {
    const QVGQFunctionArgumentList call(xml);
    std::string text = U8(call.GetFunctionName());
    for (int i = 0; i < call.GetNumArguments(); ++i) {
      QVVariant value;
      call.GetNthArgument(i, value);
      text += (i == 0 ? "(" : ",") + U8(value.GetString());
    }
    messages.push_back(call.GetNumArguments() > 0 ? text + ")" : text);
    return "<string>success</string>";
  }
  std::vector<std::string> messages;
};

struct QuietNotifier : IQVTNApplicationNotifier {
  void OnAppClose() override {}
  void CloseRenderer() override {}
  void ReInitializeQVTN() override {}
  void OnError(const QVString&) override {}
  void OnUnknownException() override {}
  void OnException(const QVTNException& e) override { told.push_back(e.GetReason().GetUTF8String()); }
  void OnLaunchSocialShare(const QVSSService&) override {}
  void OnCloseSocialShare() override {}
  void OnUIVisible() override {}
  void CreateRendererConditional() override {}
  void ShowCameraDevicePropertiesDialog(const QVString&) override {}
  void ShowAudioDevicePropertiesDialog(const QVString&) override {}
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString&) override {}
  void ProcessClosedCaptionFile() override {}
  bool RequestHandShakeDone() override { return false; }
  std::vector<std::string> told;  // the keys of the errors shown
};

// A handler over a controller with the test project open (no renderer).
class SettingsHandlerTest : public qvtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    QVTNContextSeams::SetAudioDeviceLister([] {
      return std::map<int, QVString>{{1, "Microphone"}, {2, "Microphone (USB Audio)"}};
    });
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptions);
    m_controller = std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_movie,
                                          m_cloudCallback, m_options, "en_US", kQVTNAppModeUI,
                                          kQVTNAppTypeStandalone, *m_cloud);
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_movie, m_exceptions,
                                                     *m_controller, m_tray, m_domHost);
    MakeProject();
    m_controller->OpenProject(QVString(m_project->Folder().string()));
    // Opening may repair and mark the project; start from saved files.
    m_controller->SaveProject();
    m_controller->SavePreferences();
    m_movie.messages.clear();
  }
  void TearDown() override {
    m_handler.reset();
    m_controller.reset();
    m_cloud.reset();
    RendererTest::TearDown();
  }

  IQVTNContext& Context() { return m_controller->GetContext(); }
  QVTNCloudModelManager& Model() { return m_cloud->GetModelManager(); }
  fs::path PublishFolder() { return Context().GetPublishFolder().GetPath().GetFSPath(); }

  // The open project as the cloud model knows it, with the given jobs.
  void AddCloudProject(const std::vector<QVTNCloudJob>& jobs) {
    QVTNCloudProject project;
    project.m_path = QVString(m_project->Folder().string());
    project.m_name = "Talk";
    project.m_guid = Context().GetProjectGUID();
    project.m_jobs = jobs;
    Model().AddOrUpdateCloudProject(project);
  }

  MessageLog m_movie;
  QuietNotifier m_notifier;
  QuietHost m_host;
  QVTNDummyBeaconryCallback m_beaconry;
  QuietExceptionHandler m_exceptions;
  QuietCloudCallback m_cloudCallback;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::unique_ptr<QVTN> m_controller;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
};

// ---- Preferences and devices -------------------------------------------------------------

TEST_F(SettingsHandlerTest, RefusedValuesRaiseAKeyAndChangeNothing) {
  const QVTNApplicationPreferences before = Context().GetApplicationPreferences();
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->GetMicVolume("Headset"); }, "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->SetMicVolume("Headset", 55); },
                                "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->OnPublishQualityChanged(4); },
                                "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { m_handler->OnRecordingPreferencesChanged(3, "", "", "", false); },
      "kQVErrorInternal"));
  EXPECT_TRUE(m_movie.messages.empty());
  EXPECT_FALSE(Context().GetIsApplicationPreferencesDirty());
  EXPECT_EQ(Context().GetApplicationPreferences().m_captureResolution, before.m_captureResolution);

  // A text naming a device is answered with the name as given.
  m_handler->GetMicVolume("Microphone (USB Audio)");
  ASSERT_EQ(m_movie.messages.size(), 1u);
  EXPECT_EQ(m_movie.messages[0].rfind("setMicVolume(Microphone (USB Audio),", 0), 0u)
      << m_movie.messages[0];
}

// A branding icon is read before it is stored: a file that is no picture is refused with
// its reason and changes nothing. Without a player (no project shown) a picture is still
// kept, in the preferences the next recording takes its icons from.
TEST_F(SettingsHandlerTest, ABrandingIconThatIsNoPictureIsRefusedAndAPictureIsKeptWithoutAPlayer) {
  const fs::path fake = TempDir() / "Logos \"quoted\"" / "fake.png";
  qvtest::WriteFileBytes(fake, "just text, no picture\n");
  const QVTNApplicationPreferences before = Context().GetApplicationPreferences();
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { m_handler->OnBrandingIconChanged(true, QVString(fake.string()), false, QVString()); },
      "kQVTNBrandingIconFormatError"));
  EXPECT_EQ(Context().GetApplicationPreferences().m_leftBrandIcon, before.m_leftBrandIcon);
  EXPECT_EQ(Context().GetApplicationPreferences().m_leftBrandIconON, before.m_leftBrandIconON);
  EXPECT_FALSE(Context().GetIsApplicationPreferencesDirty());
  EXPECT_FALSE(Context().GetIsProjectDirty());

  const fs::path icon = fake.parent_path() / "logo.png";
  qvtest::WriteFileBytes(icon, qvtest::Png32(2, {{{255, 0, 0, 255}}, {{0, 0, 255, 128}}}));
  m_handler->OnBrandingIconChanged(true, QVString(icon.string()), false, QVString());
  EXPECT_EQ(Context().GetApplicationPreferences().m_leftBrandIcon.GetUTF8Path(), icon.string());
  EXPECT_TRUE(Context().GetApplicationPreferences().m_leftBrandIconON);
  EXPECT_TRUE(Context().GetIsApplicationPreferencesDirty());
}

TEST_F(SettingsHandlerTest, NoiseReductionAtItsCurrentValueLeavesNothingToSave) {
  const bool current = Context().GetAdaptiveNoiseReductionEnabled();
  m_handler->OnNoiseReduceChanged(current);
  EXPECT_FALSE(Context().GetIsProjectDirty());
  EXPECT_FALSE(Context().GetIsApplicationPreferencesDirty());
  m_handler->OnNoiseReduceChanged(!current);
  EXPECT_EQ(Context().GetAdaptiveNoiseReductionEnabled(), !current);
  EXPECT_TRUE(Context().GetIsProjectDirty());
}

// ---- Captions ------------------------------------------------------------------------------

TEST_F(SettingsHandlerTest, CaptionRequestFilesAnUploadThenSpeechToTextDependingOnIt) {
  AddCloudProject({});
  m_handler->OnSTTRequest(true);

  const auto requests = Model().GetAllCloudJobRequestsForProject(Context().GetProjectGUID(),
                                                                  kCloudJobTypeNone);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].m_jobType, kCloudJobTypeUpload);
  EXPECT_EQ(requests[1].m_jobType, kCloudJobTypeSTT);
  EXPECT_EQ(requests[1].m_dependsOn, std::vector<uint32_t>{requests[0].m_requestId});
  EXPECT_EQ(Context().GetUploadRequestID(), requests[0].m_requestId);
  EXPECT_EQ(U8(requests[1].m_sttData.m_language), U8(Context().GetLanguageID()));
  EXPECT_EQ(m_movie.messages, std::vector<std::string>{"setCCState(1,0)"});
}

TEST_F(SettingsHandlerTest, CaptionFileComesFromTheLastFinishedSpeechToTextJobOnly) {
  QVTNCloudJob first;
  first.m_id = "job-1";
  first.m_jobType = kCloudJobTypeSTT;
  first.m_status = kCloudJobStatusCompleted;
  first.m_sttOutput = "0\t900\tfirst\t1\n";
  QVTNCloudJob second = first;
  second.m_id = "job-2";
  second.m_status = kCloudJobStatusInProgress;
  second.m_sttOutput = QVString(u"0\t1500\tCafé ✓\t1\n");
  AddCloudProject({first, second});
  const fs::path captions = m_project->Folder() / "ClosedCaption.txt";

  m_handler->OnCloudJobUpdated(first);
  EXPECT_FALSE(fs::exists(captions)) << "another job of the project is still running";

  second.m_status = kCloudJobStatusCompleted;
  ASSERT_TRUE(Model().UpdateCloudJobInCloudProjects(second));
  m_handler->OnCloudJobUpdated(second);
  EXPECT_EQ(qvtest::ReadFileBytes(captions), "0\t1500\tCaf\xC3\xA9 \xE2\x9C\x93\t1\n")
      << "UTF-8 without a byte-order mark";
  EXPECT_TRUE(m_movie.messages.empty()) << "no renderer: the movie is not told";
}

// A finished cloud job's captions join those the project's caption file holds (typed ones
// among them) only where none shows, and what the file holds besides stays: the cloud's own
// three-field lines, its byte-order mark, the lines no caption is read from (byte for byte,
// after the captions); a file that cannot be read whole is not replaced, and the person is
// told why. The file used to be replaced by the cloud's captions, typed ones and all.
struct CloudJoinCase {
  const char* name;
  const char* file;
  const char* joined;  // nullptr: the file stays as it was, and the person is told
};
QV_PRINT_CASE_NAME(CloudJoinCase)

const CloudJoinCase kCloudJoinCases[] = {
    {"a_typed_caption_stays", "500\t1500\ttyped \"here\"\t1\n",
     "500\t1500\ttyped \"here\"\t1\n2000\t3000\tafter it\t1\n"},
    {"three_field_captions_of_an_earlier_cloud_run", "500\t1500\tfrom the cloud\n",
     "500\t1500\tfrom the cloud\t1\n2000\t3000\tafter it\t1\n"},
    {"a_line_left_out_stays_byte_for_byte", "500\t1500\ttyped\t1\nhalf a line\t\r\n",
     "500\t1500\ttyped\t1\n2000\t3000\tafter it\t1\nhalf a line\t\r\n"},
    {"only_lines_left_out_the_cloud_joins_them", "1000\t900\tends first\t1\n",
     "0\t900\tover the typed one\t1\n2000\t3000\tafter it\t1\n1000\t900\tends first\t1\n"},
    {"the_byte_order_mark_is_kept", "\xEF\xBB\xBF" "500\t1500\ttyped\t1\n",
     "\xEF\xBB\xBF" "500\t1500\ttyped\t1\n2000\t3000\tafter it\t1\n"},
    {"utf16_is_not_replaced", "\xFF\xFE" "5", nullptr},
};

class CloudJoinTest : public SettingsHandlerTest,
                      public ::testing::WithParamInterface<CloudJoinCase> {};

TEST_P(CloudJoinTest, TheCaptionFileKeepsWhatTheCloudDidNotMake) {
  const CloudJoinCase& row = GetParam();
  QVTNCloudJob job;
  job.m_id = "job-1";
  job.m_jobType = kCloudJobTypeSTT;
  job.m_status = kCloudJobStatusCompleted;
  job.m_sttOutput = "0\t900\tover the typed one\t1\n2000\t3000\tafter it\t1\n";
  AddCloudProject({job});
  const fs::path captions = m_project->Folder() / "ClosedCaption.txt";
  const std::string before = row.file;
  qvtest::WriteFileBytes(captions, before);

  m_handler->OnCloudJobUpdated(job);
  if (row.joined == nullptr) {
    EXPECT_EQ(qvtest::ReadFileBytes(captions), before);
    EXPECT_EQ(m_notifier.told, std::vector<std::string>{"kQVTNCaptionFileNotReplaced"});
    return;
  }
  EXPECT_EQ(qvtest::ReadFileBytes(captions), row.joined);
  EXPECT_TRUE(m_notifier.told.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, CloudJoinTest, ::testing::ValuesIn(kCloudJoinCases),
                         qvtest::CaseName());

// The page's SubRip file comes from the captions the project holds, whatever the caption
// file says, and the page is told the file written.
TEST_F(SettingsHandlerTest, SubtitleFileGoesIntoThePublishFolderNumberedFromOne) {
  qvtest::WriteFileBytes(m_project->Folder() / "ClosedCaption.txt", "");
  m_controller->OnAddClosedCaption(0, 0, 1500, "Hello", 1);
  m_controller->OnAddClosedCaption(0, 2000, 1250, "World", 1);
  fs::remove_all(PublishFolder());

  m_handler->OnGenerateSubtitleFile();

  const fs::path subRip = PublishFolder() / (PublishFolder().filename().string() + ".srt");
  EXPECT_EQ(qvtest::ReadFileBytes(subRip),
            "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n"
            "2\n00:00:02,000 --> 00:00:03,250\nWorld\n\n");
  EXPECT_EQ(m_movie.messages,
            std::vector<std::string>{"setSubtitleFileSaved(" + subRip.string() + ",)"});
}

TEST_F(SettingsHandlerTest, SubtitleFileThatCannotBeWrittenIsAnErrorAndNoCaptionIsSaid) {
  m_controller->OnAddClosedCaption(0, 0, 1500, "Hello", 1);
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1, ".srt");
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->OnGenerateSubtitleFile(); },
                                "kQVTNSaveFileError"));
  EXPECT_TRUE(m_movie.messages.empty()) << "no success is told";
  QVFaultInjection::ResetForTesting();

  // Without captions there is nothing to write, and the page hears so, even where the caption
  // file still holds one; an older SubRip file, whose captions the project no longer holds,
  // is removed and named.
  qvtest::WriteFileBytes(m_project->Folder() / "ClosedCaption.txt", "0\t1500\tHello\t1\n");
  m_controller->OnDeleteClosedCaption(0);
  m_handler->OnGenerateSubtitleFile();
  EXPECT_EQ(m_movie.messages, std::vector<std::string>{"setSubtitleFileSaved(,)"});
  const fs::path subRip = PublishFolder() / (PublishFolder().filename().string() + ".srt");
  EXPECT_FALSE(fs::exists(subRip));

  m_movie.messages.clear();
  qvtest::WriteFileBytes(subRip, "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
  m_handler->OnGenerateSubtitleFile();
  EXPECT_EQ(m_movie.messages, std::vector<std::string>{"setSubtitleFileSaved(," + subRip.string() + ")"});
  EXPECT_FALSE(fs::exists(subRip));
}

// ---- Diagnostic logs -----------------------------------------------------------------------

class DiagnosticsHandlerTest : public SettingsHandlerTest {
 protected:
  void SetUp() override {
    SettingsHandlerTest::SetUp();
    m_log = TempDir() / "Logs" / "qvtn_log.txt";
    qvtest::WriteFileBytes(m_log, "this run's log\n");
    gQVLogger.SetLogFilePath(QVString(m_log.string()));
    // A copy an earlier run left in the dump folder.
    qvtest::WriteFileBytes(QVExceptionUtils::GetDumpFolderPath().GetFSPath() / "qvtn_log.txt",
                           "an old log\n");
  }

  // The zips in the session's temporary folder.
  static std::vector<fs::path> SessionZips() {
    std::vector<fs::path> zips;
    for (const auto& entry :
         fs::directory_iterator(QVFileUtil::GetSessionTempFolder().GetFSPath())) {
      if (entry.path().filename().string().rfind("DiagLogs", 0) == 0) zips.push_back(entry.path());
    }
    return zips;
  }

  fs::path m_log;
};

TEST_F(DiagnosticsHandlerTest, ZipOfTheLogsIsMadeOnceAndItsNameSent) {
  m_handler->OnGenerateDumpZipFile();

  const std::vector<fs::path> zips = SessionZips();
  ASSERT_EQ(zips.size(), 1u);
  qvtest::ExpectZipIntact(zips[0]);
  EXPECT_EQ(qvtest::ZipEntryBytes(zips[0], "qvtn_log.txt"), "this run's log\n");
  EXPECT_EQ(m_movie.messages,
            (std::vector<std::string>{"setDumpZipContents(qvtn_log.txt,)",
                                      "setDumpZipFileName(" + zips[0].filename().string() + ")"}));

  m_handler->OnGenerateDumpZipFile();
  EXPECT_EQ(SessionZips().size(), 1u);
  EXPECT_EQ(m_movie.messages.size(), 2u) << "a second call sends nothing";
}

// Logging off: the process log does not exist. The zip holds the logs there are, without
// the earlier run's copy, and the missing log is named; with no log at all no zip is made
// and the reason is raised.
TEST_F(DiagnosticsHandlerTest, AMissingLogIsSkippedAndNamedAndNoLogAtAllMakesNoZip) {
  fs::remove(m_log);
  const fs::path dumps = QVExceptionUtils::GetDumpFolderPath().GetFSPath();
  {
    qvtest::AssertRecorder asserts;
    EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->OnGenerateDumpZipFile(); },
                                  "kQVTNDiagLogNoLogsError"));
    EXPECT_EQ(asserts.Count(), 0u) << "a log that logging never wrote is no fault";
  }
  EXPECT_TRUE(SessionZips().empty());
  EXPECT_TRUE(m_movie.messages.empty());
  EXPECT_FALSE(fs::exists(dumps / "qvtn_log.txt")) << "the earlier run's copy is not this run's";

  qvtest::WriteFileBytes(dumps / "qvtn_logex.txt", "devices\n");
  m_handler->OnGenerateDumpZipFile();
  const std::vector<fs::path> zips = SessionZips();
  ASSERT_EQ(zips.size(), 1u);
  EXPECT_EQ(qvtest::ZipEntryBytes(zips[0], "qvtn_logex.txt"), "devices\n");
  EXPECT_EQ(m_movie.messages,
            (std::vector<std::string>{"setDumpZipContents(qvtn_logex.txt,qvtn_log.txt)",
                                      "setDumpZipFileName(" + zips[0].filename().string() + ")"}));
}

TEST_F(DiagnosticsHandlerTest, FailedZipLeavesNoArchiveAndTheNextCallTriesAgain) {
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, 1, "DiagLogs");
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->OnGenerateDumpZipFile(); },
                                "kQVTNDiagLogGenerationError"));
  EXPECT_TRUE(SessionZips().empty());
  EXPECT_TRUE(m_movie.messages.empty());

  m_handler->OnGenerateDumpZipFile();
  ASSERT_EQ(SessionZips().size(), 1u);
  qvtest::ExpectZipIntact(SessionZips()[0]);
}

struct SaveCase {
  const char* name;
  const char* given;  // below the test's folder
  const char* saved;
};
QV_PRINT_CASE_NAME(SaveCase)

const SaveCase kSaveCases[] = {
    {"no_extension_gets_zip", "a/b", "a/b.zip"},
    {"other_extension_gets_zip_appended", "a/b.txt", "a/b.txt.zip"},
    {"zip_extension_is_kept", "a/b.zip", "a/b.zip"},
};

class DiagnosticsSaveTest : public DiagnosticsHandlerTest,
                            public ::testing::WithParamInterface<SaveCase> {};

TEST_P(DiagnosticsSaveTest, SavesTheZipUnderTheChosenPath) {
  const SaveCase& row = GetParam();
  fs::create_directories(TempDir() / "a");
  const QVString given((TempDir() / row.given).string());
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_handler->OnSaveDiagLogs(given); }, "kQVTNSaveFileError"))
      << "no zip made yet";

  m_handler->OnGenerateDumpZipFile();
  m_handler->OnSaveDiagLogs(given);
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / row.saved), qvtest::ReadFileBytes(SessionZips()[0]));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticsSaveTest, ::testing::ValuesIn(kSaveCases),
                         qvtest::CaseName());

}  // namespace
