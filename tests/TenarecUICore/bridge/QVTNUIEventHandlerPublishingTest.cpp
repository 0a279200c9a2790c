// The UI event handler publishing an opened project through the real renderer and writer
// (the MP4 as ffprobe reads it, a folder that cannot be written), the publish settings of
// each mode (also from the console through its provider and the dispatcher), the progress
// reports on the manual clock, opening the publish folder, and the web-conferencing upload:
// its listener, its refusal without a published file, and a second upload replacing one
// held mid-transfer by the local server.
#include "bridge/QVTNUIEventHandler.h"

#include "IQVRenderEngine.h"

#include "../../TenarecCore/QVTNControllerFixture.h"
#include "AssertRecorder.h"
#include "CloudTestPeer.h"
#include "ExpectKey.h"
#include "LauncherRecorder.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "QVTNUIEventHandlerTestDoubles.h"
#include "RendererTestProject.h"
#include "TempFiles.h"

#include "shell/IQVTNCmdUIBase.h"
#include "renderer/IQVTNVideoRendererCallback.h"
#include "QVAssemblonUploader.h"
#include "bridge/QVTNAssemblonStatus.h"
#include "shell/QVTNCmdUIProvider.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "renderer/QVTNVideoRenderer.h"
#include "shell/TNSystemTrayHelper.h"

#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVOfficeTesting.h"
#include "QVTNException.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The callback object's part between the renderer and the handler.
class ForwardingRendererCallback : public IQVTNVideoRendererCallback {
 public:
  void OnPlayheadChanged() override {}
  void OnPlaybackFinished() override {}
  void OnPublishFinished(bool cancelled, bool succeeded) override {
    if (handler) handler->OnPublishFinished(cancelled, succeeded);
  }
  void OnPublishProgress(int percent) override {
    if (handler) handler->OnPublishProgress(percent);
  }
  void OnRendererEvent(int) override {}
  void OnPanZoomEnabled(bool, bool) override {}
  void OnAudioReloaded() override {}

  QVTNUIEventHandler* handler = nullptr;
};

// A renderer whose publish has ended by the time StartPublish returns: what the handler sees
// when the publishing thread fails before the interface's thread looks at the state.
class QuickEndingRenderer : public QVTNVideoRenderer {
 public:
  using QVTNVideoRenderer::QVTNVideoRenderer;
  void StartPublish() override {
    QVTNVideoRenderer::StartPublish();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (GetState() == kQVTNVideoRendererPublishing &&
           std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

// A project written by the renderer bench, opened by a controller, and the handler over
// both; the renderer only when a test makes it.
class HandlerPublishTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    QVTNUIEventHandler::ResetPublishReportsForTesting();
    // The presentation application lives as long as the process: a deck an earlier case
    // left open would take this case's video under the same name.
    QVOfficeTesting::ResetForTesting();
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptions);
  }
  void TearDown() override {
    // As the application's callback does, the forwarder stops reaching the handler once it
    // is gone: a publish the renderer ends on its way out reports to no one.
    m_forwarder.handler = nullptr;
    m_handler.reset();
    m_renderer.reset();
    m_controller.reset();
    m_cloud.reset();
    QVFaultInjection::ResetForTesting();
    RendererTest::TearDown();
  }

  void Open(const RendererProjectOptions& options = {}) {
    RendererTestProject& project = MakeProject(options);
    m_controller = std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_quietCaller,
                                          m_cloudCallback, m_options, "en_US", kQVTNAppModeUI,
                                          kQVTNAppTypeStandalone, *m_cloud);
    m_controller->OpenProject(QVString(project.Folder().string()));
    m_controller->GetContextForTesting().SetPublishFPS(5);
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_caller, m_exceptions,
                                                     *m_controller, m_tray, m_dom);
    m_forwarder.handler = m_handler.get();
  }
  template <typename Renderer = QVTNVideoRenderer>
  void MakeRendererForHandler() {
    HWND window = CreateRendererWindow(320, 180);
    m_renderer = std::make_unique<Renderer>(m_controller->GetContext(), QVRect(), 320, 180,
                                            m_forwarder, &m_exceptions, window, m_domHost,
                                            m_fontManager);
    m_handler->SetVideoRenderer(m_renderer.get());
  }
  // A local publish into a folder that cannot be written: reported as failed, no file named
  // or left behind.
  template <typename Renderer>
  void PublishIntoAFolderThatCannotBeWritten() {
    Open();
    MakeRendererForHandler<Renderer>();
    m_handler->OnSetPublishMode(QVString("Local"));
    const fs::path output = CurrentOutput();
    QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, -1,
                                     output.parent_path().filename().string());
    RunPublish();

    EXPECT_EQ("setPublishFinished(0)", m_events.Only({"setPublish"}).back());
    EXPECT_TRUE(m_events.Only({"setPublishedFile"}).empty()) << "no file to name";
    EXPECT_FALSE(fs::exists(output));
  }
  fs::path CurrentOutput() {
    return fs::path(
        m_controller->GetContext().GetCurrentPublishContentFile().GetPathString().GetUTF8String());
  }
  // Runs the renderer's poll until the publish is over and reported.
  void RunPublish() {
    m_handler->OnPublish();
    WaitForPublishEnd();
  }
  void WaitForPublishEnd() {
    while (m_renderer->GetState() == kQVTNVideoRendererPublishing) {
      AdvanceUI(500);
      std::this_thread::yield();
    }
    while (m_renderer->GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
  }

  HandlerEvents m_events;
  RecordingUICaller m_caller{m_events};
  RecordingNotifier m_notifier{m_events};
  QuietEICaller m_quietCaller;
  RecordingHost m_host;
  RecordingBeaconry m_beaconry;
  RecordingCloudCallback m_cloudCallback;
  RecordingRendererCallback m_exceptions;
  QVTNCmdOptions m_options;
  ForwardingRendererCallback m_forwarder;
  QVTNDOMHostObjectCommunicator m_dom{nullptr, nullptr, nullptr};
  TNSystemTrayHelper m_tray;
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::unique_ptr<QVTN> m_controller;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
};

// ---- A whole publish -----------------------------------------------------------------------

TEST_F(HandlerPublishTest, ALocalPublishWritesTheProjectsTrimmedVideoAndReportsItsEnd) {
  RendererProjectOptions options;
  options.recordingMS = 3000;
  options.trims = {{1000, 1000}};
  Open(options);
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Local"));
  const fs::path output = CurrentOutput();
  EXPECT_EQ(
      m_controller->GetContext().GetDefaultPublishContentFile().GetPathString().GetUTF8String(),
      output.string());
  RunPublish();

  const std::vector<std::string> reports = m_events.Only({"setPublish"});
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ("setPublishFinished(1)", reports.back());
  // Where the video and its snapshot went, just before the end.
  const fs::path snapshot = output.parent_path() / (output.stem().string() + ".bmp");
  EXPECT_EQ("setPublishedFile(" + output.string() + "," + snapshot.string() + ")",
            reports[reports.size() - 2]);
  EXPECT_TRUE(fs::exists(snapshot));
  // The percent, then the ms since the publish started.
  EXPECT_EQ(0u, reports[reports.size() - 3].rfind("setPublishProgress(100,", 0))
      << reports[reports.size() - 3];
  EXPECT_EQ("h264", ProbeStream(output, "v:0")["codec_name"]);
  EXPECT_EQ("aac", ProbeStream(output, "a:0")["codec_name"]);
  EXPECT_NEAR(2.0, std::stod(ProbeStream(output, "v:0")["duration"]), 0.25);

  // The deck with that video: the interface is told where the file went.
  m_handler->OnExportToPPT();
  const std::vector<std::string> decks = m_events.Only({"setPowerpointFile"});
  ASSERT_EQ(1u, decks.size());
  const std::string deck = decks[0].substr(std::string("setPowerpointFile(").size(),
                                           decks[0].size() - std::string("setPowerpointFile(").size() - 1);
  EXPECT_EQ(".pptx", fs::path(deck).extension());
  EXPECT_GT(fs::file_size(deck), fs::file_size(output)) << "the deck holds the video";
}

// A publish ends with nothing drawn on; the page asks for the screen back when it has shown
// the result, but an edit may come first: it takes the screen back as a play or a seek does,
// instead of failing to draw ("kQVTNOpenGLError") after its change was saved.
TEST_F(HandlerPublishTest, AnEditRightAfterAPublishDrawsOnTheScreenAgain) {
  RendererProjectOptions options;
  options.recordingMS = 2000;
  Open(options);
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Local"));
  RunPublish();
  ASSERT_EQ("setPublishFinished(1)", m_events.Only({"setPublish"}).back());

  EXPECT_NO_THROW(m_handler->OnPresentationPanZoomChange(500, 0.25, 0.25, 2, 2, 1));
  EXPECT_NO_THROW(m_handler->OnPanZoomPreviewChange(true));
  EXPECT_NO_THROW(m_handler->onRefreshVideoPlayer());
  EXPECT_EQ(m_renderer->GetRenderer().GetEngine().GetRenderingMode(), kScreenRenderingMode);
  EXPECT_EQ(m_controller->GetContext().GetPresentationPanZoomsManager().GetEntries().size(), 1u);
}

TEST_F(HandlerPublishTest, APublishIntoAFolderThatCannotBeWrittenReportsFailureAndLeavesNoFile) {
  PublishIntoAFolderThatCannotBeWritten<QVTNVideoRenderer>();
}

// The failure is the publish's own end, said once: the handler does not also refuse the
// publish as one that never started.
TEST_F(HandlerPublishTest, APublishThatFailedBeforeTheHandlerLookedIsReportedOnceAsItsEnd) {
  PublishIntoAFolderThatCannotBeWritten<QuickEndingRenderer>();
}

// ---- Publish settings ----------------------------------------------------------------------

TEST_F(HandlerPublishTest, PowerpointOfAnHDProjectPublishes960By540IntoTheSessionFolder) {
  RendererProjectOptions options;
  options.projectSize = QVUINTSize(1280, 720);
  options.recordingMS = 1000;
  Open(options);
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Powerpoint"));
  const fs::path output = CurrentOutput();
  EXPECT_EQ(fs::path(QVFileUtil::GetSessionTempFolder().GetPathAsQVString().GetUTF8String()) /
                "Talk_ppt.mp4",
            output);
  RunPublish();

  EXPECT_EQ("setPublishFinished(1)", m_events.Only({"setPublish"}).back());
  const auto video = ProbeStream(output, "v:0");
  EXPECT_EQ("960", video.at("width"));
  EXPECT_EQ("540", video.at("height"));
}

TEST_F(HandlerPublishTest, PublishModesChooseTheFileAndNeedARenderer) {
  Open();
  const QVString defaultFile =
      m_controller->GetContext().GetDefaultPublishContentFile().GetPathString();
  const QVString before = m_controller->GetContext().GetCurrentPublishContentFile().GetPathString();
  m_beaconry.events.clear();
  // Without a renderer the mode and the publish are refused in words, and nothing changes.
  QV_EXPECT_KEY(m_handler->OnSetPublishMode(QVString("Assemblon")), "kQVTNPreviewNotReady");
  EXPECT_TRUE(m_beaconry.events.empty());
  EXPECT_EQ(before, m_controller->GetContext().GetCurrentPublishContentFile().GetPathString());
  QV_EXPECT_KEY(m_handler->OnPublish(), "kQVTNPreviewNotReady");
  // The other publish calls do nothing without one.
  m_handler->OnPublishCancel();
  m_handler->OnBackFromPublishOptions();
  m_handler->OnPublishProgress(50);
  m_handler->OnPublishFinished(false, true);
  EXPECT_TRUE(m_events.All().empty());

  MakeRendererForHandler();
  // A project that is not 1280 wide publishes its Powerpoint video as any other.
  m_handler->OnSetPublishMode(QVString("Powerpoint"));
  EXPECT_EQ(defaultFile, m_controller->GetContext().GetCurrentPublishContentFile().GetPathString());
  m_handler->OnSetPublishMode(QVString("Assemblon"));
  EXPECT_EQ((fs::path(QVFileUtil::GetSessionTempFolder().GetPathAsQVString().GetUTF8String()) /
             "assemblon" / "Talk.mp4")
                .string(),
            CurrentOutput().string());
  EXPECT_TRUE(fs::is_directory(CurrentOutput().parent_path())) << "the publish writes into it";
  EXPECT_EQ("Publish Type", std::get<1>(m_beaconry.events.back()));
  EXPECT_EQ("Assemblon", std::get<2>(m_beaconry.events.back()));
}

// The console front end, which only keeps the core it is given.
class ConsoleFrontEnd : public IQVTNCmdUIBase {
 public:
  void OnInitialized(IQVTNCmdUICore& givenCore) override { core = &givenCore; }
  void OnCallUI(QVGQFunctionArgumentList&) override {}
  void OnTimerTick() override {}
  IQVTNCmdUICore* core = nullptr;
};

// The console's calls go the UI's way: the provider's core caller into the dispatcher, which
// runs the handler and shows what it raises.
TEST_F(HandlerPublishTest, TheConsolesPublishModeReachesTheHandlerThroughTheDispatcher) {
  Open();
  QVTNUIExtIntCallable dispatcher(m_handler.get());
  ConsoleFrontEnd console;
  QVTNCmdUIProvider provider(console);
  provider.OnInitalizeUI(nullptr, false, m_dom, dispatcher);
  provider.OnInitialized(m_controller->GetContext());
  ASSERT_NE(nullptr, console.core);

  // Without a renderer the handler refuses the mode; the dispatcher shows it.
  console.core->GetCoreCaller().SendFunctionCall("OnSetPublishMode", QVString("Assemblon"));
  EXPECT_EQ((std::vector<std::string>{"OnException(kQVTNPreviewNotReady)"}), m_events.All());

  MakeRendererForHandler();
  m_events.Clear();
  console.core->GetCoreCaller().SendFunctionCall("OnSetPublishMode", QVString("Assemblon"));
  EXPECT_TRUE(m_events.All().empty());
  EXPECT_EQ(fs::path(QVFileUtil::GetSessionTempFolder().GetPathAsQVString().GetUTF8String()) /
                "assemblon" / "Talk.mp4",
            CurrentOutput());
  EXPECT_EQ("Assemblon", std::get<2>(m_beaconry.events.back()));
}

// ---- Progress reports ----------------------------------------------------------------------

// ---- Editing while a publish runs -----------------------------------------------------------

// Every call that changes the project, replaces the controller or reloads the renderer's
// media, each as the interface sends it.
struct EditCase {
  const char* name;
  void (*call)(QVTNUIEventHandler& handler);
};
const EditCase kEditsDuringPublish[] = {
    {"TrimStart", [](QVTNUIEventHandler& h) { h.OnTrimStartMarker(1000); }},
    {"TrimEnd", [](QVTNUIEventHandler& h) { h.OnTrimEndMarker(2000); }},
    {"TrimUpdate", [](QVTNUIEventHandler& h) { h.OnTrimUpdateEnd(1000, 1200, 500); }},
    {"TrimDelete", [](QVTNUIEventHandler& h) { h.OnTrimEntryDelete(1000); }},
    {"SwitchOver", [](QVTNUIEventHandler& h) { h.OnSwitchOver(1); }},
    {"SwitchOverToggle", [](QVTNUIEventHandler& h) { h.OnSwitchoverToggle(); }},
    {"LowerThird",
     [](QVTNUIEventHandler& h) { h.OnLowerThirdEntryAdd(0, 1000, QVString("A"), QVString("B")); }},
    {"LowerThirdDelete", [](QVTNUIEventHandler& h) { h.OnLowerThirdEntryDelete(0); }},
    {"TitleText", [](QVTNUIEventHandler& h) { h.OnTitleTextEntryAdd(0, 1000, QVString("T"), 4); }},
    {"TitleTextUpdate",
     [](QVTNUIEventHandler& h) { h.OnTitleTextEntryUpdate(0, 0, 900, QVString("T"), 4); }},
    {"PanZoom",
     [](QVTNUIEventHandler& h) { h.OnPresentationPanZoomChange(500, 0.2, 0.2, 2.0, 2, 1.0); }},
    {"PanZoomDrag",
     [](QVTNUIEventHandler& h) { h.OnPresenterPanZoomChangeStart(500, 0, 0, 1, 2, 1.0); }},
    {"PanZoomDragEnd", [](QVTNUIEventHandler& h) { h.OnPanZoomChangeEnd(); }},
    {"MousePointer", [](QVTNUIEventHandler& h) { h.OnIncludeMouse(false); }},
    {"Annotation", [](QVTNUIEventHandler& h) { h.deleteAnnotation(1); }},
    {"Undo", [](QVTNUIEventHandler& h) { h.OnUndo(); }},
    {"Caption", [](QVTNUIEventHandler& h) { h.OnClosedCaptionAdd(0, 0, 1000, QVString("C"), 0); }},
    {"CaptionSwitch", [](QVTNUIEventHandler& h) { h.OnSetClosedCaptionState(true); }},
    {"AutoColor", [](QVTNUIEventHandler& h) { h.OnAutoColorChanged(true); }},
    {"NoiseReduction", [](QVTNUIEventHandler& h) { h.OnNoiseReduceChanged(true); }},
    {"PublishQuality", [](QVTNUIEventHandler& h) { h.OnPublishQualityChanged(1); }},
    {"BrandingVideo",
     [](QVTNUIEventHandler& h) {
       h.OnBrandingVideoChanged(false, QVString(), false, QVString(), false, QVString());
     }},
    {"BrandingIcon",
     [](QVTNUIEventHandler& h) { h.OnBrandingIconChanged(false, QVString(), false, QVString()); }},
    {"PublishMode", [](QVTNUIEventHandler& h) { h.OnSetPublishMode(QVString("Powerpoint")); }},
    {"SecondPublish", [](QVTNUIEventHandler& h) { h.OnPublish(); }},
    {"OpenProject", [](QVTNUIEventHandler& h) { h.OnOpenProject(QVString("/elsewhere")); }},
    {"CloseProject", [](QVTNUIEventHandler& h) { h.OnCloseProject(0); }},
    {"DeleteOpenProject",
     [](QVTNUIEventHandler& h) { h.OnDeleteProject(h.GetContext().GetProjectGUID()); }},
    {"RenameProject", [](QVTNUIEventHandler& h) { h.OnRenameProject(QVString("Other"), true); }},
    {"NewRecording",
     [](QVTNUIEventHandler& h) { h.OnReadyForCapture(0, false, QVString(), QVString(), false); }},
    // The preview's calls: the renderer is the publish's until it ends.
    {"BackFromPublishOptions", [](QVTNUIEventHandler& h) { h.OnBackFromPublishOptions(); }},
    {"RefreshPlayer", [](QVTNUIEventHandler& h) { h.onRefreshVideoPlayer(); }},
    {"PanZoomPreview", [](QVTNUIEventHandler& h) { h.OnPanZoomPreviewChange(true); }},
    {"Seek", [](QVTNUIEventHandler& h) { h.OnSeek(1000); }},
    {"SeekStart", [](QVTNUIEventHandler& h) { h.OnSeekStart(); }},
    {"SeekEnd", [](QVTNUIEventHandler& h) { h.OnSeekEnd(); }},
    // The project's caption script and switch, and the SubRip file in the publish's folder.
    {"CaptionScript",
     [](QVTNUIEventHandler& h) {
       h.OnSaveClosedCaptionScriptFile(QVString("/script.txt"), false);
     }},
    {"CaptionRequest", [](QVTNUIEventHandler& h) { h.OnSTTRequest(false); }},
    {"SubRipFile", [](QVTNUIEventHandler& h) { h.OnGenerateSubtitleFile(); }},
    {"HardwareAcceleration",
     [](QVTNUIEventHandler& h) { h.OnHWAccelerationPreferenceChanged(false); }},
    // The deck and the conferencing server would be given the video still being written.
    {"SlideDeck", [](QVTNUIEventHandler& h) { h.OnExportToPPT(); }},
    {"ConferencingUpload",
     [](QVTNUIEventHandler& h) {
       h.OnAssemblonUpload(QVString("http://127.0.0.1:9"), QVString("me"), QVString("pw"), false,
                           false);
     }},
};

// The publishing thread reads the timeline, the settings and the renderer's media: while it
// runs each edit is refused with the reason before anything changes (a trim's audio reload
// used to free the clip the thread was pushing), and the publish ends as it began.
TEST_F(HandlerPublishTest, EveryEditIsRefusedWhilePublishingAndThePublishEndsWhole) {
  Open();
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Local"));
  m_controller->SaveProject();
  const IQVTNContext& context = m_controller->GetContext();
  const size_t switchOvers = context.GetSwitchOverEntries().size();
  m_handler->OnPublish();
  // The UI's poll, which alone completes a publish, does not run until the loop is done.
  ASSERT_TRUE(m_handler->IsPublishing());
  for (const EditCase& edit : kEditsDuringPublish) {
    SCOPED_TRACE(edit.name);
    m_events.Clear();
    QV_EXPECT_KEY(edit.call(*m_handler), "kQVTNPublishInProgressEditRefused");
    EXPECT_TRUE(m_events.All().empty()) << "sent or asked for " << m_events.All().front();
    EXPECT_FALSE(context.GetIsProjectDirty());
    EXPECT_TRUE(context.GetTrimEntries().empty());
    EXPECT_EQ(switchOvers, context.GetSwitchOverEntries().size());
    EXPECT_TRUE(context.GetLowerThirdEntries().empty());
    EXPECT_TRUE(context.GetTitleTextEntries().empty());
  }
  while (m_renderer->GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
  EXPECT_EQ("setPublishFinished(1)", m_events.Only({"setPublish"}).back());
  EXPECT_FALSE(m_handler->IsPublishing());

  // Over, the same edits are taken again.
  m_handler->OnTrimStartMarker(1000);
  m_handler->OnTrimEndMarker(2000);
  EXPECT_EQ(1u, context.GetTrimEntries().size());
}

// The page sends "OnBackFromPublishOptions" whenever it learns that a publish ended, which
// may be while the next one runs, and a drag of the playhead may begin meanwhile: each is
// refused in words, and the publish goes on to write the whole video without what the cut
// takes out. The first used to end the publish with a graphics error and no file; the
// second was answered success and left the renderer seeking under the publish. The
// recording preferences (the next recording's camera, microphone and folder) are nothing
// the publish reads: taken.
TEST_F(HandlerPublishTest, ThePreviewsCallsDuringAPublishAreRefusedAndItWritesItsVideo) {
  RendererProjectOptions options;
  options.recordingMS = 10000;
  options.trims = {{8000, 1000}};
  Open(options);
  MakeRendererForHandler();
  QVTNUIExtIntCallable dispatcher(m_handler.get());
  ASSERT_EQ("<string>success</string>",
            Dispatch(dispatcher, "OnSetPublishMode", {QVVariant("Local")}));
  const fs::path output = CurrentOutput();
  // A drag of the playhead whose end never comes ends with the publish's start: its timer
  // would seek under the publish.
  ASSERT_EQ("<string>success</string>", Dispatch(dispatcher, "OnSeekStart"));
  m_dom.LiveUpdatePlayhead(3000);
  ASSERT_EQ("<string>success</string>", Dispatch(dispatcher, "OnPublish"));
  ASSERT_TRUE(m_handler->IsPublishing());
  EXPECT_EQ(0u, QVTNUIEventHandler::GetSeekTimerIDForTesting());

  m_events.Clear();
  for (const char* refused : {"OnBackFromPublishOptions", "OnSeekStart"}) {
    EXPECT_EQ("<string>failure</string>", Dispatch(dispatcher, refused)) << refused;
  }
  EXPECT_EQ("<string>success</string>",
            Dispatch(dispatcher, "OnRecordingPreferencesChanged",
                     {QVVariant(0), QVVariant(""), QVVariant(""),
                      QVVariant(TempDir().string()), QVVariant(false)}));
  EXPECT_EQ((std::vector<std::string>{"OnException(kQVTNPublishInProgressEditRefused)",
                                      "OnException(kQVTNPublishInProgressEditRefused)"}),
            m_events.Only({"OnException", "OnError"}));
  WaitForPublishEnd();
  EXPECT_EQ("setPublishFinished(1)", m_events.Only({"setPublishFinished"}).back());
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ("h264", ProbeStream(output, "v:0")["codec_name"]);
  EXPECT_NEAR(9.0, std::stod(ProbeStream(output, "v:0")["duration"]), 0.25);
}

// ---- Playback and publishing in any order -------------------------------------------------

struct TransportCase {
  const char* name;
  std::vector<const char*> steps;  // Play, Pause, Stop, Publish, Cancel, End (publish over)
  const char* publishEnd;          // the last publish report; "" when none is due
};
QV_PRINT_CASE_NAME(TransportCase)

const TransportCase kTransportCases[] = {
    {"publish_while_playing", {"Play", "Publish", "End"}, "setPublishFinished(1)"},
    {"transport_while_publishing", {"Publish", "Play", "Pause", "Stop", "End"},
     "setPublishFinished(1)"},
    {"cancel_with_nothing_to_cancel", {"Cancel", "Play", "Cancel", "Pause", "Cancel"}, ""},
    {"cancel_twice_and_after_the_end", {"Publish", "Cancel", "Cancel", "End", "Cancel"},
     "setPublishCancelled"},
    {"play_and_stop_twice", {"Play", "Play", "Stop", "Stop", "Pause"}, ""},
    {"publish_twice", {"Play", "Publish", "Publish", "End", "Publish", "End"},
     "setPublishFinished(1)"},
};

class HandlerTransportTest : public HandlerPublishTest,
                             public ::testing::WithParamInterface<TransportCase> {};

// Whatever the order of the transport and publish calls, none reaches the renderer in a state
// that refuses it: a publish stops a playback first, the transport waits for the publish's
// end (refused in words), a cancel with nothing to cancel does nothing; afterwards the player
// plays.
TEST_P(HandlerTransportTest, NoOrderOfCallsMeetsTheRenderersStateCheck) {
  Open();
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Local"));
  AssertRecorder asserts;
  for (const std::string step : GetParam().steps) {
    SCOPED_TRACE(step);
    if (step == "End") {
      while (m_renderer->GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
      continue;
    }
    const bool publishing = m_handler->IsPublishing();
    const auto call = [&] {
      if (step == "Play") m_handler->OnPlay();
      if (step == "Pause" || step == "Stop") m_handler->OnPause();
      if (step == "Publish") m_handler->OnPublish();
      if (step == "Cancel") m_handler->OnPublishCancel();
    };
    if (publishing && step != "Cancel") {
      QV_EXPECT_KEY(call(), "kQVTNPublishInProgressEditRefused");
    } else {
      call();
    }
  }
  for (const AssertReport& report : asserts.Reports()) {
    ADD_FAILURE() << report.condition << " at " << report.file << ":" << report.line;
  }
  const std::vector<std::string> ends =
      m_events.Only({"setPublishFinished", "setPublishCancelled"});
  EXPECT_EQ(GetParam().publishEnd, ends.empty() ? std::string() : ends.back());
  m_handler->OnPlay();
  EXPECT_EQ(kQVTNVideoRendererPlaying, m_renderer->GetState());
  m_handler->OnPause();
  EXPECT_EQ(kQVTNVideoRendererStopped, m_renderer->GetState());
}

INSTANTIATE_TEST_SUITE_P(Orders, HandlerTransportTest, ::testing::ValuesIn(kTransportCases),
                         CaseName());

// A publish cancelled once it has started writing leaves no folder of its own behind; a
// folder that held something before stays with it.
TEST_F(HandlerPublishTest, ACancelledPublishTakesAwayTheEmptyFolderItMade) {
  RendererProjectOptions options;
  options.recordingMS = 6000;
  Open(options);
  MakeRendererForHandler();
  m_handler->OnSetPublishMode(QVString("Local"));
  const fs::path folder =
      m_controller->GetContext().GetPublishFolder().GetPathString().GetUTF8String();
  for (const bool heldSomething : {false, true}) {
    SCOPED_TRACE(heldSomething ? "a folder with a file" : "a new folder");
    if (heldSomething) {
      fs::create_directories(folder);
      WriteFileBytes(folder / "notes.txt", "kept");
    }
    m_handler->OnPublish();
    while (!fs::exists(folder)) std::this_thread::yield();
    m_handler->OnPublishCancel();
    while (m_renderer->GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
    EXPECT_EQ("setPublishCancelled", m_events.Only({"setPublishCancelled"}).back());
    EXPECT_EQ(heldSomething, fs::exists(folder));
  }
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

struct ProgressStep {
  uint64_t afterMS;  // manual clock moved before the report
  int percent;       // reported by the renderer
  const char* sent;  // what the interface gets; "" nothing
};

struct ProgressCase {
  const char* name;
  std::vector<ProgressStep> steps;
};
QV_PRINT_CASE_NAME(ProgressCase)

const ProgressCase kProgressCases[] = {
    {"out_of_range_values_are_clamped", {{0, 3, "5"}, {0, 120, "100"}}},
    {"five_and_hundred_always_go", {{0, 5, "5"}, {0, 5, "5"}, {0, 100, "100"}, {0, 100, "100"}}},
    {"after_five_the_next_goes_at_once", {{0, 5, "5"}, {10, 40, "40"}}},
    {"within_three_seconds_nothing_goes",
     {{0, 5, "5"}, {0, 40, "40"}, {1000, 41, ""}, {1999, 42, ""}, {1, 43, "43"}}},
    {"the_same_value_goes_once", {{0, 5, "5"}, {0, 40, "40"}, {5000, 40, ""}, {0, 41, "41"}}},
};

class HandlerProgressTest : public HandlerPublishTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

// The gap is measured on the monotonic clock (here the manual one), not in processor time.
TEST_P(HandlerProgressTest, ReportsAreThrottledOnTheClock) {
  Open();
  MakeRendererForHandler();
  for (const ProgressStep& step : GetParam().steps) {
    m_events.Clear();
    QVWin32AdvanceClockForTesting(step.afterMS);
    m_handler->OnPublishProgress(step.percent);
    const std::string sent = std::string(step.sent);
    // Each report: the percent, then its time since the publish started.
    std::vector<std::string> percents;
    for (const std::string& event : m_events.All()) {
      percents.push_back(event.substr(0, event.find(',')) + ")");
    }
    EXPECT_EQ(sent.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"setPublishProgress(" + sent + ")"},
              percents)
        << step.percent << " after " << step.afterMS << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerProgressTest, ::testing::ValuesIn(kProgressCases),
                         CaseName());

TEST_F(HandlerPublishTest, UploadProgressIsClampedAndSentOnceEach) {
  Open();
  for (int percent : {40, 40, -5, -5, 100, 100, 130}) {
    m_handler->OnAssemblonUploadProgress(percent);
  }
  EXPECT_EQ((std::vector<std::string>{"setAssemblonUploadProgress(40)",
                                      "setAssemblonUploadProgress(0)",
                                      "setAssemblonUploadProgress(100)",
                                      "setAssemblonUploadProgress(100)",
                                      "setAssemblonUploadProgress(100)"}),
            m_events.All());
}

// ---- Opening the publish folder ------------------------------------------------------------

TEST_F(HandlerPublishTest, OpeningThePublishFolderHandsOnlyAnExistingFolderToTheOpener) {
  Open();
  const fs::path arguments = InstallLauncherRecorder("xdg-open", TempDir());
  const fs::path folder(
      m_controller->GetContext().GetPublishFolder().GetPathString().GetUTF8String());
  AssertRecorder asserts;

  // Not made yet: said in words, nothing opened.
  QV_EXPECT_KEY(m_handler->OnPublishOpen(), "kQVTNPublishFolderOpenError");
  EXPECT_TRUE(asserts.Saw("QVFileUtil::FileOpen(GetContext().GetPublishFolder())"));
  EXPECT_FALSE(fs::exists(arguments));

  // A file in the folder's place is never run.
  fs::create_directories(folder.parent_path());
  WriteFileBytes(folder, "#!/bin/sh\n");
  QV_EXPECT_KEY(m_handler->OnPublishOpen(), "kQVTNPublishFolderOpenError");
  EXPECT_EQ(2u, asserts.Count());
  QVWin32WaitForLaunchersForTesting();
  EXPECT_FALSE(fs::exists(arguments));

  fs::remove(folder);
  fs::create_directories(folder);
  m_handler->OnPublishOpen();
  EXPECT_EQ(2u, asserts.Count());
  EXPECT_EQ((std::vector<std::string>{folder.string()}), RecordedLauncherArguments(arguments));
}

// Nothing here opens folders: the user is told, and goes to the folder by its path.
TEST_F(HandlerPublishTest, AMissingOpenerIsSaidInWords) {
  Open();
  fs::create_directories(
      m_controller->GetContext().GetPublishFolder().GetPathString().GetUTF8String());
  QVWin32SetLauncherForTesting("xdg-open", (TempDir() / "no-such-opener").string());
  AssertRecorder asserts;
  QV_EXPECT_KEY(m_handler->OnPublishOpen(), "kQVTNPublishFolderOpenError");
  EXPECT_TRUE(asserts.Saw("QVFileUtil::FileOpen(GetContext().GetPublishFolder())"));
}

// ---- Web-conferencing upload ---------------------------------------------------------------

TEST_F(HandlerPublishTest, UploadWithoutAPublishedFileIsRefusedWithAnIdleUploader) {
  Open();
  m_controller->UpdateCurrentPublishContentFile(QVFile(QVPath((TempDir() / "none.mp4").string())));
  AssertRecorder asserts;
  QV_EXPECT_KEY(m_handler->OnAssemblonUpload(QVString("https://127.0.0.1:1"), QVString("ada"),
                                             QVString("secret"), true, true),
                "kQVTNPublishedFileDoesntExist");
  EXPECT_TRUE(asserts.Saw("Output file does not exist or it's name has been changed"));
  EXPECT_NE(nullptr, m_handler->GetAssemblonUploaderForTesting());
  const QVTNApplicationPreferences& preferences =
      m_controller->GetContext().GetApplicationPreferences();
  EXPECT_EQ("ada", preferences.m_assemblonUserName.GetUTF8String());
  EXPECT_TRUE(preferences.m_assemblonRememberMe);

  // Forgetting the login clears it. The idle uploader is replaced by another idle one (which
  // may take the old one's address, so only its state is checked).
  QV_EXPECT_KEY(m_handler->OnAssemblonUpload(QVString("https://127.0.0.1:1"), QVString("ada"),
                                             QVString("secret"), false, false),
                "kQVTNPublishedFileDoesntExist");
  ASSERT_NE(nullptr, m_handler->GetAssemblonUploaderForTesting());
  EXPECT_FALSE(m_handler->GetAssemblonUploaderForTesting()->IsUploading());
  EXPECT_TRUE(preferences.m_assemblonUserName.IsEmpty());
  EXPECT_FALSE(preferences.m_assemblonRememberMe);
}

TEST_F(HandlerPublishTest, TheUploadListenerReportsEachOutcomeToTheInterface) {
  Open();
  QVTNAssemblonStatus status(*m_handler);
  status.OnUploadProgress(150);
  status.OnUploadFinished(QVString("https://meet.example/p1"),
                          QVString("My Content/OrvaneDolveraVideos/Talk"));
  status.OnUploadCancelled();
  status.OnUploadFailed(QVTNException(QVString("kQVTNPublishedFileDoesntExist"), __FILE__,
                                      __LINE__));
  const std::vector<std::string> events = m_events.All();
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ("setAssemblonUploadProgress(100)", events[0]);
  EXPECT_EQ("setAssemblonUploadInfo(https://meet.example/p1,My Content/OrvaneDolveraVideos/Talk)",
            events[1]);
  EXPECT_EQ("setAssemblonUploadCancelled", events[2]);
  EXPECT_EQ("setAssemblonUploadFailReason(" +
                QVTNUtils::GetDictErr(QVString("kQVTNPublishedFileDoesntExist")).GetUTF8String() +
                ")",
            events[3]);
  EXPECT_EQ("OnException(kQVTNPublishedFileDoesntExist)", events[4]);
}

// The web-conferencing server on the local peer: an existing videos folder, and an item of
// its own for each upload ("sco-id" 301, 302, ...).
class HandlerUploadTest : public HandlerPublishTest {
 protected:
  void SetUp() override {
    HandlerPublishTest::SetUp();
    m_peer = std::make_unique<CloudTestPeer>(TempDir() / "peer");
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
    m_peer->Respond([this](const CloudTestRequest& request) { return Answer(Action(request)); });
  }
  void TearDown() override {
    // The handler, and with it any upload, ends before its server.
    HandlerPublishTest::TearDown();
    m_peer.reset();
  }

  static std::string Action(const CloudTestRequest& request) {
    const size_t at = request.target.find("action=");
    return at == std::string::npos ? std::string() : request.target.substr(at + 7);
  }
  std::optional<CloudTestReply> Answer(const std::string& action) {
    std::string body;
    if (action.rfind("login", 0) == 0 || action.rfind("sco-upload", 0) == 0) {
      body = "<status code=\"ok\"/>";
    } else if (action == "sco-shortcuts") {
      body = "<shortcuts><sco type=\"my-content\" sco-id=\"100\"><domain-name>https://lib.test"
             "</domain-name></sco></shortcuts>";
    } else if (action.rfind("sco-contents&filter-type=folder", 0) == 0) {
      body = "<scos><sco sco-id=\"200\"/></scos>";
    } else if (action.rfind("sco-update&&icon=content", 0) == 0) {
      body = "<sco sco-id=\"" + std::to_string(301 + m_items++) + "\"><url-path>/p/</url-path></sco>";
    }
    CloudTestReply reply;
    reply.body = "<results>" + body + "</results>";
    return reply;
  }
  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    for (const CloudTestRequest& request : m_peer->Requests()) actions.push_back(Action(request));
    return actions;
  }
  void Upload() {
    m_handler->OnAssemblonUpload(QVString(m_peer->URL("").c_str()), QVString("ada"),
                                 QVString("secret"), false, false);
  }

  std::unique_ptr<CloudTestPeer> m_peer;
  int m_items = 0;  // under the peer's lock
};

TEST_F(HandlerUploadTest, ASecondUploadCancelsTheFirstHeldMidTransferWithoutWaitingForIt) {
  Open();
  const fs::path published = TempDir() / "Talk.mp4";
  WriteFileBytes(published, std::string(4000, 'v'));
  m_controller->UpdateCurrentPublishContentFile(QVFile(QVPath(published.string())));
  // The first upload's file arrives whole; its answer is held.
  m_peer->Hold("POST", "/api/xml", "sco-upload&file=filename&sco-id=301");
  Upload();
  ASSERT_TRUE(m_peer->WaitForRequests(6));
  ASSERT_EQ(1u, m_peer->Holding());

  Upload();
  // Back while the first transfer's answer is still held: the interface did not wait for
  // it, and the first item was deleted on the server before the second upload began.
  EXPECT_EQ(1u, m_peer->Holding());
  ASSERT_TRUE(m_peer->WaitForRequests(8));
  const std::vector<std::string> actions = Actions();
  EXPECT_EQ("sco-upload&file=filename&sco-id=301", actions[5]);
  EXPECT_EQ("sco-delete&sco-id=301", actions[6]);
  EXPECT_EQ(0u, actions[7].rfind("login", 0)) << actions[7];

  // The second upload runs to its end.
  QVAssemblonUploader* second = m_handler->GetAssemblonUploaderForTesting();
  while (second->IsUploading()) std::this_thread::yield();
  AdvanceUI(500);
  EXPECT_EQ("setAssemblonUploadInfo(https://lib.test/p/,My Content/OrvaneDolveraVideos/Talk)",
            m_events.Only({"setAssemblonUploadInfo", "setAssemblonUploadFail"}).back());
  EXPECT_EQ("sco-upload&file=filename&sco-id=302", Actions().back());
  m_peer->Release();
}

}  // namespace
}  // namespace qvtest
