/*
 * Keeps cloud job requests in arrival order behind one lock, and hands out copies so that callers
 * hold nothing that points into the list. A request is recognised by its id together with its
 * project's guid. Deleting a project's requests goes through the model manager rather than
 * straight to the list, in two steps: collect under the lock, then delete without it.
 */
#include "tenareccore/QVTNCloudJobRequestService.h"

#include "tenareccore/QVTNCloudModelManager.h"

#include "QVLogger.h"

#include <algorithm>
#include <mutex>

namespace {

// Both parts must match: request 7 of one project is not request 7 of another.
bool SameRequest(const QVTNCloudJobRequest& a, const QVTNCloudJobRequest& b) {
  return a.m_requestId == b.m_requestId && a.m_projectGuid == b.m_projectGuid;
}

}  // namespace

QVTNCloudJobRequestService::QVTNCloudJobRequestService(QVTNCloudModelManager& modelManager)
    : m_modelManager(modelManager) {}

QVTNCloudJobRequestService::~QVTNCloudJobRequestService() = default;

void QVTNCloudJobRequestService::PushRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_queueLock);
  m_queue.push_back(request);
}

void QVTNCloudJobRequestService::UpdateRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_queueLock);
  const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                               [&](const QVTNCloudJobRequest& r) { return SameRequest(r, request); });
  // An update never adds: a request that is not queued is ignored.
  if (it != m_queue.end()) *it = request;
}

// Removes the first match only, so a request pushed twice needs two calls; false means none was
// queued.
bool QVTNCloudJobRequestService::PopRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_queueLock);
  const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                               [&](const QVTNCloudJobRequest& r) { return SameRequest(r, request); });
  if (it == m_queue.end()) return false;
  m_queue.erase(it);
  return true;
}

void QVTNCloudJobRequestService::DeleteJobRequestsForProject(const QVString& guid,
                                                             QVTNCloudJobTypeEnum type,
                                                             QVTNCloudJobRequestStatusEnum status) {
  // Holds copies, because the queue may lose these entries while the second loop runs.
  std::vector<QVTNCloudJobRequest> matching;
  {
    std::lock_guard<QVMutex> lock(m_queueLock);
    for (const QVTNCloudJobRequest& r : m_queue) {
      // kCloudJobTypeNone and kCloudJobRequestStatusAny act as wildcards here; passing both
      // selects everything queued for the project.
      if (r.m_projectGuid == guid && (type == kCloudJobTypeNone || r.m_jobType == type) &&
          (status == kCloudJobRequestStatusAny || r.m_status == status)) {
        matching.push_back(r);
      }
    }
  }
  // Outside the queue lock: the model calls back PopRequest.
  for (const QVTNCloudJobRequest& r : matching) m_modelManager.DeleteCloudJobRequest(r);
}

std::vector<QVTNCloudJobRequest> QVTNCloudJobRequestService::GetAllJobRequestsOfType(
    const QVTNCloudJobTypeEnum& type, const QVString& projectGuid) const {
  QV_LOG("QVTNCloudJobRequestService::GetAllJobRequestsOfType, inProjectGuid:%s",
         projectGuid.GetUTF8String().c_str());
  std::vector<QVTNCloudJobRequest> selected;
  std::lock_guard<QVMutex> lock(m_queueLock);
  for (const QVTNCloudJobRequest& r : m_queue) {
    // There is no wildcard here: kCloudJobTypeNone selects just the requests that carry that very
    // type.
    if (r.m_projectGuid == projectGuid && r.m_jobType == type) selected.push_back(r);
  }
  return selected;
}

std::vector<QVTNCloudJobRequest> QVTNCloudJobRequestService::GetQueuedRequests() const {
  std::lock_guard<QVMutex> lock(m_queueLock);
  return m_queue;
}
