/*
 * Decides, for each operation that asks, whether it goes through, is cut short, fails or ends the
 * process. Tests set switches, an exit countdown and a call log, all guarded by gMutex.
 * BytesAllowed is the single place that consults and uses them up, and ShouldFail goes through it
 * too. gActive mirrors whether there is anything to consult, so each change to that state must be
 * followed by UpdateActiveLocked.
 */
#include "QVFaultInjection.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <unistd.h>

namespace {

// One armed failure. When countsBytes is set, only bytesLeft matters and remaining is not looked
// at.
struct Switch {
  QVFaultOperation operation;
  int remaining;  // calls left to fail; < 0: for ever
  std::string pathPart;
  bool countsBytes;     // lets `bytesLeft` bytes through first, then fails for ever
  uint64_t bytesLeft;
};

std::mutex gMutex;
std::vector<Switch> gSwitches;
std::vector<QVFaultCall> gCalls;
bool gRecording = false;
int gCallsUntilExit = 0;  // > 0: the process ends at that many more calls
int gExitCode = 0;
std::string gExitPathPart;
// Lets the common case, no switch and no log, skip the lock entirely.
std::atomic<bool> gActive{false};

// The caller must hold gMutex, since this reads the state the mutex guards.
void UpdateActiveLocked() {
  gActive.store(gRecording || !gSwitches.empty() || gCallsUntilExit > 0);
}

}  // namespace

const char* QVFaultOperationName(QVFaultOperation operation) {
  switch (operation) {
    case QVFaultOperation::kStreamOpenRead: return "StreamOpenRead";
    case QVFaultOperation::kStreamOpenWrite: return "StreamOpenWrite";
    case QVFaultOperation::kStreamRead: return "StreamRead";
    case QVFaultOperation::kStreamWrite: return "StreamWrite";
    case QVFaultOperation::kStreamFlush: return "StreamFlush";
    case QVFaultOperation::kFileCopy: return "FileCopy";
    case QVFaultOperation::kFileRename: return "FileRename";
    case QVFaultOperation::kFileMoveAcrossDevices: return "FileMoveAcrossDevices";
    case QVFaultOperation::kFileDelete: return "FileDelete";
    case QVFaultOperation::kCreateDirectory: return "CreateDirectory";
    case QVFaultOperation::kFreeSpace: return "FreeSpace";
    case QVFaultOperation::kEncrypt: return "Encrypt";
    case QVFaultOperation::kDecrypt: return "Decrypt";
    case QVFaultOperation::kXMLCreate: return "XMLCreate";
    case QVFaultOperation::kXMLSerialize: return "XMLSerialize";
    case QVFaultOperation::kXMLParse: return "XMLParse";
  }
  return "Unknown";
}

void QVFaultInjection::FailForTesting(QVFaultOperation operation, int count,
                                      const std::string& pathPart) {
  // A stored count of 0 would never be counted down to removal and would fail every matching call.
  if (count == 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gSwitches.push_back({operation, count, pathPart, false, 0});
  UpdateActiveLocked();
}

void QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation operation, uint64_t bytes,
                                                const std::string& pathPart) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSwitches.push_back({operation, -1, pathPart, true, bytes});
  UpdateActiveLocked();
}

void QVFaultInjection::ExitAtCallForTesting(int call, int exitCode,
                                            const std::string& pathPart) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCallsUntilExit = call;
  gExitCode = exitCode;
  gExitPathPart = pathPart;
  UpdateActiveLocked();
}

void QVFaultInjection::RecordCallsForTesting(bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRecording = on;
  // The log is emptied on stopping as well as on starting, so fetch it with CallsForTesting before
  // turning recording off.
  gCalls.clear();
  UpdateActiveLocked();
}

std::vector<QVFaultCall> QVFaultInjection::CallsForTesting() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void QVFaultInjection::ResetForTesting() {
  std::lock_guard<std::mutex> lock(gMutex);
  gSwitches.clear();
  gCalls.clear();
  gRecording = false;
  gCallsUntilExit = 0;
  UpdateActiveLocked();
}

bool QVFaultInjection::ShouldFail(QVFaultOperation operation, const std::string& path) {
  // Asks for a single byte, so a byte-counting switch set on this operation loses one byte of its
  // allowance per call.
  return BytesAllowed(operation, path, 1) == 0;
}

uint64_t QVFaultInjection::BytesAllowed(QVFaultOperation operation, const std::string& path,
                                        uint64_t size) {
  if (!gActive.load()) {
    return size;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  // The countdown moves only for matching paths, and an empty part matches every path. With call =
  // 3 it goes 2, 1, 0 and the third match exits, before that call is logged.
  if (gCallsUntilExit > 0 && path.find(gExitPathPart) != std::string::npos &&
      --gCallsUntilExit == 0) {
    ::_exit(gExitCode);
  }
  uint64_t allowed = size;
  for (auto it = gSwitches.begin(); it != gSwitches.end(); ++it) {
    if (it->operation != operation ||
        (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos)) {
      continue;
    }
    if (it->countsBytes) {
      // With 10 bytes left, two writes of 6 get 6 and then 4, and every later one gets 0. The
      // bytes are charged even when a later switch in the list then fails the same call.
      allowed = std::min(size, it->bytesLeft);
      it->bytesLeft -= allowed;
      if (allowed == size && size > 0) {
        continue;  // still below the limit: another switch may apply
      }
      break;
    }
    allowed = 0;
    if (it->remaining > 0 && --it->remaining == 0) {
      // Erasing invalidates the iterator, so the loop must end right after. Ending at the first
      // switch that fails the call also means that one call uses up one count, in the order the
      // switches were set.
      gSwitches.erase(it);
    }
    break;
  }
  if (gRecording) {
    gCalls.push_back({operation, path, allowed < size});
  }
  // The last counted switch may just have been removed, which lets later calls skip the lock
  // again.
  UpdateActiveLocked();
  return allowed;
}
