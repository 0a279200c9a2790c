// The job service of a speech-to-text request: uploads the request's cached manifests,
// asks the cloud service to make captions for the project, and keeps the cloud job id it
// answers with. It never retries within a run; the job-request service runs it again.
#pragma once

#include "tenareccore/cloud/jobs/QVTNCloudJobServiceBase.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNCloudSTTService : public QVTNCloudJobServiceBase {
 public:
  QVTNCloudSTTService(const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
                      const QVTNCloudJobRequest& request, QVTNCloudModelManager& model);
  ~QVTNCloudSTTService() override;

  // The class-wide handle of the speech-to-text requests; made and freed by the manager.
  static void Initialize();
  static void Release();

 private:
  void Run() override;
};
