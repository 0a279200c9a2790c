/*
 * Wraps a single file copy in a bounded retry loop.
 */
#include "CopyFileWithRetries.h"

#include "QVFile.h"
#include "QVFileUtil.h"

bool CopyFileWithRetries(const QVFile& source, const QVFile& target) {
  const int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (QVFileUtil::FileCopy(source, target, false)) return true;
  }
  // Reached only after five failed copies; the caller learns no cause.
  return false;
}
