// The console front end's command UI: driven by the UI core's console provider, it opens the
// project named on the command line, publishes it or has its captions made, prints progress
// on standard output and closes the project and the application. Owned by the program's
// entry; everything but RequestStop runs on the user-interface thread.
#pragma once

#include "shell/IQVTNCmdUIBase.h"

#include <atomic>
#include <sstream>

class QVTNCmdUI : public IQVTNCmdUIBase {
 public:
  // Ticks (seconds) in a row without an awaited call from the core before the console gives
  // up. Ticks do not come while the core works on the user-interface thread, so a long step
  // there does not count; speech to text works beside it and reports its progress.
  static constexpr int kSilentTicksLimit = 600;

  QVTNCmdUI();
  virtual ~QVTNCmdUI();
  QVTNCmdUI(const QVTNCmdUI&) = delete;
  QVTNCmdUI& operator=(const QVTNCmdUI&) = delete;

  void OnInitialized(IQVTNCmdUICore& core) override;
  void OnCallUI(QVGQFunctionArgumentList& call) override;
  void OnTimerTick() override;

  // Safe in a signal handler: the next tick cancels a running publish or speech to text and
  // closes.
  void RequestStop() { m_stopRequested.store(true); }
  // Safe in a signal handler: while the project opens, the line that says the run was
  // cancelled, for a stop that ends the run at once; null otherwise. The open holds the
  // user-interface thread and cannot be interrupted (on a long project or a busy machine
  // it takes many seconds), and nothing of the run's work has begun: the open only reads
  // the project or replaces a file whole, which an ended process leaves as it was.
  const char* LineOfAStopThatEndsTheRun() const {
    return m_opening.load() ? m_cancelledLine : nullptr;
  }
  // The run ended badly even if the core ended normally: a failed or cancelled publish, a
  // failed or cancelled speech-to-text run, a time-out, or a stop request.
  bool HasFailed() const { return m_failed; }

 private:
  enum class Action { kNone, kOpenProject, kPublish, kSpeechToText, kClose };

  void RunAction(Action action);
  void Stop();
  void CloseAfterFailure();
  // Empties the stream, writes the message into it and prints it with a line end.
  void Print(const char* message, bool toStandardError = false);
  void PrintProjectOpened();

  IQVTNCmdUICore* m_core = nullptr;
  std::stringstream m_message;
  Action m_pendingAction = Action::kNone;
  // From the open action to the close action: the console expects calls from the core.
  bool m_awaitingCore = false;
  int m_silentTicks = 0;
  bool m_publishing = false;
  bool m_makingCaptions = false;
  // Captions were made: the close writes them as SubRip first.
  bool m_captionsMade = false;
  bool m_failed = false;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_opening{false};
  // "STT Cancelled.\n" or "Publish Cancelled.\n", set before the open.
  const char* m_cancelledLine = "";
  static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop runs in signal handlers");
};
