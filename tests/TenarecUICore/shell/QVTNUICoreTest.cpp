// The UI core object over a test subclass that supplies the window operations: the screen
// and disk checks of construction, the renderer-creation timer, cloud notifications carried
// from a worker thread to the event handler, errors from worker threads, the close of a
// headless run by an error, a destroy inside a modal loop, the share dialog it hosts (over
// the dialog's scripted movie and fake publishers), and the class-wide state a run leaves
// behind.
#include "shell/QVTNUICore.h"

#include "shell/IQVTNBaseUIProvider.h"
#include "../QVSocialShareFakes.h"
#include "shell/QVTNCallbackImpl.h"
#include "QVTNSSCaller.h"
#include "bridge/QVTNUIEventHandler.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LauncherRecorder.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "PipeWatchdog.h"
#include "RendererTestProject.h"
#include "ScriptedMovie.h"
#include "TestHome.h"

#include "QVExceptionUtils.h"
#include "QVFaultInjection.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVSWFPlayer.h"
#include "QVSystemUtils.h"
#include "QVTimerService.h"
#include "QVUITimer.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Reads and arms what the UI core keeps to itself.
class QVTNUICoreTestPeer {
 public:
  static uint64_t RendererTimer() { return QVTNUICore::m_createRendererTimer; }
  static uint64_t CloudTimer() { return QVTNUICore::m_cloudUpdateTimer; }
  static size_t QueuedJobs() { return QVTNUICore::m_cloudJobsToUpdate.size(); }
  static QVTNCallbackImpl& Callback(QVTNUICore& core) { return *core.m_pCallback; }
  static void SetTenarec(QVTNUICore& core, QVTN* controller) { core.m_pTenarec = controller; }
  static QVIntRect GraphicsRect(const QVTNUICore& core) { return core.m_graphicsRect; }
};

namespace {

namespace fs = std::filesystem;
using qvtest::TestHome;

// Keeps the invoke names the core sends.
class RecordingProvider : public IQVTNBaseUIProvider {
 public:
  QVString OnCallUI(const QVString& invokeText) override {
    const std::string text = invokeText.GetUTF8String();
    const size_t open = text.find('"');
    names.push_back(text.substr(open + 1, text.find('"', open + 1) - open - 1));
    texts.push_back(text);
    return QVString();
  }
  void OnDestroyUI() override { ++destroyed; }
  void OnInitalizeUI(HWND, bool, QVTNDOMHostObjectCommunicator&,
                     IQVExtInterfaceCallable& core) override {
    receiver = &core;
  }
  // A call of the page through the core's receiver, its values as the one array the page
  // sends; true when it answered success.
  bool Invoke(const char* name, const std::vector<QVVariant>& values = {}) {
    QVVariant::AssocArray members;
    for (size_t i = 0; i < values.size(); ++i) members[QVString(std::to_string(i))] = values[i];
    std::vector<QVVariant> arguments;
    if (!values.empty()) arguments.emplace_back(members);
    const QVGQFunctionArgumentList call(QVGQWriteInvoke(QVString(name), arguments));
    QVString reply;
    receiver->Call(call, reply);
    return reply == "<string>success</string>";
  }
  // The messages sent under the name, whole.
  std::vector<std::string> Sent(const std::string& name) const {
    std::vector<std::string> found;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) found.push_back(texts[i]);
    }
    return found;
  }
  int Count(const std::string& name) const {
    int count = 0;
    for (const std::string& each : names) count += each == name ? 1 : 0;
    return count;
  }
  std::vector<std::string> names;
  std::vector<std::string> texts;
  IQVExtInterfaceCallable* receiver = nullptr;
  int destroyed = 0;
};

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window operations, as plainly as the layer allows: real windows, the destroy and quit
// only counted so each test decides when they happen.
class TestUICore : public QVTNUICore {
 public:
  TestUICore(IQVTNBaseUIProvider& provider, QVTNAppMode mode)
      : QVTNUICore(provider, QVTNCmdOptions(), "en_US", mode, kQVTNAppTypeStandalone) {}
  void Start() { Initialize(); }
  // The end of a run as the Windows implementation has it: destroy, then delete.
  void Destroy() { OnAppDestroy(); }

  int MsgLoopUntilQuit() override { return 0; }
  void CreateUIWindow() override { m_uiWnd = MakeWindow(WS_POPUP, nullptr); }
  void CreateGraphicsWindow() override {
    m_graphicsWnd = MakeWindow(WS_CHILD | WS_DISABLED, m_graphicsParentWnd);
  }
  void MoveGraphicsWindow() override {}
  void ShowGraphicsWindow() override {}
  void ShowUIWindow() override {}
  void ReservedWindowOperation() override {}
  void DestroyUIWindow() override { ++destroyRequests; }
  void QuitMessageLoop() override { ++quits; }
  void ValidateMonitorCount() override {}
  void GetWorkAreaSize(int& width, int& height) override { width = height = 0; }
  bool IsUIWindowMaximized() override { return false; }
  QVIntRect GetUIWindowRect() override { return QVIntRect(0, 0, 640, 450); }
  void RegisterDeviceNotifications() override {}

  int destroyRequests = 0;
  int quits = 0;

 private:
  HWND MakeWindow(DWORD style, HWND parent) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.lpszClassName = u"QVTNUICoreTestWindow";
    RegisterClassExW(&windowClass);  // 0 once registered, which is fine
    return CreateWindowExW(0, u"QVTNUICoreTestWindow", u"", style, 0, 0, 50, 50, parent, nullptr,
                           nullptr, nullptr);
  }
};

class UICoreTest : public TestHome {
 protected:
  void TearDown() override {
    if (m_core) {
      m_core->Destroy();
      m_core.reset();
    }
    QVFaultInjection::ResetForTesting();
    QVWin32ResetForTesting();
    TestHome::TearDown();
  }
  TestUICore& Start(QVTNAppMode mode = kQVTNAppModeUI) {
    m_core = std::make_unique<TestUICore>(m_provider, mode);
    m_core->Start();
    return *m_core;
  }
  // Runs the user-interface thread's queue as the clock moves, as the message loop would.
  static void AdvanceUI(uint64_t ms) {
    QVWin32AdvanceClockForTesting(ms);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  RecordingProvider m_provider;
  std::unique_ptr<TestUICore> m_core;
};

// ---- Construction checks ----

struct ScreenCase {
  const char* name;
  int width;
  int height;
  bool passes;
};
const ScreenCase kScreenCases[] = {
    {"exactly_1024_by_720_passes", 1024, 720, true},
    {"narrower_than_1024_fails", 1023, 768, false},
    {"lower_than_720_fails", 1280, 719, false},
};

class UICoreScreenTest : public UICoreTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(UICoreScreenTest, DisplayModeBelowTheMinimumRefusesTheConstruction) {
  const ScreenCase& c = GetParam();
  QVWin32SetVirtualDisplaySizeForTesting(c.width, c.height);
  qvtest::AssertRecorder asserts;
  if (c.passes) {
    Start();
    EXPECT_FALSE(asserts.Saw("m_fullScreenRect.Width() < QVTN_MIN_SCREEN_RES_WIDTH"));
    EXPECT_FALSE(asserts.Saw("m_fullScreenRect.Height() < QVTN_MIN_SCREEN_RES_HEIGHT"));
  } else {
    QV_EXPECT_KEY(Start(), "kQVTNErrorMinScreenResolution");
    // The failed construction left no handler pointing at the freed callback object.
    EXPECT_EQ(QVExceptionUtils::GetInstance().GetHandler(), nullptr);
  }
}
QV_PRINT_CASE_NAME(ScreenCase)
INSTANTIATE_TEST_SUITE_P(Screens, UICoreScreenTest, ::testing::ValuesIn(kScreenCases),
                         qvtest::CaseName());

TEST_F(UICoreTest, DiskMarkerLetsAnyFreeSpacePass) {
  QVFaultInjection::FailForTesting(QVFaultOperation::kFreeSpace);  // free space unknown
  QV_EXPECT_KEY(Start(), "kQVTNNotEnoughDiskSpace");
  m_core.reset();

  fs::create_directories(SystemRoot() / "C");
  std::ofstream(SystemRoot() / "C" / "tndebughacks.txt") << "";
  Start();
}

// ---- The renderer-creation timer ----

TEST_F(UICoreTest, RendererTimerIsArmedOnceAndStopsAfterAFailedTick) {
  QVWin32UseManualClockForTesting(0);
  TestUICore& core = Start();
  core.CreateRendererConditional();
  const uint64_t first = QVTNUICoreTestPeer::RendererTimer();
  ASSERT_NE(first, 0u);
  core.CreateRendererConditional();  // the usual open-project-then-show sequence
  EXPECT_EQ(QVTNUICoreTestPeer::RendererTimer(), first);

  // Without a controller the tick fails, once: the timer is gone before the failure.
  QVTN* controller = core.GetTenarec();
  QVTNUICoreTestPeer::SetTenarec(core, nullptr);
  QV_EXPECT_KEY(QVTNUICore::TimerTick(first, &core), "kQVErrorInternal");
  QVTNUICoreTestPeer::SetTenarec(core, controller);
  EXPECT_EQ(QVTNUICoreTestPeer::RendererTimer(), 0u);
}

// ---- Cloud notifications ----

QVTNCloudJob Job(const char* id, QVTNCloudJobStatusEnum status, QVTNCloudJobTypeEnum type) {
  QVTNCloudJob job;
  job.m_id = id;
  job.m_status = status;
  job.m_jobType = type;
  return job;
}

TEST_F(UICoreTest, CloudJobsFromAWorkerAreDeliveredAtTheNextTick) {
  QVWin32UseManualClockForTesting(0);
  TestUICore& core = Start();
  QVTNCallbackImpl& callback = QVTNUICoreTestPeer::Callback(core);
  const int bounces = QVSystemUtils::BounceCountForTesting();
  std::thread worker([&] {
    callback.OnCloudJobUpdated(Job("a", kCloudJobStatusInProgress, kCloudJobTypeSTT));
    callback.OnCloudJobUpdated(Job("b", kCloudJobStatusCompleted, kCloudJobTypePublish));
    callback.OnCloudJobDeleted(Job("c", kCloudJobStatusCompleted, kCloudJobTypePublish));
  });
  worker.join();
  EXPECT_EQ(QVTNUICoreTestPeer::QueuedJobs(), 2u);  // the deleted job is never queued

  AdvanceUI(199);
  EXPECT_EQ(QVTNUICoreTestPeer::QueuedJobs(), 2u);
  AdvanceUI(1);
  EXPECT_EQ(QVTNUICoreTestPeer::QueuedJobs(), 0u);
  EXPECT_EQ(QVTNUICoreTestPeer::CloudTimer(), 0u);
  // Only the completed publish, delivered from the queue, bounces the icon.
  EXPECT_EQ(QVSystemUtils::BounceCountForTesting(), bounces + 1);
}

// ---- Errors ----

TEST_F(UICoreTest, AnErrorFromAWorkerIsShownOnTheUIThreadAndClosesAHeadlessRun) {
  QVWin32UseManualClockForTesting(0);
  TestUICore& core = Start(kQVTNAppModePublish);
  ::testing::internal::CaptureStderr();
  std::thread([&] { QVTNUICoreTestPeer::Callback(core).OnUnknownException(); }).join();
  EXPECT_EQ(core.destroyRequests, 0);  // nothing of the windows from the worker
  EXPECT_FALSE(core.IsClosedByError());
  AdvanceUI(10);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find(QVString(QVTNUtils::GetStringDictionaryValue("kQVErrorInternal"))
                             .GetUTF8String()),
            std::string::npos);
  EXPECT_EQ(core.destroyRequests, 1);
  EXPECT_TRUE(core.IsClosedByError());
}

TEST_F(UICoreTest, AnErrorBeforeTheTrayExistsIsShownWithoutIt) {
  TestUICore& core = Start(kQVTNAppModePublish);
  // The foundation's reports reach the core through the callback object.
  QVException failure("kQVTNNotEnoughDiskSpace", __FILE__, __LINE__);
  ::testing::internal::CaptureStderr();
  QVExceptionUtils::GetInstance().GetHandler()->HandleException(failure);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(core.IsClosedByError());
}

// ---- Destroy ----

TEST_F(UICoreTest, DestroyInsideAModalLoopWaitsForTheLoopToEnd) {
  TestUICore& core = Start();
  {
    QVTNUICore::ModalLoopScope outer(core);
    {
      QVTNUICore::ModalLoopScope inner(core);
      core.OnAppDestroy();
      EXPECT_EQ(m_provider.destroyed, 0);
    }
    EXPECT_EQ(core.destroyRequests, 0);
  }
  // Posted again for the outer loop, which then tears the UI down.
  EXPECT_EQ(core.destroyRequests, 1);
  EXPECT_EQ(m_provider.destroyed, 0);
  core.OnAppDestroy();
  EXPECT_EQ(m_provider.destroyed, 1);
  EXPECT_EQ(core.quits, 1);
  EXPECT_EQ(QVTNUIEventHandler::GetPanZoomTimerIDForTesting(), 0u);
  EXPECT_EQ(QVTNUIEventHandler::GetSeekTimerIDForTesting(), 0u);
  m_core.reset();
}

// ---- The share dialog ----

class UICoreShareTest : public UICoreTest {
 protected:
  void SetUp() override {
    UICoreTest::SetUp();
    QVWin32UseManualClockForTesting(0);
    IQVSocialSharePartsFactory::SetForTesting(&m_parts);
    m_movie = qvtest::RegisterScriptedMovie("SocialUpload");
  }
  void TearDown() override {
    UICoreTest::TearDown();
    IQVSocialSharePartsFactory::SetForTesting(nullptr);
  }
  QVTNContext& Context(TestUICore& core) {
    return static_cast<QVTNContext&>(core.GetTenarec()->GetContext());
  }
  const QVTNApplicationPreferences& Preferences(TestUICore& core) {
    return core.GetTenarec()->GetContext().GetApplicationPreferences();
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> texts;
    for (const QVString& call : m_movie->calls) texts.push_back(call.GetUTF8String());
    return texts;
  }

  qvtest::FakeParts m_parts;
  std::shared_ptr<qvtest::ScriptedMovie> m_movie;
};

std::vector<LONG> Extent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

TEST_F(UICoreShareTest, YoutubeDialogGetsItsEscapedLoginHelpAndSizeAndDefersADestroy) {
  TestUICore& core = Start();
  QVTNRecordingParams params = Context(core).GetRecordingParams();
  params.m_projectName = "Q&A <talk>";
  Context(core).SetRecordingParams(params);
  core.GetTenarec()->ChangeSocialSharePreferences({"dana & co", "pw</string><string>x", false});
  core.GetTenarec()->UpdateOAuthInKeyStore(kQVSSServiceVimeo, "kept-token", "kept-secret");
  const auto helpArgs = qvtest::InstallLauncherRecorder("xdg-open", TempDir());
  const qvtest::LogCapture log;

  int destroysInside = -1;
  std::vector<LONG> dialogExtent, stageExtent;
  m_movie->start = [&](QVSWFPlayer& player) {
    player.CallCore("readyAfterInitialization");  // also starts the category poll
    player.CallCore("OpenHelpDoc", {QVVariant(1153)});
    player.CallCore("ResizeWindow", {QVVariant(300.7), QVVariant(200.9)});
    dialogExtent = Extent(GetParent(player.GetStage()));
    stageExtent = Extent(player.GetStage());
    core.OnAppDestroy();
    destroysInside = m_provider.destroyed;
    player.CallCore("closeDialog");
  };
  core.OnLaunchSocialShare(kQVSSServiceYouTube);

  ASSERT_TRUE(m_movie->started);
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[2],
            "<invoke name=\"SetYoutubeUploadData\" returntype=\"void\"><arguments>"
            "<string>Q&amp;A &lt;talk&gt;</string><string>dana &amp; co</string>"
            "<string>pw&lt;/string&gt;&lt;string&gt;x</string><Boolean>false</Boolean>"
            "</arguments></invoke>");
  EXPECT_EQ(qvtest::RecordedLauncherArguments(helpArgs),
            std::vector<std::string>{
                QVTNUtils::ConstructHelpBaseURL(Context(core).GetLanguageID()).GetUTF8String() +
                "/dolvera/using/record-video-presentations.html#publish_to_youtube"});
  EXPECT_EQ(dialogExtent, (std::vector<LONG>{300, 200})) << "sizes are truncated";
  EXPECT_EQ(stageExtent, (std::vector<LONG>{300, 200}));
  EXPECT_EQ(destroysInside, 0) << "the UI was torn down under the dialog";
  EXPECT_EQ(core.destroyRequests, 1) << "the deferred destroy follows the dialog";
  EXPECT_EQ(Preferences(core).m_oAuthToken, "kept-token") << "YouTube leaves the tokens alone";
  EXPECT_EQ(Preferences(core).m_oAuthTokenSecret, "kept-secret");
  EXPECT_EQ(log.Text().find("pw"), std::string::npos) << "the password reached the log";
  // The category poll was armed when the host went: its ticks must find nothing to run.
  AdvanceUI(3000);
}

struct VimeoEndCase {
  const char* name;
  bool authorised;
  const char* token;
  const char* secret;
};
QV_PRINT_CASE_NAME(VimeoEndCase)
const VimeoEndCase kVimeoEndCases[] = {
    {"authorised_stores_the_new_token", true, "new-token", "new-secret"},
    {"authorisation_needed_clears_the_stored_token", false, "", ""},
};

class UICoreVimeoShareTest : public UICoreShareTest,
                             public ::testing::WithParamInterface<VimeoEndCase> {};

TEST_P(UICoreVimeoShareTest, TheTokensTheDialogEndsWithReplaceTheStoredOnes) {
  const VimeoEndCase& row = GetParam();
  TestUICore& core = Start();
  core.GetTenarec()->UpdateOAuthInKeyStore(kQVSSServiceVimeo, "old-token", "old-secret");
  std::string startToken;
  m_movie->start = [&](QVSWFPlayer& player) {
    player.CallCore("readyAfterInitialization");
    startToken = m_parts.vimeo->token;
    if (row.authorised) {
      m_parts.vimeo->callback->OnAuthorized("Dana", "new-token", "new-secret");
    } else {
      m_parts.vimeo->callback->OnAuthorizationNeeded("https://vimeo.example/oauth");
    }
    player.CallCore("closeDialog");
  };
  core.OnLaunchSocialShare(kQVSSServiceVimeo);
  EXPECT_EQ(startToken, "old-token") << "the uploader starts from the stored token";
  EXPECT_EQ(Preferences(core).m_oAuthToken, row.token);
  EXPECT_EQ(Preferences(core).m_oAuthTokenSecret, row.secret);
}

INSTANTIATE_TEST_SUITE_P(Cases, UICoreVimeoShareTest, ::testing::ValuesIn(kVimeoEndCases),
                         qvtest::CaseName());

struct HDCase {
  const char* name;
  unsigned width;
  bool hd;
};
QV_PRINT_CASE_NAME(HDCase)
const HDCase kHDCases[] = {
    {"width_1280_is_hd", 1280, true},
    {"width_1279_is_not", 1279, false},
    {"width_1920_is_not", 1920, false},
};

class UICoreShareHDTest : public UICoreShareTest,
                          public ::testing::WithParamInterface<HDCase> {};

TEST_P(UICoreShareHDTest, OnlyAVideo1280WideIsSharedAsHD) {
  TestUICore& core = Start();
  Context(core).SetProjectVideoSize(QVUINTSize(GetParam().width, 720));
  m_movie->start = [](QVSWFPlayer& player) { player.CallCore("closeDialog"); };
  core.OnLaunchSocialShare(kQVSSServiceVimeo);
  EXPECT_EQ(m_parts.hdAtMake, GetParam().hd);
}

INSTANTIATE_TEST_SUITE_P(Cases, UICoreShareHDTest, ::testing::ValuesIn(kHDCases),
                         qvtest::CaseName());

TEST_F(UICoreShareTest, AHostRunsOneDialogAndNoneWithoutJava) {
  TestUICore& core = Start();
  qvtest::NoExceptions exceptions;
  const QVSSService service = kQVSSServiceYouTube;
  const QVString token, secret;
  m_movie->start = [](QVSWFPlayer& player) { player.CallCore("closeDialog"); };
  QVTNSSCaller host(*core.GetTenarec(), exceptions, service, token, secret);
  host.DoModal(core.GetUIWindow(), QVIntRect(0, 0, 640, 450));
  {
    qvtest::AssertRecorder asserts;
    QV_EXPECT_KEY(host.DoModal(core.GetUIWindow(), QVIntRect(0, 0, 640, 450)),
                  "kQVTNExceptionInvalidState");
    EXPECT_TRUE(asserts.Saw("dlg already running"));
  }

  m_movie->started = false;
  m_parts.noJava = true;
  QVTNSSCaller withoutJava(*core.GetTenarec(), exceptions, service, token, secret);
  QV_EXPECT_KEY(withoutJava.DoModal(core.GetUIWindow(), QVIntRect(0, 0, 640, 450)),
                "kQVSSErrorInsufficientHeap");
  EXPECT_FALSE(m_movie->started) << "the dialog opened without Java";
}

TEST_F(UICoreShareTest, TheDialogsErrorsReachTheShellsCaller) {
  TestUICore& core = Start();
  m_parts.noJava = true;
  QV_EXPECT_KEY(core.OnLaunchSocialShare(kQVSSServiceVimeo), "kQVSSErrorInsufficientHeap");
  EXPECT_EQ(core.destroyRequests, 0);
}

TEST_F(UICoreTest, ARunLeavesNoClassStateForTheNext) {
  TestUICore& core = Start();
  QVTNCallbackImpl& callback = QVTNUICoreTestPeer::Callback(core);
  std::thread([&] { callback.OnCloudJobUpdated(Job("e", kCloudJobStatusInQueue, kCloudJobTypeUpload)); })
      .join();
  core.CreateRendererConditional();
  core.Destroy();
  m_core.reset();
  EXPECT_EQ(QVTNUICoreTestPeer::CloudTimer(), 0u);
  EXPECT_EQ(QVTNUICoreTestPeer::RendererTimer(), 0u);
  EXPECT_EQ(QVTNUICoreTestPeer::QueuedJobs(), 0u);
  EXPECT_EQ(QVExceptionUtils::GetInstance().GetHandler(), nullptr);
}

// ---- Replacing the controller under the player ----

// A running core over the renderer bench's projects: the page's calls go through the core's
// own receiver, the player comes from the core's renderer timer on the manual clock.
class UICoreProjectTest : public qvtest::RendererTest {
 protected:
  void TearDown() override {
    if (m_core) {
      m_core->Destroy();
      m_core.reset();
    }
    RendererTest::TearDown();
    QVWin32ResetForTesting();
  }
  TestUICore& Start() {
    m_core = std::make_unique<TestUICore>(m_provider, kQVTNAppModeUI);
    m_core->Start();
    m_core->SetGraphicsWindowVisible(true, QVIntRect(0, 0, 320, 180));
    return *m_core;
  }
  // Opens the folder as the page does and gives the core time to make the player; the
  // player then, or null.
  QVTNVideoRenderer* Open(const fs::path& folder) {
    m_opened = m_provider.Invoke("OnOpenProject", {QVVariant(QVString(folder.string()))});
    AdvanceUI(300);
    return dynamic_cast<QVTNVideoRenderer*>(
        m_core->GetEventHandler()->GetVideoRendererForTesting());
  }
  IQVTNContext& Context() { return m_core->GetTenarec()->GetContext(); }
  // Plays a moment, then starts a publish, through the page's calls; true when every call
  // was taken, the playhead moved and the player publishes (the run's end cancels it).
  bool PlayAndPublish(QVTNVideoRenderer& player) {
    static_cast<QVTNContext&>(Context()).SetPublishFPS(5);
    bool taken = m_provider.Invoke("OnPlay");
    AdvanceUI(400);
    taken = m_provider.Invoke("OnPause") && taken;
    EXPECT_FALSE(m_provider.Sent("setPlayhead").empty()) << "nothing played";
    taken = m_provider.Invoke("OnSetPublishMode", {QVVariant(QVString("Local"))}) && taken;
    taken = m_provider.Invoke("OnPublish") && taken;
    return taken && (player.GetState() == kQVTNVideoRendererPublishing ||
                     player.GetState() == kQVTNVideoRendererPublishFinished);
  }

  RecordingProvider m_provider;
  std::unique_ptr<TestUICore> m_core;
  bool m_opened = false;
};

// The player read the deleted controller's context: Play and Publish after a failed open
// used freed memory. Now the open keeps the project that was open, with its player.
TEST_F(UICoreProjectTest, AFailedOpenKeepsTheOpenProjectPlayingAndPublishing) {
  Start();
  const fs::path talk = MakeProject().Folder();
  ASSERT_NE(Open(talk), nullptr);
  ASSERT_TRUE(m_opened);

  ::testing::internal::CaptureStderr();  // the message box's text
  QVTNVideoRenderer* player = Open(TempDir() / "no such folder");
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(player, nullptr) << "the open project lost its player";
  EXPECT_FALSE(m_opened);
  const auto shown = m_provider.Sent("showInfoDialog");
  ASSERT_EQ(shown.size(), 1u) << "the page was not told why";
  EXPECT_NE(shown[0].find(QVString(QVTNUtils::GetDictErr("kQVTNExceptionProjectNotFound")).GetUTF8String()),
            std::string::npos)
      << shown[0];
  EXPECT_EQ(QVString(Context().GetProjectFolder().GetPathString()).GetUTF8String(),
            talk.string());
  EXPECT_TRUE(PlayAndPublish(*player));
}

// The page shows the graphics window before any project is open: the renderer timer's tick
// failed then ("internal error" on the page; inside a file dialog's loop it left the dialog
// behind). Now it does nothing, and the project opened next gets its player.
TEST_F(UICoreProjectTest, AGraphicsWindowShownBeforeAnyProjectDoesNothingUntilOneOpens) {
  Start();
  EXPECT_NE(QVTNUICoreTestPeer::RendererTimer(), 0u);
  ::testing::internal::CaptureStderr();  // a message box's text, were one shown
  EXPECT_NO_THROW(AdvanceUI(300));
  const std::string boxes = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(QVTNUICoreTestPeer::RendererTimer(), 0u) << "the tick came";
  EXPECT_EQ(m_provider.Sent("showInfoDialog"), std::vector<std::string>{}) << boxes;
  EXPECT_EQ(m_core->GetEventHandler()->GetVideoRendererForTesting(), nullptr);
  EXPECT_NE(Open(MakeProject().Folder()), nullptr) << "the project's open arms it again";
}

// Files the interface thread reads whole for the page: a pipe as the project's caption file
// or as the branding icon is never waited on, a caption file past its limit is not read, and
// the person is told why in words; the project still opens with its player, and the icon is
// not taken.
TEST_F(UICoreProjectTest, APipeOrAHugeFileAsCaptionsOrBrandingIconIsRefusedInWordsWithoutAWait) {
  Start();
  const fs::path talk = MakeProject().Folder();
  fs::remove(talk / "ClosedCaption.txt");
  qvtest::PipeWatchdog captions(talk / "ClosedCaption.txt");
  ASSERT_TRUE(captions.Made());
  ::testing::internal::CaptureStderr();
  EXPECT_NE(Open(talk), nullptr) << "the project opens without its captions";
  EXPECT_TRUE(m_opened);
  ASSERT_EQ(m_provider.Sent("showInfoDialog").size(), 1u) << "the page was not told why";
  EXPECT_NE(m_provider.Sent("showInfoDialog")[0].find(
                "(ClosedCaption.txt) is not a regular file"),
            std::string::npos)
      << m_provider.Sent("showInfoDialog")[0];
  EXPECT_FALSE(captions.Waited());

  qvtest::PipeWatchdog icon(TempDir() / "logo.png");
  ASSERT_TRUE(icon.Made());
  EXPECT_FALSE(m_provider.Invoke("OnBrandingIconChanged",
                                 {QVVariant(true), QVVariant(QVString((TempDir() / "logo.png").string())),
                                  QVVariant(false), QVVariant(QVString(""))}));
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(icon.Waited()) << "the icon's read waited on the pipe";
  ASSERT_EQ(m_provider.Sent("showInfoDialog").size(), 2u);
  EXPECT_NE(m_provider.Sent("showInfoDialog")[1].find("Unable to read the file: it is not a regular file"),
            std::string::npos)
      << m_provider.Sent("showInfoDialog")[1];
  EXPECT_FALSE(Context().GetBrandingInfo().m_leftBrandIconON) << "the icon was taken";

  // A caption file past the limit is named with the limit in words.
  qvtest::RendererProjectOptions large;
  large.folderName = "Large";
  const fs::path other = MakeProject(large).Folder();
  qvtest::WriteFileBytes(other / "ClosedCaption.txt",
                         std::string(QVTNUtils::kLargestCaptionFileBytes + 1, '\n'));
  ::testing::internal::CaptureStderr();
  EXPECT_NE(Open(other), nullptr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(m_provider.Sent("showInfoDialog").size(), 3u);
  EXPECT_NE(m_provider.Sent("showInfoDialog")[2].find("is larger than 4 MB and was not read"),
            std::string::npos)
      << m_provider.Sent("showInfoDialog")[2];
}

// The same controller change on a successful open kept the first project's player, over
// the deleted context, and the second project never got one.
// Bounds no screen has, from the page, are refused in words and the preview's window stays as
// it was: passed on, the renderer drew into a window of 2^31 - 1 pixels a side, for which no
// drawing surface can be made, and one of 16384 x 16384 held the interface thread over 30 s
// a frame. A place a screen has is taken.
TEST_F(UICoreProjectTest, BoundsNoScreenHasAreRefusedInWordsAndTheWindowStays) {
  Start();
  ASSERT_NE(Open(MakeProject().Folder()), nullptr);
  const QVIntRect placed = QVTNUICoreTestPeer::GraphicsRect(*m_core);
  const QVIntRect refused[] = {QVIntRect(0, 0, 2147483647, 2147483647), QVIntRect(5, 5, 5, 100),
                               QVIntRect(0, 0, 16385, 100), QVIntRect(0, 0, 16384, 16384),
                               QVIntRect(0, 0, 8192, 8192), QVIntRect(0, 0, 1921, 1080),
                               QVIntRect(-20000, 0, -19000, 100),
                               QVIntRect(0, -2147483647 - 1, 100, 2147483647)};
  for (const QVIntRect& bounds : refused) {
    ::testing::internal::CaptureStderr();  // the message box's text
    m_core->SetGraphicsWindowBounds(bounds);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(QVTNUICoreTestPeer::GraphicsRect(*m_core) == placed) << bounds.right;
  }
  const auto shown = m_provider.Sent("showInfoDialog");
  ASSERT_EQ(shown.size(), std::size(refused));
  const std::string words =
      QVString(QVTNUtils::GetDictErr("kQVTNGraphicsWindowBoundsRefused")).GetUTF8String();
  ASSERT_FALSE(words.empty());
  for (const std::string& text : shown) EXPECT_NE(text.find(words), std::string::npos) << text;

  m_core->SetGraphicsWindowBounds(QVIntRect(0, 0, 640, 360));
  EXPECT_TRUE(QVTNUICoreTestPeer::GraphicsRect(*m_core) == QVIntRect(0, 0, 640, 360));
  EXPECT_EQ(m_provider.Sent("showInfoDialog").size(), std::size(refused));
}

// The camera's frame-rate warning of a take is told with the player made for it, once: kept,
// it came back with every later player of the project (a take called off, a failed one), as
// if that recording's camera had been slow.
TEST_F(UICoreProjectTest, ACamerasFrameRateWarningIsToldOnceWithItsTakesPlayer) {
  Start();
  ASSERT_NE(Open(MakeProject().Folder()), nullptr);
  const std::string warning =
      QVString(QVTNUtils::GetStringDictionaryValue("kQVTNAverageFPSWarningMsg")).GetUTF8String();
  const auto told = [&] {
    int count = 0;
    for (const std::string& shown : m_provider.Sent("showInfoDialog")) {
      if (shown.find(warning) != std::string::npos) ++count;
    }
    return count;
  };
  EXPECT_EQ(told(), 0);
  // A take whose camera came too slowly ends, and the player is made for it.
  m_core->GetTenarec()->GetCaptureQuality().m_flags = QVTNUICore::kBadAverageFPS;
  for (int player = 0; player < 3; ++player) {
    m_core->CloseRenderer();
    m_core->CreateRendererConditional();
    AdvanceUI(300);
    ASSERT_NE(m_core->GetEventHandler()->GetVideoRendererForTesting(), nullptr);
    EXPECT_EQ(told(), 1) << "player " << player;
  }
}

TEST_F(UICoreProjectTest, OpeningAnotherProjectReplacesThePlayer) {
  Start();
  ASSERT_NE(Open(MakeProject().Folder()), nullptr);
  qvtest::RendererProjectOptions second;
  second.folderName = "Second";
  second.recordingMS = 2000;
  QVTNVideoRenderer* player = Open(MakeProject(second).Folder());
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(m_opened);
  EXPECT_EQ(Context().GetProjectName(), "Second");
  EXPECT_EQ(m_provider.Count("setMediaPlayerState"), 3) << "opened, closed for the next, opened";
  EXPECT_TRUE(PlayAndPublish(*player));
}

}  // namespace
