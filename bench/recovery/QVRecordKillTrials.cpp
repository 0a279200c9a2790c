// Recordings killed with SIGKILL at random moments, on the synthetic screen and microphone,
// then checked as the system finds them when the project is next opened. Run by hand
// ("QVRecordKillTrials [--trials N] [--seed S]"); it prints one line a trial and a summary,
// and exits 1 when a trial misses a target.
//
// Each trial copies a sample project of one recording, then records a second one into it in
// a child process ("--record-child <project>") as the recording controller does: the room
// for the manifests set aside, the screen recorder with the microphone (device 0) filming
// 640x360 at 15 frames a second into "mt/presentation_video.rdmp4". The parent kills the
// child 3 to 30 s after the recording started, then checks:
// - ffprobe reads the screen recording with a duration of at least the recorded time - 2 s;
// - after the repair the project's opening makes (QVTNRepairInterruptedRecordings), the WAV's
//   header states the data length the file holds (whole sample frames);
// - the project loads as it was before the recording: the same manifests, the same clips.
#include "SampleProject.h"

#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/recording/QVTNInterruptedRecordings.h"
#include "tenareccore/project/QVTNProjectLoader.h"

#include "QVMediaPublishMetaInfo.h"
#include "Snapwell.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVRefcountedPtr.h"
#include "QVStreamUtil.h"
#include "QVString.h"
#include "QVWAVHeader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kRecordChild[] = "--record-child";
constexpr double kMinKillSeconds = 3.0;
constexpr double kMaxKillSeconds = 30.0;
constexpr double kAllowedLossSeconds = 2.0;
constexpr int kDefaultTrials = 20;

// The child: a recording as the controller starts one, never ended.
int RunAsChild(const fs::path& project) {
  gQVLogger.SetLogFilePath(QVString((project.parent_path() / "child_log.txt").string()));
  gQVLogger.LogEnableAtRuntime(true);
  QVTNReserveManifestSpace(QVPath(project.string()));
  QVRefcountedPtr<QVMediaPublishMetaInfo> meta(new QVMediaPublishMetaInfo());
  QVVideoCaptureCommandData order;
  order.SetCaptureRectangle(QVIntRect(0, 0, 640, 360));
  order.SetOutputVideoFPS(15);
  order.SetOutputVideoPath(QVPath(project.string()));
  order.SetVideoNamePrefix("presentation_video");
  order.SetSelectedAudioDeviceID(0);
  if (!StartVideoModeRecording(order, meta)) {
    std::fprintf(stderr, "child: the recording does not start\n");
    return 1;
  }
  std::printf("started\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

double ProbeSeconds(const fs::path& file) {
  const std::string out =
      Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
  return out.empty() ? -1.0 : std::atof(out.c_str());
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manifests of the project folder, name and content.
std::string Manifests(const fs::path& project) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(project)) {
    if (entry.path().extension() == ".xml") all += entry.path().filename().string() + Bytes(entry.path());
  }
  return all;
}

// The project's clips as its loader reads them ("" when it cannot be loaded).
std::string Clips(QVTNContext& context, const fs::path& project) {
  context.SetProjectFolder(QVFile(QVPath(project.string())));
  try {
    QVTNProjectLoader loader(context);
    loader.Load();
    QVTNClipEntryList clips;
    loader.ReadClips(clips);
    std::string text;
    for (const QVTNClipEntry& clip : clips) {
      text += std::to_string(clip.m_clipType) + ":" + std::to_string(clip.recordingNumber) + ":" +
              std::to_string(clip.LengthMS()) + " ";
    }
    return text;
  } catch (const std::exception&) {
    return "";
  }
}

struct Sound {
  double headerSeconds = -1;
  bool matches = false;
};

Sound CheckSound(const fs::path& wav) {
  Sound sound;
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(QVPath(wav.string())));
  QVWAVHeader header;
  if (!stream || !ReadWAVEheaderFromStream(stream.get(), header) || header.byteRate == 0) return sound;
  const uint64_t held = fs::file_size(wav) - 44;
  sound.headerSeconds = static_cast<double>(header.subchunk2Size) / header.byteRate;
  sound.matches = header.subchunk2Size == held - held % header.blockAlign &&
                  header.chunkSize == 36 + header.subchunk2Size;
  return sound;
}

int Option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Without a display the screen is the Win32 layer's virtual one; the child inherits it.
    ::unsetenv("DISPLAY");
    if (argc > 2 && std::string(argv[1]) == kRecordChild) return RunAsChild(argv[2]);
    const int trials = Option(argc, argv, "--trials", kDefaultTrials);
    std::mt19937 random(static_cast<unsigned>(Option(argc, argv, "--seed", 54)));
    std::uniform_real_distribution<double> killAt(kMinKillSeconds, kMaxKillSeconds);

    const fs::path out = fs::absolute(fs::path(argv[0])).parent_path() / "record_kill_trials_out";
    fs::remove_all(out);
    fs::create_directories(out);
    publishdemo::SampleProject sample(out, "Sample", publishdemo::SampleProjectOptions{}, false);
    const std::string manifests = Manifests(sample.Folder());
    const std::string clips = Clips(sample.Context(), sample.Folder());

    std::printf("trial  killed at  recorded  video (ffprobe)  sound (header)  header ok  "
                "project as before  result\n");
    int missed = 0;
    double worstLoss = 0;
    for (int trial = 1; trial <= trials; ++trial) {
      const fs::path project = out / ("trial" + std::to_string(trial)) / "Talk";
      fs::create_directories(project.parent_path());
      fs::copy(sample.Folder(), project, fs::copy_options::recursive);

      int pipeEnds[2];
      if (::pipe(pipeEnds) != 0) return 1;
      const pid_t child = ::fork();
      if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::execl("/proc/self/exe", argv[0], kRecordChild, project.c_str(), nullptr);
        _exit(127);
      }
      ::close(pipeEnds[1]);
      char line[16] = {};
      const bool started = ::read(pipeEnds[0], line, sizeof line - 1) > 0 &&
                           std::strncmp(line, "started", 7) == 0;
      const auto start = Clock::now();
      const double planned = killAt(random);
      if (started) std::this_thread::sleep_for(std::chrono::duration<double>(planned));
      ::kill(child, SIGKILL);
      const double recorded = std::chrono::duration<double>(Clock::now() - start).count();
      ::waitpid(child, nullptr, 0);
      ::close(pipeEnds[0]);

      const std::vector<QVPath> kept = QVTNRepairInterruptedRecordings(QVPath(project.string()));
      const fs::path folder = project / "mt" / "interrupted_presentation_video.rdmp4";
      const double video = ProbeSeconds(folder / "SubRecordingVideo.mp4");
      const Sound sound = CheckSound(folder / "SubAudioData.wav");
      const bool asBefore = Manifests(project) == manifests &&
                            Clips(sample.Context(), project) == clips && !clips.empty();
      const bool met = started && !kept.empty() && video >= recorded - kAllowedLossSeconds &&
                       sound.matches && asBefore;
      missed += met ? 0 : 1;
      if (started && video >= 0) worstLoss = std::max(worstLoss, recorded - video);
      std::printf("%5d  %8.2f s  %6.2f s  %13.2f s  %12.2f s  %9s  %17s  %s\n", trial, planned,
                  recorded, video, sound.headerSeconds, sound.matches ? "yes" : "no",
                  asBefore ? "yes" : "no", met ? "met" : "MISSED");
      std::fflush(stdout);
    }
    std::printf("%d trials, %d missed; the most a video lost: %.2f s (allowed %.1f s)\n", trials,
                missed, worstLoss, kAllowedLossSeconds);
    return missed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "record kill trials: %s\n", e.what());
    return 1;
  }
}
