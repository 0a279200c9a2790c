/*
 * Holds the process-wide switches that let tests force named operations to fail and record calls
 * as text lines. Test-facing functions set up the state; ShouldFail and LogCall consult it under
 * the same mutex, so they may run on different threads. The UI-thread assertion stands apart and
 * uses none of it.
 */
#include "detail/QVAnimationState.h"

#include "QVAnimationTesting.h"
#include "QVSWFMovie.h"
#include "detail/QVSWFWebHost.h"

#include "QVAssert.h"
#include "QVTimerService.h"

#include <map>
#include <mutex>

namespace {

struct TestState {
  std::mutex mutex;
  std::map<std::string, int> failures;
  bool recording = false;
  std::vector<std::string> log;
};

TestState& GetTestState() {
  static TestState state;
  return state;
}

}  // namespace

namespace qvanimation {

bool ShouldFail(const std::string& operation) {
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto found = state.failures.find(operation);
  // Each hit uses up one failure: a count of 2 gives true, true, then false. A negative count
  // never meets zero by decrementing, so it keeps failing.
  if (found == state.failures.end() || found->second == 0) {
    return false;
  }
  --found->second;
  return true;
}

void LogCall(const std::string& line) {
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.recording) {
    state.log.push_back(line);
  }
}

void AssertUIThread(const char* operation) {
  if (!QVIsUIThread()) {
    QVAssertFailed(QVString("QVIsUIThread() in ") + operation, __FILE__, __LINE__);
  }
}

}  // namespace qvanimation

void QVAnimationFailNextCallsForTesting(const std::string& operation, int count) {
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failures[operation] = count;
}

void QVAnimationRecordCallsForTesting(bool on) {
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.recording = on;
  // Clears when switching off too, so read the log before stopping.
  state.log.clear();
}

std::vector<std::string> QVAnimationCallLogForTesting() {
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.log;
}

void QVAnimationResetForTesting() {
  qvanimation::StopWebHost();
  QVAnimationSetUIThreadWaitForTesting(std::chrono::seconds(30));
  QVAnimationOnTestReportForTesting({});
  QVSWFMovieRegistry::Clear();
  // Locked only now because the mutex is not recursive: a call above reaching LogCall would
  // deadlock.
  TestState& state = GetTestState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failures.clear();
  state.recording = false;
  state.log.clear();
}
