// A cloud service that works on one job request (upload, publish, speech-to-text); the
// job-request service creates (QVTNCloudJobServiceFactory.h), starts, polls and deletes
// it. Made from (const QVTNCloudParams&, IQVCustomExceptionHandler&, const
// QVTNCloudJobRequest&, QVTNCloudModelManager&); restarted with StartService after a
// failure; its success means the request is settled.
#pragma once

#include "tenareccore/cloud/model/IQVTNCloudService.h"

class QVString;
class QVTNCloudJobRequest;

class IQVTNCloudJobService : public IQVTNCloudService {
 public:
  // The service's own copy of its request, taken when it was made.
  virtual const QVTNCloudJobRequest& GetJobRequest() const = 0;
  // The cloud job id the finished service obtained (an upload: the project guid).
  virtual const QVString& GetJobId() const = 0;
  // An upload: true once it has sent the project's caption texts and audio, so a caption
  // run waiting for it may start before the rest is uploaded. Other services never do.
  virtual bool IsAudioUploaded() const { return false; }
};
