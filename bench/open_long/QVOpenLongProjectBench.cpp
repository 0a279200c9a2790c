// Opening a long talk: a 2-hour project (a screen recording, a camera clip and the
// recording's sound, each two hours long, made at a small picture size and one frame a
// second so that they are quick to make) opened by the video renderer as the program opens
// a project (the sources' decoders, the editing sound laid out from the recording's WAV
// file), then played from its middle; a 1-minute project of the same kind beside it for
// reference. Each opening runs in a child process of its own, so its peak resident set
// (VmHWM) is its own.
//
// Reported per project: the time to open (the renderer made, its sound set up), the time
// from the seek to the middle and Play to the first playhead tick, and the peak resident
// set. The aim: the 2-hour project takes under 300 MiB more than the 1-minute one.
//
// The sources are made once and kept in the build folder ("open_long_bench_cache"; the
// 2-hour sound alone is 1.2 GiB).
#include "HeadlessPublish.h"
#include "QVBenchProcess.h"
#include "SampleProject.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "renderer/IQVTNVideoRendererCallback.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/compositing/QVFontManager.h"

#include "QVAudioController.h"
#include "QVRect.h"
#include "QVTNException.h"
#include "windows.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvbench::ChildReport;
using qvbench::kChildPrefix;
using qvbench::Seconds;

constexpr char kOpen[] = "--open";
constexpr long kAimMiB = 300;
// Ticks of playback watched after the first: about a second at the renderer's pace.
constexpr int kTicksPlayed = 10;

publishdemo::SampleProjectOptions ProjectOptions(int minutes) {
  publishdemo::SampleProjectOptions options;
  options.projectSize = QVUINTSize(640, 360);
  options.presentationSize = QVUINTSize(160, 90);
  options.presenterSize = QVUINTSize(96, 54);
  options.sourceFrameRate = 1.0;
  options.durationMS = minutes * 60000;
  options.switchOvers = {{2, 0}};
  return options;
}

std::string ProjectName(int minutes) { return "Talk" + std::to_string(minutes) + "min"; }

long MiB(double kib) { return std::lround(kib / 1024); }

// Counts the playhead ticks and ends the message loop after enough of them; an exception
// ends it too.
class Watcher : public IQVTNVideoRendererCallback, public IQVCustomExceptionHandler {
 public:
  void OnPlayheadChanged() override {
    if (!m_counting) return;
    if (m_ticks++ == 0) m_firstTick = std::chrono::steady_clock::now();
    if (m_ticks > kTicksPlayed) PostQuitMessage(0);
  }
  void OnPlaybackFinished() override { PostQuitMessage(0); }
  void OnPublishFinished(bool, bool) override {}
  void OnPublishProgress(int) override {}
  void OnRendererEvent(int) override {}
  void OnPanZoomEnabled(bool, bool) override {}
  void OnAudioReloaded() override {}
  void OnUnknownException() override { m_failed = true; }
  void OnException(const QVTNException& exception) override {
    m_failed = true;
    std::fprintf(stderr, "open_long: %s\n", exception.what());
  }

  void StartCounting() { m_counting = true; }
  int Ticks() const { return m_ticks; }
  bool Failed() const { return m_failed; }
  std::chrono::steady_clock::time_point FirstTick() const { return m_firstTick; }

 private:
  bool m_counting = false;
  int m_ticks = 0;
  bool m_failed = false;
  std::chrono::steady_clock::time_point m_firstTick;
};

// A child's work: the project opened by the renderer and played from its middle.
int RunAsChild(const fs::path& cache, int minutes) {
  publishdemo::StartHeadlessServices();
  // The sound goes to the clock-paced silent sink: a machine's sound card plays no part.
  QVAudioController::ForceSilentSinkForTesting(true);
  publishdemo::SampleProject project(cache, ProjectName(minutes), ProjectOptions(minutes), true);
  QVTNContext& context = project.Context();
  const QVUINTSize size = context.GetProjectVideoSize();
  Watcher watcher;
  QVTNDOMHostObjectCommunicator domHost(nullptr, nullptr, &context);
  QVFontManager fonts;
  HWND window = publishdemo::CreateSurfaceWindow(static_cast<int>(size.width),
                                                 static_cast<int>(size.height));
  double openSeconds = 0;
  double playSeconds = 0;
  {
    const auto opening = std::chrono::steady_clock::now();
    QVTNVideoRenderer renderer(context, QVRect(), size.width, size.height, watcher, &watcher,
                               window, domHost, fonts);
    openSeconds = Seconds(std::chrono::steady_clock::now() - opening);
    const auto playing = std::chrono::steady_clock::now();
    watcher.StartCounting();
    renderer.Seek(context.GetProjectDuration() / 2);
    renderer.Play();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    playSeconds = Seconds(watcher.FirstTick() - playing);
    renderer.Stop();
  }
  DestroyWindow(window);
  if (watcher.Failed() || watcher.Ticks() <= kTicksPlayed) {
    std::fprintf(stderr, "open_long: the %d-minute project did not play\n", minutes);
    return 1;
  }
  std::printf("%sopen_seconds %.6f\n", kChildPrefix, openSeconds);
  std::printf("%splay_seconds %.6f\n", kChildPrefix, playSeconds);
  std::printf("%speak_rss_kib %ld\n", kChildPrefix, qvbench::PeakResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path cache =
        fs::absolute(fs::path(argv[0])).parent_path() / "open_long_bench_cache";
    if (argc > 2 && std::string(argv[1]) == kOpen) return RunAsChild(cache, std::stoi(argv[2]));

    publishdemo::StartHeadlessServices();
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const int lengths[] = {1, 120};
    ChildReport reports[2];
    for (int i = 0; i < 2; ++i) {
      const auto made = std::chrono::steady_clock::now();
      {
        publishdemo::SampleProject project(cache, ProjectName(lengths[i]),
                                           ProjectOptions(lengths[i]), true);
      }
      std::printf("open_long: the %d-minute project ready in %.1f s (%s)\n", lengths[i],
                  Seconds(std::chrono::steady_clock::now() - made), cache.c_str());
      if (!qvbench::RunChild(program, argv[0], {kOpen, std::to_string(lengths[i])}, {},
                             {"open_seconds", "play_seconds", "peak_rss_kib"}, reports[i])) {
        std::fprintf(stderr, "open_long: opening the %d-minute project failed\n", lengths[i]);
        return 1;
      }
    }
    std::printf("open_long: project      open      play from the middle   peak resident set\n");
    for (int i = 0; i < 2; ++i) {
      std::printf("  %4d min  %8.2f s  %8.3f s             %6ld MiB\n", lengths[i],
                  reports[i]["open_seconds"], reports[i]["play_seconds"],
                  MiB(reports[i]["peak_rss_kib"]));
    }
    const long more = MiB(reports[1]["peak_rss_kib"] - reports[0]["peak_rss_kib"]);
    std::printf("  the 2-hour project takes %ld MiB more than the 1-minute one (aim: under "
                "%ld MiB)\n",
                more, kAimMiB);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "open_long: %s\n", e.what());
  }
  return 1;
}
