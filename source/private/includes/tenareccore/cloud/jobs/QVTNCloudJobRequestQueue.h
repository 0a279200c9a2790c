// The job-request service's queue: copies of the pending requests, first in first out,
// each single operation under the queue's own mutex. A request is known by its id.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "TenarecCoreExport.h"

#include "QVCondition.h"
#include "QVMutex.h"

#include <deque>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudJobRequestQueue {
 public:
  void PushBack(const QVTNCloudJobRequest& request);
  void PushFront(const QVTNCloudJobRequest& request);
  // A copy of the front, waiting while the queue is empty.
  QVTNCloudJobRequest WaitFront();
  // Takes the front off and, unless it is a wake-up entry (type kCloudJobTypeNone), puts it
  // at the back, as one step: a request is never missing from the queue nor in it twice,
  // whatever is pushed to the front meanwhile. `front` gets a copy; false when the queue is
  // empty.
  bool TakeFrontToBack(QVTNCloudJobRequest& front);
  // The first request with the id; false when there is none.
  bool Remove(uint32_t requestId);
  // A copy of the first request with the id; false when there is none.
  bool Find(uint32_t requestId, QVTNCloudJobRequest& found) const;
  // Replaces every member of the first request with the request's id; false when none.
  bool Update(const QVTNCloudJobRequest& request);
  void Clear();
  std::vector<QVTNCloudJobRequest> Copy() const;

 private:
  mutable QVMutex m_mutex;
  QVCondition m_condition;  // a request was added
  std::deque<QVTNCloudJobRequest> m_requests;
};
