// The queue of job requests waiting to be handed to the cloud service. For now only the
// queue the cloud model keeps in step with its projects; the dispatcher thread that starts
// the job services is not built yet.
#pragma once

#include "QVTNCloudEnums.h"
#include "QVTNCloudJobRequest.h"
#include "TenarecCoreExport.h"

#include "QVMutex.h"
#include "QVString.h"

#include <vector>

class QVTNCloudModelManager;

class TENARECCORE_EXPORT QVTNCloudJobRequestService {
 public:
  explicit QVTNCloudJobRequestService(QVTNCloudModelManager& modelManager);
  virtual ~QVTNCloudJobRequestService();
  QVTNCloudJobRequestService(const QVTNCloudJobRequestService&) = delete;
  QVTNCloudJobRequestService& operator=(const QVTNCloudJobRequestService&) = delete;

  // Queues a copy of the request.
  void PushRequest(const QVTNCloudJobRequest& request);
  // Replaces the queued copy with the same id (and project guid); none: nothing happens.
  void UpdateRequest(const QVTNCloudJobRequest& request);
  // Removes the queued copy with the same id; false when there was none.
  bool PopRequest(const QVTNCloudJobRequest& request);
  // Deletes the project's queued requests of the type (kCloudJobTypeNone: any) and status
  // (kCloudJobRequestStatusAny: any) through the model's DeleteCloudJobRequest, one by one.
  void DeleteJobRequestsForProject(const QVString& guid, QVTNCloudJobTypeEnum type,
                                   QVTNCloudJobRequestStatusEnum status);

  // Copies of the project's queued requests of exactly this type (kCloudJobTypeNone selects
  // nothing), in queue order.
  std::vector<QVTNCloudJobRequest> GetAllJobRequestsOfType(const QVTNCloudJobTypeEnum& type,
                                                           const QVString& projectGuid) const;

  std::vector<QVTNCloudJobRequest> GetQueuedRequests() const;

 private:
  QVTNCloudModelManager& m_modelManager;
  mutable QVMutex m_queueLock;
  std::vector<QVTNCloudJobRequest> m_queue;
};
