// A job of the cloud service as the job-status poll reports it.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "TenarecCoreExport.h"

#include "QVString.h"

#include <cstdint>

class TENARECCORE_EXPORT QVTNCloudJob {
 public:
  QVTNCloudJob();
  QVTNCloudJob(const QVTNCloudJob& other);
  QVTNCloudJob& operator=(const QVTNCloudJob& other);
  ~QVTNCloudJob();

  QVString m_id;
  uint32_t m_jobRequestId = 0;
  QVTNCloudJobStatusEnum m_status = kCloudJobStatusNone;
  QVTNCloudJobTypeEnum m_jobType = kCloudJobTypeNone;
  QVString m_result;
  int32_t m_progress = 0;
  QVString m_dropboxURL;
  QVString m_youtubeURL;
  QVString m_sttOutput;  // the caption text of a finished speech-to-text job
  QVString m_errorMessageId;
};
