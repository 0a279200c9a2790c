// The workers that recognise a recording's speech pieces side by side, one recogniser each,
// as many as the pieces waiting call for.
// The caller hands pieces over in order through a bounded queue and takes their tokens back
// in the same order, so the tokens are those one worker gives. Owned by one run of the
// speech-to-text library, driven from its calling thread.
#pragma once

#include "detail/QVSpeechPieces.h"
#include "detail/QVSpeechRecognizer.h"
#include "detail/QVSpeechScript.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QVSpeechWorkers {
 public:
  // Asked while the caller waits for the workers, whenever a piece is done and at least every
  // 100 ms; it takes the tokens done. False stops the run.
  using GoOn = std::function<bool()>;

  // `first`: a recogniser already made (and given the script), the first worker's;
  // `sentences`: the script's sentences it keeps. Workers start as pieces wait for them, up
  // to `workers`: one starts when a piece is queued while no worker is free for it or
  // loading; each after the first loads a recogniser of its own from `model` and `script`.
  QVSpeechWorkers(std::unique_ptr<QVSpeechRecognizer> first, std::vector<QVSpeechSentence> sentences,
                  std::string model, std::vector<QVSpeechSentence> script, int workers);
  // Stops the workers and waits for them: a decode ends within 250 ms of sound, a worker
  // still loading its recogniser drops the load (which ends on its own thread).
  ~QVSpeechWorkers();
  QVSpeechWorkers(const QVSpeechWorkers&) = delete;
  QVSpeechWorkers& operator=(const QVSpeechWorkers&) = delete;

  // Queues a piece, waiting while the queue and the pieces done but not yet taken are full.
  // False when a piece failed or `goOn` said stop.
  bool Add(QVSpeechPiece piece, const GoOn& goOn);
  // Moves the tokens of the pieces done since the last call, in the pieces' order, to
  // `tokens` (their times those of the whole sound), and sets `samplesDone` to the end of
  // the last of them. False, with the reason, once a piece has failed.
  bool Take(std::vector<QVSpeechToken>& tokens, size_t& samplesDone, std::string& reason);
  // Waits until the tokens of every piece queued are taken (by `goOn`); false when a piece
  // failed or `goOn` said stop.
  bool Finish(const GoOn& goOn);
  // The workers started so far.
  int Started() const;

 private:
  struct Job {
    size_t index = 0;
    QVSpeechPiece piece;
  };
  struct Done {
    std::vector<QVSpeechToken> tokens;
    size_t end = 0;
  };

  void Work(std::unique_ptr<QVSpeechRecognizer> recognizer);
  // A worker's own recogniser, waited for until the stop. False when stopped, or when it
  // failed (the run then fails, unless only its thread could not be started).
  bool Load(std::unique_ptr<QVSpeechRecognizer>& recognizer);
  // Recognises one piece; false with the reason when the decoder fails.
  bool Recognize(QVSpeechRecognizer& recognizer, const Job& job, Done& done,
                 std::string& reason) const;
  void Fail(const std::string& reason);
  // Waits while `busy` holds (with the lock), asking `goOn` as it does.
  template <typename Busy>
  bool WaitWhile(Busy busy, const GoOn& goOn);

  const std::vector<QVSpeechSentence> m_sentences;  // the script's, as the grammar keeps them
  const std::string m_model;
  const std::vector<QVSpeechSentence> m_script;
  const int m_workers;
  const size_t m_ahead;  // pieces queued or done but not yet taken, at most

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;    // the workers': a job or the stop
  std::condition_variable m_caller;  // the caller's: a piece done, or a failure
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
  std::unique_ptr<QVSpeechRecognizer> m_first;
  std::vector<Job> m_queue;  // oldest first
  std::map<size_t, Done> m_done;
  size_t m_added = 0;
  size_t m_taken = 0;
  int m_free = 0;  // workers loading or waiting for a piece
  bool m_failed = false;
  std::string m_failure;
};
