// How the job-request service makes the job service of a request: by the request's type,
// an upload, publish or speech-to-text service. The job-request service owns what it gets;
// tests put scripted services in place through SetJobServiceFactoryForTesting.
#pragma once

#include "TenarecCoreExport.h"

#include <functional>
#include <memory>

class IQVCustomExceptionHandler;
class IQVTNCloudJobService;
class QVTNCloudJobRequest;
class QVTNCloudModelManager;
class QVTNCloudParams;

using QVTNCloudJobServiceFactory = std::function<std::unique_ptr<IQVTNCloudJobService>(
    const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
    const QVTNCloudJobRequest& request, QVTNCloudModelManager& modelManager)>;

// The system's job services: the one for the request's type, null for a type without one.
TENARECCORE_EXPORT std::unique_ptr<IQVTNCloudJobService> QVTNCreateCloudJobService(
    const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
    const QVTNCloudJobRequest& request, QVTNCloudModelManager& modelManager);
