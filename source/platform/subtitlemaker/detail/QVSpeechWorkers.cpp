#include "detail/QVSpeechWorkers.h"

#include "detail/QVSpeechAudio.h"
#include "detail/QVSpeechLoad.h"

#include "QVLogger.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(100);
// How often a worker whose recogniser loads looks at the stop.
constexpr auto kLoadPollPeriod = std::chrono::milliseconds(20);

}  // namespace

QVSpeechWorkers::QVSpeechWorkers(std::unique_ptr<QVSpeechRecognizer> first,
                                 std::vector<QVSpeechSentence> sentences, std::string model,
                                 std::vector<QVSpeechSentence> script, int workers)
    : m_sentences(std::move(sentences)),
      m_model(std::move(model)),
      m_script(std::move(script)),
      m_workers(std::max(1, workers)),
      m_ahead(4 * static_cast<size_t>(m_workers)),
      m_first(std::move(first)) {}

QVSpeechWorkers::~QVSpeechWorkers() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

int QVSpeechWorkers::Started() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_threads.size());
}

template <typename Busy>
bool QVSpeechWorkers::WaitWhile(Busy busy, const GoOn& goOn) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_failed) return false;
      if (!busy()) return true;
      // Woken by a piece done (or a failure), or after a while to be asked again.
      m_caller.wait_for(lock, kPollPeriod);
      if (m_failed) return false;
    }
    // Asked without the lock: it takes the tokens done.
    if (goOn && !goOn()) return false;
  }
}

bool QVSpeechWorkers::Add(QVSpeechPiece piece, const GoOn& goOn) {
  if (!WaitWhile([this] { return m_added - m_taken >= m_ahead; }, goOn)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.push_back({m_added++, std::move(piece)});
  // A worker starts when this piece would wait for one: a short talk holds the recognisers
  // its few pieces need, a long one as many as the run may have. The memory a run holds
  // thus grows with the talk up to that bound; a load takes seconds, so a piece is not made
  // to wait for one while a worker that is free or loading will take it.
  if (m_queue.size() > static_cast<size_t>(m_free) &&
      static_cast<int>(m_threads.size()) < m_workers) {
    try {
      m_threads.emplace_back(&QVSpeechWorkers::Work, this, std::move(m_first));
      ++m_free;
    } catch (const std::system_error& error) {
      // The workers already there go on alone; without any, the run cannot.
      QV_LOG("QVSubtitleMaker: no further worker: %s", error.what());
      if (m_threads.empty()) {
        m_failed = true;
        m_failure = "no worker could be started";
        return false;
      }
    }
  }
  m_wake.notify_one();
  return true;
}

bool QVSpeechWorkers::Take(std::vector<QVSpeechToken>& tokens, size_t& samplesDone,
                           std::string& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_failed) {
    reason = m_failure;
    return false;
  }
  for (auto next = m_done.find(m_taken); next != m_done.end(); next = m_done.find(m_taken)) {
    for (QVSpeechToken& token : next->second.tokens) tokens.push_back(std::move(token));
    samplesDone = next->second.end;
    m_done.erase(next);
    ++m_taken;
  }
  return true;
}

bool QVSpeechWorkers::Finish(const GoOn& goOn) {
  return WaitWhile([this] { return m_taken < m_added; }, goOn);
}

void QVSpeechWorkers::Fail(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_failed) m_failure = reason;
    m_failed = true;
    m_stop = true;
  }
  m_wake.notify_all();
  m_caller.notify_all();
}

bool QVSpeechWorkers::Recognize(QVSpeechRecognizer& recognizer, const Job& job, Done& done,
                                std::string& reason) const {
  const QVSpeechPiece& piece = job.piece;
  std::vector<QVSpeechToken> found;
  if (recognizer.DecodeWithScript(piece.samples.data(), piece.samples.size(), found)) {
    QVMarkSentenceStarts(m_sentences, found);
  } else if (!recognizer.DecodeOpen(piece.samples.data(), piece.samples.size(), found,
                                    reason)) {
    return false;
  }
  const auto offsetMS = static_cast<int64_t>(piece.first / kQVSpeechSamplesPerMS);
  for (QVSpeechToken& token : found) token.startMS += offsetMS;
  done.tokens = std::move(found);
  done.end = piece.first + piece.samples.size();
  return true;
}

bool QVSpeechWorkers::Load(std::unique_ptr<QVSpeechRecognizer>& recognizer) {
  QVSpeechLoad load(m_model, m_script);
  while (!load.WaitFor(kLoadPollPeriod)) {
    if (m_stop) return false;
  }
  if (m_stop) return false;
  std::vector<QVSpeechSentence> kept;
  std::vector<std::string> notes;  // those of the first recogniser, already logged
  std::string reason;
  recognizer = load.Take(kept, notes, reason);
  if (recognizer) return true;
  if (!load.NoThread()) {
    Fail(reason);
    return false;
  }
  // The first worker, at least, goes on.
  QV_LOG("QVSubtitleMaker: no further worker: %s", reason.c_str());
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_free;
  return false;
}

void QVSpeechWorkers::Work(std::unique_ptr<QVSpeechRecognizer> recognizer) {
  if (!recognizer && !Load(recognizer)) return;
  recognizer->SetStop(&m_stop);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      job = std::move(m_queue.front());
      m_queue.erase(m_queue.begin());
      --m_free;
    }
    Done done;
    std::string reason;
    if (!Recognize(*recognizer, job, done, reason)) return Fail(reason);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done.emplace(job.index, std::move(done));
      ++m_free;
    }
    m_caller.notify_all();
  }
}
