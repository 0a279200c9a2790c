// The end of a recording: the wall time of QVTN::End alone, for a recording of 1 and of 10
// minutes ("--minutes N" for one run of N), beside the ffprobe tool counting the frames of
// the same screen recording and camera file in the same run.
//
// Each recording is made by the controller as the interface drives it, headless: the
// synthetic screen (1280x720 at 15 fps) with a scripted pointer that wanders and draws a
// square with the control key held every 20 s, the synthetic camera (640x360 at 15 fps) into
// WMV and the synthetic microphone. The recording clock is a test clock stepped one frame at
// a time, waiting for the screen recorder to write each frame, and the camera's frames are
// all delivered and encoded before End is called: End stops captures that have nothing left
// to record but what their encoders still hold. While End runs, the controller's log is
// watched and each new line timed, so the longest stretches between its lines show where
// End's time goes.
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/recording/QVTNCamCapture.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"

#include "QVWMVCameraEncoder.h"

#include "QVCameraDeviceCapability.h"
#include "QVDShowDevices.h"
#include "QVDShowTesting.h"
#include "QVLogger.h"
#include "QVSnapwellTesting.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVWin32Testing.h"
#include "QuietListeners.h"
#include "Snapwell.h"
#include "dshow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 360;
constexpr int kFPS = 15;
constexpr uint64_t kSecondNS100 = 10000000;
constexpr int kStrokeEveryMS = 20000;
constexpr int kStrokeSide = 150;
// Stretches between log lines shown, longest first.
constexpr size_t kShownStretches = 6;

double MS(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The recording clock every capture reads; it moves only when the bench steps it.
std::atomic<uint64_t> gNowNS100{1000 * kSecondNS100};

// The WMV camera encoder of the controller, made without the screen's meta information so
// that it records every camera frame from its start; the bench waits for the whole take
// before End, so End's stop finds the stream complete.
class WholeTakeEncoder : public IQVCameraEncoder {
 public:
  explicit WholeTakeEncoder(std::unique_ptr<QVWMVCameraEncoder> encoder)
      : m_encoder(std::move(encoder)) {}
  void ReadyForCapture() override { m_encoder->ReadyForCapture(); }
  void Start() override {
    m_encoder->Start();
    Current() = this;
  }
  void Stop() override {
    WaitForWholeTake();
    if (Current() == this) Current() = nullptr;
    m_encoder->Stop();
  }
  void WaitForWholeTake() {
    long code = 0;
    QueryInterface<IMediaEventEx>(m_encoder->GetGraph())->WaitForCompletion(-1, &code);
  }
  // The running encoder of the recording.
  static WholeTakeEncoder*& Current() {
    static WholeTakeEncoder* current = nullptr;
    return current;
  }

 private:
  std::unique_ptr<QVWMVCameraEncoder> m_encoder;
};

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The pointer wanders over the screen (a point every 200 ms) and, every 20 s from 5 s on,
// draws a clockwise square with the control key held, a point every 100 ms, each square
// somewhere else.
std::string InputScript(int seconds) {
  std::string script;
  const auto line = [&script](int ms, const std::string& event) {
    script += std::to_string(ms) + " " + event + "\n";
  };
  const auto move = [](int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y);
  };
  const int endMS = seconds * 1000;
  int stroke = 0;
  for (int ms = 0; ms < endMS;) {
    const int strokeMS = 5000 + stroke * kStrokeEveryMS;
    if (ms < strokeMS - 100 || strokeMS + 1700 > endMS) {
      const double t = ms / 1000.0;
      line(ms, move(kWidth / 2 + static_cast<int>(500 * std::sin(t * 0.7)),
                    kHeight / 2 + static_cast<int>(280 * std::sin(t * 1.1))));
      ms += 200;
      continue;
    }
    const int left = 100 + (stroke * 197) % (kWidth - 200 - kStrokeSide);
    const int top = 100 + (stroke * 131) % (kHeight - 200 - kStrokeSide);
    const int corners[][2] = {{left, top},
                              {left + kStrokeSide, top},
                              {left + kStrokeSide, top + kStrokeSide},
                              {left, top + kStrokeSide}};
    line(strokeMS - 100, move(left, top));
    line(strokeMS - 50, "ctrl down");
    int at = strokeMS;
    for (int side = 0; side < 4; ++side) {
      const int* from = corners[side];
      const int* to = corners[(side + 1) % 4];
      for (int step = 0; step < 4; ++step, at += 100) {
        line(at, move(from[0] + (to[0] - from[0]) * step / 4, from[1] + (to[1] - from[1]) * step / 4));
      }
    }
    line(at, move(left, top));
    line(at + 50, "ctrl up");
    ms = strokeMS + 1800;
    ++stroke;
  }
  return script;
}

// The camera ("cam", RGB24 640x360 at 15 fps) and the synthetic microphone, each ending its
// stream after `seconds`.
void SetDevices(int seconds) {
  QVDShowCapabilityEntry mode;
  mode.type = QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, kCameraWidth, kCameraHeight, 24,
                                           kSecondNS100 / kFPS);
  QVDShowPinDescription pin;
  pin.name = u"Capture";
  pin.category = PIN_CATEGORY_CAPTURE;
  pin.capabilities = {mode};
  QVDShowDeviceDescription camera;
  camera.friendlyName = u"cam";
  camera.pins = {pin};
  camera.frameLimit = seconds * kFPS;
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {camera});
  QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
  microphone.frameLimit = seconds * 10;  // blocks of 1/10 s
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {microphone});
}

// Times each line the log gains while it runs, by polling the file.
class LogWatch {
 public:
  struct Line {
    Clock::time_point seen;
    std::string text;
  };
  explicit LogWatch(fs::path file) : m_file(std::move(file)) {
    std::error_code ignored;
    m_offset = fs::file_size(m_file, ignored);
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        Read();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      Read();
    });
  }
  std::vector<Line> Stop() {
    m_stop.store(true);
    m_thread.join();
    return m_lines;
  }

 private:
  void Read() {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(m_offset));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Clock::time_point now = Clock::now();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      m_lines.push_back({now, text.substr(start, end - start)});
    }
    m_offset += start;  // a line still being written is read whole next time
  }

  fs::path m_file;
  uint64_t m_offset = 0;
  std::atomic<bool> m_stop{false};
  std::vector<Line> m_lines;
  std::thread m_thread;
};

struct Probe {
  int frames = -1;
  double ms = 0;
};

// ffprobe counting the video stream's packets (demuxing only) or frames (decoding them).
Probe RunProbe(const fs::path& file, bool decode) {
  const std::string entry = decode ? "nb_read_frames" : "nb_read_packets";
  const std::string command = std::string("ffprobe -v error -select_streams v:0 ") +
                              (decode ? "-count_frames" : "-count_packets") +
                              " -show_entries stream=" + entry + " -of csv=p=0 '" +
                              file.string() + "'";
  Probe probe;
  const Clock::time_point start = Clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return probe;
  if (std::fscanf(pipe, "%d", &probe.frames) != 1) probe.frames = -1;
  if (::pclose(pipe) != 0) probe.frames = -1;
  probe.ms = MS(Clock::now() - start);
  return probe;
}

struct RunFigures {
  int seconds = 0;
  double recordS = 0;
  double endMS = 0;
  int clipMS = 0;
  size_t annotations = 0;
  Probe screenPackets, screenFrames, cameraPackets, cameraFrames;
  std::vector<LogWatch::Line> log;
  Clock::time_point endStart, endStop;
};

// Steps the clock one frame period at a time up to `seconds`, waiting for the screen
// recorder to write each frame at its time. False when it stops writing.
bool StepRecording(uint64_t startNS100, int seconds) {
  const uint64_t frames = static_cast<uint64_t>(seconds) * kFPS;
  for (uint64_t frame = 1; frame <= frames; ++frame) {
    gNowNS100 = startNS100 + static_cast<uint64_t>(std::ceil(
                                 static_cast<double>(frame) * kSecondNS100 / kFPS));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (QVSnapwellFramesWrittenForTesting() < frame + 1) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "end_recording: the screen recorder stopped at frame %llu\n",
                     static_cast<unsigned long long>(QVSnapwellFramesWrittenForTesting()));
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

bool RecordAndEnd(const fs::path& out, int seconds, RunFigures& figures) {
  figures.seconds = seconds;
  const std::string name = "Talk" + std::to_string(seconds) + "s";
  SetDevices(seconds);
  QVString error;
  if (!QVSnapwellSetInputScript(QVString(InputScript(seconds)), &error)) {
    std::fprintf(stderr, "end_recording: the input script: %s\n", error.GetUTF8String().c_str());
    return false;
  }

  // Every neighbour of the controller but the analytics sink, as quiet as a headless run needs.
  qvtest::QuietHost host;
  qvtest::QuietExceptionHandler handler;
  qvtest::QuietEICaller caller;
  qvtest::QuietCloudCallback cloudCallback;
  QVTNDummyBeaconryCallback beaconry;
  const QVTNCmdOptions options;
  QVTNCloudManagerService cloud(cloudCallback, handler);
  QVTN controller(host, beaconry, handler, caller, cloudCallback, options, "en_US",
                  kQVTNAppModeUI, kQVTNAppTypeStandalone, cloud);
  gQVLogger.LogEnableAtRuntime(true);
  controller.GetContextForTesting().GetApplicationPreferences().m_captureResolution =
      kQVTNScreenHDCamSD;

  QVTNRecordingParams params;
  params.m_projectName = QVString(name);
  params.m_projectLocation = QVString((out / "Projects").string());
  params.m_presentationCapture = true;
  params.m_presenterCapture = true;
  params.m_presentationTrackPPT = false;
  params.m_presentationTrackApp = false;
  params.m_audioDeviceID = 0;
  params.m_presentationFPS = kFPS;
  params.m_projectVideoSize = QVUINTSize(kWidth, kHeight);
  controller.ReadyForCapture(params);

  const Clock::time_point recordStart = Clock::now();
  const uint64_t startNS100 = gNowNS100.load();
  controller.Start();
  if (!StepRecording(startNS100, seconds)) return false;
  if (WholeTakeEncoder* camera = WholeTakeEncoder::Current()) camera->WaitForWholeTake();
  // The screen writer's few queued frames are encoded in this pause; what x264 still holds
  // back is End's to flush.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  figures.recordS = std::chrono::duration<double>(Clock::now() - recordStart).count();

  LogWatch watch(fs::path(gQVLogger.GetLogFilePath().GetUTF8String()));
  figures.endStart = Clock::now();
  controller.End(nullptr);
  figures.endStop = Clock::now();
  figures.log = watch.Stop();
  figures.endMS = MS(figures.endStop - figures.endStart);

  for (const QVTNClipEntry& clip : controller.GetContext().GetClipEntries()) {
    if (clip.m_clipType == kClipTypeRecording) figures.clipMS = clip.LengthMS();
  }
  figures.annotations =
      controller.GetContext().GetAnnotationManager().GetAnnotationList().size();

  const fs::path media = out / "Projects" / name / "mt";
  const fs::path screen = media / "presentation_video1" / "SubRecordingVideo.mp4";
  const fs::path camera = media / "presenter_video1.wmv";
  figures.screenPackets = RunProbe(screen, false);
  figures.screenFrames = RunProbe(screen, true);
  figures.cameraPackets = RunProbe(camera, false);
  figures.cameraFrames = RunProbe(camera, true);
  return true;
}

void PrintStretches(const RunFigures& f) {
  struct Stretch {
    double ms;
    std::string from, to;
  };
  std::vector<Stretch> stretches;
  Clock::time_point last = f.endStart;
  std::string lastText = "(End called)";
  for (const LogWatch::Line& line : f.log) {
    stretches.push_back({MS(line.seen - last), lastText, line.text});
    last = line.seen;
    lastText = line.text;
  }
  stretches.push_back({MS(f.endStop - last), lastText, "(End returned)"});
  std::stable_sort(stretches.begin(), stretches.end(),
                   [](const Stretch& a, const Stretch& b) { return a.ms > b.ms; });
  std::printf("  where End's time goes (%zu log lines; longest stretches between them, +-1 ms):\n",
              f.log.size());
  for (size_t i = 0; i < std::min(kShownStretches, stretches.size()); ++i) {
    const Stretch& s = stretches[i];
    std::printf("    %8.1f ms  %5.1f %%  after \"%.60s\"  until \"%.60s\"\n", s.ms,
                100.0 * s.ms / f.endMS, s.from.c_str(), s.to.c_str());
  }
}

void Print(const RunFigures& f) {
  const int expectedScreen = f.seconds * kFPS + 1;  // frame 0 and one at each step
  const int expectedCamera = f.seconds * kFPS;
  std::printf("end_recording: %d s recording (stepped in %.1f s): screen %dx%d at %d fps with a "
              "scripted pointer, camera %dx%d at %d fps into WMV, the synthetic microphone\n",
              f.seconds, f.recordS, kWidth, kHeight, kFPS, kCameraWidth, kCameraHeight, kFPS);
  std::printf("  QVTN::End: %.1f ms; the recording's clip %d ms, %zu annotations\n", f.endMS,
              f.clipMS, f.annotations);
  std::printf("  %-26s %8s %8s %10s %14s\n", "ffprobe", "frames", "expected", "ms",
              "End / ffprobe");
  const auto row = [&](const char* what, const Probe& p, int expected) {
    std::printf("  %-26s %8d %8d %10.1f %14.2f\n", what, p.frames, expected, p.ms,
                p.ms > 0 ? f.endMS / p.ms : 0.0);
  };
  row("screen MP4 -count_packets", f.screenPackets, expectedScreen);
  row("screen MP4 -count_frames", f.screenFrames, expectedScreen);
  row("camera WMV -count_packets", f.cameraPackets, expectedCamera);
  row("camera WMV -count_frames", f.cameraFrames, expectedCamera);
  const double packets = f.screenPackets.ms + f.cameraPackets.ms;
  const double frames = f.screenFrames.ms + f.cameraFrames.ms;
  std::printf("  End / (both files' -count_packets, %.1f ms): %.2f; End / (both files' "
              "-count_frames, %.1f ms): %.2f\n",
              packets, f.endMS / packets, frames, f.endMS / frames);
  PrintStretches(f);
}

// The process's folders (home, XDG, temp, system root, resources with the settings file)
// under `out`, the built branding theme as the assets, and the test seams every recording
// shares.
void PrepareProcess(const fs::path& out) {
  const fs::path home = out / "home";
  const std::pair<const char*, fs::path> folders[] = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_DATA_HOME", home / ".local" / "share"},
      {"XDG_STATE_HOME", home / ".local" / "state"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_DOCUMENTS_DIR", home / "Documents"},
      {"TMPDIR", out / "tmp"},
      {"TENAREC_SYSTEM_ROOT", out / "system-root"},
      {"TENAREC_RESOURCES_DIR", out / "resources"}};
  for (const auto& folder : folders) {
    fs::create_directories(folder.second);
    ::setenv(folder.first, folder.second.c_str(), 1);
  }
  ::setenv("TENAREC_ASSETS_DIR", QV_BENCH_ASSETS_DIR, 1);
  // Without a display the screen is the synthetic one on the Win32 layer's virtual display.
  ::unsetenv("DISPLAY");
  WriteText(out / "resources" / "qvtn.ini",
            "PRESENTATION_FPS=" + std::to_string(kFPS) +
                "\nAUTO_GENERATE_SWITCHOVER=true\nPRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n");
  gQVLogger.SetLogFilePath(QVString((out / "end_recording_bench_log.txt").string()));

  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  QVTime::SetClockForTesting([] { return gNowNS100.load(); });
  QVWin32SetVirtualDisplaySizeForTesting(kWidth, kHeight);
  QVDShowTesting::SetUnpacedStreamingForTesting(true);
  QVTNCamCapture::SetEncoderFactoryForTesting(
      [](const QVString& videoPath, const QVString&, const QVString& videoDevice,
         const QVCameraDeviceCapability& capability, const QVString&,
         const QVEncoderParams& encoderParams, QVMediaPublishMetaInfo*, QVCaptureQuality& quality,
         bool diagnosticMode, const char16_t* logPath) -> IQVCameraEncoder* {
        return new WholeTakeEncoder(std::make_unique<QVWMVCameraEncoder>(
            videoPath, QVString(), videoDevice, capability, QVString(), encoderParams, nullptr,
            quality, diagnosticMode, logPath));
      });
}

std::vector<int> ParseMinutes(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--minutes") return {std::max(1, std::atoi(argv[i + 1]))};
  }
  return {1, 10};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path out = fs::absolute(fs::path(argv[0])).parent_path() / "end_recording_bench_out";
    fs::remove_all(out);
    fs::create_directories(out);
    PrepareProcess(out);
    for (const int minutes : ParseMinutes(argc, argv)) {
      RunFigures figures;
      if (!RecordAndEnd(out, minutes * 60, figures)) {
        std::fprintf(stderr, "end_recording: the %d min recording failed (log: %s)\n", minutes,
                     gQVLogger.GetLogFilePath().GetUTF8String().c_str());
        return 1;
      }
      Print(figures);
      std::fflush(stdout);
    }
    QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
    QVTime::SetClockForTesting(nullptr);
    return 0;
  } catch (const QVTNException& e) {
    std::fprintf(stderr, "end_recording: %s\n", e.GetReason().GetUTF8String().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "end_recording: %s\n", e.what());
  }
  return 1;
}
