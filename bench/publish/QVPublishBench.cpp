// Publishing throughput: a 60 s 1280×720 project (a 1280×720 screen recording and a 640×360
// camera clip side by side, with sound) published through the video renderer, beside two
// references measured in the same run:
//   - x264 alone: the same number of frames, pre-made in memory, with the same sound, through
//     the MP4 writer at the publish's settings (what the publish would cost if composing,
//     decoding and reading back were free);
//   - the ffmpeg tool composing the same two source files side by side with the same x264
//     preset, rate factor and thread count.
// The sources are made once and kept in the build folder ("publish_bench_cache").
//
// The program runs itself twice more as child processes that reuse those sources:
//   - "--publish-only": the publish at default settings (all cores) and nothing else, so its
//     time and its peak resident set (VmHWM, which starts afresh at exec; getrusage's
//     ru_maxrss would carry the forked parent's pages) are the publish's alone;
//   - "--two-cores": started already pinned to the first two CPUs it may use (0 and 1), so the
//     threads it makes inherit the pinning (llvmpipe's rasterizer threads, made with the first
//     GL context, and x264's); Mesa's shader disk cache thread, which widens its own mask, is
//     put back at each progress report. The publish, then x264 alone (no ffmpeg tool, to save
//     time). Skipped when the process may use fewer than 3 CPUs: the default figure is then
//     the 2-core one.
// The parent makes the sources, runs x264 alone and the ffmpeg tool at default settings, and
// prints what the children report on "bench-child <key> <value>" lines.
#include "HeadlessPublish.h"
#include "QVBenchProcess.h"
#include "SampleProject.h"

#include "QVAACAudioSettings.h"
#include "QVFile.h"
#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"
#include "QVPath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>

namespace {

namespace fs = std::filesystem;
using qvbench::ChildReport;
using qvbench::kChildPrefix;
using qvbench::Seconds;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDurationMS = 60000;
constexpr unsigned kFPS = 15;
constexpr int kPremadeFrames = 60;

// The publish's H.264 record, as the renderer fills it for the project.
QVH264VideoSettings PublishSettings(const QVTNContext& context) {
  QVH264VideoSettings video;
  video.m_width = kWidth;
  video.m_height = kHeight;
  video.m_frameRate = kFPS;
  video.m_keyFrameInterval = static_cast<int32_t>(kFPS * context.GetKeyFrameGapInFrames() + 0.5);
  const int quality = context.GetPublishQuality();
  video.m_quality = quality == 1 ? 50 : quality == 2 ? 75 : quality == 3 ? 100 : 25;
  return video;
}

// A side-by-side picture like the published ones: the screen on the left, the camera on
// the right, bottom row first (as the renderer reads frames back).
std::vector<unsigned char> SideBySide(int frame) {
  const int half = kWidth / 2;
  const auto left = publishdemo::SampleProject::PresentationPicture(half, kHeight, frame);
  const auto right = publishdemo::SampleProject::PresenterPicture(half, kHeight, frame);
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    unsigned char* row = &picture[static_cast<size_t>(kHeight - 1 - y) * kWidth * 4];
    std::copy_n(&left[static_cast<size_t>(y) * half * 4], half * 4, row);
    std::copy_n(&right[static_cast<size_t>(y) * half * 4], half * 4, row + half * 4);
  }
  return picture;
}

std::vector<unsigned char> ReadPCM(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  return bytes.size() > 44 ? std::vector<unsigned char>(bytes.begin() + 44, bytes.end())
                           : std::vector<unsigned char>();
}

// The frames through QVMP4Writer as the publish chain drives it: one second of sound ahead
// of the pictures, in 1024-byte blocks.
bool RunX264Alone(const QVTNContext& context, int frames, std::vector<unsigned char>& sound,
                  const fs::path& output, double& seconds) {
  std::vector<std::vector<unsigned char>> premade;
  for (int i = 0; i < kPremadeFrames; ++i) premade.push_back(SideBySide(i));
  const auto start = std::chrono::steady_clock::now();
  QVH264VideoSettings video = PublishSettings(context);
  QVAACAudioSettings audio;
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(output.string());
  QVMP4Writer writer(true, true, true);
  if (writer.BeginWriting(&video, &audio, &muxer) != kQVErrSuccess) return false;
  const size_t bytesPerFrame = 44100 * 4 / kFPS;
  size_t pushed = 0;
  for (int i = 0; i < frames; ++i) {
    const size_t due = std::min(sound.size(), (static_cast<size_t>(i) + kFPS) * bytesPerFrame);
    for (; pushed < due; pushed += 1024) {
      const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
      if (writer.WriteAudioSample(&sound[pushed], size, 1.0f) != kQVErrSuccess) return false;
    }
    const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / kFPS));
    if (writer.WriteVideoSample(premade[static_cast<size_t>(i % kPremadeFrames)].data(), kWidth,
                                32, time, false) != kQVErrSuccess) {
      return false;
    }
  }
  for (; pushed < sound.size(); pushed += 1024) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(1024, sound.size() - pushed));
    writer.WriteAudioSample(&sound[pushed], size, 1.0f);
  }
  const bool ok = writer.EndWriting() == kQVErrSuccess;
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  return ok;
}

bool RunFFmpeg(const publishdemo::SampleProject& project, const QVH264VideoSettings& video,
               const QVH264EncoderParams& x264, const fs::path& output, double& seconds) {
  const std::string command =
      "ffmpeg -nostdin -y -v error -i '" + project.PresentationVideo().string() + "' -i '" +
      project.PresenterVideo().string() + "' -i '" + project.Sound().string() +
      "' -filter_complex '[0:v]scale=640:720[a];[1:v]scale=640:720[b];[a][b]hstack,fps=" +
      std::to_string(kFPS) + "[v]' -map '[v]' -map 2:a -c:v libx264 -pix_fmt yuv420p -preset " +
      x264.m_preset + " -crf " + std::to_string(x264.m_rateFactor) + " -threads " +
      std::to_string(x264.m_threadCount) + " -g " + std::to_string(video.m_keyFrameInterval) +
      " -level 41 -c:a aac -b:a 128k -movflags +faststart '" + output.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  return status == 0;
}

constexpr char kPublishOnly[] = "--publish-only";
constexpr char kTwoCores[] = "--two-cores";
constexpr char kName[] = "BenchTalk";
constexpr long kPeakLimitMiB = 1024;

publishdemo::SampleProjectOptions ProjectOptions() {
  publishdemo::SampleProjectOptions options;
  options.projectSize = QVUINTSize(kWidth, kHeight);
  options.presentationSize = QVUINTSize(kWidth, kHeight);
  options.presenterSize = QVUINTSize(640, 360);
  options.durationMS = kDurationMS;
  options.publishFPS = kFPS;
  options.switchOvers = {{2, 0}};
  return options;
}

long MiB(double kib) { return std::lround(kib / 1024); }

// A child's whole work: the publish of the cached project (and x264 alone after it on two
// cores), reported on stdout for the parent.
int RunAsChild(const fs::path& cache, bool twoCores) {
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  ::sched_getaffinity(0, sizeof(pinned), &pinned);
  publishdemo::StartHeadlessServices();
  publishdemo::SampleProject project(cache, kName, ProjectOptions(), true);
  fs::path output = project.Output();
  if (twoCores) {
    output.replace_filename(std::string(kName) + "_2cores.mp4");
    project.Context().SetCurrentPublishContentFile(QVFile(QVPath(output.string())));
  }
  const auto start = std::chrono::steady_clock::now();
  // The progress comes on this thread twice a second, from the publish's UI timer.
  const publishdemo::PublishResult result = publishdemo::PublishHeadless(
      project.Context(), [&](int) {
        if (twoCores) qvbench::RepinThreads(pinned);
      });
  const double publish = Seconds(std::chrono::steady_clock::now() - start);
  const long peakKiB = qvbench::PeakResidentKiB();
  if (!result.succeeded) {
    std::fprintf(stderr, "publish: the publish failed %s\n", result.exception.c_str());
    return 1;
  }
  const int frames = qvbench::CountFrames(output);
  std::printf("%spublish_seconds %.6f\n", kChildPrefix, publish);
  std::printf("%sframes %d\n", kChildPrefix, frames);
  std::printf("%speak_rss_kib %ld\n", kChildPrefix, peakKiB);
  if (!twoCores) return 0;
  std::vector<unsigned char> sound = ReadPCM(project.Sound());
  double alone = 0;
  if (!RunX264Alone(project.Context(), frames, sound, cache / "x264_alone_2cores.mp4", alone)) {
    std::fprintf(stderr, "publish: x264 alone failed\n");
    return 1;
  }
  std::printf("%sx264_alone_seconds %.6f\n", kChildPrefix, alone);
  return 0;
}

// The same project published end to end by the console program (start-up, opening, the
// publish, closing), in a home of its own so that nothing lands in the user's folders.
bool RunConsole(const fs::path& cache, const fs::path& project, double& seconds, int& frames) {
  const fs::path home = cache / "console-home";
  fs::remove_all(home);
  fs::create_directories(home / "Documents");
  const fs::path log = cache / "console.log";
  const std::string command =
      "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
      "' XDG_STATE_HOME='" + (home / ".state").string() + "' XDG_DOCUMENTS_DIR='" +
      (home / "Documents").string() + "' '" QV_CONSOLE_PROGRAM "' --publish --project '" +
      project.string() + "' > '" + log.string() + "' 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (status != 0) return false;
  for (const auto& entry : fs::recursive_directory_iterator(home / "Documents")) {
    if (entry.path().extension() == ".mp4") {
      frames = qvbench::CountFrames(entry.path());
      return true;
    }
  }
  return false;
}

void PrintTimes(int frames, double publish, double alone) {
  std::printf("  publish (renderer)   %6.2f s  %6.1f fps\n", publish, frames / publish);
  std::printf("  x264 alone (writer)  %6.2f s  %6.1f fps\n", alone, frames / alone);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path cache = fs::absolute(fs::path(argv[0])).parent_path() / "publish_bench_cache";
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == kPublishOnly || mode == kTwoCores) return RunAsChild(cache, mode == kTwoCores);

    publishdemo::StartHeadlessServices();
    const auto made = std::chrono::steady_clock::now();
    publishdemo::SampleProject project(cache, kName, ProjectOptions(), true);
    std::printf("publish: sources ready in %.1f s (%s)\n",
                Seconds(std::chrono::steady_clock::now() - made), cache.c_str());

    const fs::path program = fs::read_symlink("/proc/self/exe");
    ChildReport published;
    if (!qvbench::RunChild(program, argv[0], {kPublishOnly}, {}, {"publish_seconds", "frames", "peak_rss_kib"},
                  published)) {
      std::fprintf(stderr, "publish: the publish failed\n");
      return 1;
    }
    const double publish = published["publish_seconds"];
    const int frames = static_cast<int>(published["frames"]);

    std::vector<unsigned char> sound = ReadPCM(project.Sound());
    double alone = 0;
    if (!RunX264Alone(project.Context(), frames, sound, cache / "x264_alone.mp4", alone)) {
      std::fprintf(stderr, "publish: x264 alone failed\n");
      return 1;
    }
    QVH264VideoSettings video = PublishSettings(project.Context());
    QVH264EncoderParams x264;
    QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, &x264, false);
    double ffmpeg = 0;
    const bool ffmpegOK = RunFFmpeg(project, video, x264, cache / "ffmpeg.mp4", ffmpeg);

    double console = 0;
    int consoleFrames = 0;
    const bool consoleOK = RunConsole(cache, project.Folder(), console, consoleFrames);

    const std::vector<int> cpus = qvbench::AllowedCPUs();
    const bool pin = cpus.size() >= 3;
    ChildReport pinned;
    if (pin && !qvbench::RunChild(program, argv[0], {kTwoCores}, {cpus[0], cpus[1]},
                         {"publish_seconds", "frames", "peak_rss_kib", "x264_alone_seconds"},
                         pinned)) {
      std::fprintf(stderr, "publish: the run on 2 cores failed\n");
      return 1;
    }

    std::printf("publish: %d frames %dx%d at %u fps with %d s of sound; x264 preset %s, crf %d, "
                "threads %d (0 = auto)\n",
                frames, kWidth, kHeight, kFPS, kDurationMS / 1000, x264.m_preset.c_str(),
                x264.m_rateFactor, x264.m_threadCount);
    std::printf("all %zu cores:\n", cpus.size());
    PrintTimes(frames, publish, alone);
    if (ffmpegOK) {
      std::printf("  ffmpeg side by side  %6.2f s  %6.1f fps\n", ffmpeg, frames / ffmpeg);
    } else {
      std::printf("  ffmpeg side by side  failed\n");
    }
    if (consoleOK) {
      std::printf("  console, end to end  %6.2f s  %d frames: %.2f s more than the renderer's "
                  "publish (its ticks are 1 s)\n",
                  console, consoleFrames, console - publish);
    } else {
      std::printf("  console, end to end  failed (see %s)\n", (cache / "console.log").c_str());
    }
    std::printf("  ratio publish / x264 alone: %.2f (target <= 2.0)\n", publish / alone);
    if (ffmpegOK) std::printf("  ratio ffmpeg / x264 alone:  %.2f\n", ffmpeg / alone);
    if (pin) {
      const int pinnedFrames = static_cast<int>(pinned["frames"]);
      std::printf("2 cores (CPUs %d and %d), %d frames:\n", cpus[0], cpus[1], pinnedFrames);
      PrintTimes(pinnedFrames, pinned["publish_seconds"], pinned["x264_alone_seconds"]);
      std::printf("  ratio publish / x264 alone on 2 cores: %.2f\n",
                  pinned["publish_seconds"] / pinned["x264_alone_seconds"]);
    } else {
      std::printf("  ratio publish / x264 alone on 2 cores: %.2f (only %zu CPUs: the same as "
                  "the default run)\n",
                  publish / alone, cpus.size());
    }
    std::printf("  peak resident set of the publish: %ld MiB (limit %ld MiB)\n",
                MiB(published["peak_rss_kib"]), kPeakLimitMiB);
    if (pin) {
      std::printf("  peak resident set of the publish on 2 cores: %ld MiB\n",
                  MiB(pinned["peak_rss_kib"]));
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "publish: %s\n", e.what());
  }
  return 1;
}
