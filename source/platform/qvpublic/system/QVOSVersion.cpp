/*
 * Answers kCurrentVersion unless a test stored another number; storing 0 equals no override.
 */
#include "QVOSVersion.h"

#include <atomic>

namespace {

// 0: no test answer.
std::atomic<int> gVersionForTesting{0};

}  // namespace

int QVOSVersion::GetOSVersion() {
  const int forTesting = gVersionForTesting.load();
  return forTesting != 0 ? forTesting : kCurrentVersion;
}

void QVOSVersion::SetOSVersionForTesting(std::optional<int> version) {
  gVersionForTesting.store(version.value_or(0));
}
