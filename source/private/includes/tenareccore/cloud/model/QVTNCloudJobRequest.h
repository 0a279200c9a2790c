// A piece of work this client still has to hand to the cloud service; identified by
// its request id (and project guid).
#pragma once

#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudPublishRequestData.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <cstdint>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudJobRequest {
 public:
  QVTNCloudJobRequest();
  QVTNCloudJobRequest(const QVTNCloudJobRequest& other);
  QVTNCloudJobRequest& operator=(const QVTNCloudJobRequest& other);
  ~QVTNCloudJobRequest();

  // The process-wide request-id counter shared by everything that makes requests: the
  // next id is the counter plus one, which becomes the counter.
  static uint32_t TakeNextRequestId();
  // Raises the counter to `id` when that is larger, so later ids never repeat a stored one.
  static void RaiseRequestIdCounter(uint32_t id);
  static uint32_t GetRequestIdCounter();

  QVFile m_projectFolder;
  QVString m_projectGuid;
  QVTNCloudJobTypeEnum m_jobType = kCloudJobTypeNone;
  QVTNCloudJobRequestStatusEnum m_status = kCloudJobRequestStatusNotStarted;
  std::vector<uint32_t> m_dependsOn;  // requests that must leave the queue first
  QVTNCloudPublishRequestData m_publishData;
  QVTNCloudSTTRequestData m_sttData;
  uint32_t m_requestId = 0;
};
