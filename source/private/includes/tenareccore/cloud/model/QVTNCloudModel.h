// The cloud model's data: every project the cloud services know, in the order added, and
// the last error code per service kind, per job request and per cloud job. Held and
// changed only by QVTNCloudModelManager, under the model lock.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "TenarecCoreExport.h"

#include "QVMutex.h"
#include "QVString.h"

#include <cstdint>
#include <map>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudModel {
 public:
  QVTNCloudModel();
  virtual ~QVTNCloudModel();
  QVTNCloudModel(const QVTNCloudModel&) = delete;
  QVTNCloudModel& operator=(const QVTNCloudModel&) = delete;

  // Entries are never removed; a missing entry counts as no error (code 0).
  std::map<int32_t, int32_t> m_serviceErrors;
  std::map<uint32_t, int32_t> m_jobRequestErrors;
  std::map<QVString, int32_t> m_jobErrors;
  std::vector<QVTNCloudProject> m_projects;
  mutable QVMutex m_lock;
};
