/*
 * Keeps one process-wide set of test switches, which the setters write and the DirectShow layer
 * asks about at run time through the query functions. Both sides take the same mutex, so tests may
 * flip switches while streaming threads run. Two queries do more than read: InjectedFailure uses
 * up counted failures, and WaitWhileDeviceReadingHeld blocks its caller until the device is
 * released or its stream stops. Settings outlast the test that made them, so ResetForTesting has
 * to run between tests.
 */
#include "QVDShowTesting.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace {

// A positive count is the number of failures still to come. At 0 the entry stays in the map but no
// longer fails anything.
struct CallFailure {
  HRESULT result;
  int count;  // < 0: every call
};

struct TestingState {
  std::mutex mutex;
  // Searched from the front, so the first entry for a class wins and a later one for the same
  // class has no effect until a reset.
  std::vector<std::pair<GUID, HRESULT>> createFailures;
  std::map<std::string, CallFailure> callFailures;
  bool holdStates = false;
  bool unpaced = false;
  std::function<void(DWORD)> virtualWait;
  bool runtimeAvailable = true;
  bool rotAvailable = true;
  std::vector<std::string> calls;
  std::map<std::string, int> deviceOpenErrors;
  std::set<std::string> heldReadings;
  // The size of heldReadings, read without the lock: a device's reading thread asks before
  // every read, and without a held device it goes on at once.
  std::atomic<size_t> heldCount{0};
  std::condition_variable readingReleased;
};

TestingState& State() {
  // Built on first use, so the state also exists for callers that run during static
  // initialisation, and concurrent first calls build it once.
  static TestingState state;
  return state;
}

}  // namespace

void QVDShowTesting::FailCreateForTesting(const GUID& clsid, HRESULT result) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().createFailures.emplace_back(clsid, result);
}

void QVDShowTesting::FailCallForTesting(const std::string& call, HRESULT result, int count) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Replaces an earlier entry for the same call, including what was left of its count.
  State().callFailures[call] = CallFailure{result, count};
}

void QVDShowTesting::HoldStateTransitionsForTesting(bool hold) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().holdStates = hold;
}

void QVDShowTesting::SetUnpacedStreamingForTesting(bool unpaced) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().unpaced = unpaced;
}

void QVDShowTesting::SetVirtualWaitsForTesting(std::function<void(DWORD)> onTimeout) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().virtualWait = std::move(onTimeout);
}

void QVDShowTesting::SetRuntimeAvailableForTesting(bool available) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().runtimeAvailable = available;
}

void QVDShowTesting::SetRotAvailableForTesting(bool available) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().rotAvailable = available;
}

void QVDShowTesting::FailDeviceOpenForTesting(const std::string& devicePath, int error) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().deviceOpenErrors[devicePath] = error;
}

int QVDShowTesting::InjectedDeviceOpenError(const std::string& devicePath) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const auto found = State().deviceOpenErrors.find(devicePath);
  // 0 stands for no error, so registering error 0 has the same effect as not registering the path.
  return found == State().deviceOpenErrors.end() ? 0 : found->second;
}

void QVDShowTesting::HoldDeviceReadingForTesting(const std::string& devicePath, bool hold) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (hold) {
    State().heldReadings.insert(devicePath);
  } else {
    State().heldReadings.erase(devicePath);
  }
  // Updated under the lock together with the set, so the two agree whenever the mutex is free. The
  // set ignores duplicates: holding a path twice still needs one release.
  State().heldCount.store(State().heldReadings.size());
  State().readingReleased.notify_all();
}

void QVDShowTesting::WaitWhileDeviceReadingHeld(const std::string& devicePath,
                                                const std::atomic<bool>& stop) {
  // A hold that begins just after this check is missed by the current read and takes effect at the
  // next one.
  if (State().heldCount.load() == 0) {
    return;
  }
  std::unique_lock<std::mutex> lock(State().mutex);
  // The stop is a flag of the stream, not of this state: it is polled.
  while (!stop.load() && State().heldReadings.count(devicePath) != 0) {
    // The wait gives up the mutex while it sleeps, which lets a test release the device. A stop
    // sends no notification, so the 5 ms time-out bounds how long it goes unseen.
    State().readingReleased.wait_for(lock, std::chrono::milliseconds(5));
  }
}

std::vector<std::string> QVDShowTesting::CallsForTesting() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().calls;
}

void QVDShowTesting::ResetForTesting() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Fields are reset one by one because the mutex and the condition variable cannot be reassigned,
  // and threads may be waiting on them.
  TestingState& s = State();
  s.createFailures.clear();
  s.callFailures.clear();
  s.deviceOpenErrors.clear();
  s.heldReadings.clear();
  s.heldCount.store(0);
  s.readingReleased.notify_all();
  s.holdStates = false;
  s.unpaced = false;
  s.virtualWait = nullptr;
  s.runtimeAvailable = true;
  s.rotAvailable = true;
  s.calls.clear();
}

// With a count of 2 the first two calls get the failure (2 to 1, then 1 to 0) and the third gets
// S_OK.
HRESULT QVDShowTesting::InjectedFailure(const std::string& call) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().callFailures.find(call);
  if (it == State().callFailures.end() || it->second.count == 0) {
    return S_OK;
  }
  // A negative count is left alone, which is what makes it last until it is replaced or reset.
  if (it->second.count > 0) {
    --it->second.count;
  }
  return it->second.result;
}

HRESULT QVDShowTesting::InjectedCreateFailure(const GUID& clsid) {
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const auto& [id, result] : State().createFailures) {
    if (id == clsid) {
      return result;
    }
  }
  return S_OK;
}

bool QVDShowTesting::HoldsStateTransitions() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().holdStates;
}

bool QVDShowTesting::IsUnpaced() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().unpaced;
}

bool QVDShowTesting::RuntimeAvailable() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().runtimeAvailable;
}

bool QVDShowTesting::RotAvailable() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().rotAvailable;
}

bool QVDShowTesting::VirtualWait(DWORD timeoutMS) {
  std::function<void(DWORD)> hook;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The hook is copied out and called without the lock: the mutex is not recursive, so a hook
    // that used this class, for example to record a call, would otherwise deadlock.
    hook = State().virtualWait;
  }
  if (!hook) {
    return false;
  }
  hook(timeoutMS);
  return true;
}

void QVDShowTesting::RecordCall(const std::string& call) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().calls.push_back(call);
}
