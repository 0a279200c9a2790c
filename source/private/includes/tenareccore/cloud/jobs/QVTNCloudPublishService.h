// The job service of a publish request: uploads the request's cached manifests and caption
// file, then asks the cloud service to publish the project with the request's options and
// keeps the cloud job id it answers with. Outcomes are error records in the cloud model.
#pragma once

#include "tenareccore/cloud/jobs/QVTNCloudJobServiceBase.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNCloudPublishService : public QVTNCloudJobServiceBase {
 public:
  QVTNCloudPublishService(const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
                          const QVTNCloudJobRequest& request, QVTNCloudModelManager& model);
  ~QVTNCloudPublishService() override;

  // The class-wide handle of the publish requests; made and freed by the cloud manager.
  static void Initialize();
  static void Release();

 private:
  void Run() override;
};
