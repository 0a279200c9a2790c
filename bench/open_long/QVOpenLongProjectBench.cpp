// A long talk opened and published: a 2-hour project (a screen recording, a camera clip and
// the recording's sound, each two hours long, made at a small picture size and one frame a
// second so that they are quick to make) opened by the video renderer as the program opens
// a project (the sources' decoders, the editing sound laid out from the recording's WAV
// file), then played from its middle; and published with noise reduction on, its first
// minute (the rest trimmed), as a publish does it: the whole recording noise-reduced and
// written as the noise-reduced file, the editing sound built from that file, the minute
// encoded. A 1-minute project of the same kind beside it, opened and published whole, for
// reference. Opening never noise-reduces; only a publish does. Each opening and each publish
// runs in a child process of its own, so its peak resident set (VmHWM) is its own.
//
// Reported per project: the time to open (the renderer made, its sound set up), the time
// from the seek to the middle and Play to the first playhead tick, the time to publish, and
// the peak resident set of the opening and of the publish. The aim: the 2-hour project takes
// under 300 MiB more than the 1-minute one, to open and to publish.
//
// The sources are made once and kept in the build folder ("open_long_bench_cache"; the
// 2-hour sound alone is 1.2 GiB, and its noise-reduced file as much again).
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
constexpr char kPublish[] = "--publish";
// What a publish of the long project encodes: its first minute.
constexpr int kPublishedMS = 60000;
constexpr long kAimMiB = 300;
// Ticks of playback watched after the first: about a second at the renderer's pace.
constexpr int kTicksPlayed = 10;

publishdemo::SampleProjectOptions ProjectOptions(int minutes, bool published = false) {
  publishdemo::SampleProjectOptions options;
  options.projectSize = QVUINTSize(640, 360);
  options.presentationSize = QVUINTSize(160, 90);
  options.presenterSize = QVUINTSize(96, 54);
  options.sourceFrameRate = 1.0;
  options.durationMS = minutes * 60000;
  options.switchOvers = {{2, 0}};
  if (published && options.durationMS > kPublishedMS) {
    options.trims = {{kPublishedMS, options.durationMS - kPublishedMS}};
  }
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

// A child's work: the project published with noise reduction on, from a recording that has
// no noise-reduced file yet.
int PublishAsChild(const fs::path& cache, int minutes) {
  publishdemo::StartHeadlessServices();
  publishdemo::SampleProject project(cache, ProjectName(minutes), ProjectOptions(minutes, true),
                                     true);
  QVTNContext& context = project.Context();
  context.SetAdaptiveNoiseReductionEnabled(true);
  const fs::path reduced = project.Sound().parent_path() / "NoiseReduced-SubAudioData.wav";
  fs::remove(reduced);
  const auto publishing = std::chrono::steady_clock::now();
  const publishdemo::PublishResult result = publishdemo::PublishHeadless(context, nullptr);
  const double publishSeconds = Seconds(std::chrono::steady_clock::now() - publishing);
  if (!result.succeeded || !result.exception.empty()) {
    std::fprintf(stderr, "open_long: the %d-minute project did not publish %s\n", minutes,
                 result.exception.c_str());
    return 1;
  }
  // The noise-reduced file stands for the whole recording.
  std::error_code error;
  if (fs::file_size(reduced, error) != fs::file_size(project.Sound(), error) || error) {
    std::fprintf(stderr, "open_long: the %d-minute publish wrote no whole noise-reduced file\n",
                 minutes);
    return 1;
  }
  fs::remove(reduced);
  std::printf("%spublish_seconds %.6f\n", kChildPrefix, publishSeconds);
  std::printf("%speak_rss_kib %ld\n", kChildPrefix, qvbench::PeakResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path cache =
        fs::absolute(fs::path(argv[0])).parent_path() / "open_long_bench_cache";
    if (argc > 2 && std::string(argv[1]) == kOpen) return RunAsChild(cache, std::stoi(argv[2]));
    if (argc > 2 && std::string(argv[1]) == kPublish) {
      return PublishAsChild(cache, std::stoi(argv[2]));
    }

    publishdemo::StartHeadlessServices();
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const int lengths[] = {1, 120};
    ChildReport reports[2];
    ChildReport published[2];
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
      if (!qvbench::RunChild(program, argv[0], {kPublish, std::to_string(lengths[i])}, {},
                             {"publish_seconds", "peak_rss_kib"}, published[i])) {
        std::fprintf(stderr, "open_long: publishing the %d-minute project failed\n",
                     lengths[i]);
        return 1;
      }
    }
    std::printf("open_long: project      open      play from the middle   peak (open)   "
                "publish, noise-reduced   peak (publish)\n");
    for (int i = 0; i < 2; ++i) {
      std::printf("  %4d min  %8.2f s  %8.3f s             %6ld MiB   %8.2f s               "
                  "%6ld MiB\n",
                  lengths[i], reports[i]["open_seconds"], reports[i]["play_seconds"],
                  MiB(reports[i]["peak_rss_kib"]), published[i]["publish_seconds"],
                  MiB(published[i]["peak_rss_kib"]));
    }
    const long more = MiB(reports[1]["peak_rss_kib"] - reports[0]["peak_rss_kib"]);
    const long morePublished = MiB(published[1]["peak_rss_kib"] - published[0]["peak_rss_kib"]);
    std::printf("  the 2-hour project takes %ld MiB more than the 1-minute one to open and %ld "
                "MiB more to publish its first minute (aim: under %ld MiB for both)\n",
                more, morePublished, kAimMiB);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "open_long: %s\n", e.what());
  }
  return 1;
}
