/*
 * Makes a recogniser on a detached thread that shares one State with the handle. The constructor
 * starts Load, which publishes its result under the state's mutex; WaitFor watches for that and
 * Take moves the result out. The destructor only marks the state dropped, and Load then keeps its
 * result to itself and destroys it. A separate process-wide state counts loads and can hold them
 * for the test seams.
 */
#include "detail/QVSpeechLoad.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

struct QVSpeechLoad::State {
  State(std::string m, std::vector<QVSpeechSentence> s)
      : model(std::move(m)), script(std::move(s)) {}

  const std::string model;
  const std::vector<QVSpeechSentence> script;
  // Atomic because Load reads it without the mutex, and the recogniser's Create gets its address.
  std::atomic<bool> dropped{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::unique_ptr<QVSpeechRecognizer> recognizer;
  std::vector<QVSpeechSentence> kept;
  std::vector<std::string> notes;
  std::string reason;
  // The generation of the test seams' counts it began in, and whether it waits in the hold.
  int generation = 0;
  // Set before the thread starts and not changed afterwards, so the thread reads it without a
  // lock.
  bool held = false;
};

namespace {

// The seams' state lives as long as the process, past static destruction: a dropped load's
// thread may still ask it while the process exits.
struct LoadTesting {
  std::mutex mutex;
  std::condition_variable released;
  bool holding = false;
  int pass = 0;
  int generation = 0;
  QVSpeechLoadCounts counts;
};

LoadTesting& Testing() {
  static LoadTesting* const state = new LoadTesting;
  return *state;
}

// Counts the load begun and tells whether it waits in the hold.
void BeginForTesting(QVSpeechLoad::State& load) {
  LoadTesting& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  load.generation = state.generation;
  ++state.counts.started;
  if (!state.holding) return;
  // With a pass of 1, the first load brings it to 0 and goes on, and the second is held. Deciding
  // this as loads are constructed makes it independent of thread timing.
  if (state.pass > 0) {
    --state.pass;
  } else {
    load.held = true;
  }
}

void WaitInHoldForTesting(const QVSpeechLoad::State& load) {
  if (!load.held) return;
  LoadTesting& state = Testing();
  std::unique_lock<std::mutex> lock(state.mutex);
  const bool counted = load.generation == state.generation;
  if (counted) ++state.counts.held;
  state.released.wait(lock, [&] { return !state.holding; });
  // A reset during the wait has already zeroed the counts; decrementing then would leave -1.
  if (counted && load.generation == state.generation) --state.counts.held;
}

void EndForTesting(const QVSpeechLoad::State& load) {
  LoadTesting& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (load.generation == state.generation) ++state.counts.ended;
}

void Load(const std::shared_ptr<QVSpeechLoad::State>& state) {
  std::string reason;
  std::vector<std::string> notes;
  std::vector<QVSpeechSentence> kept;
  std::unique_ptr<QVSpeechRecognizer> made;
  if (!state->dropped) made = QVSpeechRecognizer::Create(state->model, reason, &state->dropped);
  if (made && !state->dropped) kept = made->SetScript(state->script, notes);
  // Waits without the state's mutex, so the handle can still poll or drop the load meanwhile.
  WaitInHoldForTesting(*state);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    // Tested under the mutex the destructor sets it under: either the drop came first and the
    // recogniser stays here, or it is published and the destructor collects it.
    if (!state->dropped) {
      state->recognizer = std::move(made);
      state->kept = std::move(kept);
      state->notes = std::move(notes);
      state->reason = std::move(reason);
    }
  }
  state->ended.notify_all();
  // A dropped load lets go of its recogniser here, on its own thread.
  made.reset();
  // Counted after the reset above, so an ended load has already let go of a dropped recogniser.
  EndForTesting(*state);
}

}  // namespace

QVSpeechLoad::QVSpeechLoad(std::string model, std::vector<QVSpeechSentence> script)
    : m_state(std::make_shared<State>(std::move(model), std::move(script))) {
  BeginForTesting(*m_state);
  try {
    // The thread holds the state with the handle; whichever ends last frees it.
    std::thread(Load, m_state).detach();
  } catch (const std::system_error& error) {
    m_noThread = true;
    // No lock is needed, as no other thread has the state. Being done at once lets WaitFor return
    // true and Take give the reason.
    m_state->done = true;
    m_state->reason = std::string("no thread could be started to load a recogniser: ") +
                      error.what();
    EndForTesting(*m_state);
  }
}

QVSpeechLoad::~QVSpeechLoad() {
  // Declared outside the locked block, so a finished but untaken recogniser is destroyed after the
  // mutex is released.
  std::unique_ptr<QVSpeechRecognizer> untaken;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->dropped = true;
    untaken = std::move(m_state->recognizer);
  }
}

bool QVSpeechLoad::WaitFor(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  // The predicate covers a load that ended before this call as well as spurious wakeups; on a
  // timeout its value is the answer.
  return m_state->ended.wait_for(lock, period, [this] { return m_state->done; });
}

std::unique_ptr<QVSpeechRecognizer> QVSpeechLoad::Take(std::vector<QVSpeechSentence>& kept,
                                                       std::vector<std::string>& notes,
                                                       std::string& reason) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (!m_state->done) {
    reason = "the recogniser is still loading";
    return nullptr;
  }
  kept = std::move(m_state->kept);
  notes = std::move(m_state->notes);
  if (!m_state->recognizer) {
    reason = m_state->reason.empty() ? "the recogniser was taken already" : m_state->reason;
  }
  return std::move(m_state->recognizer);
}

void QVSpeechLoadHoldForTesting(int pass) {
  LoadTesting& state = Testing();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.holding = pass >= 0;
    state.pass = std::max(0, pass);
  }
  state.released.notify_all();
}

QVSpeechLoadCounts QVSpeechLoadCountsForTesting() {
  LoadTesting& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.counts;
}

// The hold is released before the lock is taken, because QVSpeechLoadHoldForTesting locks the same
// non-recursive mutex.
void QVSpeechLoadResetForTesting() {
  QVSpeechLoadHoldForTesting(-1);
  LoadTesting& state = Testing();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Loads begun earlier no longer match and leave the new counts alone; otherwise one ending now
  // would show 1 ended with 0 started.
  ++state.generation;
  state.counts = QVSpeechLoadCounts();
}
