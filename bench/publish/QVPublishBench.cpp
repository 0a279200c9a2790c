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
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDurationMS = 60000;
constexpr unsigned kFPS = 15;
constexpr int kPremadeFrames = 60;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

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

int CountFrames(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
      "-of csv=p=0 '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  int frames = -1;
  if (std::fscanf(pipe, "%d", &frames) != 1) frames = -1;
  ::pclose(pipe);
  return frames;
}

constexpr char kChildPrefix[] = "bench-child ";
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

// The process's peak resident set in KiB (VmHWM), -1 when it cannot be read.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

long MiB(double kib) { return std::lround(kib / 1024); }

// The CPUs this process may run on, lowest first.
std::vector<int> AllowedCPUs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Puts every thread of this process that may run outside `set` back on it. Pinning before the
// exec holds every thread made later but for Mesa's queues made with full affinity (the shader
// disk cache's "disk$" thread, made with the first GL context), which widen their own mask.
void RepinThreads(const cpu_set_t& set) {
  std::error_code error;
  for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end;
       task.increment(error)) {
    const auto tid = static_cast<pid_t>(std::strtol(task->path().filename().c_str(), nullptr, 10));
    cpu_set_t current;
    if (::sched_getaffinity(tid, sizeof(current), &current) == 0 && CPU_EQUAL(&current, &set)) {
      continue;
    }
    ::sched_setaffinity(tid, sizeof(set), &set);  // fails only for a thread that has just ended
  }
}

// What a child reported on its "bench-child <key> <value>" lines.
using ChildReport = std::map<std::string, double>;

// Runs `program` (this program, `self` its argv[0]) again in `mode`, pinned to `cpus` unless
// empty, and reads its report. The pinning is set between fork and exec, before the child has
// made any thread, so the threads it makes inherit it. False when the child fails or leaves out
// one of `keys`.
bool RunChild(const fs::path& program, const char* self, const char* mode,
              const std::vector<int>& cpus, const std::vector<std::string>& keys,
              ChildReport& report) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  char* const args[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
  int fds[2];
  if (::pipe(fds) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until the exec: the parent may have threads.
    if (!cpus.empty() && ::sched_setaffinity(0, sizeof(set), &set) != 0) ::_exit(126);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(program.c_str(), args);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = pid > 0 ? ::read(fds[0], buffer, sizeof(buffer)) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(kChildPrefix, 0) != 0) {
      std::fprintf(stderr, "%s\n", line.c_str());  // whatever else the child printed
      continue;
    }
    std::istringstream fields(line.substr(std::strlen(kChildPrefix)));
    std::string key;
    double value = 0;
    if (fields >> key >> value) report[key] = value;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [&report](const std::string& key) { return report.count(key) != 0; });
}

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
        if (twoCores) RepinThreads(pinned);
      });
  const double publish = Seconds(std::chrono::steady_clock::now() - start);
  const long peakKiB = PeakResidentKiB();
  if (!result.succeeded) {
    std::fprintf(stderr, "publish: the publish failed %s\n", result.exception.c_str());
    return 1;
  }
  const int frames = CountFrames(output);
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
    if (!RunChild(program, argv[0], kPublishOnly, {}, {"publish_seconds", "frames", "peak_rss_kib"},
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

    const std::vector<int> cpus = AllowedCPUs();
    const bool pin = cpus.size() >= 3;
    ChildReport pinned;
    if (pin && !RunChild(program, argv[0], kTwoCores, {cpus[0], cpus[1]},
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
