/*
 * Lets tests make chosen operations fail and see which ones were attempted. Tests add switches; an
 * operation then calls ShouldFail with its path, which spends the first matching switch and, while
 * recording, logs the call with its outcome. Switches, log and recording flag are guarded by one
 * mutex, and gActive mirrors whether any of them needs attention.
 */
#include "QVFaultInjection.h"

#include <atomic>
#include <mutex>

namespace {

// One request to fail an operation; an empty pathPart matches every path.
struct Switch {
  QVFaultOperation operation;
  int remaining;  // < 0: for ever
  std::string pathPart;
};

std::mutex gMutex;
std::vector<Switch> gSwitches;
std::vector<QVFaultCall> gCalls;
bool gRecording = false;
// Lets the common case, no switch and no log, skip the lock entirely.
std::atomic<bool> gActive{false};

// Call with gMutex held after changing the switches or gRecording: a stale false would make
// ShouldFail ignore them.
void UpdateActiveLocked() { gActive.store(gRecording || !gSwitches.empty()); }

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
  // A stored 0 would fail for ever, because ShouldFail counts down and removes only positive
  // counts.
  if (count == 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gSwitches.push_back({operation, count, pathPart});
  UpdateActiveLocked();
}

void QVFaultInjection::RecordCallsForTesting(bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRecording = on;
  // Switching either way empties the log, so read the calls before turning recording off.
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
  UpdateActiveLocked();
}

bool QVFaultInjection::ShouldFail(QVFaultOperation operation, const std::string& path) {
  if (!gActive.load()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  bool fail = false;
  // The oldest matching switch decides, and later matches keep their counts for later calls.
  for (auto it = gSwitches.begin(); it != gSwitches.end(); ++it) {
    if (it->operation != operation ||
        (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos)) {
      continue;
    }
    fail = true;
    // With a count of 2 the first call leaves 1 and the second removes the switch. Erasing
    // invalidates the iterator, so the loop must end here.
    if (it->remaining > 0 && --it->remaining == 0) {
      gSwitches.erase(it);
    }
    break;
  }
  if (gRecording) {
    gCalls.push_back({operation, path, fail});
  }
  // The last switch may just have gone, which brings back the path without a lock.
  UpdateActiveLocked();
  return fail;
}
