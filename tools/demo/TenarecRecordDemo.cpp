// The main job's recording driver: runs the application with "--interactive" under a
// command interface of its own and records one talk as a user would, on the synthetic
// microphone (playing a WAV), camera and screen (showing a deck's slide show), ending it
// with the end-recording hot key. Prints the project folder on success.
//
//   TenarecRecordDemo --wav <talk.wav> --deck <deck.txt> [--bound <seconds>]
#include "shell/IQVTNCmdUIBase.h"
#include "bridge/QVTNEIFormatter.h"
#include "shell/QVTNMainEntry.h"

#include "tenareccore/IQVTNContext.h"

#include "QVDShowDevices.h"
#include "QVGQFunctionArgumentList.h"
#include "QVOfficeSlideShow.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The playing time of a PCM WAV file in ms, from its format and data chunks; -1 when the
// file cannot be read as one.
int64_t WavDurationMS(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char riff[12];
  if (!file.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return -1;
  }
  uint32_t bytesPerSecond = 0;
  char header[8];
  while (file.read(header, 8)) {
    uint32_t size = 0;
    std::memcpy(&size, header + 4, 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      std::vector<char> format(size);
      if (size < 12 || !file.read(format.data(), size)) return -1;
      std::memcpy(&bytesPerSecond, format.data() + 8, 4);
    } else if (std::memcmp(header, "data", 4) == 0) {
      // espeak-ng writing to a pipe leaves the size at its maximum: the rest is data.
      const std::streampos start = file.tellg();
      file.seekg(0, std::ios::end);
      const uint64_t rest = static_cast<uint64_t>(file.tellg() - start);
      const uint64_t bytes = size == 0xFFFFFFFFu || size > rest ? rest : size;
      return bytesPerSecond == 0 ? -1 : static_cast<int64_t>(bytes * 1000 / bytesPerSecond);
    } else {
      file.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return -1;
}

class RecordingDriver : public IQVTNCmdUIBase {
 public:
  RecordingDriver(std::string deck, int64_t talkMS, int boundS)
      : m_deck(std::move(deck)), m_talkMS(talkMS), m_boundS(boundS) {}

  void OnInitialized(IQVTNCmdUICore& core) override {
    m_core = &core;
    m_started = Clock::now();
    m_step = Step::kReady;
  }

  void OnCallUI(QVGQFunctionArgumentList& call) override {
    const std::string name = call.GetFunctionName().GetUTF8String();
    // An error the core shows closes a headless run by itself; the entry then fails.
    if (name == "setMediaPlayerState" && m_step == Step::kProcessing &&
        call.GetNumberArg(0) == 1 && call.GetNumberArg(1) == 0) {
      m_step = Step::kClose;
    }
  }

  void OnTimerTick() override {
    if (m_core == nullptr) return;
    const int64_t elapsedS = Seconds(m_started);
    if (elapsedS >= m_boundS && m_step != Step::kDone) {
      Fail("no answer within " + std::to_string(m_boundS) + " s (" + StepName() + ")");
    }
    if (elapsedS >= m_nextReportS) {
      std::printf("  %3lld s  %s\n", static_cast<long long>(elapsedS), StepName());
      std::fflush(stdout);
      m_nextReportS = elapsedS + 5;
    }
    QVTNEIFormatter& caller = m_core->GetCoreCaller();
    switch (m_step) {
      case Step::kReady: {
        // The interface offers the microphones by the names the core lists, which are the
        // sound system's longer descriptions of the devices.
        const QVString microphone(QVDShowDevices::SyntheticMicrophone().description.c_str());
        const QVString camera(
            QVDShowDevices::SyntheticCamera().friendlyName.value_or(u"").c_str());
        caller.SendFunctionCall("OnReadyForCapture", 0, 0, microphone, camera, 1);
        m_step = Step::kStart;
        break;
      }
      case Step::kStart: {
        QVString error;
        if (!QVOfficePlayDeckFile(QVString(m_deck), &error)) {
          Fail("the slide show did not start: " + error.GetUTF8String());
          return;
        }
        caller.SendFunctionCall("OnStartCapture");
        m_recordingStarted = Clock::now();
        m_step = Step::kRecording;
        break;
      }
      case Step::kRecording:
        // The talk, then a second of quiet, as a speaker ends a recording.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                  m_recordingStarted)
                .count() < m_talkMS + 1000) {
          break;
        }
        m_step = Step::kProcessing;
        if (!QVWin32PressHotKeyForTesting(MOD_CONTROL | MOD_ALT, 'X')) {
          Fail("the end-recording hot key (Ctrl+Alt+X) is not registered");
          return;
        }
        QVOfficeEndDeckSlideShow();
        break;
      case Step::kClose:
        m_project = m_core->GetContext().GetProjectFolder().GetPathString().GetUTF8String();
        m_step = Step::kDone;
        caller.SendFunctionCall("OnCloseProject", 0);
        caller.SendFunctionCall("OnClose", 0);
        break;
      case Step::kWaiting:
      case Step::kProcessing:
      case Step::kDone:
        break;
    }
  }

  bool Failed() const { return !m_failure.empty(); }
  const std::string& Project() const { return m_project; }

 private:
  enum class Step { kWaiting, kReady, kStart, kRecording, kProcessing, kClose, kDone };

  static int64_t Seconds(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
  }

  const char* StepName() const {
    switch (m_step) {
      case Step::kWaiting: return "starting";
      case Step::kReady: return "getting ready";
      case Step::kStart: return "starting the recording";
      case Step::kRecording: return "recording";
      case Step::kProcessing: return "processing the recording";
      case Step::kClose: return "closing";
      case Step::kDone: return "done";
    }
    return "";
  }

  // Reports the first failure and closes the application.
  void Fail(const std::string& reason) {
    if (!m_failure.empty()) return;
    m_failure = reason;
    std::fprintf(stderr, "TenarecRecordDemo: %s\n", reason.c_str());
    m_step = Step::kDone;
    QVOfficeEndDeckSlideShow();
    if (m_core != nullptr) m_core->GetCoreCaller().SendFunctionCall("OnClose", 0);
  }

  std::string m_deck;
  int64_t m_talkMS;
  int m_boundS;
  IQVTNCmdUICore* m_core = nullptr;
  Step m_step = Step::kWaiting;
  Clock::time_point m_started = Clock::now();
  Clock::time_point m_recordingStarted;
  int64_t m_nextReportS = 0;
  std::string m_failure;
  std::string m_project;
};

std::string Option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string wav = Option(argc, argv, "--wav", "");
  const std::string deck = Option(argc, argv, "--deck", "");
  const int boundS = std::atoi(Option(argc, argv, "--bound", "120").c_str());
  if (wav.empty() || deck.empty() || boundS <= 0) {
    std::fprintf(stderr,
                 "Usage: TenarecRecordDemo --wav <talk.wav> --deck <deck.txt> [--bound <s>]\n");
    return 2;
  }
  const int64_t talkMS = WavDurationMS(wav);
  if (talkMS <= 0) {
    std::fprintf(stderr, "TenarecRecordDemo: cannot read %s as a PCM WAV file\n", wav.c_str());
    return 1;
  }
  std::vector<QVOfficeDeckSlide> slides;
  QVString error;
  if (!QVOfficeReadDeckFile(QVString(deck), &slides, &error)) {
    std::fprintf(stderr, "TenarecRecordDemo: %s\n", error.GetUTF8String().c_str());
    return 1;
  }
  QVDShowSetSyntheticMicrophoneFile(std::filesystem::absolute(wav).string());
  std::printf("Recording a talk of %lld ms over %zu slides ...\n",
              static_cast<long long>(talkMS), slides.size());
  std::fflush(stdout);

  std::error_code ignored;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
  RecordingDriver driver(deck, talkMS, boundS);
  const QVErrorCodeEnum result =
      QVTNMainEntry(QVString(self), {"TenarecRecordDemo", "--interactive"}, &driver);
  if (result != kQVErrSuccess || driver.Failed() || driver.Project().empty()) {
    std::fprintf(stderr, "TenarecRecordDemo: the recording failed\n");
    return 1;
  }
  std::printf("Project: %s\n", driver.Project().c_str());
  return 0;
}
