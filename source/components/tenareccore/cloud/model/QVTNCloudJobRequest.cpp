/*
 * Hands out request ids from one atomic counter shared by the process, which can be raised past
 * ids already in use.
 */
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"

#include <atomic>

namespace {
std::atomic<uint32_t> gRequestIdCounter{0};
}  // namespace

QVTNCloudJobRequest::QVTNCloudJobRequest() = default;
QVTNCloudJobRequest::QVTNCloudJobRequest(const QVTNCloudJobRequest& other) = default;
QVTNCloudJobRequest& QVTNCloudJobRequest::operator=(const QVTNCloudJobRequest& other) = default;
QVTNCloudJobRequest::~QVTNCloudJobRequest() = default;

// Increments before returning, so the first id is 1 unless the counter was raised.
uint32_t QVTNCloudJobRequest::TakeNextRequestId() { return ++gRequestIdCounter; }

void QVTNCloudJobRequest::RaiseRequestIdCounter(uint32_t id) {
  uint32_t current = gRequestIdCounter.load();
  // A failed exchange reloads current, so the loop ends once the counter is at least id and does
  // not lower it.
  while (id > current && !gRequestIdCounter.compare_exchange_weak(current, id)) {
  }
}

uint32_t QVTNCloudJobRequest::GetRequestIdCounter() { return gRequestIdCounter.load(); }
