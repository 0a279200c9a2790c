// Failure switches and a call log for the foundation's operations on the system (files,
// streams, folders, free space, encryption, XML), so tests can drive every error branch
// of their callers: the tests run as root, where permissions cannot produce failures.
#pragma once

#include "QVPublicExport.h"

#include <cstdint>
#include <string>
#include <vector>

enum class QVFaultOperation {
  kStreamOpenRead,
  kStreamOpenWrite,
  kStreamRead,
  kStreamWrite,
  kStreamFlush,
  kFileCopy,
  kFileRename,  // renames and moves
  kFileMoveAcrossDevices,  // a move finds its target on another file system
  kFileDelete,  // files and folder trees
  kCreateDirectory,
  kFreeSpace,
  kEncrypt,
  kDecrypt,
  kXMLCreate,  // creating an element or attribute of a document being built
  kXMLSerialize,
  kXMLParse,
};

QVPUBLIC_EXPORT const char* QVFaultOperationName(QVFaultOperation operation);

struct QVFaultCall {
  QVFaultOperation operation;
  std::string path;  // UTF-8; empty where the operation has no path
  bool failed;
};

class QVPUBLIC_EXPORT QVFaultInjection {
 public:
  // Makes the next `count` calls of `operation` fail (every call when count < 0), only
  // calls whose path contains `pathPart` when it is not empty. Switches add up.
  static void FailForTesting(QVFaultOperation operation, int count = -1,
                             const std::string& pathPart = std::string());
  // Lets `bytes` more bytes of `operation` (stream writes) through, then fails: the call
  // that crosses the limit transfers only the bytes up to it, as a full disk does, and
  // every later call fails. Only paths containing `pathPart` when it is not empty.
  static void FailAfterBytesForTesting(QVFaultOperation operation, uint64_t bytes,
                                       const std::string& pathPart = std::string());
  // Ends the process (_exit with `exitCode`) at the `call`-th operation from now on whose
  // path contains `pathPart`, before that operation happens, as a process killed at that
  // moment would: for tests that run the code under test in a child process.
  static void ExitAtCallForTesting(int call, int exitCode, const std::string& pathPart);
  // Starts (and empties) or stops the call log.
  static void RecordCallsForTesting(bool on);
  static std::vector<QVFaultCall> CallsForTesting();
  // Drops every switch and the log.
  static void ResetForTesting();

  // For the foundation's own operations: logs the call and tells whether it must fail.
  static bool ShouldFail(QVFaultOperation operation, const std::string& path = std::string());
  // For operations that move bytes: how many of `size` bytes may go through (`size` when
  // nothing fails, 0 when the call must fail at once). Logged like ShouldFail, failed when
  // fewer than `size`.
  static uint64_t BytesAllowed(QVFaultOperation operation, const std::string& path,
                               uint64_t size);
};
