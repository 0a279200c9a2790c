// The UI event handler over a real controller and a written project: the start-up and
// project messages in order, renaming and deleting projects (and the names and folders that
// are refused), the renderer guard, the live pan-zoom key, the GPU warning, trims, lower
// thirds and undo; and the dispatcher over the same project: the files each edit leaves on
// disk the moment it is answered, undo and redo through it, and leaving the host objects.
#include "bridge/QVTNUIEventHandler.h"

#include "bridge/IQVTNApplicationNotifier.h"
#include "renderer/IQVTNVideoPlayer.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "renderer/QVTNVideoRenderer.h"
#include "shell/TNSystemTrayHelper.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AudioTestClips.h"
#include "CaptionFileLines.h"
#include "ExpectKey.h"
#include "ImageBytes.h"
#include "LogCapture.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "QVTNUIEventHandlerTestDoubles.h"
#include "QuietListeners.h"
#include "RendererTestProject.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "Utf8.h"
#include "ZipProbe.h"

#include "QVFaultInjection.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVOfficeTesting.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLRenderer.h"
#include "QVSubtitleMakerTesting.h"
#include "QVVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::QuietCloudCallback;
using qvtest::QuietEICaller;
using qvtest::QuietExceptionHandler;
using qvtest::QuietHost;
using qvtest::RendererTest;

using qvtest::U8;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

constexpr const char* kSuccessReply = "<string>success</string>";

// The movie's side: each invoke message's name and its whole text, in order.
class MovieLog : public IQVEICaller {
 public:
  QVString CallEI(const QVString& xml) override {
    const std::string text = U8(xml);
    std::smatch match;
    static const std::regex kName("name=\"([^\"]+)\"");
    names.push_back(std::regex_search(text, match, kName) ? match[1].str() : text);
    texts.push_back(text);
    return "<string>success</string>";
  }
  void Clear() {
    names.clear();
    texts.clear();
  }
  std::vector<std::string> names;
  std::vector<std::string> texts;
};

struct RecordingBeaconry : IQVBeaconryCallback {
  void ShowOptIn(void*) override {}
  void LogEvent(const char* category, const char* name, const char* value) override {
    events.push_back(std::string(category) + "/" + name + "/" + value);
  }
  void LogEventGroup(const char* group, const char*, const char*, const EventPairs&) override {
    events.push_back(group);
  }
  std::vector<std::string> events;
};

// A preview player that records what it was asked: "Play", "Seek(0)", "RenderFrame(0)".
class FakePlayer : public IQVTNVideoPlayer {
 public:
  void Play() override { calls.push_back("Play"); }
  void Pause() override { calls.push_back("Pause"); }
  void Stop() override { calls.push_back("Stop"); }
  void Seek(unsigned ms) override { calls.push_back("Seek(" + std::to_string(ms) + ")"); }
  void BeginSeek() override { calls.push_back("BeginSeek"); }
  void EndSeek() override { calls.push_back("EndSeek"); }
  void RenderFrame(bool force) override { calls.push_back(Flag("RenderFrame", force)); }
  void SetPublishSize(const QVUINTSize&) override {}
  void SetPublishQuality(int) override {}
  void StartPublish() override {}
  void CancelPublish() override {}
  int& GetCurrentTimeMS() override { return playheadMS; }
  void SetPanZoomPreviewMode(bool on) override { calls.push_back(Flag("PanZoomPreview", on)); }
  void RefreshPanZoom(bool force) override { calls.push_back(Flag("RefreshPanZoom", force)); }
  void LoadBrandingIcons() override {}
  void LoadBackground() override {}
  void ReloadSources() override {}
  void ReloadAudio(IQVGeneralProgressCallBack*) override { calls.push_back("ReloadAudio"); }
  void SetMouseOverlay(bool on) override { calls.push_back(Flag("MouseOverlay", on)); }
  void Redraw() override { calls.push_back("Redraw"); }
  void GetAudioThumbnail(void** buffer, int* count) override {
    *buffer = nullptr;
    *count = 0;
  }
  void RestoreScreenRendering() override {}

  static std::string Flag(const char* name, bool on) {
    return std::string(name) + (on ? "(1)" : "(0)");
  }
  std::vector<std::string> calls;
  int playheadMS = 1000;
};

class HandlerTest;

// The application side: records each request and carries out the renderer and controller
// hand-offs the UI core would.
class TestNotifier : public IQVTNApplicationNotifier {
 public:
  explicit TestNotifier(HandlerTest& test) : m_test(test) {}
  void OnAppClose() override { calls.push_back("OnAppClose"); }
  void CloseRenderer() override;
  void ReInitializeQVTN() override;
  void OnError(const QVString& key) override { calls.push_back("OnError(" + U8(key) + ")"); }
  void OnUnknownException() override { calls.push_back("OnUnknownException"); }
  void OnException(const QVTNException& e) override {
    calls.push_back("OnException(" + U8(e.GetReason()) + ")");
    details.push_back(U8(e.GetDetail()));
    lastDetail = U8(e.GetDetail());
  }
  void OnLaunchSocialShare(const QVSSService&) override {}
  void OnCloseSocialShare() override {}
  void OnUIVisible() override { calls.push_back("OnUIVisible"); }
  void CreateRendererConditional() override { calls.push_back("CreateRendererConditional"); }
  void ShowCameraDevicePropertiesDialog(const QVString&) override {}
  void ShowAudioDevicePropertiesDialog(const QVString&) override {}
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString&) override {}
  void ProcessClosedCaptionFile() override {}
  bool RequestHandShakeDone() override { return false; }

  std::vector<std::string> details;  // each exception's detail, in order
  std::vector<std::string> calls;
  std::string lastDetail;  // of the last exception shown

 private:
  HandlerTest& m_test;
};

class HandlerTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptions);
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_movie, m_exceptions,
                                                     NewController(), m_tray, m_domHost);
    m_handler->SetResourceStrings(&m_resourceStrings);
  }
  void TearDown() override {
    m_handler->SetVideoRenderer(nullptr);
    m_renderer.reset();
    m_handler.reset();
    m_controllers.clear();
    m_cloud.reset();
    QVFaultInjection::ResetForTesting();
    RendererTest::TearDown();
  }

  QVTN& NewController() {
    m_controllers.push_back(std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_quietCaller,
                                                   m_cloudCallback, m_options, "en_US",
                                                   kQVTNAppModeUI, kQVTNAppTypeStandalone,
                                                   *m_cloud));
    return *m_controllers.back();
  }
  QVTN& Controller() { return *m_controllers.back(); }

  // Writes the test project and opens it through the handler.
  void OpenProject(const qvtest::RendererProjectOptions& options = {}) {
    MakeProject(options);
    m_handler->OnOpenProject(QVString(m_project->Folder().string()));
    m_movie.Clear();
    m_notifier.calls.clear();
  }
  // The test project open with the fake player and one edit the person can undo; the undo
  // step's file ("tnmanifest0.xml").
  fs::path OpenProjectWithAnUndoStep() {
    OpenProject();
    AttachFakePlayer();
    m_handler->OnSwitchOver(5);
    m_handler->PushUndoState();
    m_handler->OnSaveProject();
    m_notifier.calls.clear();
    return m_project->Folder() / "tnmanifest0.xml";
  }
  // The system's renderer over the open project, as the UI core makes it.
  QVTNVideoRenderer& AttachRenderer() {
    HWND__* window = qvtest::CreateRendererWindow(320, 180);
    m_renderer = std::make_unique<QVTNVideoRenderer>(Controller().GetContext(), QVRect(), 320, 180,
                                                     m_callback, &m_callback, window, m_domHost,
                                                     m_fontManager);
    m_handler->SetVideoRenderer(m_renderer.get());
    return *m_renderer;
  }
  void AttachFakePlayer() { m_handler->SetVideoRenderer(&m_player); }
  // Opening may repair and mark the project: saved, it shows what a call changes.
  void SaveOpenProject() {
    m_handler->OnSaveProject();
    ASSERT_FALSE(Context().GetIsProjectDirty());
  }

  IQVTNContext& Context() { return Controller().GetContext(); }

  MovieLog m_movie;
  TestNotifier m_notifier{*this};
  QuietHost m_host;
  RecordingBeaconry m_beaconry;
  QuietExceptionHandler m_exceptions;
  QuietEICaller m_quietCaller;
  QuietCloudCallback m_cloudCallback;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  QVString m_resourceStrings{"<strings/>"};
  FakePlayer m_player;
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::vector<std::unique_ptr<QVTN>> m_controllers;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;

  friend class TestNotifier;
};

void TestNotifier::CloseRenderer() {
  calls.push_back("CloseRenderer");
  m_test.m_handler->SetVideoRenderer(nullptr);
  m_test.m_renderer.reset();
}

void TestNotifier::ReInitializeQVTN() {
  calls.push_back("ReInitializeQVTN");
  m_test.m_handler->ReInitializeQVTN(&m_test.NewController());
}

// ---- Start-up and project life cycle ----

TEST_F(HandlerTest, InitializedSendsTheStartUpDataInOrder) {
  m_handler->OnInitialized();
  const std::vector<std::string> expected = {
      "setLanguageID", "setHelpBaseURL", "setIsDiagnosticMode", "setIsBeaconryEnabled",
      "setIsAdditionalRecordingEnabled", "setBuildVersion", "setResourceString",
      "setApplicationPreferences", "setRecentProjectsFolder", "setRecentProjectList",
      "setLogEnabled", "setCameraMinFps", "setAppType", "setBrandVideoNames", "setNoneDevice",
      "setCameraDevices", "setAudioDevices"};
  EXPECT_EQ(m_movie.names, expected);
  ASSERT_EQ(m_movie.texts.size(), expected.size());
  EXPECT_NE(m_movie.texts[12].find("AmbrelStandalone"), std::string::npos) << m_movie.texts[12];
}

TEST_F(HandlerTest, InitializedWithoutResourceStringsSendsNothing) {
  m_handler->SetResourceStrings(nullptr);
  QV_EXPECT_KEY(m_handler->OnInitialized(), "kQVErrorInternal");
  EXPECT_TRUE(m_movie.names.empty());
}

TEST_F(HandlerTest, OpeningSendsTheProjectStateThenAsksForARenderer) {
  MakeProject();
  m_handler->OnOpenProject(QVString(m_project->Folder().string()));
  ASSERT_EQ(m_movie.names.size(), 26u);
  EXPECT_EQ(m_movie.names.front(), "setProjectName");
  EXPECT_EQ(m_movie.names[23], "setProjectClosedCaptionEntries");
  EXPECT_EQ(m_movie.names[24], "setProjectReady");
  EXPECT_EQ(m_movie.names[25], "setRecentProjectList");
  EXPECT_EQ(m_notifier.calls,
            (std::vector<std::string>{"ReInitializeQVTN", "CreateRendererConditional"}));
  EXPECT_EQ(U8(Context().GetProjectFolder().GetPathString()), m_project->Folder().string());
}

// The failed controller held the path it was given as the project's folder, so a rename
// after it moved that path: a fresh controller takes its place, and no project is open.
TEST_F(HandlerTest, AProjectThatFailsToOpenLeavesNoProjectAndAsksForNoRenderer) {
  std::ofstream(TempDir() / "plain") << "a plain file\n";
  EXPECT_THROW(m_handler->OnOpenProject(QVString((TempDir() / "plain").string())),
               QVTNException);
  EXPECT_EQ(m_notifier.calls, (std::vector<std::string>{"ReInitializeQVTN", "ReInitializeQVTN"}));
  EXPECT_TRUE(Context().GetProjectFolder().IsEmpty());
  EXPECT_FALSE(m_handler->IsProjectOpen());
  QV_EXPECT_KEY(m_handler->RequireOpenProject(), "kQVTNNoProjectOpen");
}

// A theme's opening video that is there but cannot be read is left out as a missing one is:
// the project opens without its clip, and the person is told.
TEST_F(HandlerTest, AnUnreadableBrandingVideoIsLeftOutAndTheProjectOpens) {
  qvtest::RendererProjectOptions options;
  options.beginBrandingMS = 1000;
  MakeProject(options);
  for (const auto& entry : fs::recursive_directory_iterator(AssetsDir())) {
    if (entry.path().filename() == "plain-begin.mp4") {
      qvtest::WriteFileBytes(entry.path(), std::string(8192, 'x'));
    }
  }
  m_handler->OnOpenProject(QVString(m_project->Folder().string()));
  EXPECT_EQ(m_notifier.calls,
            (std::vector<std::string>{"ReInitializeQVTN",
                                      "OnException(kQVTNBrandingVideoUnableToFindError)",
                                      "CreateRendererConditional"}));
  EXPECT_EQ(Context().GetClipEntries().front().m_clipType, kClipTypeRecording);
  EXPECT_FALSE(Context().GetBrandingInfo().m_beginBrandVideo.m_on);
}

// The reopen keeps the undo step: the open removes a step it finds (one a killed run left),
// which took the step the person could go back to.
TEST_F(HandlerTest, AFailedOpenOpensTheProjectThatWasOpenAgainWithItsUndoStep) {
  const fs::path step = OpenProjectWithAnUndoStep();
  ASSERT_TRUE(fs::exists(step));
  const std::string kept = FileBytes(step);
  const fs::path damaged = TempDir() / "damaged";
  fs::create_directories(damaged);
  qvtest::WriteFileBytes(damaged / "tnmanifest.xml", "<lecture_data");
  EXPECT_THROW(m_handler->OnOpenProject(QVString(damaged.string())), QVTNException);
  EXPECT_EQ(m_notifier.calls, (std::vector<std::string>{"ReInitializeQVTN", "ReInitializeQVTN",
                                                        "CreateRendererConditional"}));
  EXPECT_EQ(U8(Context().GetProjectFolder().GetPathString()), m_project->Folder().string());
  EXPECT_EQ(m_movie.names.back(), "setRecentProjectList");
  ASSERT_TRUE(fs::exists(step));
  EXPECT_EQ(FileBytes(step), kept);
  const std::string before = FileBytes(m_project->Folder() / "tnmanifest.xml");
  m_handler->OnUndo();
  EXPECT_EQ(FileBytes(m_project->Folder() / "tnmanifest.xml"), kept) << "the step is undone";
  EXPECT_EQ(FileBytes(step), before) << "and can be redone";
}

// A folder that is not there is refused before the open project is closed: its preview
// stays and its undo step with it, where the reopen used to start the undo steps afresh and
// take the step the person could go back to.
TEST_F(HandlerTest, OpeningAFolderThatIsNotThereLeavesTheOpenProjectAndItsUndoSteps) {
  const fs::path step = OpenProjectWithAnUndoStep();
  ASSERT_TRUE(fs::exists(step));
  const std::string kept = FileBytes(step);
  QV_EXPECT_KEY(m_handler->OnOpenProject(QVString((TempDir() / "missing").string())),
                "kQVTNExceptionProjectNotFound");
  EXPECT_TRUE(m_notifier.calls.empty());
  EXPECT_EQ(m_handler->GetVideoRendererForTesting(), &m_player);
  EXPECT_EQ(FileBytes(step), kept);
  const std::string before = FileBytes(m_project->Folder() / "tnmanifest.xml");
  m_handler->OnUndo();
  EXPECT_NE(FileBytes(m_project->Folder() / "tnmanifest.xml"), before) << "the step is undone";
}

TEST_F(HandlerTest, RenamingOntoAnExistingFolderKeepsTheRenderer) {
  OpenProject();
  AttachFakePlayer();
  fs::create_directory(TempDir() / "Taken");
  QV_EXPECT_KEY(m_handler->OnRenameProject("Taken", true), "kQVTNProjectRenameFolderExistsError");
  EXPECT_EQ(m_handler->GetVideoRendererForTesting(), &m_player);
  EXPECT_TRUE(fs::exists(m_project->Folder() / "tnmanifest.xml"));
}

TEST_F(HandlerTest, RenamingMovesTheFolderAndReopensIt) {
  OpenProject();
  AttachFakePlayer();
  m_handler->OnRenameProject("Lecture", true);
  const fs::path target = TempDir() / "Lecture";
  EXPECT_TRUE(fs::exists(target / "tnmanifest.xml"));
  EXPECT_FALSE(fs::exists(m_project->Folder()));
  EXPECT_EQ(U8(Context().GetProjectFolder().GetPathString()), target.string());
  EXPECT_EQ(m_notifier.calls, (std::vector<std::string>{"CloseRenderer", "ReInitializeQVTN",
                                                        "CreateRendererConditional"}));
  EXPECT_EQ(m_movie.names.back(), "setRecentProjectList");
}

// The folder moved but the project does not open from there (its manifest unreadable right
// then): the person is told in words that it was renamed and where its folder now is, not
// the bare error of the open. Nothing is lost: no project is open, nothing is written into
// either folder, and the project opens from its new folder.
TEST_F(HandlerTest, ARenamedProjectThatDoesNotOpenAgainIsNamedWhereItNowIs) {
  OpenProject();
  AttachFakePlayer();
  SaveOpenProject();
  const std::string guid = U8(Context().GetProjectGUID());
  const std::string manifest = FileBytes(m_project->Folder() / "tnmanifest.xml");
  const fs::path target = TempDir() / "Lecture";
  QVFaultInjection::FailForTesting(QVFaultOperation::kXMLParse, 1,
                                   (target / "tnmanifest.xml").string());
  QVTNUIExtIntCallable dispatcher(m_handler.get());
  EXPECT_EQ(qvtest::Dispatch(dispatcher, "OnRenameProject", {QVVariant("Lecture"), QVVariant(true)}),
            "<string>failure</string>");
  ASSERT_FALSE(m_notifier.calls.empty());
  EXPECT_EQ(m_notifier.calls.back(), "OnException(kQVTNProjectRenamedButNotOpened)");
  EXPECT_NE(m_notifier.lastDetail.find("'" + target.string() + "'"), std::string::npos)
      << m_notifier.lastDetail;
  EXPECT_EQ(std::count(m_notifier.calls.begin(), m_notifier.calls.end(), "OnException(kQVErrorInternal)"), 0);
  EXPECT_FALSE(m_handler->IsProjectOpen());
  EXPECT_EQ(m_handler->GetVideoRendererForTesting(), nullptr);
  EXPECT_FALSE(fs::exists(m_project->Folder()));
  EXPECT_EQ(FileBytes(target / "tnmanifest.xml"), manifest);
  // The page shows no project rather than the one that moved.
  ASSERT_FALSE(m_movie.texts.empty());
  EXPECT_EQ(std::count(m_movie.names.begin(), m_movie.names.end(), "setProjectReady"), 0);

  m_notifier.calls.clear();
  EXPECT_EQ(qvtest::Dispatch(dispatcher, "OnOpenProject", {QVVariant(target.string().c_str())}),
            kSuccessReply);
  EXPECT_EQ(U8(Context().GetProjectGUID()), guid);
  EXPECT_EQ(U8(Context().GetProjectFolder().GetPathString()), target.string());
}

// A project opened again by the handler (after a rename, or after a failed open of another
// folder) is open as any opened one is: with the captions of its caption file held, so that
// a caption added afterwards joins them rather than replacing the file.
struct ReopenCase {
  const char* name;
  const char* call;
  const char* argument;  // the new name, or a folder under the test's folder
  bool succeeds;
  const char* folder;  // where the project is open afterwards, under the test's folder; "" for
                       // where it was
};
QV_PRINT_CASE_NAME(ReopenCase)
const ReopenCase kReopens[] = {
    {"rename", "OnRenameProject", "Lecture", true, "Lecture"},
    // The failed open opened the project that was open again, without its captions.
    {"failed_open_of_another_folder", "OnOpenProject", "missing", false, ""},
};

class HandlerReopenTest : public HandlerTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(HandlerReopenTest, ACaptionAddedAfterwardsJoinsTheCaptionsThere) {
  const ReopenCase& reopen = GetParam();
  OpenProject();
  AttachFakePlayer();
  SaveOpenProject();
  QVTNUIExtIntCallable dispatcher(m_handler.get());
  const auto addCaption = [&dispatcher](int startMS, const char* text) {
    EXPECT_EQ(qvtest::Dispatch(dispatcher, "OnClosedCaptionAdd",
                               {QVVariant(0), QVVariant(startMS), QVVariant(500), QVVariant(text),
                                QVVariant(1)}),
              kSuccessReply);
    EXPECT_EQ(qvtest::Dispatch(dispatcher, "onMsgGenerateClosedCaptionFile"), kSuccessReply);
  };
  addCaption(1000, "Before");
  // An open names a folder; a rename gives the new name and asks for the editor.
  const std::vector<QVVariant> arguments =
      std::string(reopen.call) == "OnOpenProject"
          ? std::vector<QVVariant>{QVVariant((TempDir() / reopen.argument).string().c_str())}
          : std::vector<QVVariant>{QVVariant(reopen.argument), QVVariant(true)};
  ASSERT_EQ(qvtest::Dispatch(dispatcher, reopen.call, arguments),
            reopen.succeeds ? kSuccessReply : "<string>failure</string>")
      << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
  const fs::path folder = *reopen.folder == '\0' ? m_project->Folder() : TempDir() / reopen.folder;
  ASSERT_EQ(U8(Context().GetProjectFolder().GetPathString()), folder.string());
  addCaption(2000, "After");
  EXPECT_EQ(FileBytes(folder / "ClosedCaption.txt"),
            "1000\t1500\tBefore\t1\n2000\t2500\tAfter\t1\n");
}

INSTANTIATE_TEST_SUITE_P(Reopens, HandlerReopenTest, ::testing::ValuesIn(kReopens),
                         qvtest::CaseName());

struct BadNameCase {
  const char* name;
  const char* newName;
  const char* key = "kQVTNProjectNameInvalidError";
};
QV_PRINT_CASE_NAME(BadNameCase)
// One byte more than a folder name holds, in letters and in two-byte characters.
const std::string kLongName(256, 'a');
const std::string kLongAccentedName = [] {
  std::string name;
  for (int i = 0; i < 128; ++i) name += "\xC3\xA9";
  return name;
}();
const BadNameCase kBadNames[] = {
    {"parent_folder", "../x"},
    {"nested_folder", "a/b"},
    {"empty", ""},
    {"dot_dot", ".."},
    {"hidden_folder", ".hidden"},
    {"control_character", "a\tb"},
    // The preferences and the manifest could not store the folder's path.
    {"non_character_ffff", "talk\uFFFFtwo", "kQVTNProjectNameNotStorable"},
    {"non_character_fffe", "\uFFFE", "kQVTNProjectNameNotStorable"},
    // It used to be refused as a matter of the folder's permissions.
    {"too_long", kLongName.c_str(), "kQVTNProjectNameTooLong"},
    {"too_long_in_bytes", kLongAccentedName.c_str(), "kQVTNProjectNameTooLong"},
};

class HandlerBadNameTest : public HandlerTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(HandlerBadNameTest, IsRefusedBeforeAnythingChanges) {
  OpenProject();
  AttachFakePlayer();
  const std::string manifest = FileBytes(m_project->Folder() / "tnmanifest.xml");
  // Refused as a name, not as a folder the person lacks permissions for.
  QV_EXPECT_KEY(m_handler->OnRenameProject(QVString(GetParam().newName), true), GetParam().key);
  EXPECT_EQ(FileBytes(m_project->Folder() / "tnmanifest.xml"), manifest);
  EXPECT_FALSE(fs::exists(TempDir() / "x"));
  EXPECT_FALSE(fs::exists(m_project->Folder() / "a"));
  EXPECT_EQ(m_handler->GetVideoRendererForTesting(), &m_player);
  EXPECT_TRUE(m_notifier.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Rename, HandlerBadNameTest, ::testing::ValuesIn(kBadNames),
                         qvtest::CaseName());

class HandlerDeleteTest : public HandlerTest {
 protected:
  // The cloud model's record of the open project, as the cloud list holds it.
  QVString RecordOpenProject(const QVString& path) {
    QVTNCloudProject record;
    record.m_path = path;
    record.m_name = "Talk";
    record.m_guid = Context().GetProjectGUID();
    Controller().GetCloudService().GetModelManager().AddOrUpdateCloudProject(record);
    return record.m_guid;
  }
  bool InRecentList(const fs::path& folder) {
    for (const auto& project : Context().GetRecentProjects()) {
      if (project.m_path.GetUTF8Path() == folder.string()) return true;
    }
    return false;
  }
};

TEST_F(HandlerDeleteTest, DeletingTheOpenProjectClosesItAndDropsItFromTheRecentList) {
  OpenProject();
  AttachFakePlayer();
  const QVString guid = RecordOpenProject(QVString(m_project->Folder().string()));
  m_handler->OnDeleteProject(guid);
  EXPECT_FALSE(fs::exists(m_project->Folder()));
  EXPECT_EQ(m_handler->GetVideoRendererForTesting(), nullptr);
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"CloseRenderer"});
  EXPECT_TRUE(Context().GetProjectGUID().IsEmpty());
  EXPECT_FALSE(InRecentList(m_project->Folder()));
}

// A project made on this desktop has no cloud record: the open one is known by its folder.
TEST_F(HandlerDeleteTest, TheOpenProjectWithoutACloudRecordIsDeletedByItsFolder) {
  OpenProject();
  AttachFakePlayer();
  Controller().ChangeSwitchOver(1000, kQVTNSwitchOverPresenterOnly);  // a change not saved yet
  m_handler->OnDeleteProject(Context().GetProjectGUID());
  EXPECT_FALSE(fs::exists(m_project->Folder()));
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"CloseRenderer"});
  EXPECT_FALSE(InRecentList(m_project->Folder()));
  // What the dispatcher does after every call writes nothing into the folder that is gone.
  EXPECT_NO_THROW(m_handler->ClearUndoState());
  EXPECT_NO_THROW(m_handler->OnSaveProject());
  EXPECT_FALSE(fs::exists(m_project->Folder()));
}

// The save after every call used to write the closed project's manifest without its GUID.
TEST_F(HandlerDeleteTest, AClosedProjectIsNotWrittenAgain) {
  OpenProject();
  m_handler->OnSaveProject();
  const std::string guid = Context().GetProjectGUID().GetUTF8String();
  const fs::path manifest = m_project->Folder() / "tnmanifest.xml";
  const auto text = [&manifest] {
    std::ifstream in(manifest);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = text();
  ASSERT_NE(before.find(guid), std::string::npos);
  m_handler->OnCloseProject(0);
  Controller().ChangeSwitchOver(2000, kQVTNSwitchOverPresentationOnly);
  m_handler->OnSaveProject();
  EXPECT_EQ(text(), before);
}

TEST_F(HandlerDeleteTest, AFolderThatWillNotGoIsTriedOnceMoreThenReported) {
  OpenProject();
  const QVString guid = RecordOpenProject(QVString(m_project->Folder().string()));
  QVFaultInjection::RecordCallsForTesting(true);
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 2, m_project->Folder().string());
  m_handler->OnDeleteProject(guid);
  EXPECT_TRUE(fs::exists(m_project->Folder()));
  int tries = 0;
  for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
    if (call.operation == QVFaultOperation::kFileDelete && call.path == m_project->Folder().string()) {
      ++tries;
    }
  }
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(m_notifier.calls.back(), "OnError(kQVTNProjectRenameError)");
}

TEST_F(HandlerDeleteTest, OnlyAFolderHoldingAProjectIsDeleted) {
  OpenProject();
  const fs::path notAProject = TempDir() / "Holiday";
  fs::create_directory(notAProject);
  std::ofstream(notAProject / "photo.jpg") << "x";
  QVTNCloudProject record;
  record.m_path = QVString(notAProject.string());
  record.m_name = "Holiday";
  record.m_guid = "holiday-guid";
  Controller().GetCloudService().GetModelManager().AddOrUpdateCloudProject(record);

  // A folder without a manifest, and an unknown GUID's empty path.
  for (const char* guid : {"holiday-guid", "unknown-guid"}) {
    m_notifier.calls.clear();
    m_handler->OnDeleteProject(guid);
    EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnError(kQVTNProjectRenameError)"})
        << guid;
  }
  EXPECT_TRUE(fs::exists(notAProject / "photo.jpg"));
  EXPECT_TRUE(fs::exists(m_project->Folder() / "tnmanifest.xml"));
}

// With no project open an empty GUID names nothing: it used to close the project that was
// not there and answer with an internal error about the media manifest.
TEST_F(HandlerDeleteTest, AnEmptyGuidWithNoProjectOpenIsRefusedInWords) {
  QV_EXPECT_KEY(m_handler->OnDeleteProject(""), "kQVTNNoProjectOpen");
  EXPECT_TRUE(m_notifier.calls.empty());
}

// ---- The renderer guard and live editing ----

// What plays, moves the playhead, acts at it or changes how the preview draws has nothing to
// act on before the renderer exists: refused in words, with nothing sent or started. (The
// edits of the project are taken then: the table of moments below.)
struct GuardedCall {
  const char* name;
  std::function<void(QVTNUIEventHandler&)> call;
};
QV_PRINT_CASE_NAME(GuardedCall)
const GuardedCall kGuardedCalls[] = {
    {"play", [](QVTNUIEventHandler& h) { h.OnPlay(); }},
    {"seek", [](QVTNUIEventHandler& h) { h.OnSeek(-500); }},
    {"seek_start", [](QVTNUIEventHandler& h) { h.OnSeekStart(); }},
    {"seek_end", [](QVTNUIEventHandler& h) { h.OnSeekEnd(); }},
    {"switch_over", [](QVTNUIEventHandler& h) { h.OnSwitchOver(2); }},
    {"switch_over_toggle", [](QVTNUIEventHandler& h) { h.OnSwitchoverToggle(); }},
    {"pan_zoom_preview", [](QVTNUIEventHandler& h) { h.OnPanZoomPreviewChange(true); }},
    {"refresh", [](QVTNUIEventHandler& h) { h.onRefreshVideoPlayer(); }},
};

class HandlerGuardTest : public HandlerTest, public ::testing::WithParamInterface<GuardedCall> {};

TEST_P(HandlerGuardTest, WithoutARendererIsRefusedInWordsAndChangesNothing) {
  OpenProject();
  SaveOpenProject();
  QV_EXPECT_KEY(GetParam().call(*m_handler), "kQVTNPreviewNotReady");
  EXPECT_TRUE(m_movie.names.empty());
  EXPECT_FALSE(Context().GetIsProjectDirty());
  EXPECT_EQ(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Guard, HandlerGuardTest, ::testing::ValuesIn(kGuardedCalls),
                         qvtest::CaseName());

// The branding clips are the open project's: with none open there is nothing to change,
// and nothing is written.
TEST_F(HandlerTest, ABrandingChangeWithNoProjectOpenIsRefusedInWords) {
  QV_EXPECT_KEY(m_handler->OnBrandingVideoChanged(false, "", false, "", false, ""),
                "kQVTNNoProjectOpen");
  EXPECT_TRUE(m_movie.names.empty());
}

// The renderer's own report of a moved playhead has nothing to tell without one.
TEST_F(HandlerTest, APlayheadReportWithoutARendererSendsNothing) {
  OpenProject();
  qvtest::LogCapture log;
  EXPECT_NO_THROW(m_handler->OnPlayheadChanged());
  EXPECT_TRUE(log.Contains("CanRender() NEGATIVE"));
  EXPECT_TRUE(m_movie.names.empty());
}

TEST_F(HandlerTest, ALiveKeyWithinTheToleranceOfTheLastIsNotApplied) {
  OpenProject();
  AttachFakePlayer();
  m_handler->OnPresentationPanZoomChangeStart(1000, 0, 0, 1, 2, 1.0);
  m_domHost.LiveUpdatePresentationPanZoom(0.5f, 0.25f, 2.0f);
  m_handler->OnPanZoomTimerTick(false);
  // The key at 1000 ms as the project holds it now (-1 when there is none).
  auto liveX = [this] {
    const auto& entries = Context().GetPresentationPanZoomsManager().GetEntries();
    const auto key = entries.find(QVTNPanZoomEntry(1000, kQVTNPanZoomSpeedNone, 0, 0, 1));
    return key == entries.end() ? -1.0 : static_cast<double>(key->x);
  };
  EXPECT_NEAR(liveX(), 0.5, 1e-6);
  EXPECT_EQ(m_player.calls.back(), "RefreshPanZoom(0)");

  m_player.calls.clear();
  m_domHost.LiveUpdatePresentationPanZoom(0.500004f, 0.25f, 2.0f);
  m_handler->OnPanZoomTimerTick(false);
  EXPECT_TRUE(m_player.calls.empty()) << "not applied, no refresh";
  EXPECT_NEAR(liveX(), 0.5, 1e-7);
  m_domHost.LiveUpdatePresentationPanZoom(0.6f, 0.25f, 2.0f);
  m_handler->OnPanZoomTimerTick(false);
  EXPECT_NEAR(liveX(), 0.6, 1e-6);
}

TEST_F(HandlerTest, APanZoomEndRightAfterItsStartAppliesNothingButSendsTheKeys) {
  OpenProject();
  AttachFakePlayer();
  SaveOpenProject();
  const size_t before = Context().GetPresenterPanZoomsManager().GetEntries().size();
  m_handler->OnPresenterPanZoomChangeStart(1500, 0.3, 0.3, 3, 2, 1.0);
  EXPECT_NE(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  m_handler->OnPanZoomChangeEnd();
  EXPECT_EQ(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  EXPECT_EQ(Context().GetPresenterPanZoomsManager().GetEntries().size(), before);
  EXPECT_FALSE(Context().GetIsProjectDirty());
  EXPECT_EQ(m_movie.names, std::vector<std::string>{"setPanZoomEntries"});
}

TEST_F(HandlerTest, ClearingTheRendererStopsBothLiveTimers) {
  OpenProject();
  AttachFakePlayer();
  m_handler->OnSeekStart();
  m_handler->OnPresentationPanZoomChangeStart(0, 0, 0, 1, 2, 1.0);
  ASSERT_NE(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);
  ASSERT_NE(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  m_handler->SetVideoRenderer(nullptr);
  EXPECT_EQ(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);
  EXPECT_EQ(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  // Without a renderer the toggle has no playhead to act at; an annotation is deleted
  // without its redraw.
  QV_EXPECT_KEY(m_handler->OnSwitchoverToggle(), "kQVTNPreviewNotReady");
  EXPECT_NO_THROW(m_handler->deleteAnnotation(12345));
}

TEST_F(HandlerTest, TheSeekTimerSeeksToEachNewLivePlayhead) {
  OpenProject();
  AttachFakePlayer();
  m_handler->OnSeekStart();
  m_domHost.LiveUpdatePlayhead(700);
  AdvanceUI(100);
  AdvanceUI(100);
  m_handler->OnSeekEnd();
  EXPECT_EQ(m_player.calls, (std::vector<std::string>{"BeginSeek", "Seek(700)", "EndSeek"}));
}

// The GPU warning: layouts 2 and 3 on the system's renderer lacking a feature, once, never
// while publishing.
TEST_F(HandlerTest, TheGPUWarningComesOnceForSideBySideLayouts) {
  OpenProject();
  QVTNVideoRenderer& renderer = AttachRenderer();
  static_cast<QVOpenGLRenderer&>(renderer.GetRenderer()).GetExtensionsManager()
      .m_supportedExtensions &= ~static_cast<unsigned>(kMSAA);
  for (int layout : {0, 1, 4, 5}) m_handler->OnSwitchOver(layout);
  renderer.SetStateForTesting(kQVTNVideoRendererPublishing);
  QV_EXPECT_KEY(m_handler->OnSwitchOver(2), "kQVTNPublishInProgressEditRefused");
  renderer.SetStateForTesting(kQVTNVideoRendererStopped);
  EXPECT_EQ(std::count(m_movie.names.begin(), m_movie.names.end(), "showInfoDialog"), 0);

  m_movie.Clear();
  m_handler->OnSwitchOver(3);
  m_handler->OnSwitchOver(2);
  ASSERT_EQ(std::count(m_movie.names.begin(), m_movie.names.end(), "showInfoDialog"), 1);
  const std::string& dialog = m_movie.texts[0];
  const std::string message = U8(QVTNUtils::GetStringDictionaryValue("kQVTNGPUWarningMsg"));
  ASSERT_FALSE(message.empty());
  EXPECT_NE(dialog.find("&lt;small&gt;" + message), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("&lt;/small&gt;"), std::string::npos) << dialog;
  EXPECT_EQ(std::count(m_beaconry.events.begin(), m_beaconry.events.end(),
                       "Messages/Info/GPU Warning"),
            1);
}

// ---- Edits with the real renderer ----

TEST_F(HandlerTest, ATrimSendsTheTrimsAndReloadsTheAudio) {
  OpenProject();
  AttachRenderer();
  m_callback.Clear();
  m_handler->OnTrimStartMarker(500);
  m_handler->OnTrimEndMarker(1500);
  EXPECT_EQ(m_movie.names,
            (std::vector<std::string>{"setProjectTrimEntries", "setProjectDurationTrimAdjusted"}));
  EXPECT_NE(m_movie.texts[1].find(std::to_string(m_project->DurationMS() - 1000)),
            std::string::npos)
      << m_movie.texts[1];
  AdvanceUI(200);
  EXPECT_EQ(m_callback.Count("OnAudioReloaded"), 1);
}

TEST_F(HandlerTest, ALowerThirdIsSentBack) {
  OpenProject();
  AttachRenderer();
  m_handler->OnLowerThirdEntryAdd(200, 1000, "Ada", "Speaker");
  EXPECT_EQ(m_movie.names, std::vector<std::string>{"setProjectLowerThirdEntries"});
  EXPECT_NE(m_movie.texts[0].find("Speaker"), std::string::npos);
  EXPECT_TRUE(Context().GetIsProjectDirty());
}

// What an undo sends again: every list the manifest put back holds.
const std::vector<std::string> kListsResentByUndo = {
    "setProjectSwitchOverEntries", "setProjectTrimEntries", "setProjectDurationTrimAdjusted",
    "setPanZoomEntries",           "setAnnotations",        "setProjectLowerThirdEntries",
    "setProjectTitleTextEntries"};

TEST_F(HandlerTest, UndoPutsTheManifestBackAndResendsTheEditedLists) {
  OpenProject();
  AttachFakePlayer();
  const fs::path manifest = m_project->Folder() / "tnmanifest.xml";
  const std::string before = FileBytes(manifest);
  // The dispatcher's steps after an undoable edit: snapshot, then save.
  m_handler->OnSwitchOver(5);
  m_handler->PushUndoState();
  m_handler->OnSaveProject();
  ASSERT_NE(FileBytes(manifest), before);

  m_movie.Clear();
  m_player.calls.clear();
  m_handler->OnUndo();
  EXPECT_EQ(FileBytes(manifest), before);
  EXPECT_EQ(m_movie.names, kListsResentByUndo);
  EXPECT_EQ(m_player.calls, (std::vector<std::string>{"RefreshPanZoom(1)", "RenderFrame(0)"}));
}

// An undo whose earlier manifest no longer reads (cut short by another program since it was
// kept) is refused naming the damaged file and leaves the project as it was: the manifest and
// the undo step on disk byte for byte, the edit in the editor. It used to leave the damaged
// manifest in the project's place.
TEST_F(HandlerTest, AnUndoToADamagedManifestLeavesTheProjectAsItWas) {
  OpenProject();
  AttachFakePlayer();
  const fs::path manifest = m_project->Folder() / "tnmanifest.xml";
  const fs::path step = m_project->Folder() / "tnmanifest0.xml";
  m_handler->OnSwitchOver(5);
  m_handler->PushUndoState();
  m_handler->OnSaveProject();
  const std::string saved = FileBytes(manifest);
  const std::string cut = FileBytes(step).substr(0, 100);
  std::ofstream(step, std::ios::binary | std::ios::trunc) << cut;

  QV_EXPECT_KEY(m_handler->OnUndo(), "kQVTNExceptionManifestFileParseError");
  EXPECT_EQ(FileBytes(manifest), saved);
  EXPECT_EQ(FileBytes(step), cut);
  m_handler->OnSaveProject();
  EXPECT_EQ(FileBytes(manifest), saved) << "the editor holds the edit";
}

struct UndoNameCase {
  const char* name;
  const char* call;
  bool undoable;
  bool clearing;
};
QV_PRINT_CASE_NAME(UndoNameCase)
const UndoNameCase kUndoNames[] = {
    {"switch_over", "OnSwitchOverPipLeft", true, false},
    {"pan_zoom_end", "OnPresenterPanZoomChangeEnd", true, false},
    {"annotation", "deleteAnnotation", true, false},
    {"title_added", "OnTitleTextEntryAdd", true, false},
    {"title_changed", "OnTitleTextEntryUpdate", true, false},
    {"lower_third_deleted", "OnLowerThirdEntryDelete", true, false},
    // Captions live in their own file, which the snapshot does not hold.
    {"caption_added_clears", "OnClosedCaptionAdd", false, true},
    {"toggle_clears", "OnSwitchoverToggle", false, true},
    {"trim_update_start_clears", "OnTrimUpdateStart", false, true},
    {"unknown_name_clears", "NoSuchCall", false, true},
    {"undo_keeps", "OnUndo", false, false},
    {"stop_keeps", "OnStop", false, false},
};

class HandlerUndoNameTest : public ::testing::TestWithParam<UndoNameCase> {};

TEST_P(HandlerUndoNameTest, ListsTheCall) {
  EXPECT_EQ(QVTNUIEventHandler::IsUndoableCall(GetParam().call), GetParam().undoable);
  EXPECT_EQ(QVTNUIEventHandler::IsUndoClearingCall(GetParam().call), GetParam().clearing);
}

INSTANTIATE_TEST_SUITE_P(Undo, HandlerUndoNameTest, ::testing::ValuesIn(kUndoNames),
                         qvtest::CaseName());

// ---- Through the dispatcher, on a real project ----

// The UI's calls into the dispatcher over the opened project and the system's renderer.
class DispatchedEditTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    OpenProject();
    AttachRenderer();
    SaveOpenProject();
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
    m_movie.Clear();
  }
  void TearDown() override {
    m_dispatcher.reset();
    HandlerTest::TearDown();
  }

  std::string Dispatch(const std::string& name, const std::vector<QVVariant>& values = {}) {
    return qvtest::Dispatch(*m_dispatcher, name, values);
  }
  fs::path Manifest() const { return m_project->Folder() / "tnmanifest.xml"; }
  fs::path Snapshot() const { return m_project->Folder() / "tnmanifest0.xml"; }
  // The project folder as the project loader reads it now, beside the open project.
  std::unique_ptr<QVTNProjectLoader> LoadFromDisk() {
    auto loader = std::make_unique<QVTNProjectLoader>(m_project->Context());
    loader->Load();
    return loader;
  }
  std::string SwitchOversOnDisk() {
    QVTNSwitchOverEntrySet entries;
    LoadFromDisk()->ReadSwitchOvers(entries);
    std::string text;
    for (const auto& entry : entries) {
      text += std::to_string(entry.m_timeMs) + ":" + std::to_string(entry.m_type) + " ";
    }
    return text;
  }

  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
};


TEST_F(DispatchedEditTest, ASwitchOverIsSnapshotAndSavedThenUndoneAndRedone) {
  const std::string before = FileBytes(Manifest());
  const std::string switchOversBefore = SwitchOversOnDisk();

  ASSERT_EQ(Dispatch("OnSwitchOverPipRight", {QVVariant(0)}), kSuccessReply);
  EXPECT_EQ(FileBytes(Snapshot()), before) << "the snapshot holds the state before the edit";
  const std::string edited = FileBytes(Manifest());
  EXPECT_NE(edited, before) << "saved at once";
  EXPECT_EQ(SwitchOversOnDisk(), "0:5 ");
  EXPECT_FALSE(Context().GetIsProjectDirty());

  m_movie.Clear();
  ASSERT_EQ(Dispatch("OnUndo"), kSuccessReply);
  EXPECT_EQ(FileBytes(Manifest()), before);
  EXPECT_EQ(SwitchOversOnDisk(), switchOversBefore);
  EXPECT_EQ(m_movie.names, kListsResentByUndo);
  // The project in memory follows the manifest put back.
  EXPECT_EQ(Context().GetSwitchOverEntries().begin()->m_type,
            kQVTNSwitchOverSideBySideLeft);

  ASSERT_EQ(Dispatch("OnUndo"), kSuccessReply);
  EXPECT_EQ(FileBytes(Manifest()), edited) << "a second undo brings the switch-over back";
  EXPECT_EQ(SwitchOversOnDisk(), "0:5 ");
}

// A title or lower third to change or delete is named by its start: the second Delete of a
// double click, or a start no entry has, is refused in words and changes nothing; the entry
// after it stays. The place in the list the page used to send deleted that next entry, and
// failed as an internal error at -1.
TEST_F(DispatchedEditTest, ATextEntryGoneOrNeverThereIsRefusedInWords) {
  const auto title = [](int start, const char* text) {
    return std::vector<QVVariant>{QVVariant(start), QVVariant(1000), QVVariant(text), QVVariant(4)};
  };
  const auto lowerThird = [](int start, const char* name) {
    return std::vector<QVVariant>{QVVariant(start), QVVariant(1000), QVVariant(name),
                                  QVVariant("Speaker")};
  };
  ASSERT_EQ(Dispatch("OnTitleTextEntryAdd", title(200, "First")), kSuccessReply);
  ASSERT_EQ(Dispatch("OnTitleTextEntryAdd", title(2000, "Second")), kSuccessReply);
  ASSERT_EQ(Dispatch("OnLowerThirdEntryAdd", lowerThird(200, "Ada")), kSuccessReply);
  ASSERT_EQ(Dispatch("OnLowerThirdEntryAdd", lowerThird(3000, "Bea")), kSuccessReply);
  ASSERT_EQ(Dispatch("OnTitleTextEntryDelete", {QVVariant(200)}), kSuccessReply);
  ASSERT_EQ(Dispatch("OnLowerThirdEntryDelete", {QVVariant(200)}), kSuccessReply);
  const std::string manifest = FileBytes(Manifest());
  const auto changed = [](int oldStart, std::vector<QVVariant> values) {
    values.insert(values.begin(), QVVariant(oldStart));
    return values;
  };
  struct Row {
    const char* call;
    std::vector<QVVariant> values;
    const char* key;
  };
  const Row rows[] = {
      {"OnTitleTextEntryDelete", {QVVariant(200)}, "kQVTNTitleGone"},
      {"OnTitleTextEntryDelete", {QVVariant(0)}, "kQVTNTitleGone"},
      {"OnTitleTextEntryDelete", {QVVariant(-1)}, "kQVTNTitleGone"},
      {"OnTitleTextEntryUpdate", changed(9999, title(500, "Changed")), "kQVTNTitleGone"},
      {"OnLowerThirdEntryDelete", {QVVariant(200)}, "kQVTNLowerThirdGone"},
      {"OnLowerThirdEntryDelete", {QVVariant(-1)}, "kQVTNLowerThirdGone"},
      {"OnLowerThirdEntryUpdate", changed(0, lowerThird(500, "Changed")), "kQVTNLowerThirdGone"},
  };
  for (const Row& row : rows) {
    m_notifier.calls.clear();
    EXPECT_EQ(Dispatch(row.call, row.values), "<string>failure</string>") << row.call;
    EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(" + std::string(row.key) + ")"})
        << row.call;
    EXPECT_EQ(FileBytes(Manifest()), manifest) << row.call << " changed the project";
    const std::string words = U8(QVTNUtils::GetStringDictionaryValue(QVString(row.key)));
    EXPECT_NE(words, row.key) << "a key with words";
  }
  const auto held = [](const QVTNGenericTextEntrySet& entries) {
    std::string text;
    for (const auto& entry : entries) {
      text += std::to_string(entry.startTimeMS) + U8(entry.m_textStrings.front()) + ";";
    }
    return text;
  };
  EXPECT_EQ(held(Context().GetTitleTextEntries()), "2000Second;");
  EXPECT_EQ(held(Context().GetLowerThirdEntries()), "3000Bea;");
}

TEST_F(DispatchedEditTest, AToggleAfterAnEditLeavesNothingToUndo) {
  ASSERT_EQ(Dispatch("OnSwitchOverPipLeft", {QVVariant(0)}), kSuccessReply);
  ASSERT_TRUE(fs::exists(Snapshot()));
  ASSERT_EQ(Dispatch("OnSwitchoverToggle"), kSuccessReply);
  EXPECT_FALSE(fs::exists(Snapshot()));
  const std::string afterToggle = FileBytes(Manifest());

  m_movie.Clear();
  ASSERT_EQ(Dispatch("OnUndo"), kSuccessReply);
  EXPECT_EQ(FileBytes(Manifest()), afterToggle);
  EXPECT_EQ(SwitchOversOnDisk(), "0:4 ") << "the edit stays";
  EXPECT_EQ(Context().GetSwitchOverEntries().begin()->m_type, kQVTNSwitchOverPIPLeft);
}

// Each edit is on disk, whole, as soon as it is answered: the project loader reads it from
// the folder while the project is still open, as a process killed right then would leave it.
struct DispatchedCall {
  std::string name;
  std::vector<QVVariant> values;
};
struct SavedEditCase {
  const char* name;
  std::vector<DispatchedCall> calls;
  // What the loader reads of the edited part.
  std::function<std::string(const QVTNProjectLoader&)> read;
  const char* expected;
};
QV_PRINT_CASE_NAME(SavedEditCase)

std::string ReadTrims(const QVTNProjectLoader& loader) {
  QVTNTrimEntrySet entries;
  loader.ReadTrims(entries);
  std::string text;
  for (const auto& entry : entries) {
    text += std::to_string(entry.startTimeMS) + "+" + std::to_string(entry.durationMS) + " ";
  }
  return text;
}

// Lower thirds or title texts as "start+length line line;".
std::string TextEntries(const QVTNGenericTextEntrySet& entries) {
  std::string text;
  for (const auto& entry : entries) {
    text += std::to_string(entry.startTimeMS) + "+" + std::to_string(entry.durationMS);
    for (const QVString& line : entry.m_textStrings) text += " " + U8(line);
    text += ";";
  }
  return text;
}

std::string ReadLowerThirds(const QVTNProjectLoader& loader) {
  QVTNGenericTextEntrySet entries;
  loader.ReadLowerThirds(entries);
  return TextEntries(entries);
}

// The pan-zoom keys of one picture as "time:x,y,zoom " ("prtn_pan_zooms" the presentation's,
// "prtr_pan_zooms" the presenter's).
std::string ReadPanZoomKeys(const QVTNProjectLoader& loader, const char* element) {
  QVTNPanZoomEntrySet entries;
  loader.ReadPanZooms(element, entries);
  std::string text;
  for (const auto& entry : entries) {
    char key[96];
    std::snprintf(key, sizeof(key), "%d:%.2f,%.2f,%.2f ", entry.time,
                  static_cast<double>(entry.x), static_cast<double>(entry.y),
                  static_cast<double>(entry.zoom));
    text += key;
  }
  return text;
}

std::string ReadPresentationKeys(const QVTNProjectLoader& loader) {
  return ReadPanZoomKeys(loader, "prtn_pan_zooms");
}

const SavedEditCase kSavedEdits[] = {
    {"switch_over",
     {{"OnSwitchOverPipLeft", {QVVariant(0)}}},
     [](const QVTNProjectLoader& loader) {
       QVTNSwitchOverEntrySet entries;
       loader.ReadSwitchOvers(entries);
       if (entries.empty()) return std::string("none");
       return std::to_string(entries.size()) + "x" + std::to_string(entries.begin()->m_type);
     },
     "1x4"},
    {"trim_pair",
     {{"OnTrimStartMarker", {QVVariant(500)}}, {"OnTrimEndMarker", {QVVariant(1500)}}},
     ReadTrims,
     "500+1000 "},
    {"lower_third",
     {{"OnLowerThirdEntryAdd",
       {QVVariant(200), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")}}},
     ReadLowerThirds,
     "200+1000 Ada Speaker;"},
    {"pan_zoom",
     {{"OnPresentationPanZoomChange",
       {QVVariant(1000), QVVariant(0.5), QVVariant(0.25), QVVariant(2), QVVariant(2),
        QVVariant(1)}}},
     ReadPresentationKeys,
     "1000:0.50,0.25,2.00 "},
};

class DispatchedSaveTest : public DispatchedEditTest,
                           public ::testing::WithParamInterface<SavedEditCase> {};

TEST_P(DispatchedSaveTest, TheManifestOnDiskOpensWithTheEditRightAfterItsAnswer) {
  const SavedEditCase& row = GetParam();
  ASSERT_NE(row.read(*LoadFromDisk()), row.expected) << "not in the project before";
  for (const DispatchedCall& call : row.calls) {
    ASSERT_EQ(Dispatch(call.name, call.values), kSuccessReply) << call.name;
  }
  EXPECT_EQ(row.read(*LoadFromDisk()), row.expected);
  EXPECT_FALSE(Context().GetIsProjectDirty());
}

INSTANTIATE_TEST_SUITE_P(Edits, DispatchedSaveTest, ::testing::ValuesIn(kSavedEdits),
                         qvtest::CaseName());

// A text or name the project could not store as it is, sent as the page's calls are (a NUL
// as the character reference a crafted call carries), is refused in words and changes
// nothing: titles and lower thirds used to be stored without those characters ("lt\uFFFE"
// as "lt"), and a name was cut at a NUL (renamed to "t").
struct UnstorableCallCase {
  const char* name;
  const char* call;
  std::vector<std::string> members;  // the XML of each value
  const char* key;
};
QV_PRINT_CASE_NAME(UnstorableCallCase)
const char* const kTextNotStorable = "kQVTNTextNotStorable";
const UnstorableCallCase kUnstorableCalls[] = {
    {"title_fffe", "OnTitleTextEntryAdd",
     {"<number>1000</number>", "<number>1000</number>", "<string>t&#xFFFE;</string>",
      "<number>4</number>"},
     kTextNotStorable},
    {"title_nul", "OnTitleTextEntryAdd",
     {"<number>1000</number>", "<number>1000</number>", "<string>t&#x0;ext</string>",
      "<number>4</number>"},
     kTextNotStorable},
    {"title_update_ffff", "OnTitleTextEntryUpdate",
     {"<number>0</number>", "<number>1000</number>", "<number>1000</number>",
      "<string>t\xEF\xBF\xBF</string>", "<number>4</number>"},
     kTextNotStorable},
    {"lower_third_fffe", "OnLowerThirdEntryAdd",
     {"<number>1000</number>", "<number>1000</number>", "<string>lt&#xFFFE;</string>",
      "<string>Speaker</string>"},
     kTextNotStorable},
    {"lower_third_second_line_ffff", "OnLowerThirdEntryAdd",
     {"<number>1000</number>", "<number>1000</number>", "<string>Ada</string>",
      "<string>Spea&#xFFFF;ker</string>"},
     kTextNotStorable},
    {"lower_third_update_control", "OnLowerThirdEntryUpdate",
     {"<number>0</number>", "<number>1000</number>", "<number>1000</number>",
      "<string>Ada&#x1;</string>", "<string>Speaker</string>"},
     kTextNotStorable},
    {"rename_nul", "OnRenameProject", {"<string>t&#x0;ext</string>", "<true/>"},
     "kQVTNProjectNameInvalidError"},
};

class DispatchedUnstorableTest : public DispatchedEditTest,
                                 public ::testing::WithParamInterface<UnstorableCallCase> {};

TEST_P(DispatchedUnstorableTest, IsRefusedInWordsAndChangesNothing) {
  const UnstorableCallCase& row = GetParam();
  const std::string manifest = FileBytes(Manifest());
  const auto folders = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TempDir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = folders();
  std::string text = "<invoke name=\"" + std::string(row.call) +
                     "\" returntype=\"xml\"><arguments><array>";
  for (size_t i = 0; i < row.members.size(); ++i) {
    text += "<property id=\"" + std::to_string(i) + "\">" + row.members[i] + "</property>";
  }
  text += "</array></arguments></invoke>";
  m_notifier.calls.clear();
  QVString reply;
  m_dispatcher->Call(QVGQFunctionArgumentList(QVString(text)), reply);

  EXPECT_EQ(U8(reply), "<string>failure</string>");
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(" + std::string(row.key) + ")"});
  EXPECT_EQ(FileBytes(Manifest()), manifest);
  EXPECT_EQ(folders(), before);
}

INSTANTIATE_TEST_SUITE_P(Calls, DispatchedUnstorableTest, ::testing::ValuesIn(kUnstorableCalls),
                         qvtest::CaseName());

// ---- Texts a frame shows ----

// A text of the widest characters (each estimated at the font's full size), `length` units.
QVString WideText(size_t length) { return QVString(std::u16string(length, u'\u3042')); }

// Every call that brings a text a frame shows keeps it whole at the longest a frame draws
// (and the frame drawn after it shows no error), and refuses it in words one unit past
// that, changing nothing. An update acts on the entry its row adds first.
struct DrawnTextCallCase {
  const char* name;
  std::vector<std::pair<const char*, std::vector<QVVariant>>> before;  // calls made first
  const char* call;
  std::vector<QVVariant> values;
  size_t member;  // the member that carries the long text
  const QVTNGenericTextEntrySet& (IQVTNContext::*entries)() const;
  size_t field;  // the entry's text that holds it
};
QV_PRINT_CASE_NAME(DrawnTextCallCase)
const DrawnTextCallCase kDrawnTextCalls[] = {
    {"title_add", {}, "OnTitleTextEntryAdd",
     {QVVariant(1000), QVVariant(1000), QVVariant("T"), QVVariant(5)}, 2,
     &IQVTNContext::GetTitleTextEntries, 0},
    {"title_update",
     {{"OnTitleTextEntryAdd", {QVVariant(1000), QVVariant(1000), QVVariant("T"), QVVariant(5)}}},
     "OnTitleTextEntryUpdate",
     {QVVariant(1000), QVVariant(1000), QVVariant(1000), QVVariant("T"), QVVariant(9)}, 3,
     &IQVTNContext::GetTitleTextEntries, 0},
    {"lower_third_add_name", {}, "OnLowerThirdEntryAdd",
     {QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")}, 2,
     &IQVTNContext::GetLowerThirdEntries, 0},
    {"lower_third_add_role", {}, "OnLowerThirdEntryAdd",
     {QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")}, 3,
     &IQVTNContext::GetLowerThirdEntries, 1},
    {"lower_third_update_role",
     {{"OnLowerThirdEntryAdd",
       {QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")}}},
     "OnLowerThirdEntryUpdate",
     {QVVariant(1000), QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")}, 4,
     &IQVTNContext::GetLowerThirdEntries, 1},
    {"caption_add", {}, "OnClosedCaptionAdd",
     {QVVariant(0), QVVariant(500), QVVariant(1000), QVVariant("Words"), QVVariant(1)}, 3,
     &IQVTNContext::GetClosedCaptionEntries, 0},
    {"caption_update",
     {{"OnClosedCaptionAdd",
       {QVVariant(0), QVVariant(500), QVVariant(1000), QVVariant("Words"), QVVariant(1)}}},
     "OnClosedCaptionUpdate",
     {QVVariant(500), QVVariant(500), QVVariant(1000), QVVariant("Words"), QVVariant(1),
      QVVariant(true)},
     3, &IQVTNContext::GetClosedCaptionEntries, 0},
};

class DispatchedDrawnTextTest : public DispatchedEditTest,
                                public ::testing::WithParamInterface<DrawnTextCallCase> {};

TEST_P(DispatchedDrawnTextTest, IsKeptWholeAtTheLimitAndRefusedInWordsPastIt) {
  const DrawnTextCallCase& row = GetParam();
  for (const auto& [name, values] : row.before) ASSERT_EQ(Dispatch(name, values), kSuccessReply);
  const QVTNGenericTextEntrySet before = (Context().*row.entries)();
  const std::string manifest = FileBytes(Manifest());
  const std::string captions = FileBytes(m_project->Folder() / "ClosedCaption.txt");

  std::vector<QVVariant> values = row.values;
  values[row.member] = QVVariant(WideText(kQVTNLongestDrawnText + 1));
  m_notifier.calls.clear();
  EXPECT_EQ(Dispatch(row.call, values), "<string>failure</string>");
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(kQVTNTextTooLong)"});
  EXPECT_EQ((Context().*row.entries)(), before);
  EXPECT_EQ(FileBytes(Manifest()), manifest);
  EXPECT_EQ(FileBytes(m_project->Folder() / "ClosedCaption.txt"), captions);

  values[row.member] = QVVariant(WideText(kQVTNLongestDrawnText));
  m_notifier.calls.clear();
  ASSERT_EQ(Dispatch(row.call, values), kSuccessReply);
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{});
  const QVTNGenericTextEntrySet& after = (Context().*row.entries)();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->m_textStrings.at(row.field), WideText(kQVTNLongestDrawnText));
  // A frame that shows it.
  m_renderer->Seek(1200);
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Calls, DispatchedDrawnTextTest, ::testing::ValuesIn(kDrawnTextCalls),
                         qvtest::CaseName());

// A project file or caption file holding a text longer than a frame draws (which older
// versions kept) does not bring it to a frame: the project is refused, naming the entry and
// the text's length; the caption is left out, its line named. At the limit both are taken.
TEST_F(DispatchedEditTest, FilesWithTextsLongerThanAFrameDrawsAreRefusedOrLeftOutInWords) {
  const std::string manifest = FileBytes(Manifest());
  const std::string tooLong = U8(WideText(kQVTNLongestDrawnText + 1));
  const std::string longest = U8(WideText(kQVTNLongestDrawnText));
  const auto withEntries = [&](const std::string& title, const std::string& role) {
    std::string text = manifest;
    const size_t end = text.rfind("</lecture_data>");
    text.insert(end, "<title_texts><title_text_entry startTimeMS=\"1000\" durationMS=\"1000\" "
                     "title_text=\"" + title + "\" position=\"5\"/></title_texts>"
                     "<lower_thirds><lower_third_entry startTimeMS=\"3000\" durationMS=\"1000\" "
                     "title_text=\"Ada\" sub_title_text=\"" + role + "\"/></lower_thirds>");
    return text;
  };
  const std::string folder = m_project->Folder().string();
  for (const auto& [title, role, named] :
       {std::tuple{tooLong, std::string("Speaker"), "The title starting at 1000 ms holds 1001"},
        std::tuple{std::string("T"), tooLong, "The lower third starting at 3000 ms holds 1001"}}) {
    const std::string text = withEntries(title, role);
    qvtest::WriteFileBytes(Manifest(), text);
    QVTN& reopening = NewController();
    QV_EXPECT_KEY_DETAIL(reopening.OpenProject(QVString(folder)),
                         "kQVTNExceptionManifestFileCorrupt", named);
    EXPECT_EQ(FileBytes(Manifest()), text) << "the file is left as it is";
  }

  qvtest::WriteFileBytes(Manifest(), withEntries(longest, longest));
  qvtest::WriteFileBytes(m_project->Folder() / "ClosedCaption.txt",
                         "500\t1500\t" + tooLong + "\t1\n2000\t2500\t" + longest + "\t1\n");
  QVTN& opening = NewController();
  opening.OpenProject(QVString(folder));
  const fs::path captionFile = m_project->Folder() / "ClosedCaption.txt";
  ASSERT_TRUE(opening.OnProcessProjectCCFile(QVString(captionFile.string())));
  const IQVTNContext& opened = opening.GetContext();
  ASSERT_EQ(opened.GetTitleTextEntries().size(), 1u);
  EXPECT_EQ(opened.GetTitleTextEntries().begin()->m_textStrings[0], WideText(kQVTNLongestDrawnText));
  ASSERT_EQ(opened.GetLowerThirdEntries().size(), 1u);
  EXPECT_EQ(opened.GetLowerThirdEntries().begin()->m_textStrings[1],
            WideText(kQVTNLongestDrawnText));
  ASSERT_EQ(opened.GetClosedCaptionEntries().size(), 1u);
  EXPECT_EQ(opened.GetClosedCaptionEntries().begin()->startTimeMS, 2000);
  const std::vector<QVTNException> leftOut = opening.TakeCaptionLinesLeftOut();
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(U8(leftOut[0].GetReason()), "kQVTNCaptionLinesLeftOut");
  EXPECT_NE(U8(leftOut[0].GetDetail())
                .find("line 1 has a text longer than the 1000 characters a frame draws"),
            std::string::npos)
      << U8(leftOut[0].GetDetail());
}

// ---- Times and other values at their edges ----

// Every time a call of the page or a field of the project file carries, at -2^31, -1, one
// past the longest talk and 2^31 - 1: a call is refused in words before it runs and changes
// nothing; a project file is refused as damaged, naming the value. Such times reached the
// timeline's sums (a pan-zoom key at -2^31 then an edit, a trim ending at 2^31 - 1) and
// overflowed them. A call's time that places something past the project's end, and a
// pan-zoom key's speed outside the speed codes, are refused the same way: a key of speed
// 2^31 - 1 failed every frame near it and overflowed the publish.
struct TimeCase {
  std::string name;
  std::string call;  // empty: a field of the project file
  std::vector<QVVariant> values;
  // For a file field: XML added to the manifest's root, or `attribute` set to `value`.
  std::string xml;
  std::string attribute;
  std::string value;  // as written, and named in the words
  // For a call: the refusal's key, and what its detail says.
  std::string key = "kQVTNTimeOutsideTheTalk";
  std::string says;
};
QV_PRINT_CASE_NAME(TimeCase)

struct EdgeTime {
  const char* label;
  double value;
  const char* text;
};
const EdgeTime kEdgeTimes[] = {
    {"minus_2_31", -2147483648.0, "-2147483648"},
    {"minus_1", -1.0, "-1"},
    {"longest_talk_plus_1", 360000001.0, "360000001"},
    {"int_max", 2147483647.0, "2147483647"},
};
// The page sends numbers, which may lie past every int: a pan-zoom key sent so was made a
// key at 2^31 - 1 or -2^31, and the next pan-zoom edit or publish overflowed (found by the
// call fuzzer).
const EdgeTime kPastIntTimes[] = {
    {"1e300", 1e300, "1e+300"},
    {"minus_2_31_minus_1", -2147483649.0, "-2147483649"},
    {"not_a_number", std::nan(""), "not a number"},
};
// The test project is 4 s long: a time within the talk but past it places nothing.
const EdgeTime kPastTheProject[] = {
    {"project_plus_1", 4001.0, "4001"},
    {"100_hours", 360000000.0, "360000000"},
};
// A pan-zoom key's speed is one of the codes 0 to 5.
const std::pair<const char*, QVVariant> kWrongSpeeds[] = {
    {"minus_2_31_minus_1", QVVariant(-2147483649.0)}, {"minus_1", QVVariant(-1)},
    {"6", QVVariant(6)},
    {"10", QVVariant(10)},
    {"2_31", QVVariant(2147483648.0)},
    {"1e300", QVVariant(1e300)},
    {"not_a_number", QVVariant(std::nan(""))},
    {"fraction", QVVariant(1.5)},
    {"empty_text", QVVariant("")},
    {"digits_as_text", QVVariant("2")},
};

std::vector<TimeCase> TimeCases() {
  struct CallSpec {
    const char* name;
    std::vector<QVVariant> values;
    std::vector<size_t> times;  // the members that carry a time or a length
    bool pastInt = false;       // also sent numbers past every int (kPastIntTimes)
    // The members that place something in the project (kPastTheProject).
    std::vector<size_t> placed = {};
  };
  const auto panZoom = [] {
    return std::vector<QVVariant>{QVVariant(1000), QVVariant(0.5), QVVariant(0.5),
                                  QVVariant(2),    QVVariant(2),   QVVariant(1)};
  };
  const std::vector<CallSpec> calls = {
      {"OnReadyForCapture",
       {QVVariant(1000), QVVariant(true), QVVariant(""), QVVariant(""), QVVariant(false)},
       {0}},
      // A seek before the start goes to the start (SeeksBeforeTheStartGoToTheStart).
      {"OnSeek", {QVVariant(1000)}, {0}, true},
      {"OnTrimStartMarker", {QVVariant(1000)}, {0}, false, {0}},
      {"OnTrimEndMarker", {QVVariant(1000)}, {0}, false, {0}},
      {"OnTrimEntryDelete", {QVVariant(1000)}, {0}},
      {"OnTrimUpdateEnd", {QVVariant(500), QVVariant(1000), QVVariant(600)}, {0, 1, 2}, false,
       {1}},
      {"OnSwitchOverPipLeft", {QVVariant(1000)}, {0}, false, {0}},
      {"OnPresentationPanZoomChange", panZoom(), {0}, true, {0}},
      {"OnPresentationPanZoomChangeStart", panZoom(), {0}, true, {0}},
      {"OnPresenterPanZoomChange", panZoom(), {0}, true, {0}},
      {"OnPresenterPanZoomChangeStart", panZoom(), {0}, true, {0}},
      {"OnLowerThirdEntryAdd",
       {QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")},
       {0, 1}, false, {0}},
      {"OnLowerThirdEntryUpdate",
       {QVVariant(0), QVVariant(1000), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")},
       {1, 2}, false, {1}},
      {"OnTitleTextEntryAdd",
       {QVVariant(1000), QVVariant(1000), QVVariant("Title"), QVVariant(4)},
       {0, 1}, false, {0}},
      {"OnTitleTextEntryUpdate",
       {QVVariant(0), QVVariant(1000), QVVariant(1000), QVVariant("Title"), QVVariant(4)},
       {1, 2}, false, {1}},
      // A caption's start counts in the recordings' time, which never passes the project's.
      {"OnClosedCaptionAdd",
       {QVVariant(0), QVVariant(1000), QVVariant(1000), QVVariant("Words"), QVVariant(1)},
       {1, 2}, false, {1}},
      {"OnClosedCaptionUpdate",
       {QVVariant(0), QVVariant(1000), QVVariant(1000), QVVariant("Words"), QVVariant(1),
        QVVariant(false)},
       {1, 2}, false, {1}},
  };
  // "%" stands for the value.
  struct FieldSpec {
    const char* name;
    const char* xml;
    const char* attribute;
  };
  const std::vector<FieldSpec> fields = {
      {"trigger_time", "<triggers><trigger time=\"%\" name=\"t\" type=\"0\"/></triggers>", ""},
      {"switch_over_time",
       "<switchovers><switch_over_entry type=\"0\" time=\"%\"/></switchovers>", ""},
      {"trim_start", "<trims><trim_entry startTimeMS=\"%\" durationMS=\"600\"/></trims>", ""},
      {"trim_length", "<trims><trim_entry startTimeMS=\"1000\" durationMS=\"%\"/></trims>", ""},
      {"presentation_key_time",
       "<prtn_pan_zooms><pan_zooms_entry time=\"%\" x=\"0.5\" y=\"0.5\" zoom=\"2\" "
       "speed=\"2\"/></prtn_pan_zooms>",
       ""},
      {"presenter_key_time",
       "<prtr_pan_zooms><pan_zooms_entry time=\"%\" x=\"0.5\" y=\"0.5\" zoom=\"2\" "
       "speed=\"2\"/></prtr_pan_zooms>",
       ""},
      {"lower_third_start",
       "<lower_thirds><lower_third_entry startTimeMS=\"%\" durationMS=\"1000\" "
       "title_text=\"Ada\" sub_title_text=\"Speaker\"/></lower_thirds>",
       ""},
      {"lower_third_length",
       "<lower_thirds><lower_third_entry startTimeMS=\"1000\" durationMS=\"%\" "
       "title_text=\"Ada\" sub_title_text=\"Speaker\"/></lower_thirds>",
       ""},
      {"title_start",
       "<title_texts><title_text_entry startTimeMS=\"%\" durationMS=\"1000\" "
       "title_text=\"T\" position=\"4\"/></title_texts>",
       ""},
      {"title_length",
       "<title_texts><title_text_entry startTimeMS=\"1000\" durationMS=\"%\" "
       "title_text=\"T\" position=\"4\"/></title_texts>",
       ""},
      {"playhead", "", "playhead"},
      {"opening_clip_length", "", "beginBrandVideoDurationMS"},
      {"closing_clip_length", "", "endBrandVideoDurationMS"},
  };
  const auto substituted = [](std::string text, const std::string& value) {
    const size_t at = text.find('%');
    if (at != std::string::npos) text.replace(at, 1, value);
    return text;
  };
  std::vector<TimeCase> rows;
  for (const CallSpec& call : calls) {
    for (size_t member : call.times) {
      std::vector<EdgeTime> edges(std::begin(kEdgeTimes), std::end(kEdgeTimes));
      if (call.pastInt) {
        edges.insert(edges.end(), std::begin(kPastIntTimes), std::end(kPastIntTimes));
      }
      for (const EdgeTime& edge : edges) {
        if (std::string(call.name) == "OnSeek" && edge.value < 0) continue;
        TimeCase row;
        row.name = std::string(call.name) + "_" + std::to_string(member) + "_" + edge.label;
        row.call = call.name;
        row.values = call.values;
        row.values[member] = QVVariant(edge.value);
        row.says = edge.text;
        rows.push_back(row);
      }
    }
    for (size_t member : call.placed) {
      for (const EdgeTime& edge : kPastTheProject) {
        TimeCase row;
        row.name = std::string(call.name) + "_" + std::to_string(member) + "_" + edge.label;
        row.call = call.name;
        row.values = call.values;
        row.values[member] = QVVariant(edge.value);
        row.key = "kQVTNTimePastTheProject";
        row.says = std::string("The time ") + edge.text +
                   " ms lies past the end of the project, which is 4000 ms long.";
        rows.push_back(row);
      }
    }
    // A pan-zoom key's speed is member 4.
    if (std::string(call.name).find("PanZoom") == std::string::npos) continue;
    for (const auto& [label, speed] : kWrongSpeeds) {
      TimeCase row;
      row.name = std::string(call.name) + "_speed_" + label;
      row.call = call.name;
      row.values = call.values;
      row.values[4] = speed;
      row.key = "kQVTNCallValueNotTaken";
      const std::string shown = speed.Type() == QVVariant::kQVVT_String
                                    ? "the text \"" + U8(speed.GetString()) + "\""
                                    : std::isnan(speed.GetDouble()) ? "not a number"
                                                                    : U8(speed.GetString());
      row.says = call.name + std::string(": value 5 of 6 is ") + shown +
                 "; it must be a pan-zoom speed from 0 to 5.";
      rows.push_back(row);
    }
  }
  // A time is sent as a number: a text is not read as one, however it starts.
  const std::vector<std::tuple<const char*, DispatchedCall, const char*>> texts = {
      {"trim_start_with_a_space", {"OnTrimStartMarker", {QVVariant(" 9000")}},
       "OnTrimStartMarker: value 1 of 1 is the text \" 9000\"; it must be a time in ms."},
      {"seek_with_an_exponent", {"OnSeek", {QVVariant("1e3")}},
       "OnSeek: value 1 of 1 is the text \"1e3\"; it must be a time in ms."},
      {"title_length_with_letters",
       {"OnTitleTextEntryAdd",
        {QVVariant(1000), QVVariant("20000abc"), QVVariant("Title"), QVVariant(4)}},
       "OnTitleTextEntryAdd: value 2 of 4 is the text \"20000abc\"; it must be a length in ms."},
      {"lower_third_start_empty",
       {"OnLowerThirdEntryAdd", {QVVariant(""), QVVariant(1000), QVVariant("A"), QVVariant("B")}},
       "OnLowerThirdEntryAdd: value 1 of 4 is the text \"\"; it must be a time in ms."},
  };
  for (const auto& [label, call, says] : texts) {
    TimeCase row;
    row.name = std::string("text_") + label;
    row.call = call.name;
    row.values = call.values;
    row.key = "kQVTNCallValueNotTaken";
    row.says = says;
    rows.push_back(row);
  }
  for (const FieldSpec& field : fields) {
    for (const EdgeTime& edge : kEdgeTimes) {
      TimeCase row;
      row.name = std::string("file_") + field.name + "_" + edge.label;
      row.xml = substituted(field.xml, edge.text);
      row.attribute = field.attribute;
      row.value = edge.text;
      rows.push_back(row);
    }
  }
  // Annotations count in 100 ns and read no sign: past the talk, and sums that wrap.
  const char* annotation =
      "<annotations><annotation_entry annotation_left=\"0\" annotation_top=\"0\" "
      "annotation_bottom=\"1\" annotation_right=\"1\" annotation_timestamp=\"%\" "
      "annotation_duration=\"%\" annotation_direction=\"0\"/></annotations>";
  const std::vector<std::tuple<const char*, const char*, const char*>> annotations = {
      {"time_past_the_talk", "3600000000001", "0"},
      {"time_of_the_largest_number", "18446744073709551615", "0"},
      {"ending_past_the_talk", "10000000", "3600000000000"},
      {"length_that_wraps_the_sum", "10000000", "18446744073709551615"},
  };
  for (const auto& [label, timestamp, duration] : annotations) {
    TimeCase row;
    row.name = std::string("file_annotation_") + label;
    row.xml = substituted(substituted(annotation, timestamp), duration);
    row.value = std::string(duration) == "0" ? timestamp : duration;
    rows.push_back(row);
  }
  return rows;
}

// The open project without a renderer: the times are refused before any handler runs.
class DispatchedTimeTest : public HandlerTest, public ::testing::WithParamInterface<TimeCase> {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    OpenProject();
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
  }
  void TearDown() override {
    m_dispatcher.reset();
    HandlerTest::TearDown();
  }
  std::string Dispatch(const std::string& name, const std::vector<QVVariant>& values) {
    return qvtest::Dispatch(*m_dispatcher, name, values);
  }
  fs::path Manifest() const { return m_project->Folder() / "tnmanifest.xml"; }

  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
};

TEST_P(DispatchedTimeTest, IsRefusedInWordsAndChangesNothing) {
  const TimeCase& row = GetParam();
  const std::string manifest = FileBytes(Manifest());
  if (!row.call.empty()) {
    const auto folder = qvtest::FolderBytes(m_project->Folder());
    m_notifier.calls.clear();
    EXPECT_EQ(Dispatch(row.call, row.values), "<string>failure</string>");
    EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(" + row.key + ")"});
    EXPECT_NE(m_notifier.lastDetail.find(row.says), std::string::npos)
        << m_notifier.lastDetail << "\nshould say: " << row.says;
    EXPECT_EQ(qvtest::FolderBytes(m_project->Folder()), folder);
    return;
  }
  std::string text = manifest;
  if (row.attribute.empty()) {
    const size_t end = text.rfind("</lecture_data>");
    ASSERT_NE(end, std::string::npos) << text;
    text.insert(end, row.xml);
  } else {
    const std::regex attribute(" " + row.attribute + "=\"[^\"]*\"");
    ASSERT_TRUE(std::regex_search(text, attribute)) << text;
    text = std::regex_replace(text, attribute, " " + row.attribute + "=\"" + row.value + "\"",
                              std::regex_constants::format_first_only);
  }
  qvtest::WriteFileBytes(Manifest(), text);
  QVTN& reopening = NewController();
  QV_EXPECT_KEY_DETAIL(reopening.OpenProject(QVString(m_project->Folder().string())),
                       "kQVTNExceptionManifestFileCorrupt", row.value);
  EXPECT_EQ(FileBytes(Manifest()), text) << "the damaged file is left as it is";
}

INSTANTIATE_TEST_SUITE_P(Times, DispatchedTimeTest, ::testing::ValuesIn(TimeCases()),
                         qvtest::CaseName());

// The speeds at the ends of the codes are taken; the last key is stored as sent.
TEST_F(DispatchedTimeTest, PanZoomSpeedsAtTheEndsOfTheCodesAreKept) {
  for (int speed : {0, 5}) {
    EXPECT_EQ(Dispatch("OnPresenterPanZoomChange", {QVVariant(1000 + 400 * speed), QVVariant(0.5),
                                                    QVVariant(0.5), QVVariant(2),
                                                    QVVariant(speed), QVVariant(1)}),
              kSuccessReply);
  }
  const std::string manifest = FileBytes(Manifest());
  EXPECT_NE(manifest.find("time=\"3000\" x=\"0.5000\" y=\"0.5000\" zoom=\"2.0000\" speed=\"5\""),
            std::string::npos)
      << manifest;
}

// A drag of the playhead past the left edge of the timeline goes to the start; what has no
// place in any talk is refused.
TEST_F(DispatchedTimeTest, SeeksBeforeTheStartGoToTheStart) {
  AttachFakePlayer();
  for (double before : {-1.0, -2147483649.0, -1e300}) {
    EXPECT_EQ(Dispatch("OnSeek", {QVVariant(before)}), kSuccessReply) << before;
  }
  EXPECT_EQ(m_player.calls, (std::vector<std::string>{"Seek(0)", "Seek(0)", "Seek(0)"}));
  EXPECT_EQ(Dispatch("OnSeek", {QVVariant(0)}), kSuccessReply);
  EXPECT_EQ(m_player.calls.back(), "Seek(0)");
}

// A title or lower third added, or moved, where another of its kind starts is refused in
// words naming the time; the entries stay as they were. An add at a taken start with the
// same length used to be an internal error with an assertion; with another length it was
// dropped without a word.
struct TakenStartCase {
  const char* name;
  DispatchedCall second;
  const char* key;
  const char* says;
};
QV_PRINT_CASE_NAME(TakenStartCase)
const TakenStartCase kTakenStarts[] = {
    {"title_same_length",
     {"OnTitleTextEntryAdd", {QVVariant(1500), QVVariant(1000), QVVariant("Other"), QVVariant(4)}},
     "kQVTNTitleStartTaken", "A title already starts at 1.5 s."},
    {"title_other_length",
     {"OnTitleTextEntryAdd", {QVVariant(1500), QVVariant(300), QVVariant("Other"), QVVariant(4)}},
     "kQVTNTitleStartTaken", "A title already starts at 1.5 s."},
    {"title_moved_onto_another",
     {"OnTitleTextEntryUpdate",
      {QVVariant(500), QVVariant(1500), QVVariant(700), QVVariant("Moved"), QVVariant(4)}},
     "kQVTNTitleStartTaken", "A title already starts at 1.5 s."},
    {"lower_third_same_length",
     {"OnLowerThirdEntryAdd",
      {QVVariant(2000), QVVariant(1000), QVVariant("Bo"), QVVariant("Host")}},
     "kQVTNLowerThirdStartTaken", "A lower third already starts at 2.0 s."},
    {"lower_third_moved_onto_another",
     {"OnLowerThirdEntryUpdate",
      {QVVariant(200), QVVariant(2000), QVVariant(500), QVVariant("Bo"), QVVariant("Host")}},
     "kQVTNLowerThirdStartTaken", "A lower third already starts at 2.0 s."},
};

class TakenStartTest : public DispatchedTimeTest {};

TEST_F(TakenStartTest, IsRefusedInWordsAndChangesNothing) {
  const std::vector<DispatchedCall> held = {
      {"OnTitleTextEntryAdd", {QVVariant(500), QVVariant(600), QVVariant("First"), QVVariant(4)}},
      {"OnTitleTextEntryAdd", {QVVariant(1500), QVVariant(1000), QVVariant("Held"), QVVariant(4)}},
      {"OnLowerThirdEntryAdd",
       {QVVariant(200), QVVariant(500), QVVariant("Ada"), QVVariant("Speaker")}},
      {"OnLowerThirdEntryAdd",
       {QVVariant(2000), QVVariant(1000), QVVariant("Held"), QVVariant("Speaker")}},
  };
  for (const DispatchedCall& call : held) {
    ASSERT_EQ(Dispatch(call.name, call.values), kSuccessReply) << m_notifier.lastDetail;
  }
  for (const TakenStartCase& row : kTakenStarts) {
    SCOPED_TRACE(row.name);
    const auto folder = qvtest::FolderBytes(m_project->Folder());
    m_notifier.calls.clear();
    EXPECT_EQ(Dispatch(row.second.name, row.second.values), "<string>failure</string>");
    EXPECT_EQ(m_notifier.calls,
              std::vector<std::string>{"OnException(" + std::string(row.key) + ")"});
    EXPECT_EQ(m_notifier.lastDetail, row.says);
    EXPECT_EQ(qvtest::FolderBytes(m_project->Folder()), folder);
    EXPECT_EQ(TextEntries(Context().GetTitleTextEntries()), "500+600 First;1500+1000 Held;");
    EXPECT_EQ(TextEntries(Context().GetLowerThirdEntries()),
              "200+500 Ada Speaker;2000+1000 Held Speaker;");
  }
}

// ---- The caption rules ----

// A caption added, corrected or deleted through the dispatcher, against the two captions of
// the project's caption file ("Held" from 1 to 3 s, "Next" from 4 to 5 s), which the
// application holds from the open on whether or not a page listed them: taken and
// overlapped times are refused in the page's words with the file as it was, the rest is
// done and written. The application used to answer success to both, keeping two captions
// at the same time, and before the page's list was loaded held none of the file's. A
// correction or deletion names its caption by its start: one no caption has (a caption
// deleted already, a place in the list as the page once sent) is refused in words, where a
// place deleted the caption after it or failed as an internal error.
struct CaptionRuleCase {
  const char* name;
  const char* call;
  std::vector<QVVariant> values;
  const char* refusal;   // "" when done
  const char* written;   // the caption file afterwards when done
};
QV_PRINT_CASE_NAME(CaptionRuleCase)
const char kHeldCaptions[] = "1000\t3000\tHeld\t1\n4000\t5000\tNext\t1\n";
std::vector<QVVariant> CaptionAdd(int startMS, int durationMS, const char* text) {
  return {QVVariant(0), QVVariant(startMS), QVVariant(durationMS), QVVariant(text),
          QVVariant(1)};
}
std::vector<QVVariant> CaptionUpdate(int oldStartMS, int startMS, int durationMS,
                                     const char* text) {
  return {QVVariant(oldStartMS), QVVariant(startMS), QVVariant(durationMS), QVVariant(text),
          QVVariant(1), QVVariant(true)};
}
std::vector<QVVariant> CaptionDelete(int startMS) { return {QVVariant(startMS)}; }
const char kCaptionGone[] = "kQVTNCaptionGone";
const CaptionRuleCase kCaptionRules[] = {
    {"add_at_a_taken_start", "OnClosedCaptionAdd", CaptionAdd(1000, 500, "New"),
     "kQVTNCaptionStartTaken", ""},
    {"add_inside_another", "OnClosedCaptionAdd", CaptionAdd(1500, 500, "New"),
     "kQVTNCaptionsOverlap", ""},
    {"add_over_the_end_of_another", "OnClosedCaptionAdd", CaptionAdd(2500, 1000, "New"),
     "kQVTNCaptionsOverlap", ""},
    {"add_over_the_start_of_another", "OnClosedCaptionAdd", CaptionAdd(500, 1000, "New"),
     "kQVTNCaptionsOverlap", ""},
    {"add_around_another", "OnClosedCaptionAdd", CaptionAdd(500, 3000, "New"),
     "kQVTNCaptionsOverlap", ""},
    {"add_without_length", "OnClosedCaptionAdd", CaptionAdd(3200, 0, "New"),
     "kQVTNCaptionNoLength", ""},
    // A line feed would split the file's line; an escape sequence would reach the SubRip file.
    {"add_with_an_escape_sequence", "OnClosedCaptionAdd", CaptionAdd(3200, 500, "A\x1b[31mB"),
     "kQVTNCaptionTextControlCharacter", ""},
    {"add_with_a_line_feed", "OnClosedCaptionAdd", CaptionAdd(3200, 500, "A\nB"),
     "kQVTNCaptionTextControlCharacter", ""},
    {"update_with_a_bell", "OnClosedCaptionUpdate", CaptionUpdate(1000, 1000, 2000, "Held\x07"),
     "kQVTNCaptionTextControlCharacter", ""},
    {"add_exact_neighbour_after", "OnClosedCaptionAdd", CaptionAdd(3000, 1000, "New"), "",
     "1000\t3000\tHeld\t1\n3000\t4000\tNew\t1\n4000\t5000\tNext\t1\n"},
    {"add_exact_neighbour_before", "OnClosedCaptionAdd", CaptionAdd(0, 1000, "New"), "",
     "0\t1000\tNew\t1\n1000\t3000\tHeld\t1\n4000\t5000\tNext\t1\n"},
    {"add_the_held_caption_again", "OnClosedCaptionAdd", CaptionAdd(1000, 2000, "Held"), "",
     kHeldCaptions},
    {"update_to_a_taken_start", "OnClosedCaptionUpdate",
     CaptionUpdate(4000, 1000, 500, "Next"), "kQVTNCaptionStartTaken", ""},
    {"update_into_another", "OnClosedCaptionUpdate", CaptionUpdate(4000, 2000, 500, "Next"),
     "kQVTNCaptionsOverlap", ""},
    {"update_over_the_start_of_the_next", "OnClosedCaptionUpdate",
     CaptionUpdate(1000, 1000, 3500, "Held"), "kQVTNCaptionsOverlap", ""},
    {"update_within_its_own_times", "OnClosedCaptionUpdate",
     CaptionUpdate(1000, 1500, 1000, "Held anew"), "",
     "1500\t2500\tHeld anew\t1\n4000\t5000\tNext\t1\n"},
    {"update_to_the_exact_neighbour", "OnClosedCaptionUpdate",
     CaptionUpdate(4000, 3000, 1500, "Next"), "",
     "1000\t3000\tHeld\t1\n3000\t4500\tNext\t1\n"},
    {"update_where_none_starts", "OnClosedCaptionUpdate",
     CaptionUpdate(9999, 3200, 500, "New"), kCaptionGone, ""},
    {"update_before_the_talk", "OnClosedCaptionUpdate", CaptionUpdate(-1, 3200, 500, "New"),
     kCaptionGone, ""},
    {"update_by_a_place_in_the_list", "OnClosedCaptionUpdate",
     CaptionUpdate(1, 3200, 500, "Next"), kCaptionGone, ""},
    {"delete", "OnClosedCaptionDelete", CaptionDelete(1000), "", "4000\t5000\tNext\t1\n"},
    {"delete_where_none_starts", "OnClosedCaptionDelete", CaptionDelete(9999), kCaptionGone,
     ""},
    {"delete_before_the_talk", "OnClosedCaptionDelete", CaptionDelete(-1), kCaptionGone, ""},
    // The page's second Delete of a double click sent the place again: the caption that
    // had moved into it went.
    {"delete_by_a_place_in_the_list", "OnClosedCaptionDelete", CaptionDelete(0), kCaptionGone,
     ""},
};

class CaptionRuleTest : public HandlerTest,
                        public ::testing::WithParamInterface<CaptionRuleCase> {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    MakeProject();
    qvtest::WriteFileBytes(CaptionFile(), kHeldCaptions);
    m_handler->OnOpenProject(QVString(m_project->Folder().string()));
    AttachRenderer();
    SaveOpenProject();
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
    m_notifier.calls.clear();
  }
  void TearDown() override {
    m_dispatcher.reset();
    HandlerTest::TearDown();
  }
  fs::path CaptionFile() const { return m_project->Folder() / "ClosedCaption.txt"; }

  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
};

TEST_P(CaptionRuleTest, IsDoneOrRefusedInThePagesWords) {
  const CaptionRuleCase& row = GetParam();
  const std::string reply = qvtest::Dispatch(*m_dispatcher, row.call, row.values);
  if (*row.refusal != '\0') {
    EXPECT_EQ(reply, "<string>failure</string>");
    EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(" + std::string(row.refusal) + ")"});
    // The page writes the file after an add it was told of; nothing is there to write.
    ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "onMsgGenerateClosedCaptionFile"), kSuccessReply);
    EXPECT_EQ(FileBytes(CaptionFile()), kHeldCaptions);
    const std::string words = U8(QVTNUtils::GetStringDictionaryValue(QVString(row.refusal)));
    EXPECT_FALSE(words.empty());
    EXPECT_NE(words, row.refusal) << "a key with words";
    return;
  }
  EXPECT_EQ(reply, kSuccessReply) << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
  ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "onMsgGenerateClosedCaptionFile"), kSuccessReply);
  EXPECT_EQ(FileBytes(CaptionFile()), row.written);
  EXPECT_TRUE(m_notifier.calls.empty()) << m_notifier.calls.front();
}

INSTANTIATE_TEST_SUITE_P(Calls, CaptionRuleTest, ::testing::ValuesIn(kCaptionRules),
                         qvtest::CaseName());

// ---- Speech to text beside the person's caption file ----

// The person's caption file, then the page's speech to text (the recording's recognised
// captions at hand, so no recogniser runs): every line of the file stays on disk as it was
// and the recognised caption joins them; a line the reader left out is named at the open; a
// file the reader could not read is not replaced, and the run is refused in words. The run
// used to rewrite the file from the captions held, and all the reader had left out was gone.
struct SpeechBesideFileCase {
  const char* name;
  std::string file;
  const char* toldAtOpen;  // the key of the open's notice, "" for none
  const char* named;       // in that notice's detail
  bool refused;            // the run refused, the file byte for byte as it was
};
QV_PRINT_CASE_NAME(SpeechBesideFileCase)

std::string Utf16WithMark(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

const char kLeftOut[] = "kQVTNCaptionLinesLeftOut";
const SpeechBesideFileCase kSpeechBesideFileCases[] = {
    {"utf16_with_a_mark", Utf16WithMark("1000\t1500\tMY OWN\t1\r\n2000\t2500\tMINE TOO\t1\r\n"),
     "kQVTNCaptionFileUTF16", "ClosedCaption.txt", true},
    {"utf8_with_a_mark", "\xEF\xBB\xBF" "1000\t1500\tMY OWN\t1\n", "", "", false},
    {"larger_than_4_MB", "1000\t1500\tMY OWN\t1\n" + std::string(5 << 20, ' ') + "\n",
     "kQVTNCaptionFileTooLarge", "", true},
    {"bad_times", "-5\t900\tNEGATIVE\t1\n1000\t2147483647\tENDLESS\t1\n2000\t2500\tMY OWN\t1\n",
     kLeftOut, "line 1 has a time that is not a whole number of milliseconds; line 2 has a time beyond", false},
    {"caption_past_the_talk", "2000\t2500\tMY OWN\t1\n359999000\t360000000\tLATE\t1\n", "", "",
     false},
    {"control_characters",
     "1000\t1500\tESC \x1b[31mRED\t1\n2000\t2500\tBELL\x07\t1\n3000\t3500\tNUL" + std::string(1, '\0') +
         "X\t1\n3600\t3700\tLONE\rCR\t1\n",
     kLeftOut, "line 4 holds a control character", false},
    {"a_fifth_field", "1000\t1500\tFIVE\t1\t2\n2000\t2500\tMY OWN\t1\n", kLeftOut,
     "line 1 has more than four fields", false},
    {"recording_numbers",
     "1000\t1500\tZERO\t0\n2000\t2500\tMINUS\t-5\n3000\t3500\tHUGE\t99999999999999999999\n"
     "3600\t3700\tNO SUCH\t2\n3800\t3900\tMY OWN\t1\n",
     kLeftOut, "line 4 has a recording number that is not one of the project's recordings",
     false},
};

class SpeechBesideFileTest : public HandlerTest,
                             public ::testing::WithParamInterface<SpeechBesideFileCase> {};

TEST_P(SpeechBesideFileTest, KeepsEveryLineOfTheFileOnDisk) {
  const SpeechBesideFileCase& row = GetParam();
  MakeProject();
  const fs::path captions = m_project->Folder() / "ClosedCaption.txt";
  qvtest::WriteFileBytes(m_project->Folder() / "mt" / "presentation_video1" /
                             "RecClosedCaption.txt",
                         "100 600\tRECOGNISED WORDS \n");
  qvtest::WriteFileBytes(captions, row.file);
  m_notifier.calls.clear();
  m_handler->OnOpenProject(QVString(m_project->Folder().string()));
  const auto told = std::find_if(m_notifier.calls.begin(), m_notifier.calls.end(),
                                 [](const std::string& call) { return call.rfind("OnException", 0) == 0; });
  if (*row.toldAtOpen == '\0') {
    EXPECT_EQ(told, m_notifier.calls.end()) << *told << " " << m_notifier.lastDetail;
  } else {
    ASSERT_NE(told, m_notifier.calls.end());
    EXPECT_EQ(*told, "OnException(" + std::string(row.toldAtOpen) + ")");
    EXPECT_NE(m_notifier.details.front().find(row.named), std::string::npos)
        << m_notifier.details.front();
  }
  m_notifier.calls.clear();

  QVTNUIExtIntCallable dispatcher(m_handler.get());
  const std::string reply =
      qvtest::Dispatch(dispatcher, "OnMakeCaptionsFromSpeech", {QVVariant(true)});
  if (row.refused) {
    EXPECT_EQ(reply, "<string>failure</string>");
    EXPECT_EQ(m_notifier.calls,
              std::vector<std::string>{"OnException(kQVTNCaptionFileNotReplaced)"});
    EXPECT_FALSE(Controller().IsMakingCaptionsFromSpeech());
    EXPECT_TRUE(FileBytes(captions) == row.file) << "the file as it was";
    return;
  }
  ASSERT_EQ(reply, kSuccessReply) << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
  const auto deadline = std::chrono::steady_clock::now() + qvtest::CaseTimeout();
  while (Controller().IsMakingCaptionsFromSpeech() && std::chrono::steady_clock::now() < deadline) {
    AdvanceUI(250);
  }
  ASSERT_FALSE(Controller().IsMakingCaptionsFromSpeech());
  EXPECT_TRUE(m_notifier.calls.empty()) << m_notifier.calls.front();
  const std::string after = FileBytes(captions);
  const std::vector<std::string> lines = qvtest::CaptionFileLines(after);
  for (const std::string& line : qvtest::CaptionFileLines(row.file)) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << "gone: " << line << "\nfrom:\n" << after;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "100\t600\tRECOGNISED WORDS\t1"), lines.end())
      << after;
  EXPECT_EQ(after.rfind("\xEF\xBB\xBF", 0) == 0, row.file.rfind("\xEF\xBB\xBF", 0) == 0)
      << "the byte-order mark as it was";
}

INSTANTIATE_TEST_SUITE_P(Files, SpeechBesideFileTest, ::testing::ValuesIn(kSpeechBesideFileCases),
                         qvtest::CaseName());

// ---- The branding's own videos ----

// The person's own "intro.wav" beside their opening video and older than it: choosing the
// video with the preview shown takes it into the project and leaves the WAV byte for byte,
// with nothing added beside the video (its sound is decoded into the program's own folder).
TEST_F(DispatchedEditTest, ChoosingABrandingVideoLeavesThePersonsWAVBesideItAsItWas) {
  const fs::path brand = TempDir() / "brand";
  fs::create_directories(brand);
  const fs::path video = brand / "intro.mp4";
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i color=c=blue:s=320x180:r=10:d=2 -f lavfi -i "
      "sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac "
      "-shortest '" + video.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string theirs = qvtest::Pcm16Wav(1, 8000, std::vector<int16_t>(8000, 1234));
  qvtest::WriteFileBytes(brand / "intro.wav", theirs);
  fs::last_write_time(brand / "intro.wav", fs::last_write_time(video) - std::chrono::hours(1));

  ASSERT_EQ(Dispatch("OnBrandingVideoChanged",
                     {QVVariant(true), QVVariant(video.string().c_str()), QVVariant(false),
                      QVVariant(""), QVVariant(false), QVVariant("")}),
            kSuccessReply)
      << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
  EXPECT_EQ(qvtest::ReadFileBytes(brand / "intro.wav"), theirs);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(brand)) {
    beside.push_back(entry.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"intro.mp4", "intro.wav"}));
  QVTNBrandingInfo onDisk;
  LoadFromDisk()->ReadBrandingInfo(onDisk);
  EXPECT_TRUE(onDisk.m_beginBrandVideo.m_on);
  EXPECT_EQ(U8(onDisk.m_beginBrandVideo.m_value), video.string());
  EXPECT_EQ(Context().GetClipEntries().front().m_clipType, kClipTypeBrandBegin);
}

// ---- A branding change that cannot be played ----

// The project's camera file gone since the open (a sync tool moved it), or a theme that is
// not installed: the change is refused in words naming what failed, the project stays as it
// was on disk and in memory, and the preview plays on with the clips it had.
struct FailedBrandingCase {
  const char* name;
  const char* theme;  // the opening clip chosen
  bool cameraGone;    // "mt/presenter_video1.mp4" moved out of the project first
  const char* key;
  const char* named;  // what the words name
};
QV_PRINT_CASE_NAME(FailedBrandingCase)
const FailedBrandingCase kFailedBrandingCases[] = {
    {"camera_file_gone", "plain", true, "kQVTNExceptionMediaFileMissing",
     "/mt/presenter_video1."},
    {"theme_not_installed", "no-such-theme", false, "kQVTNBrandingVideoUnableToFindError",
     "\"no-such-theme\""},
};

class FailedBrandingTest : public HandlerTest,
                           public ::testing::WithParamInterface<FailedBrandingCase> {};

TEST_P(FailedBrandingTest, ChangesNothingAndThePreviewPlaysOn) {
  const FailedBrandingCase& row = GetParam();
  // Without branding clips each clip list holds as few clips as it can, so the opening
  // clip's reload outgrows what the preview's lists were read into.
  OpenProject();
  const fs::path folder = m_project->Folder();
  const fs::path themes = AssetsDir() / "branding" / "videos" / "sd_ws";
  fs::create_directories(themes);
  fs::copy_file(folder / "mt" / "presenter_video1.mp4", themes / "plain-begin.mp4");
  AttachRenderer();
  SaveOpenProject();
  QVTNUIExtIntCallable dispatcher(m_handler.get());
  const std::string manifest = FileBytes(folder / "tnmanifest.xml");
  // The opening clip goes to the presentation's list.
  const std::string presentationList = FileBytes(folder / "presentation_video.xml");
  const size_t clips = Context().GetClipEntries().size();
  if (row.cameraGone) fs::rename(folder / "mt" / "presenter_video1.mp4", TempDir() / "moved.mp4");
  m_notifier.calls.clear();

  EXPECT_EQ(qvtest::Dispatch(dispatcher, "OnBrandingVideoChanged",
                             {QVVariant(true), QVVariant(row.theme), QVVariant(false), QVVariant(""),
                              QVVariant(false), QVVariant("")}),
            "<string>failure</string>");
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(" + std::string(row.key) + ")"});
  EXPECT_NE(m_notifier.lastDetail.find(row.named), std::string::npos) << m_notifier.lastDetail;
  EXPECT_EQ(FileBytes(folder / "tnmanifest.xml"), manifest);
  EXPECT_EQ(FileBytes(folder / "presentation_video.xml"), presentationList);
  EXPECT_EQ(Context().GetClipEntries().size(), clips);
  EXPECT_FALSE(Context().GetBrandingInfo().m_beginBrandVideo.m_on);
  EXPECT_FALSE(Context().GetIsProjectDirty());

  // The preview reads the clips it had, on both tracks.
  m_notifier.calls.clear();
  EXPECT_EQ(qvtest::Dispatch(dispatcher, "OnSeek", {QVVariant(3000)}), kSuccessReply)
      << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
  EXPECT_EQ(m_renderer->GetCurrentTimeMS(), 3000);
}

INSTANTIATE_TEST_SUITE_P(Branding, FailedBrandingTest, ::testing::ValuesIn(kFailedBrandingCases),
                         qvtest::CaseName());

// ---- The moments an edit can arrive ----

// Where the project stands when the page's edit arrives.
enum class Moment {
  kBeforePreview,         // just opened: the renderer is made a moment later
  kReady,                 // the preview shows the project, stopped
  kPlaying,
  kPublishing,            // a real publish, not yet over
  kSpeechRunning,         // the preview, with speech to text under way (held in the recogniser)
  kAfterRefusedRename,    // the preview, after a rename the application refused
};
struct MomentCase {
  const char* name;
  Moment moment;
};
const MomentCase kMoments[] = {
    {"before_preview", Moment::kBeforePreview},
    {"ready", Moment::kReady},
    {"playing", Moment::kPlaying},
    {"publishing", Moment::kPublishing},
    {"speech_running", Moment::kSpeechRunning},
    {"after_refused_rename", Moment::kAfterRefusedRename},
};
QV_PRINT_CASE_NAME(MomentCase)

std::string ReadTitleTexts(const QVTNProjectLoader& loader) {
  QVTNGenericTextEntrySet entries;
  loader.ReadTitleTexts(entries);
  return TextEntries(entries);
}

const char* const kSpeechRefusal = "kQVTNSpeechToTextInProgressEditRefused";
const char* const kNoCameraForTake = "kQVTNNoCamForAddnlRecError";
const DispatchedCall kTitleAdd{"OnTitleTextEntryAdd",
                               {QVVariant(200), QVVariant(1000), QVVariant("Welcome"),
                                QVVariant(4)}};
const DispatchedCall kLowerThirdAdd{"OnLowerThirdEntryAdd",
                                    {QVVariant(200), QVVariant(1000), QVVariant("Ada"),
                                     QVVariant("Speaker")}};
const DispatchedCall kCutStart{"OnTrimStartMarker", {QVVariant(500)}};
const DispatchedCall kCutEnd{"OnTrimEndMarker", {QVVariant(1500)}};
const DispatchedCall kCaptionAdd{"OnClosedCaptionAdd",
                                 {QVVariant(0), QVVariant(1000), QVVariant(1500),
                                  QVVariant("Hello"), QVVariant(1)}};
const DispatchedCall kCaptionFileWritten{"onMsgGenerateClosedCaptionFile", {}};

// An attribute of the project element of the manifest on disk, "" when absent.
std::string ManifestAttribute(const fs::path& folder, const std::string& name) {
  const std::string manifest = FileBytes(folder / "tnmanifest.xml");
  const std::regex attribute("\\b" + name + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(manifest, match, attribute) ? match[1].str() : "";
}

// Readers of what the project on disk holds, for the rows below.
std::string TitlesOnDisk(const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
  return ReadTitleTexts(manifest);
}
std::string LowerThirdsOnDisk(const QVTNProjectLoader& manifest, const fs::path&,
                              const fs::path&) {
  return ReadLowerThirds(manifest);
}
std::string TrimsOnDisk(const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
  return ReadTrims(manifest);
}
std::string CaptionFileOnDisk(const QVTNProjectLoader&, const fs::path& folder, const fs::path&) {
  return FileBytes(folder / "ClosedCaption.txt");
}

// What goes on after a call has been answered.
enum class Settle {
  kNothing,
  kSpeechToText,  // the run, polled on the interface's thread, until its captions are written
  kPublish,       // the publish, until the poll has ended it
};

fs::path FolderOf(const QVTNContext& context) {
  return U8(context.GetProjectFolder().GetPathString());
}
fs::path FirstRecording(const QVTNContext& context) {
  return FolderOf(context) / "mt" / "presentation_video1";
}

// An annotation from 1 s to 2 s of the talk (times in 100 ns), as a recording's end makes.
constexpr uint64_t kAnnotationAt = 10000000;
void AddAnnotation(QVTNContext& context) {
  context.GetAnnotationManager().push_back(
      QVTNAnnotation(QVRect(10, 10, 60, 40), kAnnotationAt, kAnnotationAt, kQVTNAnnotationClockwise));
  context.SetIsProjectDirty(true);
}
std::string AnnotationsOnDisk(const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
  QVTNAnnotationManager annotations;
  manifest.ReadAnnotations(annotations);
  std::string text;
  for (const QVTNAnnotation& annotation : annotations.GetAnnotationList()) {
    text += std::to_string(annotation.timestamp) + " ";
  }
  return text;
}

// A picture for the branding icon beside the project's folder.
void WriteIcon(QVTNContext& context) {
  qvtest::WriteFileBytes(FolderOf(context).parent_path() / "logo.png",
                         qvtest::Png32(2, {{{255, 0, 0, 255}}, {{0, 0, 255, 255}}}));
}
std::string IconOnDisk(const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
  QVTNBrandingInfo branding;
  manifest.ReadBrandingInfo(branding);
  if (!branding.m_leftBrandIconON) return "no icon";
  return "icon " + fs::path(U8(branding.m_leftBrandIcon.GetPathString())).filename().string();
}

// The manifest gone from the folder while the project holds changes it lacks: a save writes
// it again.
void LoseTheManifest(QVTNContext& context) {
  fs::remove(FolderOf(context) / "tnmanifest.xml");
  context.SetIsProjectDirty(true);
}
// The manifest's titles; the loader is read only where there is a manifest.
std::string ManifestOnDisk(const QVTNProjectLoader& manifest, const fs::path& folder,
                           const fs::path&) {
  if (!fs::exists(folder / "tnmanifest.xml")) return "no manifest";
  return "titles " + ReadTitleTexts(manifest);
}

// A video where an earlier publish of this session put it, for the deck to carry.
void WritePublishedVideo(QVTNContext& context) {
  const QVFile published = context.GetDefaultPublishContentFile();
  const fs::path video = U8(published.GetPathString());
  fs::create_directories(video.parent_path());
  fs::copy_file(FolderOf(context) / "mt" / "presenter_video1.mp4", video);
  context.SetCurrentPublishContentFile(published);
}
// Few frames a second, so that a whole publish is cheap.
void PublishFewFrames(QVTNContext& context) { context.SetPublishFPS(5); }
// The decks in the person's Documents: each a zip holding its slide and the video.
std::string DecksOnDisk(const QVTNProjectLoader&, const fs::path&, const fs::path&) {
  const fs::path documents = qvtest::CurrentTestFolders().documents;
  std::string text;
  if (!fs::exists(documents)) return text;
  for (const auto& entry : fs::directory_iterator(documents)) {
    if (entry.path().extension() != ".pptx") continue;
    const std::vector<std::string> names = qvtest::ZipEntryNames(entry.path());
    const auto holds = [&names](const std::string& prefix) {
      return std::any_of(names.begin(), names.end(), [&prefix](const std::string& name) {
        return name.rfind(prefix, 0) == 0;
      });
    };
    text += "deck";
    if (holds("ppt/slides/slide1.xml")) text += " with its slide";
    if (holds("ppt/media/")) text += " and the video";
    text += ";";
  }
  return text;
}

// Words the recogniser heard in the first recording: a run then has nothing left to
// recognise and makes its captions of them.
void WriteRecognisedWords(QVTNContext& context) {
  qvtest::WriteFileBytes(FirstRecording(context) / "S2Toutput.txt",
                         "500\t900\thello\t1\n900\t1400\tthere\t1\n");
}

// The published video: its picture's length as ffprobe reads it, to the second.
std::string PublishedOnDisk(const QVTNProjectLoader&, const fs::path&, const fs::path& publishFolder) {
  const fs::path video = publishFolder / (publishFolder.filename().string() + ".mp4");
  if (!fs::exists(video)) return "no video";
  std::map<std::string, std::string> stream = qvtest::ProbeStream(video, "v:0");
  return stream["codec_name"] + " " +
         std::to_string(static_cast<int>(std::lround(std::stod(stream["duration"])))) + " s";
}

// A drag on the pan-zoom editor of one picture ("Presentation" or "Presenter") at 1000 ms, as
// the page sends it: the window handed to the host objects before the start, then moved on
// to x, y at a zoom of 2, and the end that commits the last one.
std::vector<DispatchedCall> PanZoomDrag(const std::string& picture, double x, double y) {
  const std::string live = "liveUpdate" + picture + "PanZoom";
  return {{live, {QVVariant(0.25), QVVariant(0.25), QVVariant(2)}},
          {"On" + picture + "PanZoomChangeStart",
           {QVVariant(1000), QVVariant(0), QVVariant(0), QVVariant(1), QVVariant(2), QVVariant(1)}},
          {live, {QVVariant(x), QVVariant(y), QVVariant(2)}},
          {"On" + picture + "PanZoomChangeEnd", {}}};
}

// An edit of the page as it sends it, what the project holds of it afterwards (its manifest
// as the loader reads it, or its caption file), and its refusal at each moment ("" when it
// is taken then). The rows name what they set: MomentEdit(name, calls).Reads(reader, expected),
// then only what differs from the defaults.
using ProjectReader = std::function<std::string(
    const QVTNProjectLoader& manifest, const fs::path& folder, const fs::path& publishFolder)>;
struct ProjectEditCase {
  const char* name = "";
  std::vector<DispatchedCall> calls;
  ProjectReader read;
  const char* expected = "";
  const char* refusedBeforePreview = "";
  // Done right after the open, before the moment is reached: what the edit works on.
  std::vector<DispatchedCall> prepare = {};
  const char* refusedDuringSpeech = "";
  const char* refusedWhilePublishing = "kQVTNPublishInProgressEditRefused";
  // What the edit works on that no call of the page makes: done to the open project before
  // `prepare` (and saved), and once the moment is reached.
  void (*arrange)(QVTNContext& context) = nullptr;
  void (*atMoment)(QVTNContext& context) = nullptr;
  // What runs on after the answer and must end before the project is read back.
  Settle settle = Settle::kNothing;
  // The refusal when the preview shows the project (ready, playing, after a refused rename).
  const char* refusedWithPreview = "";
  // Whether the call closes the preview before it can be refused.
  bool closesPreviewFirst = false;

  ProjectEditCase& Reads(ProjectReader reader, const char* holds) {
    read = std::move(reader);
    expected = holds;
    return *this;
  }
  ProjectEditCase& RefusedBeforePreview(const char* key) {
    refusedBeforePreview = key;
    return *this;
  }
  ProjectEditCase& After(std::vector<DispatchedCall> calls) {
    prepare = std::move(calls);
    return *this;
  }
  ProjectEditCase& RefusedDuringSpeech(const char* key = kSpeechRefusal) {
    refusedDuringSpeech = key;
    return *this;
  }
  ProjectEditCase& TakenWhilePublishing() {
    refusedWhilePublishing = "";
    return *this;
  }
  ProjectEditCase& Arranged(void (*made)(QVTNContext&)) {
    arrange = made;
    return *this;
  }
  ProjectEditCase& AtTheMoment(void (*done)(QVTNContext&)) {
    atMoment = done;
    return *this;
  }
  ProjectEditCase& SettlesWith(Settle running) {
    settle = running;
    return *this;
  }
  ProjectEditCase& RefusedWithPreview(const char* key) {
    refusedWithPreview = key;
    return *this;
  }
  ProjectEditCase& ClosesPreviewFirst() {
    closesPreviewFirst = true;
    return *this;
  }
};
ProjectEditCase MomentEdit(const char* name, std::vector<DispatchedCall> calls) {
  ProjectEditCase edit;
  edit.name = name;
  edit.calls = std::move(calls);
  return edit;
}

// The first layout of the timeline as the loader reads it: "<entries>x<type>".
std::string LayoutOnDisk(const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
  QVTNSwitchOverEntrySet entries;
  manifest.ReadSwitchOvers(entries);
  return std::to_string(entries.size()) + "x" + std::to_string(entries.begin()->m_type);
}
// The layouts on disk and the type of the last one.
std::string LastLayoutOnDisk(const QVTNProjectLoader& manifest, const fs::path&,
                             const fs::path&) {
  QVTNSwitchOverEntrySet entries;
  manifest.ReadSwitchOvers(entries);
  return std::to_string(entries.size()) + "x" + std::to_string(entries.rbegin()->m_type);
}
// The talk changes layout once more, side by side again, later than any moment's playhead.
void AddALaterLayout(QVTNContext& context) {
  auto entries = std::make_unique<QVTNSwitchOverEntrySet>(context.GetSwitchOverEntries());
  entries->insert(QVTNSwitchOverEntry(kQVTNSwitchOverSideBySideLeft, 3500));
  context.GetSwitchOversManager().SetEntries(std::move(entries));
  context.SetIsProjectDirty(true);
}
// The talk opens on the presenter alone, not side by side.
void OpenOnThePresenterAlone(QVTNContext& context) {
  auto entries = std::make_unique<QVTNSwitchOverEntrySet>();
  entries->insert(QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, 0));
  context.GetSwitchOversManager().SetEntries(std::move(entries));
  context.SetIsProjectDirty(true);
}
// A switch of the manifest's project element, as the loader does not read it.
ProjectReader ManifestSwitch(const char* attribute) {
  return [attribute](const QVTNProjectLoader&, const fs::path& folder, const fs::path&) {
    return ManifestAttribute(folder, attribute);
  };
}
// The first recording's own caption times (made from the project's captions).
std::string RecordingCaptionsOnDisk(const QVTNProjectLoader&, const fs::path& folder,
                                    const fs::path&) {
  const fs::path file = folder / "mt" / "presentation_video1" / "RecClosedCaption.txt";
  return fs::exists(file) ? FileBytes(file) : "none";
}
void LoseTheRecordingCaptions(QVTNContext& context) {
  fs::remove(FirstRecording(context) / "RecClosedCaption.txt");
}
// The project's folder and its manifest's titles, or that it is gone.
std::string FolderOnDisk(const QVTNProjectLoader& manifest, const fs::path& folder,
                         const fs::path& publishFolder) {
  if (!fs::exists(folder)) return "no folder";
  return ManifestOnDisk(manifest, folder, publishFolder);
}
// The identity the page names the open project by when it deletes it.
constexpr const char* kProjectGuid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
void GiveTheProjectItsGuid(QVTNContext& context) {
  context.SetProjectGUID(QVString(kProjectGuid));
  context.SetIsProjectDirty(true);
}

const ProjectEditCase kProjectEdits[] = {
    MomentEdit("title", {kTitleAdd}).Reads(TitlesOnDisk, "200+1000 Welcome;"),
    MomentEdit("lower_third", {kLowerThirdAdd}).Reads(LowerThirdsOnDisk, "200+1000 Ada Speaker;"),
    MomentEdit("cut", {kCutStart, kCutEnd}).Reads(TrimsOnDisk, "500+1000 "),
    MomentEdit("trim_update",
         {{"OnTrimUpdateEnd", {QVVariant(500), QVVariant(600), QVVariant(1200)}}})
        .Reads(TrimsOnDisk, "600+1200 ")
        .After({kCutStart, kCutEnd}),
    MomentEdit("pan_zoom_key",
         {{"OnPresentationPanZoomChange",
           {QVVariant(1000), QVVariant(0.5), QVVariant(0.25), QVVariant(2), QVVariant(2),
            QVVariant(1)}}})
        .Reads([](const QVTNProjectLoader& manifest, const fs::path&,
                  const fs::path&) { return ReadPresentationKeys(manifest); },
               "1000:0.50,0.25,2.00 "),
    MomentEdit("presenter_pan_zoom_key",
         {{"OnPresenterPanZoomChange",
           {QVVariant(1000), QVVariant(0.5), QVVariant(0.25), QVVariant(2), QVVariant(2),
            QVVariant(1)}}})
        .Reads([](const QVTNProjectLoader& manifest, const fs::path&,
                  const fs::path&) { return ReadPanZoomKeys(manifest, "prtr_pan_zooms"); },
               "1000:0.50,0.25,2.00 "),
    MomentEdit("caption_change",
         {kCaptionAdd,
          // The caption at 1 s, its file written.
          {"OnClosedCaptionUpdate",
           {QVVariant(1000), QVVariant(1000), QVVariant(2000), QVVariant("Hello there"),
            QVVariant(1), QVVariant(true)}}})
        .Reads(CaptionFileOnDisk, "1000\t3000\tHello there\t1\n")
        .RefusedDuringSpeech(),
    // A layout changes at the preview's playhead, which does not exist before the preview.
    // The talk opens side by side with the presenter left (2).
    MomentEdit("layout", {{"OnSwitchOverPipLeft", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x4")
        .RefusedBeforePreview("kQVTNPreviewNotReady"),
    MomentEdit("layout_pip_right", {{"OnSwitchOverPipRight", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x5")
        .RefusedBeforePreview("kQVTNPreviewNotReady"),
    MomentEdit("layout_presenter_only", {{"OnSwitchOverPresenterOnly", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x0")
        .RefusedBeforePreview("kQVTNPreviewNotReady"),
    MomentEdit("layout_presentation_only", {{"OnSwitchOverPresentationOnly", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x1")
        .RefusedBeforePreview("kQVTNPreviewNotReady"),
    MomentEdit("layout_presenter_left", {{"OnSwitchOverPresenterLeft", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x2")
        .RefusedBeforePreview("kQVTNPreviewNotReady")
        .Arranged(OpenOnThePresenterAlone),
    MomentEdit("layout_presenter_right", {{"OnSwitchOverPresenterRight", {QVVariant(0)}}})
        .Reads(LayoutOnDisk, "1x3")
        .RefusedBeforePreview("kQVTNPreviewNotReady"),
    // The next layout change after the playhead is mirrored: side by side, the presenter
    // changes sides there.
    MomentEdit("layout_toggle", {{"OnSwitchoverToggle", {}}})
        .Reads(LastLayoutOnDisk, "2x3")
        .RefusedBeforePreview("kQVTNPreviewNotReady")
        .Arranged(AddALaterLayout),
    // The theme's closing clip switched off.
    MomentEdit("branding",
         {{"OnBrandingVideoChanged",
           {QVVariant(false), QVVariant(""), QVVariant(false), QVVariant(""), QVVariant(false),
            QVVariant("")}}})
        .Reads([](const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
                 QVTNBrandingInfo branding;
                 manifest.ReadBrandingInfo(branding);
                 return std::string(branding.m_endBrandVideo.m_on ? "closing clip"
                                                                  : "no closing clip");
               },
               "no closing clip"),
    MomentEdit("undo", {{"OnUndo", {}}}).Reads(TitlesOnDisk, "").After({kTitleAdd}),
    MomentEdit("title_update",
         {{"OnTitleTextEntryUpdate",
           {QVVariant(200), QVVariant(300), QVVariant(1000), QVVariant("Changed"), QVVariant(4)}}})
        .Reads(TitlesOnDisk, "300+1000 Changed;")
        .After({kTitleAdd}),
    MomentEdit("title_delete", {{"OnTitleTextEntryDelete", {QVVariant(200)}}})
        .Reads(TitlesOnDisk, "")
        .After({kTitleAdd}),
    MomentEdit("lower_third_update",
         {{"OnLowerThirdEntryUpdate",
           {QVVariant(200), QVVariant(300), QVVariant(1000), QVVariant("Bea"),
            QVVariant("Host")}}})
        .Reads(LowerThirdsOnDisk, "300+1000 Bea Host;")
        .After({kLowerThirdAdd}),
    MomentEdit("lower_third_delete", {{"OnLowerThirdEntryDelete", {QVVariant(200)}}})
        .Reads(LowerThirdsOnDisk, "")
        .After({kLowerThirdAdd}),
    MomentEdit("trim_delete", {{"OnTrimEntryDelete", {QVVariant(500)}}})
        .Reads(TrimsOnDisk, "")
        .After({kCutStart, kCutEnd}),
    MomentEdit("caption_delete",
         {{"OnClosedCaptionDelete", {QVVariant(1000)}}, {"onMsgGenerateClosedCaptionFile", {}}})
        .Reads(CaptionFileOnDisk, "")
        .After({kCaptionAdd, kCaptionFileWritten})
        .RefusedDuringSpeech(),
    MomentEdit("caption_switch", {{"OnSetClosedCaptionState", {QVVariant(true)}}})
        .Reads(ManifestSwitch("ccstate"), "true"),
    // Each recording's caption times made again from the project's captions: they are the
    // project's own, not what the publish draws.
    MomentEdit("recording_captions", {{"onRegenerateVideoClosedCaption", {}}})
        .Reads(RecordingCaptionsOnDisk, "1000\t2500\tHello\n")
        .After({kCaptionAdd, kCaptionFileWritten})
        .RefusedDuringSpeech()
        .TakenWhilePublishing()
        .AtTheMoment(LoseTheRecordingCaptions),
    MomentEdit("noise_reduction", {{"OnNoiseReduceChanged", {QVVariant(false)}}})
        .Reads(ManifestSwitch("adaptiveNoiseReduction"), "false"),
    MomentEdit("mouse", {{"OnIncludeMouse", {QVVariant(false)}}})
        .Reads(ManifestSwitch("captureMouse"), "false"),
    MomentEdit("auto_colour", {{"OnAutoColorChanged", {QVVariant(false)}}})
        .Reads(ManifestSwitch("autoColour"), "false"),
    MomentEdit("auto_contrast", {{"OnAutoContrastChanged", {QVVariant(false)}}})
        .Reads(ManifestSwitch("autoContrast"), "false"),
    MomentEdit("auto_tone", {{"OnAutoToneChanged", {QVVariant(true)}}})
        .Reads(ManifestSwitch("autoTone"), "true"),
    MomentEdit("publish_quality", {{"OnPublishQualityChanged", {QVVariant(kQVTNPublishQualityLow)}}})
        .Reads(ManifestSwitch("publishQuality"), "0"),
    MomentEdit("subrip_file", {{"OnGenerateSubtitleFile", {}}})
        .Reads(
            [](const QVTNProjectLoader&, const fs::path&, const fs::path& publishFolder) {
              return FileBytes(publishFolder / (publishFolder.filename().string() + ".srt"));
            },
            "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n")
        .After({kCaptionAdd, kCaptionFileWritten}),
    MomentEdit("script",
         {{"OnSaveClosedCaptionScriptFile", {QVVariant("$TEMP/talk script.txt"), QVVariant(true)}}})
        .Reads(
            [](const QVTNProjectLoader&, const fs::path& folder, const fs::path&) {
              return FileBytes(folder / "mt" / "presentation_video1" / "script" / "Script.txt");
            },
            "The talk as written.\n")
        .RefusedDuringSpeech(),
    MomentEdit("presentation_drag", PanZoomDrag("Presentation", 0.5, 0.25))
        .Reads([](const QVTNProjectLoader& manifest, const fs::path&,
                  const fs::path&) { return ReadPanZoomKeys(manifest, "prtn_pan_zooms"); },
               "1000:0.50,0.25,2.00 "),
    MomentEdit("presenter_drag", PanZoomDrag("Presenter", 0.5, 0.5))
        .Reads([](const QVTNProjectLoader& manifest, const fs::path&,
                  const fs::path&) { return ReadPanZoomKeys(manifest, "prtr_pan_zooms"); },
               "1000:0.50,0.50,2.00 "),
    // The page has no control that adds or changes an annotation (a recording's end makes
    // them); deleting one is the call that carries them.
    MomentEdit("annotation_delete",
         {{"deleteAnnotation", {QVVariant(std::to_string(kAnnotationAt).c_str())}}})
        .Reads(AnnotationsOnDisk, "")
        .Arranged(AddAnnotation),
    MomentEdit("branding_icon",
         {{"OnBrandingIconChanged",
           {QVVariant(true), QVVariant("$TEMP/logo.png"), QVVariant(false), QVVariant("")}}})
        .Reads(IconOnDisk, "icon logo.png")
        .Arranged(WriteIcon),
    // Saving writes only what the publishing thread also just reads: taken during a publish.
    MomentEdit("save", {{"OnSaveProject", {}}})
        .Reads(ManifestOnDisk, "titles 200+1000 Welcome;")
        .After({kTitleAdd})
        .TakenWhilePublishing()
        .AtTheMoment(LoseTheManifest),
    MomentEdit("slide_deck", {{"OnExportToPPT", {}}})
        .Reads(DecksOnDisk, "deck with its slide and the video;")
        .Arranged(WritePublishedVideo),
    // Recognised words already there: the run makes the captions of them at once.
    MomentEdit("speech_to_text", {{"OnMakeCaptionsFromSpeech", {QVVariant(true)}}})
        .Reads(CaptionFileOnDisk, "500\t2800\thello there\t1\n")
        .RefusedDuringSpeech()
        .AtTheMoment(WriteRecognisedWords)
        .SettlesWith(Settle::kSpeechToText),
    // The page's "Continue recording" into the open project. This fixture has no camera,
    // which a take of a project with a presenter needs: refused in words at every moment,
    // the preview asked for again (it used to be closed and not made again).
    MomentEdit("additional_take",
         {{"OnReadyForCapture",
           {QVVariant(2000), QVVariant(true), QVVariant(""), QVVariant(""), QVVariant(false)}}})
        .Reads(
            [](const QVTNProjectLoader& manifest, const fs::path&, const fs::path&) {
              QVTNClipEntryList clips;
              manifest.ReadClips(clips);
              return std::to_string(clips.size()) + " clips";
            },
            "3 clips")
        .RefusedBeforePreview(kNoCameraForTake)
        .RefusedDuringSpeech()
        .RefusedWithPreview(kNoCameraForTake)
        .ClosesPreviewFirst(),
    // The page's publish: its mode, then the publish, whose video is read once it ends.
    MomentEdit("publish", {{"OnSetPublishMode", {QVVariant("Local")}}, {"OnPublish", {}}})
        .Reads(PublishedOnDisk, "h264 12 s")
        .RefusedBeforePreview("kQVTNPreviewNotReady")
        .RefusedDuringSpeech()
        .Arranged(PublishFewFrames)
        .SettlesWith(Settle::kPublish),
    // The folder moved and the project open again from there, whose manifest is read.
    MomentEdit("rename", {{"OnRenameProject", {QVVariant("Lecture"), QVVariant(true)}}})
        .Reads(
            [](const QVTNProjectLoader&, const fs::path& folder, const fs::path&) {
              const bool leftBehind =
                  folder.filename() != "Talk" && fs::exists(folder.parent_path() / "Talk");
              return folder.filename().string() + (leftBehind ? " and Talk" : "");
            },
            "Lecture")
        .RefusedDuringSpeech(),
    // Closed, the project on disk keeps what it holds; no later call acts on it.
    MomentEdit("close", {{"OnCloseProject", {QVVariant(0)}}})
        .Reads(ManifestOnDisk, "closed: titles 200+1000 Welcome;")
        .After({kTitleAdd})
        .RefusedDuringSpeech(),
    // The open project deleted by the page's own name for it: closed, and its folder gone.
    MomentEdit("delete", {{"OnDeleteProject", {QVVariant(kProjectGuid)}}})
        .Reads(FolderOnDisk, "closed: no folder")
        .After({kTitleAdd})
        .RefusedDuringSpeech()
        .Arranged(GiveTheProjectItsGuid),
};
QV_PRINT_CASE_NAME(ProjectEditCase)

class HandlerMomentTest
    : public HandlerTest,
      public ::testing::WithParamInterface<std::tuple<ProjectEditCase, MomentCase>> {
 protected:
  void TearDown() override {
    // Stopped while held: the recogniser reads nothing.
    if (!m_controllers.empty()) Controller().CancelCaptionsFromSpeech();
    QVSubtitleMakerResetForTesting();
    QVOfficeTesting::ResetForTesting();
    m_dispatcher.reset();
    HandlerTest::TearDown();
  }
  // A call with "$TEMP/" in its texts made for this test's folder.
  DispatchedCall InTempDir(const DispatchedCall& call) {
    DispatchedCall made = call;
    for (QVVariant& value : made.values) {
      if (value.Type() != QVVariant::kQVVT_String) continue;
      std::string text = U8(value.GetString());
      if (text.rfind("$TEMP/", 0) != 0) continue;
      value = QVVariant((TempDir() / text.substr(6)).string().c_str());
    }
    return made;
  }
  std::string DispatchInTempDir(const DispatchedCall& call) {
    const DispatchedCall made = InTempDir(call);
    // The page's live pan-zoom window goes to the host objects, which answer nothing.
    const bool presentation = made.name == "liveUpdatePresentationPanZoom";
    if (presentation || made.name == "liveUpdatePresenterPanZoom") {
      const auto at = [&made](size_t i) { return static_cast<float>(made.values.at(i).GetDouble()); };
      if (presentation) {
        m_domHost.LiveUpdatePresentationPanZoom(at(0), at(1), at(2));
      } else {
        m_domHost.LiveUpdatePresenterPanZoom(at(0), at(1), at(2));
      }
      return kSuccessReply;
    }
    return qvtest::Dispatch(*m_dispatcher, made.name, made.values);
  }
  // Runs the interface's timers until what the answered calls started has ended.
  void WaitUntilSettled(Settle settle) {
    const auto deadline = std::chrono::steady_clock::now() + qvtest::CaseTimeout();
    const auto going = [&] {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (settle == Settle::kSpeechToText) return Controller().IsMakingCaptionsFromSpeech();
      return settle == Settle::kPublish && m_handler->IsPublishing();
    };
    while (going()) {
      AdvanceUI(250);
      std::this_thread::yield();
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "still running";
  }
  // Opens the project (with the theme's closing clip after the recording), does what the
  // edit works on and brings it to `moment`.
  void Reach(Moment moment, const ProjectEditCase& edit) {
    qvtest::RendererProjectOptions options;
    // As long as an installed theme's video: the open's branding repair (the fixture's
    // background theme is not installed) times a theme's clip at that length, and a shorter
    // video would leave a saved project that no longer opens.
    options.endBrandingMS = 8000;
    OpenProject(options);
    if (edit.arrange != nullptr) edit.arrange(Controller().GetContextForTesting());
    SaveOpenProject();
    qvtest::WriteFileBytes(TempDir() / "talk script.txt", "The talk as written.\n");
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
    for (const DispatchedCall& call : edit.prepare) {
      ASSERT_EQ(DispatchInTempDir(call), kSuccessReply)
          << call.name << (m_notifier.calls.empty() ? "" : " " + m_notifier.calls.back());
    }
    m_notifier.calls.clear();
    if (moment != Moment::kBeforePreview) ReachWithPreview(moment);
    if (edit.atMoment != nullptr) edit.atMoment(Controller().GetContextForTesting());
  }
  void ReachWithPreview(Moment moment) {
    QVTNVideoRenderer& renderer = AttachRenderer();
    if (moment == Moment::kPlaying) {
      ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "OnPlay"), kSuccessReply);
      ASSERT_EQ(renderer.GetState(), kQVTNVideoRendererPlaying);
    } else if (moment == Moment::kPublishing) {
      Controller().GetContextForTesting().SetPublishFPS(5);
      ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "OnSetPublishMode", {QVVariant("Local")}),
                kSuccessReply);
      ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "OnPublish"), kSuccessReply);
      // The UI's poll, which alone ends a publish, does not run meanwhile.
      ASSERT_TRUE(m_handler->IsPublishing());
    } else if (moment == Moment::kSpeechRunning) {
      QVSubtitleMakerHoldForTesting(true);
      ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "OnMakeCaptionsFromSpeech", {QVVariant(true)}),
                kSuccessReply)
          << (m_notifier.calls.empty() ? "" : m_notifier.calls.back());
      ASSERT_TRUE(Controller().IsMakingCaptionsFromSpeech());
    } else if (moment == Moment::kAfterRefusedRename) {
      ASSERT_EQ(qvtest::Dispatch(*m_dispatcher, "OnRenameProject",
                                 {QVVariant(".hidden"), QVVariant(true)}),
                "<string>failure</string>");
      ASSERT_EQ(m_notifier.calls.back(), "OnException(kQVTNProjectNameInvalidError)");
    }
    m_notifier.calls.clear();
  }
  // The open project as it stands on disk, in its folder of the moment (a rename moves it).
  std::string ReadProject() {
    const fs::path folder = U8(Context().GetProjectFolder().GetPathString());
    QVTNProjectLoader loader(Context());
    // A row that takes the manifest away reads only whether it is there.
    if (fs::exists(folder / "tnmanifest.xml")) loader.Load();
    const std::string read = std::get<0>(GetParam()).read(
        loader, folder, U8(Context().GetPublishFolder().GetPathString()));
    // A row that closes the project says so: the calls after it are refused.
    return m_handler->IsProjectOpen() ? read : "closed: " + read;
  }

  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
};

// Each edit is either done (the project on disk holds it once the call is answered) or
// refused in words with nothing changed; never answered success and dropped, as the edits
// sent before the preview existed used to be.
TEST_P(HandlerMomentTest, AnEditIsDoneOrRefusedInWords) {
  const auto& [edit, moment] = GetParam();
  Reach(moment.moment, edit);
  if (HasFatalFailure()) return;
  const std::string before = ReadProject();
  ASSERT_NE(before, edit.expected) << "not in the project before";
  const std::string refusal =
      moment.moment == Moment::kPublishing      ? edit.refusedWhilePublishing
      : moment.moment == Moment::kBeforePreview ? edit.refusedBeforePreview
      : moment.moment == Moment::kSpeechRunning ? edit.refusedDuringSpeech
                                                : edit.refusedWithPreview;
  // Calls before the refused one (a publish's mode, a live pan-zoom window) are taken and
  // change nothing the project holds.
  bool refused = false;
  const IQVTNVideoPlayer* preview = m_handler->GetVideoRendererForTesting();
  for (const DispatchedCall& call : edit.calls) {
    m_notifier.calls.clear();
    const std::string reply = DispatchInTempDir(call);
    if (!refusal.empty() && reply != kSuccessReply) {
      EXPECT_EQ(reply, "<string>failure</string>") << call.name;
      std::vector<std::string> told = m_notifier.calls;
      // An added take gives the preview up before its checks can refuse it: refused, it asks
      // for the preview again.
      const std::vector<std::string> previewAskedFor = {"CloseRenderer",
                                                        "CreateRendererConditional"};
      if (edit.closesPreviewFirst && told.size() == 3 &&
          std::equal(previewAskedFor.begin(), previewAskedFor.end(), told.begin())) {
        told.erase(told.begin(), told.begin() + 2);
      } else {
        EXPECT_EQ(m_handler->GetVideoRendererForTesting(), preview) << "the preview as it was";
      }
      EXPECT_EQ(told, std::vector<std::string>{"OnException(" + refusal + ")"});
      refused = true;
      break;
    }
    EXPECT_EQ(reply, kSuccessReply)
        << call.name << (m_notifier.calls.empty() ? "" : " " + m_notifier.calls.back());
    // A rename closes the preview and asks for it again; nothing is reported.
    for (const std::string& told : m_notifier.calls) {
      EXPECT_EQ(told.rfind("OnException", 0), std::string::npos) << told;
    }
  }
  EXPECT_EQ(refused, !refusal.empty()) << "refused with " << refusal;
  if (!refused) WaitUntilSettled(edit.settle);
  EXPECT_EQ(ReadProject(), refusal.empty() ? std::string(edit.expected) : before);
  EXPECT_FALSE(Context().GetIsProjectDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HandlerMomentTest,
    ::testing::Combine(::testing::ValuesIn(kProjectEdits), ::testing::ValuesIn(kMoments)),
    [](const ::testing::TestParamInfo<HandlerMomentTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The publish is made by the preview's renderer: asked for before it exists, the publish and
// its mode are refused in words and nothing is written; once the preview is there the same
// calls publish. The publish used to answer success and do nothing, its mode the bare
// internal error.
struct PublishCallCase {
  const char* name;
  std::vector<DispatchedCall> calls;
};
QV_PRINT_CASE_NAME(PublishCallCase)
const PublishCallCase kPublishCalls[] = {
    {"publish_mode", {{"OnSetPublishMode", {QVVariant("Local")}}}},
    {"publish", {{"OnPublish", {}}}},
    {"publish_mode_then_publish", {{"OnSetPublishMode", {QVVariant("Local")}}, {"OnPublish", {}}}},
};

class PublishBeforePreviewTest : public HandlerTest,
                                 public ::testing::WithParamInterface<PublishCallCase> {
 protected:
  void TearDown() override {
    m_dispatcher.reset();
    HandlerTest::TearDown();
  }
  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
};

TEST_P(PublishBeforePreviewTest, IsRefusedInWordsThenDoneOnceThePreviewExists) {
  OpenProject();
  SaveOpenProject();
  m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
  const fs::path publishFolder = U8(Context().GetPublishFolder().GetPathString());
  const bool folderBefore = fs::exists(publishFolder);
  for (const DispatchedCall& call : GetParam().calls) {
    m_notifier.calls.clear();
    EXPECT_EQ(qvtest::Dispatch(*m_dispatcher, call.name, call.values), "<string>failure</string>")
        << call.name;
    EXPECT_EQ(m_notifier.calls, std::vector<std::string>{"OnException(kQVTNPreviewNotReady)"});
  }
  EXPECT_FALSE(m_handler->IsPublishing());
  EXPECT_EQ(fs::exists(publishFolder), folderBefore);

  AttachRenderer();
  Controller().GetContextForTesting().SetPublishFPS(5);
  m_notifier.calls.clear();
  for (const DispatchedCall& call : GetParam().calls) {
    EXPECT_EQ(qvtest::Dispatch(*m_dispatcher, call.name, call.values), kSuccessReply)
        << call.name << (m_notifier.calls.empty() ? "" : " " + m_notifier.calls.back());
  }
  EXPECT_EQ(m_handler->IsPublishing(), GetParam().calls.back().name == "OnPublish");
}

INSTANTIATE_TEST_SUITE_P(Calls, PublishBeforePreviewTest, ::testing::ValuesIn(kPublishCalls),
                         qvtest::CaseName());

// ---- Leaving the host objects ----

// The UI core deletes the host objects when its window goes, while the handler lives on.
TEST_F(HandlerTest, AfterTheHostObjectsAreClearedNothingReachesThem) {
  OpenProject();
  AttachFakePlayer();
  auto hostObjects = std::make_unique<QVTNDOMHostObjectCommunicator>(nullptr, nullptr, nullptr);
  m_handler->SetDOMCommunicator(hostObjects.get());
  m_handler->OnSeekStart();
  m_handler->OnPresentationPanZoomChangeStart(0, 0, 0, 1, 2, 1.0);
  ASSERT_NE(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);

  m_handler->SetDOMCommunicator(nullptr);
  EXPECT_EQ(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);
  EXPECT_EQ(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  hostObjects.reset();
  // Each of these read or hand over through the host objects (a freed one under the
  // address sanitizer).
  AdvanceUI(200);
  m_handler->OnPanZoomChangeEnd();
  m_handler->OnSeekEnd();
  m_handler->OnAudioReloaded();
  m_handler->SetMediaPlayerState(true, 1);
  EXPECT_EQ(m_player.calls, (std::vector<std::string>{"BeginSeek", "EndSeek"}));
  EXPECT_EQ(m_movie.names.back(), "setMediaPlayerState");
}

}  // namespace
