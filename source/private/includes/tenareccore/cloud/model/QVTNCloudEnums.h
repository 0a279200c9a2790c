// Kinds and states of cloud jobs and job requests. The values are fixed: they are stored in
// the cloud store and their texts travel in the cloud service's replies.
#pragma once

enum QVTNCloudJobTypeEnum : int {
  kCloudJobTypeUpload = 0,
  kCloudJobTypePublish = 1,
  kCloudJobTypeSTT = 2,
  kCloudJobTypeNone = 3,  // default of records; marks the wake-up entries of the request queue
};

enum QVTNCloudJobStatusEnum : int {
  kCloudJobStatusInQueue = 0,
  kCloudJobStatusInProgress = 1,
  kCloudJobStatusCompleted = 2,
  kCloudJobStatusNone = 3,  // default of records
};

enum QVTNCloudJobRequestStatusEnum : int {
  kCloudJobRequestStatusNotStarted = 0,
  kCloudJobRequestStatusStarted = 1,  // a job service works on it
  kCloudJobRequestStatusAny = 2,      // filter value only
};

// What a cloud error is about.
enum QVTNCloudErrorCode : int {
  kCloudErrorNone = 0,  // recording it clears an earlier error
  kCloudErrorFailed = 1,
  kCloudErrorHTTPFailed = 2,
  kCloudErrorResultNotSuccess = 3,
  kCloudErrorHandshakeNeeded = 4,
};

enum QVTNCloudServiceKind : int {
  kCloudServiceNone = 0,  // the error is about a request or a job
  kCloudServiceHandshake = 1,
  kCloudServiceJobStatus = 2,
};
