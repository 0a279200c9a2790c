// The page's calls after a project is open: an input is a script of calls, sent one by one
// through the dispatcher (QVTNUIExtIntCallable) to the event handler over a real controller
// and the preview's renderer, as the page sends them, with file events between them (a
// project file moved away and back, cut short, replaced by another's bytes). The script
// format is FuzzCallScript.h's. Each run writes the tiny project afresh (branding at both
// ends, both tracks), opens it with the page's own call, lets the renderer show its first
// frame, runs the script and ends the publish it may have started. Every call must be
// answered; a crash, undefined behaviour, a leak or a hang is a finding.
#include "FuzzCallScript.h"
#include "FuzzHome.h"
#include "FuzzMedia.h"
#include "FuzzPreview.h"
#include "FuzzProject.h"
#include "../tests/support/QuietListeners.h"

#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNUIEventHandler.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "renderer/IQVTNVideoRendererCallback.h"
#include "renderer/QVTNVideoRenderer.h"
#include "shell/QVTNUICoreStrings.h"
#include "shell/TNSystemTrayHelper.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/recording/QVTN.h"

#include "QVDShowDevices.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVVariant.h"
#include "dshow.h"
#include "windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 90;

// Every file of the valid project and of the branding assets, by path, as written once.
std::map<std::string, std::string> g_folder;

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = qvfuzz::ReadBytes(entry.path().string());
  }
  return files;
}

// The project and the assets as written; what the last run left (moved files, caches,
// preferences, publishes, session files) goes.
void RestoreHome() {
  std::error_code ignored;
  fs::remove_all(qvfuzz::ProjectRunFolder(), ignored);
  fs::remove_all(qvfuzz::SetUpHome() + "/assets/branding", ignored);
  for (const char* folder : {"home", "config", "data", "state", "documents", "system-root"}) {
    const std::string path = qvfuzz::SetUpHome() + "/" + folder;
    fs::remove_all(path, ignored);
    fs::create_directories(path);
  }
  QVDeleteSessionTempFolder();
  for (const auto& [path, bytes] : g_folder) {
    fs::create_directories(fs::path(path).parent_path());
    qvfuzz::WriteBytes(path, bytes);
  }
}

// The UI core's part around the handler: it replaces the controller when the page opens a
// project (the renderer first, which reads the controller's context), makes the preview's
// renderer when asked and closes it; the renderer's reports go to the handler.
class Shell final : public IQVTNApplicationNotifier, public IQVTNVideoRendererCallback {
 public:
  explicit Shell(HWND window) : m_window(window) {
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptions);
    m_controller = NewController();
    m_handler = std::make_unique<QVTNUIEventHandler>(*this, m_caller, m_exceptions,
                                                     *m_controller, m_tray, m_dom);
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
  }
  ~Shell() {
    EndPublish();
    DeleteRenderer();
    m_dispatcher.reset();
    m_handler.reset();
    m_controller.reset();
    m_cloud.reset();
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The page's call; its values as the members "0", "1", ... of one argument.
  void Call(const std::string& name, const std::vector<QVVariant>& values) {
    std::vector<QVVariant> arguments;
    if (!values.empty()) {
      QVVariant::AssocArray members;
      for (size_t i = 0; i < values.size(); ++i) members[QVString(std::to_string(i))] = values[i];
      arguments.emplace_back(std::move(members));
    }
    QVString reply;
    m_dispatcher->Call(QVGQFunctionArgumentList(QVGQWriteInvoke(QVString(name), arguments)),
                       reply);
    if (reply != "<string>success</string>" && reply != "<string>failure</string>") {
      qvfuzz::Fail(name + " was answered " + reply.GetUTF8String());
    }
  }

  // The UI clock moves on; a publish under way is then waited for (the page waits for its
  // end), for 20 s of wall time at most.
  void Wait(uint64_t ms) {
    qvfuzz::AdvanceUI(ms);
    WaitWhilePublishing(std::chrono::seconds(20));
  }

  // A publish still running is cancelled as the page's button does, and waited for.
  void EndPublish() {
    if (!Publishing()) return;
    Call("OnPublishCancel", {});
    WaitWhilePublishing(std::chrono::seconds(20));
  }

  // IQVTNApplicationNotifier
  void OnAppClose() override {}
  void CloseRenderer() override {
    DeleteRenderer();
    m_handler->SetMediaPlayerState(false, 0);
  }
  void ReInitializeQVTN() override {
    if (m_renderer != nullptr) CloseRenderer();
    m_controller.reset();
    m_controller = NewController();
    m_handler->ReInitializeQVTN(m_controller.get());
  }
  void OnError(const QVString&) override {}
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
  void OnLaunchSocialShare(const QVSSService&) override {}
  void OnCloseSocialShare() override {}
  void OnUIVisible() override {}
  // As the UI core's timer does a moment later: a renderer for an open project, seeking to
  // its start.
  void CreateRendererConditional() override {
    if (m_renderer != nullptr || m_controller->GetContext().GetProjectGUID().IsEmpty()) return;
    try {
      m_renderer = std::make_unique<QVTNVideoRenderer>(
          m_controller->GetContext(), QVRect(0, 0, kPreviewWidth, kPreviewHeight),
          kPreviewWidth, kPreviewHeight, *this, &m_exceptions, m_window, m_dom, Fonts());
      m_handler->SetVideoRenderer(m_renderer.get());
      m_renderer->Seek(0);
    } catch (const QVTNException&) {
      DeleteRenderer();
      m_handler->OnProjectPreparationError();
      return;
    }
    m_handler->SetMediaPlayerState(true, 0);
    m_handler->OnPlayheadChanged();
  }
  void ShowCameraDevicePropertiesDialog(const QVString&) override {}
  void ShowAudioDevicePropertiesDialog(const QVString&) override {}
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString&) override {}
  void ProcessClosedCaptionFile() override {}
  bool RequestHandShakeDone() override { return false; }

  // IQVTNVideoRendererCallback
  void OnPlayheadChanged() override { m_handler->OnPlayheadChanged(); }
  void OnPlaybackFinished() override { m_handler->OnPlaybackFinished(); }
  void OnPublishFinished(bool cancelled, bool succeeded) override {
    m_handler->OnPublishFinished(cancelled, succeeded);
  }
  void OnPublishProgress(int percent) override { m_handler->OnPublishProgress(percent); }
  void OnRendererEvent(int event) override { m_handler->OnRendererEvent(event); }
  void OnPanZoomEnabled(bool presentation, bool presenter) override {
    m_handler->OnPanZoomEnabled(presentation, presenter);
  }
  void OnAudioReloaded() override { m_handler->OnAudioReloaded(); }

 private:
  // The fonts, loaded once: as the UI core keeps one font manager for its whole life.
  static QVFontManager& Fonts() {
    static QVFontManager fonts;
    return fonts;
  }
  bool Publishing() const {
    if (m_renderer == nullptr) return false;
    const QVTNVideoRendererState state = m_renderer->GetState();
    return state == kQVTNVideoRendererPublishing || state == kQVTNVideoRendererPublishFinished;
  }
  void WaitWhilePublishing(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Publishing() && std::chrono::steady_clock::now() < end) {
      qvfuzz::AdvanceUI(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // A publish of the project (16.6 s with the theme's clips) at two frames a second: a
  // run that publishes stays a few seconds long.
  std::unique_ptr<QVTN> NewController() {
    auto controller = std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_caller,
                                             m_cloudCallback, m_options, "en_US", kQVTNAppModeUI,
                                             kQVTNAppTypeStandalone, *m_cloud);
    controller->GetContextForTesting().SetPublishFPS(2);
    return controller;
  }
  void DeleteRenderer() {
    if (m_renderer == nullptr) return;
    m_handler->SetVideoRenderer(nullptr);
    m_renderer.reset();
  }

  HWND m_window;
  qvtest::QuietHost m_host;
  QVTNDummyBeaconryCallback m_beaconry;
  qvtest::QuietExceptionHandler m_exceptions;
  qvtest::QuietEICaller m_caller;
  qvtest::QuietCloudCallback m_cloudCallback;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  QVTNDOMHostObjectCommunicator m_dom{nullptr, nullptr, nullptr};
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::unique_ptr<QVTN> m_controller;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;
};

// Calls that reach a peer over the network (the conferencing upload, the cloud's speech to
// text) are left out: a run must not wait on a server.
bool ReachesTheNetwork(const std::string& name) {
  return name == "OnAssemblonUpload" || name == "OnSTTRequest";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string home = qvfuzz::SetUpHome();
  qvfuzz::UseOneDecodingThread();
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVTNUICoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
  qvfuzz::SetUpPreview();

  qvfuzz::ProjectShape shape;
  shape.beginBrandingMS = 800;
  shape.endBrandingMS = 800;
  if (!qvfuzz::WriteTinyProject(shape)) qvfuzz::Fail("cannot write the project");
  g_folder = Snapshot(qvfuzz::ProjectRunFolder());
  for (auto& file : Snapshot(home + "/assets/branding")) g_folder.insert(std::move(file));
  gQVLogger.LogEnableAtRuntime(false);
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Half the mutations work on the script's lines and values, half are libFuzzer's own.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  if (seed % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  return qvfuzz::MutateCallScript(data, size, maxSize, seed / 2);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* first, size_t firstSize,
                                            const uint8_t* second, size_t secondSize,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
  return qvfuzz::CrossCallScripts(first, firstSize, second, secondSize, out, maxOutSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HWND window = qvfuzz::PreviewWindow(kPreviewWidth, kPreviewHeight);
  const std::vector<qvfuzz::ScriptStep> script = qvfuzz::ParseCallScript(data, size);
  static const bool timing = std::getenv("FUZZ_TIMING") != nullptr;
  auto t0 = std::chrono::steady_clock::now();
  const auto mark = [&](const char* what) {
    if (!timing) return;
    const auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "TIMING %s %lld ms\n", what,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - t0).count()));
    t0 = now;
  };
  RestoreHome();
  mark("restore");
  qvfuzz::FileEvents files(qvfuzz::ProjectRunFolder(), g_folder);
  {
    Shell shell(window);
    mark("shell");
    shell.Call("OnInitialized", {});
    mark("initialized");
    shell.Call("OnOpenProject", {QVVariant(QVString(qvfuzz::ProjectRunFolder()))});
    mark("open");
    qvfuzz::AdvanceUI(200);
    mark("advance");
    for (const qvfuzz::ScriptStep& step : script) {
      if (step.kind == qvfuzz::ScriptStep::kCall) {
        if (ReachesTheNetwork(step.name)) continue;
        shell.Call(step.name, qvfuzz::ConfinedValues(step.values));
      } else if (step.kind == qvfuzz::ScriptStep::kWait) {
        shell.Wait(step.number);
      } else {
        files.Apply(step);
      }
    }
    shell.EndPublish();
    mark("script");
  }
  mark("end");
  qvfuzz::AdvanceUI(100);
  return 0;
}
