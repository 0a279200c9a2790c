// A cloud callback and an exception handler that ignore everything, for benchmarks that
// drive the cloud services without an application around them.
#pragma once

#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"

namespace qvbench {

class QuietCloudCallback : public IQVCloudCallback {
 public:
  void OnCloudProjectAdded(const QVTNCloudProject&) override {}
  void OnCloudProjectUpdated(const QVTNCloudProject&) override {}
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob&) override {}
  void OnCloudJobDeleted(const QVTNCloudJob&) override {}
  void OnCloudError(const QVTNCloudError&) override {}
};

class QuietExceptionHandler : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

}  // namespace qvbench
