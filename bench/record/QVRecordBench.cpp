// Recording in real time: the screen recorder filming the synthetic screen's test pattern
// (1280x720 at 15 fps) while the camera encoder records the synthetic camera (1280x720 at
// 15 fps) into WMV, for 60 s ("--seconds N" for a shorter run). Both draw their capture
// time into each picture (QVCaptureStamp.h). Beside it, measured in the same run on the
// same CPUs: the ffmpeg tool encoding as many generated 1280x720 frames with the recorder's
// x264 settings, as fast as it can.
//
// The recording runs in a child process of this program ("--record-child") started pinned to
// the first two CPUs the program may use ("--all-cpus": every one it may use), so the
// threads the recorders make inherit the pinning; a thread that widens its own mask is put
// back once a second, and the count is printed. The child's CPU time (getrusage) and peak
// resident set (VmHWM) are the recording's alone. "--burn" runs `stress-ng --cpu <every
// core>` beside the recording, for its length.
//
// Per stream the parent prints what a viewer sees: the frames in the file against the
// frames due and the share dropped; the largest difference, in frames, between a frame's
// time stamp and the capture time its picture shows (ffmpeg decodes every frame and the
// stamp is read back; the camera file's time begins at its first frame, so its differences
// are counted from the first frame's); and the drift of the stream's duration (its first
// frame's time to its last one's plus one period) against the wall clock between its start
// and its end, in frames. The screen recording records "a synthetic microphone" (audio
// device 0) beside it; the sound's drift is its WAV's duration against the screen
// recording's wall time, from the moment its recorder runs (picture and sound start there
// together) to its end. A missed target is printed as missed: pictures within 1 frame of
// their stamps, the sound within 1 frame of the screen's time, at most 1 % dropped.
#include "QVBenchProcess.h"

#include "IQVCameraEncoder.h"
#include "QVCaptureQuality.h"
#include "QVEncoderParams.h"

#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"

#include "QVMediaPublishMetaInfo.h"

#include "Snapwell.h"

#include "QVCameraDeviceCapability.h"
#include "QVCaptureStamp.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVRefcountedPtr.h"
#include "QVString.h"
#include "QVTNException.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using qvbench::kChildPrefix;
using qvbench::Seconds;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFPS = 15;
constexpr int kDefaultSeconds = 60;
constexpr double kMaxDroppedPercent = 1.0;
constexpr double kMaxDriftFrames = 1.0;
constexpr double kMaxStampFrames = 1.0;
constexpr char kRecordChild[] = "--record-child";
constexpr char kCamera[] = "a synthetic camera";

// The recorder's H.264 settings as it begins its writer (level 4.1, quality 50, a key frame
// every 2 s), and the x264 preset, rate factor and thread count the MP4 writer makes of them.
QVH264EncoderParams RecorderX264(QVH264VideoSettings* video) {
  video->m_width = kWidth;
  video->m_height = kHeight;
  video->m_frameRate = kFPS;
  video->m_keyFrameInterval = kFPS * 2;
  video->m_level = 41;
  video->m_quality = 50;
  QVH264EncoderParams x264;
  QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(video, &x264, false);
  return x264;
}

// The duration of a WAV file in seconds as ffprobe reads it; -1 without one.
double SoundSeconds(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  ::pclose(pipe);
  return seconds;
}

// The span of the video stream's packets in seconds: from the earliest presentation time to
// the latest plus one frame period; -1 when ffprobe gives no time.
double StreamSpanSeconds(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,dts_time -of csv=p=0 '" +
      file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double first = 0;
  double last = 0;
  bool any = false;
  char line[256];
  while (std::fgets(line, sizeof(line), pipe)) {
    // "<pts>,<dts>"; a stream without presentation times gives "N/A,<dts>".
    char* end = nullptr;
    double time = std::strtod(line, &end);
    if (end == line) {
      const char* comma = std::strchr(line, ',');
      if (!comma) continue;
      time = std::strtod(comma + 1, &end);
      if (end == comma + 1) continue;
    }
    first = any ? std::min(first, time) : time;
    last = any ? std::max(last, time) : time;
    any = true;
  }
  ::pclose(pipe);
  return any ? last - first + 1.0 / kFPS : -1;
}

// The largest difference, in frames, between a frame's presentation time and the capture
// time its picture shows; with `fromFirst` both counted from the first frame's. -1 when the
// file cannot be read.
double LargestStampOffsetFrames(const fs::path& file, bool fromFirst) {
  const int band = qvcapturestamp::BandHeight(kHeight);
  std::vector<double> times;
  {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" +
        file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    double time = 0;
    while (std::fscanf(pipe, "%lf", &time) == 1) times.push_back(time);
    ::pclose(pipe);
  }
  const std::string command = "ffmpeg -v error -i '" + file.string() +
                              "' -map 0:v:0 -fps_mode passthrough -vf crop=" +
                              std::to_string(kWidth) + ":" + std::to_string(band) +
                              ":0:0 -f rawvideo -pix_fmt gray -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * band);
  double largest = 0;
  double first = 0;
  size_t frame = 0;
  while (frame < times.size() && std::fread(rows.data(), 1, rows.size(), pipe) == rows.size()) {
    const uint64_t stamp = qvcapturestamp::Read(
        kWidth, kHeight, [&](int x, int y) { return rows[static_cast<size_t>(y) * kWidth + x]; });
    const double difference = static_cast<double>(stamp) / 1000.0 - times[frame];
    if (frame == 0) first = fromFirst ? difference : 0;
    largest = std::max(largest, std::fabs(difference - first) * kFPS);
    ++frame;
  }
  // What ffmpeg still writes is read to the end, so that it finishes without a broken pipe.
  while (std::fread(rows.data(), 1, rows.size(), pipe) == rows.size()) {
  }
  ::pclose(pipe);
  return frame == times.size() && frame > 0 ? largest : -1;
}

double CPUSeconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

void Report(const char* key, double value) { std::printf("%s%s %.6f\n", kChildPrefix, key, value); }

// The child's whole work: both recordings at once for `seconds`, then the figures on stdout.
int RunAsChild(const fs::path& out, int seconds) {
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  ::sched_getaffinity(0, sizeof(pinned), &pinned);
  gQVLogger.SetLogFilePath(QVString((out / "record_bench_log.txt").string()));
  gQVLogger.LogEnableAtRuntime(true);

  // The camera shares the screen recording's meta information, as in a recording of the
  // system: its frames reach the file once the screen's first frame is written.
  QVRefcountedPtr<QVMediaPublishMetaInfo> meta(new QVMediaPublishMetaInfo());
  QVCameraDeviceCapability capability;
  capability.m_type = QVCameraDeviceCapability::kRGB24;
  capability.m_width = kWidth;
  capability.m_height = kHeight;
  capability.m_fps = kFPS;
  const QVEncoderParams params;
  QVCaptureQuality quality;
  const fs::path wmv = out / "camera.wmv";
  std::unique_ptr<IQVCameraEncoder> camera(
      GetCameraEncoder(QVString(wmv.string()), QVString(), QVString(kCamera), capability,
                       QVString(), params, meta.Get(), quality, false, u""));
  if (!camera) {
    std::fprintf(stderr, "record: no camera encoder\n");
    return 1;
  }
  camera->ReadyForCapture();

  QVVideoCaptureCommandData order;
  order.SetCaptureRectangle(QVIntRect(0, 0, kWidth, kHeight));
  order.SetOutputVideoFPS(kFPS);
  order.SetOutputVideoPath(QVPath(out.string()));
  order.SetVideoNamePrefix("screen");
  order.SetSelectedAudioDeviceID(0);

  if (!StartVideoModeRecording(order, meta)) {
    std::fprintf(stderr, "record: the screen recording does not start (see %s)\n",
                 (out / "record_bench_log.txt").c_str());
    return 1;
  }
  // The recording's clock starts as the call returns, once its writer is open.
  const auto screenStart = Clock::now();
  const auto cameraStart = Clock::now();
  camera->Start();
  const auto end = screenStart + std::chrono::seconds(seconds);
  int repinned = 0;
  for (auto next = screenStart + std::chrono::seconds(1); Clock::now() < end;
       next += std::chrono::seconds(1)) {
    std::this_thread::sleep_until(std::min(next, end));
    repinned += qvbench::RepinThreads(pinned);
  }
  const auto screenEnd = Clock::now();
  const bool screenOK = EndRecording();
  const auto cameraEnd = Clock::now();
  camera->Stop();
  const auto stopped = Clock::now();
  camera.reset();

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long peakKiB = qvbench::PeakResidentKiB();
  if (!screenOK) {
    std::fprintf(stderr, "record: the screen recording failed (see %s)\n",
                 (out / "record_bench_log.txt").c_str());
    return 1;
  }
  const fs::path mp4 = out / "mt" / "screen.rdmp4" / "SubRecordingVideo.mp4";
  Report("screen_frames", qvbench::CountFrames(mp4));
  Report("screen_span", StreamSpanSeconds(mp4));
  Report("screen_stamp", LargestStampOffsetFrames(mp4, false));
  Report("screen_elapsed", Seconds(screenEnd - screenStart));
  Report("sound_seconds", SoundSeconds(mp4.parent_path() / "SubAudioData.wav"));
  Report("camera_frames", qvbench::CountFrames(wmv));
  Report("camera_span", StreamSpanSeconds(wmv));
  Report("camera_stamp", LargestStampOffsetFrames(wmv, true));
  Report("camera_elapsed", Seconds(cameraEnd - cameraStart));
  Report("camera_quality_flags", quality.m_flags);
  Report("cpu_user", CPUSeconds(usage.ru_utime));
  Report("cpu_system", CPUSeconds(usage.ru_stime));
  Report("wall", Seconds(stopped - screenStart));
  Report("peak_rss_kib", static_cast<double>(peakKiB));
  Report("repinned_threads", repinned);
  return 0;
}

// The ffmpeg tool encoding `frames` generated BGRA frames (converted to 4:2:0 as the
// recorder's writer does) with the recorder's x264 settings, pinned to `cpus`. Its CPU time
// comes from the children's usage, which counts the shell's waited-for children too.
bool RunReference(const QVH264VideoSettings& video, const QVH264EncoderParams& x264,
                  const std::vector<int>& cpus, int frames, const fs::path& output,
                  double* wallSeconds, double* cpuSeconds) {
  std::string pin;
  for (int cpu : cpus) pin += (pin.empty() ? "" : ",") + std::to_string(cpu);
  const std::string command =
      (pin.empty() ? std::string() : "taskset -c " + pin + " ") +
      "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
      std::to_string(kHeight) + ":rate=" + std::to_string(kFPS) + ",format=bgra -frames:v " +
      std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p -preset " + x264.m_preset +
      " -crf " + std::to_string(x264.m_rateFactor) + " -threads " +
      std::to_string(x264.m_threadCount) + " -g " + std::to_string(video.m_keyFrameInterval) +
      " -level " + std::to_string(video.m_level) + " '" + output.string() + "'";
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  *wallSeconds = Seconds(Clock::now() - start);
  ::getrusage(RUSAGE_CHILDREN, &after);
  *cpuSeconds = CPUSeconds(after.ru_utime) + CPUSeconds(after.ru_stime) -
                CPUSeconds(before.ru_utime) - CPUSeconds(before.ru_stime);
  return status == 0;
}

// One stream's line; true when it meets the targets (the share dropped only when
// `dropCounts`: a run with every core busy may drop).
bool PrintStream(const char* name, int frames, double elapsed, double span, double stamp,
                 bool dropCounts) {
  const int expected = static_cast<int>(std::lround(elapsed * kFPS));
  const double droppedPercent = 100.0 * std::max(0, expected - frames) / std::max(1, expected);
  const double drift = (span - elapsed) * kFPS;
  const bool met = frames >= 0 && span >= 0 && stamp >= 0 && stamp <= kMaxStampFrames &&
                   (!dropCounts || droppedPercent <= kMaxDroppedPercent) &&
                   std::fabs(drift) < kMaxDriftFrames;
  std::printf("  %-14s %6d %8d  %6.2f %%  %12.2f  %9.3f  %10.3f  %+14.3f  %s\n", name, frames,
              expected, droppedPercent, stamp, elapsed, span, drift, met ? "met" : "MISSED");
  return met;
}

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == flag) return true;
  }
  return false;
}

int ParseSeconds(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") return std::max(1, std::atoi(argv[i + 1]));
  }
  return kDefaultSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path out = fs::absolute(fs::path(argv[0])).parent_path() / "record_bench_out";
    const int seconds = ParseSeconds(argc, argv);
    if (argc > 1 && std::string(argv[1]) == kRecordChild) return RunAsChild(out, seconds);

    fs::remove_all(out);
    fs::create_directories(out);
    // Without a display the screen is the Win32 layer's virtual one, 1280x720, so the
    // recording is not scaled; the child inherits the environment.
    ::unsetenv("DISPLAY");
    const std::vector<int> allowed = qvbench::AllowedCPUs();
    const bool allCPUs = HasFlag(argc, argv, "--all-cpus");
    const bool burn = HasFlag(argc, argv, "--burn");
    std::vector<int> cpus(allowed.begin(),
                          allowed.begin() + (allCPUs ? allowed.size()
                                                     : std::min<size_t>(2, allowed.size())));
    FILE* burner = nullptr;
    if (burn) {
      // Every core of the machine busy for the recording's length and the reading back.
      const std::string command = "stress-ng --cpu " +
                                  std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                                  " --timeout " + std::to_string(seconds + 10) + "s --quiet";
      burner = ::popen(command.c_str(), "r");
      if (!burner) {
        std::fprintf(stderr, "record: stress-ng does not run\n");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    const fs::path program = fs::read_symlink("/proc/self/exe");
    qvbench::ChildReport report;
    if (!qvbench::RunChild(program, argv[0], {kRecordChild, "--seconds", std::to_string(seconds)},
                           cpus,
                           {"screen_frames", "screen_span", "screen_stamp", "screen_elapsed",
                            "sound_seconds", "camera_frames", "camera_span", "camera_stamp",
                            "camera_elapsed", "camera_quality_flags", "cpu_user",
                            "cpu_system", "wall", "peak_rss_kib", "repinned_threads"},
                           report)) {
      std::fprintf(stderr, "record: the recording failed (log: %s)\n",
                   (out / "record_bench_log.txt").c_str());
      if (burner) ::pclose(burner);
      return 1;
    }
    // The reference runs once the burner has ended.
    if (burner) ::pclose(burner);

    const int expected = seconds * kFPS;
    QVH264VideoSettings video;
    const QVH264EncoderParams x264 = RecorderX264(&video);
    double referenceWall = 0;
    double referenceCPU = 0;
    const bool referenceOK = RunReference(video, x264, cpus, expected, out / "reference.mp4",
                                          &referenceWall, &referenceCPU);

    std::string cpuList;
    for (int cpu : cpus) cpuList += (cpuList.empty() ? "" : " and ") + std::to_string(cpu);
    std::printf("record: %d s in real time on CPU%s %s (of %zu)%s; screen %dx%d at %d fps of the "
                "synthetic screen, camera \"%s\" %dx%d at %d fps into WMV; the synthetic "
                "microphone beside the screen\n",
                seconds, cpus.size() == 1 ? "" : "s", cpuList.c_str(), allowed.size(),
                burn ? ", every core busy (stress-ng)" : "", kWidth, kHeight, kFPS, kCamera,
                kWidth, kHeight, kFPS);
    std::printf("  %-14s %6s %8s  %8s  %12s  %9s  %10s  %14s  %s\n", "stream", "frames", "expected",
                "dropped", "stamp (fr.)", "elapsed s", "duration s", "drift (frames)", "target");
    const bool screenMet =
        PrintStream("screen (MP4)", static_cast<int>(report["screen_frames"]),
                    report["screen_elapsed"], report["screen_span"], report["screen_stamp"], !burn);
    const double soundDriftMS =
        (report["sound_seconds"] - report["screen_elapsed"]) * 1000.0;
    const bool soundMet = report["sound_seconds"] > 0 && std::fabs(soundDriftMS) < 1000.0 / kFPS;
    std::printf("  %-14s %39s  %9.3f  %10.3f  %11.1f ms  %s\n", "sound (WAV)", "",
                report["screen_elapsed"], report["sound_seconds"], soundDriftMS,
                soundMet ? "met" : "MISSED");
    const bool cameraMet =
        PrintStream("camera (WMV)", static_cast<int>(report["camera_frames"]),
                    report["camera_elapsed"], report["camera_span"], report["camera_stamp"], !burn);
    std::printf("  camera encoder's quality flags: %d\n",
                static_cast<int>(report["camera_quality_flags"]));
    const double recordingCPU = report["cpu_user"] + report["cpu_system"];
    std::printf("  recording process: CPU %.2f s (user %.2f, system %.2f) in %.2f s wall, "
                "%.0f %% of one CPU; peak resident set %ld MiB; threads re-pinned %d\n",
                recordingCPU, report["cpu_user"], report["cpu_system"], report["wall"],
                100.0 * recordingCPU / report["wall"], std::lround(report["peak_rss_kib"] / 1024),
                static_cast<int>(report["repinned_threads"]));
    if (referenceOK) {
      std::printf("  ffmpeg x264 reference (%d frames, preset %s, crf %d, threads %d (0 = auto), "
                  "pinned alike): CPU %.2f s, wall %.2f s\n",
                  expected, x264.m_preset.c_str(), x264.m_rateFactor, x264.m_threadCount,
                  referenceCPU, referenceWall);
      std::printf("  ratio recording CPU / reference CPU: %.2f\n", recordingCPU / referenceCPU);
    } else {
      std::printf("  ffmpeg x264 reference failed\n");
    }
    std::printf("  target: pictures within %.0f frame of their stamps, %sdrift under %.0f "
                "frame: screen %s, sound %s, camera %s\n",
                kMaxStampFrames, burn ? "" : "at most 1 % of frames dropped per stream, ",
                kMaxDriftFrames, screenMet ? "met" : "MISSED",
                soundMet ? "met" : "MISSED", cameraMet ? "met" : "MISSED");
    return 0;
  } catch (const QVTNException& e) {
    std::fprintf(stderr, "record: %s\n", e.GetReason().GetUTF8String().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "record: %s\n", e.what());
  }
  return 1;
}
