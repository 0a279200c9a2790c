// Listeners that ignore everything, for tests and benchmarks that must hand the core a
// cloud callback, an exception handler, an interface caller or a host but watch none of them.
#pragma once

#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"

namespace qvtest {

struct QuietCloudCallback : IQVCloudCallback {
  void OnCloudProjectAdded(const QVTNCloudProject&) override {}
  void OnCloudProjectUpdated(const QVTNCloudProject&) override {}
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob&) override {}
  void OnCloudJobDeleted(const QVTNCloudJob&) override {}
  void OnCloudError(const QVTNCloudError&) override {}
};

struct QuietExceptionHandler : IQVCustomExceptionHandler {
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

struct QuietEICaller : IQVEICaller {
  QVString CallEI(const QVString&) override { return QVString(); }
};

struct QuietHost : IQVTNHost {
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
  void ShowMsg(const QVString&) override {}
  void OnUpdateRecentProjectsList() override {}
  void OnProjectPreparationError() override {}
};

}  // namespace qvtest
