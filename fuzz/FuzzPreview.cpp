/*
 * Publishes a small project through the real renderer on a hand-driven clock, then measures the
 * file that comes out. SetUpPreview has to run first, because it installs the manual clock and the
 * timer service that AdvanceUI drives. PublishSmall calls AdvanceUI in a loop until the renderer
 * leaves its publishing states. CheckPublished then compares the stream ends found by
 * MeasurePublished with the length TrimmedLengthMS computes from the project.
 */
#include "FuzzPreview.h"

#include "FuzzHome.h"
#include "../tests/support/QuietListeners.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "renderer/IQVTNVideoRendererCallback.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"
#include "tenareccore/recording/QVTN.h"

#include "QVAudioController.h"
#include "QVFile.h"
#include "QVPath.h"
#include "QVRect.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVTimerService.h"
#include "QVUINTSize.h"
#include "QVWin32Testing.h"
#include "windows.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace qvfuzz {
namespace {

// The renderer's reports of a publish, from whichever thread makes them.
class PublishReports : public IQVTNVideoRendererCallback {
 public:
  void OnPlayheadChanged() override {}
  void OnPlaybackFinished() override {}
  void OnPublishFinished(bool cancelled, bool succeeded) override {
    finished = true;
    // The parameter hides the member of the same name, hence "this". A cancelled publish counts as
    // failed whatever the second flag says.
    this->succeeded = succeeded && !cancelled;
  }
  void OnPublishProgress(int) override {}
  void OnRendererEvent(int) override {}
  void OnPanZoomEnabled(bool, bool) override {}
  void OnAudioReloaded() override {}

  // Atomic because PublishSmall reads these on the UI thread while a report may come from another
  // one.
  std::atomic<bool> finished{false};
  std::atomic<bool> succeeded{false};
};

// Runs the UI thread's queue as the application's message loop does: an error a timer's
// callback raises (a frame that fails while playing) is shown, and the loop goes on.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The try sits inside the loop, so one message that raises does not leave the rest of the
    // queue unhandled. Exceptions of other types still leave Pump.
    try {
      DispatchMessageW(&message);
    } catch (const QVTNException&) {
      // Shown in words by the application.
    }
  }
}

}  // namespace

void SetUpPreview() {
  QVAudioController::ForceSilentSinkForTesting(true);
  // The shell's launchers (a folder shown, a mail written) start nothing.
  QVWin32SetLauncherForTesting("xdg-open", "/bin/true");
  QVWin32SetLauncherForTesting("xdg-email", "/bin/true");
  QVWin32UseManualClockForTesting(1000);
  // Milliseconds times 10000 give units of 100 ns, so the starting 1000 ms reads as 10,000,000.
  // Both clocks move together because this one is derived from the manual one.
  QVTime::SetClockForTesting([] { return QVWin32NowMSForTesting() * 10000u; });
  if (!QVCreateTimerService()) Fail("no UI timer service");
}

HWND__* PreviewWindow(int width, int height) {
  // The static is initialised by the first call alone, so a later call with another size gets the
  // same window at its first size.
  static HWND window = [&] {
    static const char16_t kClass[] = u"QVFuzzPreview";
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kClass;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return window;
}

void AdvanceUI(uint64_t ms) {
  constexpr uint64_t kStepMS = 67;
  // Messages already waiting are handled before the clock moves; with `ms` at 0 this is all that
  // happens.
  Pump();
  while (ms > 0) {
    // The last step is the remainder: 100 ms run as 67 and then 33. Small steps let a repeating
    // timer fire near each due time instead of after one long leap.
    const uint64_t step = std::min(ms, kStepMS);
    QVWin32AdvanceClockForTesting(step);
    Pump();
    ms -= step;
  }
}

bool PublishSmall(QVTN& controller, const std::string& file, int width, int height, int fps,
                  int boundSeconds) {
  QVTNContext& context = controller.GetContextForTesting();
  context.SetPublishFPS(static_cast<unsigned>(fps));
  controller.UpdateCurrentPublishContentFile(QVFile(QVPath(file)));
  // The reports, exception handler and communicator are declared before the renderer, which is
  // handed them, so they are destroyed after it.
  PublishReports reports;
  qvtest::QuietExceptionHandler exceptions;
  QVTNDOMHostObjectCommunicator dom(nullptr, nullptr, nullptr);
  // The fonts, loaded once: as the application keeps one font manager for its life.
  static QVFontManager fonts;
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  QVTNVideoRenderer renderer(context, QVRect(0, 0, width, height), w, h, reports, &exceptions,
                             PreviewWindow(width, height), dom, fonts);
  renderer.Seek(0);
  renderer.SetPublishSize(QVUINTSize(w, h));
  controller.Publish();
  renderer.StartPublish();
  // The finished state still counts as publishing, so the loop keeps pumping until the renderer
  // has left that state too.
  const auto publishing = [&] {
    const QVTNVideoRendererState state = renderer.GetState();
    return state == kQVTNVideoRendererPublishing || state == kQVTNVideoRendererPublishFinished;
  };
  // The bound is wall time, since the manual clock moves 100 ms on every turn however little work
  // was done.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  bool cancelled = false;
  while (publishing()) {
    AdvanceUI(100);
    // Gives the other threads real time to work between two turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancels at most once, and not when the renderer has already reached its finished state. The
    // loop then goes on until the renderer has wound down, and the result is false.
    if (!cancelled && std::chrono::steady_clock::now() > bound &&
        renderer.GetState() == kQVTNVideoRendererPublishing) {
      renderer.CancelPublish();
      cancelled = true;
    }
  }
  return reports.finished && reports.succeeded && !cancelled;
}

// A file that does not open returns the defaults, whose negative ends CheckPublished reports as
// missing streams.
PublishedLengths MeasurePublished(const std::string& file) {
  PublishedLengths lengths;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0) return lengths;
  // The MP4 demuxer knows its streams from the movie box: no decoder is opened to probe them.
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  // If the packet could not be allocated the loop is skipped, and the file is still closed below.
  while (packet != nullptr && av_read_frame(format, packet) >= 0) {
    const int stream = packet->stream_index;
    // A stream that was not found has a negative index, which no packet matches. Packets without a
    // time are left out of the frame count as well.
    if ((stream == video || stream == audio) && packet->pts != AV_NOPTS_VALUE) {
      const AVRational base = format->streams[stream]->time_base;
      // Converts stream ticks to ms: an end at tick 10240 with a time base of 1/12800 is 800 ms.
      const double endMS = static_cast<double>(packet->pts +
                                               std::max<int64_t>(packet->duration, 0)) *
                           1000.0 * base.num / base.den;
      double& end = stream == video ? lengths.videoMS : lengths.audioMS;
      // Packets come in decoding order, so the last one read need not be the last one shown.
      end = std::max(end, endMS);
      if (stream == video) ++lengths.frames;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return lengths;
}

int64_t TrimmedLengthMS(QVTN& controller) {
  QVTNContext& context = controller.GetContextForTesting();
  const int64_t duration = context.GetProjectDuration();
  std::vector<std::pair<int64_t, int64_t>> cuts;
  for (const QVTNTrimEntry& trim : context.GetTrimsManager().GetEntries()) {
    const int64_t start = std::clamp<int64_t>(trim.startTimeMS, 0, duration);
    // Widened to 64 bits before the addition, then clamped, so a trim that runs past the end
    // removes only what lies inside the project.
    const int64_t end =
        std::clamp<int64_t>(static_cast<int64_t>(trim.startTimeMS) + trim.durationMS, 0, duration);
    if (end > start) cuts.emplace_back(start, end);
  }
  std::sort(cuts.begin(), cuts.end());
  int64_t removed = 0;
  int64_t reached = 0;
  for (const auto& [start, end] : cuts) {
    // `reached` is the end of what is already removed, so overlapping cuts count once. In 1000 ms,
    // cuts of 200-400 and 300-500 remove 200 and then 100, which leaves 700. This relies on the
    // sort by start.
    const int64_t from = std::max(start, reached);
    if (end > from) removed += end - from;
    reached = std::max(reached, end);
  }
  return duration - removed;
}

void CheckPublished(QVTN& controller, const std::string& file, int fps) {
  const PublishedLengths lengths = MeasurePublished(file);
  const double expectedMS = static_cast<double>(TrimmedLengthMS(controller));
  const size_t trims = controller.GetContextForTesting().GetTrimsManager().GetEntries().size();
  const double frameMS = 1000.0 / fps;
  // At 10 frames a second with two trims this is 100 * (1 + 1) = 200 ms.
  const double toleranceMS = frameMS * (1.0 + 0.5 * static_cast<double>(trims));
  const std::string figures = "picture " + std::to_string(lengths.videoMS) + " ms, sound " +
                              std::to_string(lengths.audioMS) + " ms, the project after its trims " +
                              std::to_string(expectedMS) + " ms";
  if (std::getenv("FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "publish: %s, %lld frames\n", figures.c_str(),
                 static_cast<long long>(lengths.frames));
  }
  // The missing streams are ruled out first, as their -1 would otherwise enter the comparison of
  // lengths.
  if (lengths.videoMS < 0) Fail("a finished publish without a picture: " + figures);
  if (lengths.audioMS < 0) Fail("a finished publish without sound: " + figures);
  // Picture and sound may differ by one frame plus the time of 1024 samples at 44.1 kHz, about
  // 23.2 ms; trims do not widen this limit.
  if (std::abs(lengths.videoMS - lengths.audioMS) > frameMS + 1024.0 * 1000.0 / 44100.0 ||
      std::abs(lengths.videoMS - expectedMS) > toleranceMS) {
    Fail("a finished publish of the wrong length: " + figures);
  }
}

}  // namespace qvfuzz
