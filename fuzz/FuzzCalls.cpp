// The page's calls after a project is open: an input is a script of calls, sent one by one
// through the dispatcher (QVTNUIExtIntCallable) to the event handler over a real controller
// and the preview's renderer, as the page sends them, with file events between them (a
// project file moved away and back, cut short, replaced by another's bytes). The script
// format is FuzzCallScript.h's. Each run writes the tiny project afresh (branding at both
// ends, both tracks), opens it with the page's own call, lets the renderer show its first
// frame, runs the script and ends the publish it may have started. The project's recording
// is longer than the times the page's calls carry, so that an edit anywhere reaches the
// composition. Findings: a crash, undefined behaviour, a leak or a hang; a call answered
// with the internal error (a refusal names its own key), from the call itself or from the
// preview or publish it led to; a refused call that changed the project folder; and a
// publish that says it finished but wrote a video whose picture or sound is not as long as
// the project after its trims.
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

// The project's recording: longer than the times of the page's calls (its tests' talks are
// a few seconds) and than a theme's branding clip, which the project opens without (the
// calls switch them on), so that the calls' times land on recorded time.
constexpr int kRecordingMS = 12000;
constexpr int kPublishFPS = 2;

// Every file of the valid project and of the branding assets, by path, as written once.
std::map<std::string, std::string> g_folder;

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = qvfuzz::ReadBytes(entry.path().string());
  }
  return files;
}

// Every file under `root` by path: its bytes, or for a large one (the recording's media,
// which no call rewrites in place) its size and modification time. The decoders' caches
// are left out: any opening of a media writes them, a refused call's too (a branding clip
// checked before a recording that cannot be read refused the change), and they hold
// nothing of the person's, only tables made again from the media.
std::map<std::string, std::string> Fingerprint(const std::string& root) {
  constexpr uintmax_t kLargeFile = 256 * 1024;
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().filename().string();
    if (name == "KeyFrameNumbers.txt" || name == "KeyFrameTimeStamps.txt" ||
        name == "FrameTimeStamps.txt") {
      continue;
    }
    const uintmax_t size = entry.file_size(error);
    files[entry.path().string()] =
        size > kLargeFile
            ? "size " + std::to_string(size) + ", modified " +
                  std::to_string(entry.last_write_time(error).time_since_epoch().count())
            : qvfuzz::ReadBytes(entry.path().string());
  }
  return files;
}

// The internal error is what the person reads when the system met something it did not
// expect: every refusal of a call, a file or a frame names its own key.
void RequireNoInternalError(const QVString& key, const std::string& where) {
  if (key == "kQVErrorInternal") qvfuzz::Fail(where + " was answered with the internal error");
}

// The exceptions the controller and the renderer report outside a call's answer (a frame of
// the preview or of a publish that failed).
class ExceptionWatch final : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override { qvfuzz::Fail("an unknown exception was reported"); }
  void OnException(const QVTNException& exception) override {
    RequireNoInternalError(exception.GetReason(), "a report at " + std::string(exception.GetFile()) +
                                                      ":" + std::to_string(exception.GetLine()));
  }
};

// The controller's host sees the same reports.
class HostWatch final : public qvtest::QuietHost {
 public:
  void OnUnknownException() override { qvfuzz::Fail("the host was told of an unknown exception"); }
  void OnException(const QVTNException& exception) override {
    RequireNoInternalError(exception.GetReason(), "the host's report at " +
                                                      std::string(exception.GetFile()) + ":" +
                                                      std::to_string(exception.GetLine()));
  }
};

// The project and the assets as written; what the last run left (moved files, caches,
// preferences, publishes, session files, a project renamed or copied beside it, what a call
// wrote to a place the script named from "/") goes, so that an input found does the same
// when run alone.
void RestoreHome() {
  std::error_code ignored;
  fs::remove_all(qvfuzz::WorkFolder(), ignored);
  fs::create_directories(qvfuzz::WorkFolder());
  fs::remove_all(qvfuzz::SetUpHome() + "/assets/branding", ignored);
  for (const char* folder :
       {"home", "config", "data", "state", "documents", "system-root", "root"}) {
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
    // As the application hands the page its string table before the page's first call.
    m_handler->SetResourceStrings(&m_resourceStrings);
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

  // The page's call; its values as the members "0", "1", ... of one argument. A call
  // answered failure leaves the project folder as it was, byte for byte.
  void Call(const std::string& name, const std::vector<QVVariant>& values) {
    m_call = name;
    m_refusal.clear();
    const std::map<std::string, std::string> before = Fingerprint(qvfuzz::ProjectRunFolder());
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
    // A rename whose folder moved but whose project could not be opened there (a clip list
    // another program damaged) says so, naming the folder it moved to: the move is what it
    // answers, not a change a refusal left behind.
    if (reply == "<string>failure</string>" && m_refusal != "kQVTNProjectRenamedButNotOpened") {
      const std::map<std::string, std::string> after = Fingerprint(qvfuzz::ProjectRunFolder());
      if (after != before) qvfuzz::Fail(name + " was refused but changed " + Changed(before, after));
    }
    m_call = "the preview";
  }

  // The UI clock moves on; a publish under way is then waited for (the page waits for its
  // end), for 20 s of wall time at most.
  void Wait(uint64_t ms) {
    qvfuzz::AdvanceUI(ms);
    WaitWhilePublishing(std::chrono::seconds(20));
  }

  // A publish still running is cancelled as the page's button does, and waited for.
  void EndPublish() {
    if (!Publishing()) {
      CheckFinishedPublish();
      return;
    }
    Call("OnPublishCancel", {});
    WaitWhilePublishing(std::chrono::seconds(20));
  }

  // A publish that said it finished is read back: its video must hold the project after its
  // trims, picture and sound.
  void CheckFinishedPublish() {
    if (!m_publishSucceeded || Publishing()) return;
    m_publishSucceeded = false;
    const std::string file =
        m_controller->GetContext().GetCurrentPublishContentFile().GetPathString().GetUTF8String();
    qvfuzz::CheckPublished(*m_controller, file, kPublishFPS);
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
  void OnError(const QVString& key) override { RequireNoInternalError(key, m_call); }
  void OnUnknownException() override { qvfuzz::Fail(m_call + " met an unknown exception"); }
  void OnException(const QVTNException& exception) override {
    m_refusal = exception.GetReason().GetUTF8String();
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "%s: %s %s\n", m_call.c_str(),
                   exception.GetReason().GetUTF8String().c_str(),
                   exception.GetDetail().GetUTF8String().c_str());
    }
    RequireNoInternalError(exception.GetReason(), m_call + " (" + exception.GetFile() + ":" +
                                                      std::to_string(exception.GetLine()) + ")");
  }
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
    } catch (const QVTNException& refused) {
      RequireNoInternalError(refused.GetReason(), "the preview's renderer");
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
    m_publishSucceeded = succeeded && !cancelled;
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
    CheckFinishedPublish();
  }
  // The files a refused call changed, added or removed, by name.
  static std::string Changed(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [path, bytes] : before) {
      const auto found = after.find(path);
      if (found == after.end() || found->second != bytes) names += " " + path;
    }
    for (const auto& [path, bytes] : after) {
      if (before.count(path) == 0) names += " " + path + " (new)";
    }
    return names;
  }
  // A publish of the project at two frames a second: a run that publishes stays a few
  // seconds long.
  std::unique_ptr<QVTN> NewController() {
    auto controller = std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_caller,
                                             m_cloudCallback, m_options, "en_US", kQVTNAppModeUI,
                                             kQVTNAppTypeStandalone, *m_cloud);
    controller->GetContextForTesting().SetPublishFPS(kPublishFPS);
    return controller;
  }
  void DeleteRenderer() {
    if (m_renderer == nullptr) return;
    m_handler->SetVideoRenderer(nullptr);
    m_renderer.reset();
  }

  HWND m_window;
  std::string m_call = "the open";
  bool m_publishSucceeded = false;
  // The key of the last refusal of the call under way.
  std::string m_refusal;
  HostWatch m_host;
  QVTNDummyBeaconryCallback m_beaconry;
  ExceptionWatch m_exceptions;
  qvtest::QuietEICaller m_caller;
  qvtest::QuietCloudCallback m_cloudCallback;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  QVTNDOMHostObjectCommunicator m_dom{nullptr, nullptr, nullptr};
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::unique_ptr<QVTN> m_controller;
  QVString m_resourceStrings{"<strings/>"};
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
  shape.recordingMS = kRecordingMS;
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
