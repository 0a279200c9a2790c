// An error of the cloud services as reported to the UI: about a request, a job, or a
// service (handshake, job status).
#pragma once

#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNCloudError {
 public:
  QVTNCloudError();
  QVTNCloudError(const QVTNCloudError& other);
  QVTNCloudError& operator=(const QVTNCloudError& other);
  ~QVTNCloudError();

  QVTNCloudJobRequest m_jobRequest;  // type kCloudJobTypeNone: not about a request
  QVTNCloudJob m_job;                // type kCloudJobTypeNone: not about a job
  QVTNCloudErrorCode m_errorCode = kCloudErrorNone;
  QVTNCloudServiceKind m_serviceKind = kCloudServiceNone;
};
