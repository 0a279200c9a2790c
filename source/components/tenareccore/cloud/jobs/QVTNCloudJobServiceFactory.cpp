/*
 * Maps a request's type to the job service that carries it out, passing all four arguments on
 * unchanged.
 */
#include "tenareccore/cloud/jobs/QVTNCloudJobServiceFactory.h"

#include "tenareccore/cloud/jobs/IQVTNCloudJobService.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/jobs/QVTNCloudPublishService.h"
#include "tenareccore/cloud/jobs/QVTNCloudSTTService.h"
#include "tenareccore/cloud/jobs/QVTNCloudUploadService.h"

std::unique_ptr<IQVTNCloudJobService> QVTNCreateCloudJobService(
    const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
    const QVTNCloudJobRequest& request, QVTNCloudModelManager& modelManager) {
  switch (request.m_jobType) {
    case kCloudJobTypeUpload:
      return std::make_unique<QVTNCloudUploadService>(params, handler, request, modelManager);
    case kCloudJobTypePublish:
      return std::make_unique<QVTNCloudPublishService>(params, handler, request, modelManager);
    case kCloudJobTypeSTT:
      return std::make_unique<QVTNCloudSTTService>(params, handler, request, modelManager);
    // Null tells the caller that no service handles this type; the job-request service then logs
    // it and leaves the request "not started". The caller owns any service returned.
    default:
      return nullptr;
  }
}
