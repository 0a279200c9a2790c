// The one way into the cloud model. Each change is made in the model, written to the
// project's store file "cloud_data.xml", announced through IQVCloudCallback, and only then
// handed to the job-request or job-status service. Embedded in QVTNCloudManagerService;
// callable from any thread. Refusals raise "kQVErrorInternal".
#pragma once

#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudModel.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVMutex.h"
#include "QVString.h"

#include <cstdint>
#include <vector>

class IQVCloudCallback;
class QVTNCloudJobRequestService;
class QVTNCloudJobStatusService;

class TENARECCORE_EXPORT QVTNCloudModelManager {
 public:
  QVTNCloudModelManager(IQVCloudCallback& callback, QVTNCloudJobRequestService& requestService,
                        QVTNCloudJobStatusService& statusService);
  virtual ~QVTNCloudModelManager();
  QVTNCloudModelManager(const QVTNCloudModelManager&) = delete;
  QVTNCloudModelManager& operator=(const QVTNCloudModelManager&) = delete;

  // Queries: copies, taken under the model lock. Lookups take the first match in list order
  // (exact, case-sensitive guid or job id).
  std::vector<QVTNCloudProject> GetCloudProjects() const;
  // A default record (empty guid) when no project has the guid.
  QVTNCloudProject GetCloudProjectForGuid(const QVString& guid) const;
  // The project holding a job with that id; none raises.
  QVTNCloudProject GetCloudProjectForJob(const QVTNCloudJob& job) const;
  // The project's jobs / requests of the type, in order; kCloudJobTypeNone selects all.
  std::vector<QVTNCloudJob> GetAllCloudJobsForProject(const QVString& guid,
                                                      QVTNCloudJobTypeEnum type) const;
  std::vector<QVTNCloudJobRequest> GetAllCloudJobRequestsForProject(
      const QVString& guid, QVTNCloudJobTypeEnum type) const;
  // The requests of the request's project that depend on its id.
  std::vector<QVTNCloudJobRequest> GetDependentJobRequests(const QVTNCloudJobRequest& request) const;
  bool IsAnyCloudServiceError() const;
  bool IsJobRequestError(uint32_t requestId) const;
  bool IsJobError(const QVString& jobId) const;

  // Appends the project, or replaces every member of the known project with its guid, then
  // writes its store and announces it; a new project's uncompleted jobs are then followed.
  // A project new to the model that comes with no jobs and no requests (a project being
  // opened) first takes what its folder's store holds, so opening never erases stored
  // work; a store that does not parse is set aside as "cloud_data.unreadable.xml" first.
  // The requests a new project brings are queued again by the job-request service's
  // start-up rules (a fresh upload first). One call at a time.
  void AddOrUpdateCloudProject(const QVTNCloudProject& project);
  // Stops following the record's jobs, deletes the project's queued requests when asked,
  // removes the project and announces it. The store file stays.
  void DeleteCloudProject(const QVTNCloudProject& project, bool deleteRequests);

  // A job {id, request id, in queue, the request's type, progress 0} for an accepted publish
  // or speech-to-text request; an upload request or an unknown project raises.
  void AddCloudJobFromJobRequest(const QVString& jobId, const QVTNCloudJobRequest& request);
  // Replaces the first stored job with that id that differs in status, type, result,
  // progress or either URL; false (nothing done) when there is none.
  bool UpdateCloudJobInCloudProjects(const QVTNCloudJob& job);
  void DeleteCloudJob(const QVTNCloudJob& job);

  void AddCloudJobRequest(const QVTNCloudJobRequest& request);
  void UpdateCloudJobRequest(const QVTNCloudJobRequest& request);
  // Raises after the store is written when the request was not queued.
  void DeleteCloudJobRequest(const QVTNCloudJobRequest& request);
  // Empties every project's request list; no store written, nothing announced.
  void ClearAllCloudJobRequests();

  // The folder's store into the record's two lists / the record's lists into the store of
  // the folder its path names.
  static void ReadCloudData(const QVFile& projectFolder, QVTNCloudProject& project);
  static void WriteCloudData(const QVTNCloudProject& project);

  // Files the error by service kind, else by request, else by job; then OnCloudError.
  void AddCloudError(const QVTNCloudError& error);

 private:
  IQVCloudCallback& m_callback;
  QVTNCloudJobRequestService& m_requestService;
  QVTNCloudJobStatusService& m_statusService;
  QVTNCloudModel m_model;
  QVMutex m_managerLock;  // one AddOrUpdateCloudProject at a time, store and callbacks included
};
