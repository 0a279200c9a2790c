// A project known to the cloud services, with its jobs and pending job requests. An
// empty guid marks the record that lookups return when no project matches.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "TenarecCoreExport.h"

#include "QVString.h"

#include <cstdint>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudProject {
 public:
  QVTNCloudProject();
  QVTNCloudProject(const QVTNCloudProject& other);
  QVTNCloudProject& operator=(const QVTNCloudProject& other);
  ~QVTNCloudProject();

  QVString m_path;  // the project folder
  QVString m_name;  // the folder's name
  QVString m_guid;
  uint32_t m_durationSec = 0;  // trimmed parts removed
  uint64_t m_sortKey = 0;
  std::vector<QVTNCloudJob> m_jobs;
  std::vector<QVTNCloudJobRequest> m_jobRequests;
};
