// The cloud jobs whose state is followed until they complete. For now only the followed
// list the cloud model hands jobs to; the poll of the cloud service is not built yet.
#pragma once

#include "QVTNCloudJob.h"
#include "TenarecCoreExport.h"

#include "QVMutex.h"

#include <vector>

class TENARECCORE_EXPORT QVTNCloudJobStatusService {
 public:
  QVTNCloudJobStatusService();
  virtual ~QVTNCloudJobStatusService();
  QVTNCloudJobStatusService(const QVTNCloudJobStatusService&) = delete;
  QVTNCloudJobStatusService& operator=(const QVTNCloudJobStatusService&) = delete;

  // Appends a copy of the job to the followed list, under the list lock.
  void FollowJob(const QVTNCloudJob& job);
  // Stops following the first followed job with that id; none is no error.
  void DeleteCloudJob(const QVTNCloudJob& job);
  std::vector<QVTNCloudJob> GetFollowedJobs() const;

 private:
  mutable QVMutex m_listLock;  // taken before the cloud model's lock, never after it
  std::vector<QVTNCloudJob> m_followedJobs;
};
