/*
 * Holds cloud job requests in a queue that threads share under one mutex, and finds them by
 * request id. WaitFront blocks until there is a request and copies it without removing it;
 * TakeFrontToBack moves the front to the end, so a request stays in rotation until it is removed
 * or the queue is cleared.
 */
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestQueue.h"

#include <algorithm>
#include <mutex>

void QVTNCloudJobRequestQueue::PushBack(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_mutex);
  m_requests.push_back(request);
  // Wakes all waiters, since WaitFront removes nothing and one request can satisfy several.
  m_condition.Broadcast();
}

void QVTNCloudJobRequestQueue::PushFront(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_mutex);
  m_requests.push_front(request);
  m_condition.Broadcast();
}

QVTNCloudJobRequest QVTNCloudJobRequestQueue::WaitFront() {
  std::lock_guard<QVMutex> lock(m_mutex);
  while (m_requests.empty()) m_condition.Wait(m_mutex);
  // The queue is tested again after each wake, because another thread may have emptied it first.
  return m_requests.front();
}

bool QVTNCloudJobRequestQueue::TakeFrontToBack(QVTNCloudJobRequest& front) {
  std::lock_guard<QVMutex> lock(m_mutex);
  // Does not wait; on an empty queue the caller's object stays unchanged.
  if (m_requests.empty()) return false;
  front = m_requests.front();
  m_requests.pop_front();
  // A, B, C becomes B, C, A; a front of type kCloudJobTypeNone is dropped, leaving B, C.
  if (front.m_jobType != kCloudJobTypeNone) m_requests.push_back(front);
  return true;
}

bool QVTNCloudJobRequestQueue::Remove(uint32_t requestId) {
  std::lock_guard<QVMutex> lock(m_mutex);
  const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                               [&](const QVTNCloudJobRequest& r) { return r.m_requestId == requestId; });
  if (it == m_requests.end()) return false;
  m_requests.erase(it);
  return true;
}

bool QVTNCloudJobRequestQueue::Find(uint32_t requestId, QVTNCloudJobRequest& found) const {
  std::lock_guard<QVMutex> lock(m_mutex);
  const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                               [&](const QVTNCloudJobRequest& r) { return r.m_requestId == requestId; });
  if (it == m_requests.end()) return false;
  found = *it;
  return true;
}

// Replaces the request in place, so it keeps its turn.
bool QVTNCloudJobRequestQueue::Update(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_mutex);
  const auto it =
      std::find_if(m_requests.begin(), m_requests.end(),
                   [&](const QVTNCloudJobRequest& r) { return r.m_requestId == request.m_requestId; });
  if (it == m_requests.end()) return false;
  *it = request;
  return true;
}

void QVTNCloudJobRequestQueue::Clear() {
  std::lock_guard<QVMutex> lock(m_mutex);
  // Waiters are not woken, as there is still nothing for them to take.
  m_requests.clear();
}

std::vector<QVTNCloudJobRequest> QVTNCloudJobRequestQueue::Copy() const {
  std::lock_guard<QVMutex> lock(m_mutex);
  return std::vector<QVTNCloudJobRequest>(m_requests.begin(), m_requests.end());
}
