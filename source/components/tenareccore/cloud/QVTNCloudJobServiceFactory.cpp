/*
 * Picks a cloud job service by the request's job type. Each branch of the switch gives a null
 * pointer, so a caller must test the result before using it and treat null as "no service for this
 * job".
 */
#include "tenareccore/QVTNCloudJobServiceFactory.h"

#include "tenareccore/IQVTNCloudJobService.h"
#include "tenareccore/QVTNCloudJobRequest.h"

std::unique_ptr<IQVTNCloudJobService> QVTNCreateCloudJobService(const QVTNCloudParams&,
                                                                IQVCustomExceptionHandler&,
                                                                const QVTNCloudJobRequest& request,
                                                                QVTNCloudModelManager&) {
  // The upload, publish and speech-to-text services join here as they are built.
  switch (request.m_jobType) {
    case kCloudJobTypeUpload:
    case kCloudJobTypePublish:
    case kCloudJobTypeSTT:
    default:
      return nullptr;
  }
}
