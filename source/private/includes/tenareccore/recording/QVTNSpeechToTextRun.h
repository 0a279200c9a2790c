// One speech-to-text run over a project's recordings, on a thread of its own, so the
// interface stays free while it works. The recogniser writes each recording's timed words
// beside its sound and touches nothing else of the project; the controller that owns the
// run polls it from the interface's thread and applies its result there.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class TENARECCORE_EXPORT QVTNSpeechToTextRun {
 public:
  // What one recording's recognition reads and writes (paths as QVSubtitleMaker takes them).
  struct Recording {
    unsigned number = 0;
    QVString sound;
    QVString output;
    QVString script;  // empty: none
    std::string failure;  // once failed: why, in words
  };

  QVTNSpeechToTextRun(std::vector<Recording> recordings, const QVString& language,
                      const QVString& model);
  // Cancels a run still working and waits for its thread.
  ~QVTNSpeechToTextRun();
  QVTNSpeechToTextRun(const QVTNSpeechToTextRun&) = delete;
  QVTNSpeechToTextRun& operator=(const QVTNSpeechToTextRun&) = delete;

  // False when no thread could be started; the run then counts as done with every
  // recording failed.
  bool Start();
  // The recogniser stops at its next stretch of speech; the run then ends as cancelled.
  void Cancel();

  // From any thread.
  bool IsDone() const { return m_done.load(); }
  bool IsCancelled() const { return m_cancel.load(); }
  // The share of the recordings' sound recognised so far, 0 to 100.
  int PercentDone() const { return m_permille.load() / 10; }

  // Once done, on the owner's thread: the recordings whose recognition failed.
  const std::vector<Recording>& Failed() const { return m_failed; }

 private:
  void Work();

  const std::vector<Recording> m_recordings;
  const QVString m_language;
  const QVString m_model;
  std::vector<Recording> m_failed;  // written by the thread until m_done
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_done{false};
  std::atomic<int> m_permille{0};
  std::thread m_thread;
};
