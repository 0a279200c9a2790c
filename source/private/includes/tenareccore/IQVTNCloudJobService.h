// A cloud service that works on one job request (upload, publish, speech-to-text); the
// job-request service creates, starts, polls and deletes it.
#pragma once

#include "IQVTNCloudService.h"

class QVString;
class QVTNCloudJobRequest;

class IQVTNCloudJobService : public IQVTNCloudService {
 public:
  // The service's own copy of its request, taken when it was made.
  virtual const QVTNCloudJobRequest& GetJobRequest() const = 0;
  // The cloud job id the finished service obtained (an upload: the project guid).
  virtual const QVString& GetJobId() const = 0;
};
