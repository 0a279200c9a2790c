// A recogniser made on a thread of its own. Loading the models takes about 2 s of processor
// time (far more in a sanitizer build) and cannot be interrupted, so nobody waits for it
// past a stop: whoever started the load may drop it at any moment, and the load then ends
// on its thread and lets go of what it made. The thread touches nothing but what it owns
// (its copy of the paths and the script, and the state it shares with the handle), so it
// may outlive the run, the library's caller and, at exit, the process's static objects.
#pragma once

#include "detail/QVSpeechRecognizer.h"
#include "detail/QVSpeechScript.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QVSpeechLoad {
 public:
  // Starts making a recogniser from the n-gram model `model` (empty: the installed one) and
  // giving it the script's sentences. A load whose thread cannot be started ends at once,
  // failed, with NoThread() set.
  QVSpeechLoad(std::string model, std::vector<QVSpeechSentence> script);
  // Drops the load: one still under way ends on its own thread, unwaited.
  ~QVSpeechLoad();
  QVSpeechLoad(const QVSpeechLoad&) = delete;
  QVSpeechLoad& operator=(const QVSpeechLoad&) = delete;

  // Waits at most `period` for the load to end; true once it has.
  bool WaitFor(std::chrono::milliseconds period);
  // Once ended: the recogniser, or null with the reason; `kept` gets the script's sentences
  // the grammar holds and `notes` the lines for the log about the others. Taken once.
  std::unique_ptr<QVSpeechRecognizer> Take(std::vector<QVSpeechSentence>& kept,
                                           std::vector<std::string>& notes, std::string& reason);
  // The load failed because no thread could be started for it.
  bool NoThread() const { return m_noThread; }

  struct State;

 private:
  std::shared_ptr<State> m_state;
  bool m_noThread = false;
};

// For the library's test seams: loads past the first `pass` (counted from this call) wait,
// their recogniser made, until released (`pass` < 0 releases every load and holds none).
void QVSpeechLoadHoldForTesting(int pass);
struct QVSpeechLoadCounts {
  int started = 0;  // loads begun since the last reset
  int ended = 0;    // of those, the loads whose thread is done (taken or dropped)
  int held = 0;     // the loads waiting now in the hold
};
QVSpeechLoadCounts QVSpeechLoadCountsForTesting();
// Releases the hold and counts from 0 again (loads still running are not counted).
void QVSpeechLoadResetForTesting();
