// The UI core object over a test subclass that supplies the window operations: the screen
// and disk checks of construction, the renderer-creation timer, cloud notifications carried
// from a worker thread to the event handler, errors from worker threads, the close of a
// headless run by an error, a destroy inside a modal loop, and the class-wide state a run
// leaves behind.
#include "QVTNUICore.h"

#include "IQVTNBaseUIProvider.h"
#include "QVTNCallbackImpl.h"
#include "QVTNUIEventHandler.h"

#include "tenareccore/QVTN.h"
#include "tenareccore/QVTNCloudError.h"
#include "tenareccore/QVTNCloudJob.h"
#include "tenareccore/QVTNCmdOptions.h"
#include "tenareccore/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "TestHome.h"

#include "QVExceptionUtils.h"
#include "QVFaultInjection.h"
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
    return QVString();
  }
  void OnDestroyUI() override { ++destroyed; }
  void OnInitalizeUI(HWND, bool, QVTNDOMHostObjectCommunicator&,
                     IQVExtInterfaceCallable&) override {}
  int Count(const std::string& name) const {
    int count = 0;
    for (const std::string& each : names) count += each == name ? 1 : 0;
    return count;
  }
  std::vector<std::string> names;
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

}  // namespace
