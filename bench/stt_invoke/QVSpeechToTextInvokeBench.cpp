// The interface's answer while speech to text runs: the application's call handler over a
// real controller, behind the web movie, with a project of a three-minute spoken talk (made
// by espeak-ng and ffmpeg). A client posts "OnSetClosedCaptionState" every quarter second
// to /invoke, as the page does, first with no run (the reference) and then for the first
// minute of a speech-to-text run on the talk, which is then cancelled. Each call is run by
// the handler on the interface's thread, which also polls the run; prints the round trips'
// median, 90th percentile and largest of both (target: every call during the run answered
// in under a second).
#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNUIEventHandler.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "shell/TNSystemTrayHelper.h"
#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/recording/QVTN.h"

#include "QVBenchLoop.h"
#include "QVTNUIEventHandlerTestDoubles.h"
#include "QuietListeners.h"

#include "QVAnimationTesting.h"
#include "QVFile.h"
#include "QVGQInvokeText.h"
#include "QVSWFPlayer.h"
#include "QVStringDictionary.h"
#include "QVTimerService.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The talk has to be long enough for its recognition to go on past kMeasuredRun; otherwise the
// later calls would be timed with no run beside them.
constexpr int kTalkSeconds = 180;
constexpr auto kCallEvery = std::chrono::milliseconds(250);
constexpr int kReferenceCalls = 40;
constexpr auto kMeasuredRun = std::chrono::seconds(60);
// Goes to the shell between single quotes in MakeSpokenTalk, so the text must not contain an
// apostrophe.
const char kTalk[] =
    "Welcome to this talk about recording lectures. We will look at the camera, the screen "
    "and the microphone, and then at the captions that speech to text makes from them.";

// The usage analytics, unwatched.
struct QuietBeaconry : IQVBeaconryCallback {
  void ShowOptIn(void*) override {}
  void LogEvent(const char*, const char*, const char*) override {}
  void LogEventGroup(const char*, const char*, const char*, const EventPairs&) override {}
};

// True only when the shell could run the command and it exited with 0; a tool that is not
// installed gives false as well.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Single quotes keep spaces and shell characters in a path literal; the path itself must not
// contain a single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The talk spoken again and again for kTalkSeconds, a second's pause after each, as the
// recording's sound.
bool MakeSpokenTalk(const fs::path& folder, const fs::path& wav) {
  const fs::path spoken = folder / "talk.wav";
  const fs::path paused = folder / "talk-and-pause.wav";
  // Each step reads the file the step before wrote, and && stops at the first that fails. The last
  // one loops the padded sentence without end (-stream_loop -1), so -t is what ends it, at 180 s,
  // even in the middle of a word.
  return Run("espeak-ng -v en-us -s 140 -w " + Quoted(spoken) + " '" + kTalk + "'") &&
         Run("ffmpeg -v error -y -i " + Quoted(spoken) + " -af apad=pad_dur=1 " +
             Quoted(paused)) &&
         Run("ffmpeg -v error -y -stream_loop -1 -i " + Quoted(paused) + " -ar 44100 -ac 2 -t " +
             std::to_string(kTalkSeconds) + " -c:a pcm_s16le " + Quoted(wav));
}

std::string Invoke(const char* name, bool value) {
  // The call carries one argument, an associative array whose only member "0" holds the flag.
  QVVariant::AssocArray members{{QVString("0"), QVVariant(value)}};
  return QVGQWriteInvoke(name, {QVVariant(members)}).GetUTF8String();
}

struct Figures {
  double median = 0;
  double p90 = 0;
  double largest = 0;
  size_t calls = 0;
};

// Takes a copy, so sorting leaves the caller's order alone; an empty list gives all zeros. With 40
// calls the median is element 20 of the sorted times, the 90th percentile element 36 and the
// largest element 39.
Figures FiguresOf(std::vector<double> ms) {
  Figures figures;
  if (ms.empty()) return figures;
  std::sort(ms.begin(), ms.end());
  figures.median = ms[ms.size() / 2];
  figures.p90 = ms[ms.size() * 9 / 10];
  figures.largest = ms.back();
  figures.calls = ms.size();
  return figures;
}

}  // namespace

int main() {
  // Line buffering makes each progress line appear at once even when stdout is a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char pattern[] = "/tmp/qvsttinvokebench-XXXXXX";
  // mkdtemp writes the final name into pattern, which is why that is a writable array and why root
  // is made only after this call.
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // Everything the application writes stays in the bench's folder.
  for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.state",
                             "home/Documents", "resources/ui/MainUI"}) {
    fs::create_directories(root / folder);
  }
  // The environment is set before any application object exists, so nothing can have read the
  // user's own folders yet, and before this program starts a thread, since setenv may not run
  // beside getenv.
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "home/.state").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
  setenv("TENAREC_SYSTEM_ROOT", (root / "system-root").c_str(), 1);
  setenv("TENAREC_RESOURCES_DIR", (root / "resources").c_str(), 1);
  std::ofstream(root / "resources/ui/MainUI/index.html") << "<!doctype html>";
  // Anything opened through xdg-open runs /bin/true instead, which succeeds without showing a
  // thing on the desktop.
  QVWin32SetLauncherForTesting("xdg-open", "/bin/true");

  const fs::path project = root / "Talk";
  const fs::path recording = project / "mt" / "presentation_video1";
  fs::create_directories(recording);
  std::printf("making a %d s spoken talk...\n", kTalkSeconds);
  if (!MakeSpokenTalk(root, recording / "SubAudioData.wav")) {
    std::fprintf(stderr, "espeak-ng or ffmpeg failed\n");
    return 1;
  }
  std::ofstream(project / "tnmanifest.xml") << "<lecture_data version=\"1\"/>";

  // The dictionary is created only if there is none yet; the registration below dereferences the
  // pointer, so it must exist by then.
  if (QVStringDictionary::GetStringDictionary() == nullptr) {
    QVStringDictionary::CreateStringDictionary();
  }
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  if (!QVCreateTimerService()) {
    std::fprintf(stderr, "no timer service\n");
    return 1;
  }
  int status = 0;
  {
    // These objects live in a block of their own so that they are destroyed before the player's
    // Terminate, the timer service's stop and the removal of the folder. Within it they are
    // declared in order of use: the handler holds on to what is above it and goes first.
    qvtest::QuietHost host;
    QuietBeaconry beaconry;
    qvtest::QuietExceptionHandler exceptions;
    qvtest::QuietEICaller caller;
    qvtest::QuietCloudCallback cloudCallback;
    qvtest::HandlerEvents events;
    qvtest::RecordingNotifier notifier(events);
    QVTNCmdOptions options;
    TNSystemTrayHelper tray;
    QVTNDOMHostObjectCommunicator dom{nullptr, nullptr, nullptr};
    QVTNCloudManagerService cloud(cloudCallback, exceptions);
    QVTN controller(host, beaconry, exceptions, caller, cloudCallback, options, "en_US",
                    kQVTNAppModeUI, kQVTNAppTypeStandalone, cloud);
    QVTNUIEventHandler handler(notifier, caller, exceptions, controller, tray, dom);
    QVTNUIExtIntCallable callable(&handler);
    QVTNContext& context = controller.GetContextForTesting();
    // The context is filled in by hand instead of opening a project through the interface: the
    // folder made above, with its one recording.
    context.SetProjectFolder(QVFile(QVPath(project.string())));
    context.SetProjectGUID(QVString("guid"));
    context.SetSubRecordingCount(1);

    const HWND main = qvbench::MainWindow(u"QVSpeechToTextInvokeBenchMain", 320, 180);
    QVSWFPlayer player(QVRect(0, 0, 320, 180), main, 0, 1, true);
    player.LoadPYXComponent(QVFile("/opt/bench/swf_components/MainUI"));
    player.RegisterForEICall(&callable);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Asked for only after the player has loaded the movie and the waiting messages have been
    // dispatched; port 0 means that nothing is listening.
    const QVAnimationWebAddress address = QVAnimationWebAddressForTesting();
    if (address.port == 0) {
      std::fprintf(stderr, "the web movie did not start\n");
      return 1;
    }
    const httplib::Headers own = {{"X-Tenarec-Token", address.token}};

    // One call's round trip in ms; a negative number when it failed.
    const auto post = [&](httplib::Client& client, const std::string& body) {
      // The time covers the whole wait of the client, including the time the call spends queued
      // until the interface's thread gets to it.
      const auto start = Clock::now();
      const auto response = client.Post("/invoke", own, body, "application/xml");
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!response || response->status != 200) return -1.0;
      // A reply with status 200 still counts as failed unless the handler itself answered success,
      // so a refused call cannot pass for a fast one.
      return response->body == "<string>success</string>" ? ms : -1.0;
    };

    // The client's thread fills these lists and the failed flag without a lock; this thread reads
    // them only after WhileLooping has joined that thread.
    std::vector<double> reference;
    std::vector<double> during;
    bool failed = false;
    std::atomic<bool> running{false};
    // The client needs a thread of its own: the calls are answered by this thread's message loop,
    // so a post made from here would wait for itself.
    qvbench::WhileLooping([&] {
      httplib::Client client("127.0.0.1", address.port);
      // The long timeout lets a call that is held up for many seconds come out as a large figure
      // instead of a failure.
      client.set_read_timeout(120, 0);
      for (int i = 0; i < kReferenceCalls && !failed; ++i) {
        // The flag alternates from call to call, so each call asks for a change of state. The 40
        // reference calls end on false and the measured ones start on true, which keeps that up
        // across the two loops.
        const double ms = post(client, Invoke("OnSetClosedCaptionState", i % 2 == 0));
        failed = ms < 0;
        reference.push_back(ms);
        std::this_thread::sleep_for(kCallEvery);
      }
      // A failed reference call leaves the run unstarted. The round trip of the starting call
      // itself goes into neither list.
      if (failed || post(client, Invoke("OnMakeCaptionsFromSpeech", false)) < 0) {
        failed = true;
        return;
      }
      const auto started = Clock::now();
      // The pause comes after each answer, so slow answers mean fewer calls: at most about 240 in
      // the minute, but some 48 if each took a second. The clock is looked at only before a call,
      // so one begun within the minute is timed to its end.
      for (int i = 0; Clock::now() - started < kMeasuredRun; ++i) {
        const double ms = post(client, Invoke("OnSetClosedCaptionState", i % 2 == 0));
        if (ms < 0) {
          failed = true;
          return;
        }
        during.push_back(ms);
        std::this_thread::sleep_for(kCallEvery);
      }
      running = true;
      post(client, Invoke("OnCancelCaptionsFromSpeech", false));
    });
    if (!running && !failed) std::fprintf(stderr, "the run ended before its minute\n");
    // The cancelled run ends on the interface's thread.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    // WhileLooping has returned, so this loop has to go on dispatching messages for the run to
    // finish. The deadline keeps the bench from hanging if it does not.
    while (controller.IsMakingCaptionsFromSpeech() && Clock::now() < deadline) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (failed) {
      std::string said;
      // The events the notifier recorded are the only account of what the application reported, so
      // they go out with the failure.
      for (const std::string& event : events.All()) said += " " + event;
      std::fprintf(stderr, "a call failed; the application said:%s\n", said.c_str());
      status = 1;
    } else {
      const Figures alone = FiguresOf(reference);
      const Figures run = FiguresOf(during);
      std::printf("no run            %3zu calls  median %7.2f ms  p90 %7.2f ms  largest %7.2f ms\n",
                  alone.calls, alone.median, alone.p90, alone.largest);
      // The target is printed for the reader and not checked: a largest time above 1000 ms still
      // exits with 0.
      std::printf("speech to text    %3zu calls  median %7.2f ms  p90 %7.2f ms  largest %7.2f ms"
                  "  (target: largest < 1000 ms)\n",
                  run.calls, run.median, run.p90, run.largest);
    }
  }
  QVSWFPlayer::Terminate();
  QVStopTimerServiceForTesting();
  fs::remove_all(root);
  return status;
}
