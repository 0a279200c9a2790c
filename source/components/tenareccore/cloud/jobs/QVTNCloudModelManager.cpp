/*
 * Keeps the in-memory projects, with their cloud jobs and job requests, in step with each
 * project's store on disk, the request and status services, and the callback. Typically a change
 * is made under the model lock, a copy of the changed project is taken, and the store, callback
 * and service calls then work with the lock released. Queries hand out copies, so callers never
 * hold references into the model. The latest error codes of services, requests and jobs are kept
 * beside the projects under the same lock.
 */
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"

#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/cloud/model/QVTNCloudDataXMLReaderWriter.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestService.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobStatusService.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

using Projects = std::vector<QVTNCloudProject>;

// Returns end() for an unknown guid. The caller must hold the model lock for as long as it uses
// the iterator, because adding or erasing a project invalidates it.
Projects::iterator FindProject(Projects& projects, const QVString& guid) {
  return std::find_if(projects.begin(), projects.end(),
                      [&](const QVTNCloudProject& p) { return p.m_guid == guid; });
}

Projects::const_iterator FindProject(const Projects& projects, const QVString& guid) {
  return std::find_if(projects.begin(), projects.end(),
                      [&](const QVTNCloudProject& p) { return p.m_guid == guid; });
}

// The project changed under the model lock and a copy of it right after the change; an
// unknown guid raises before anything changes.
template <class Change>
QVTNCloudProject ChangeProject(QVTNCloudModel& model, const QVString& guid, Change change) {
  std::lock_guard<QVMutex> lock(model.m_lock);
  const auto project = FindProject(model.m_projects, guid);
  if (project == model.m_projects.end()) QVTN_THROW("kQVErrorInternal");
  // Runs with the lock held, so a change should touch only the project it is given.
  change(*project);
  // The copy is made before the lock is released, so it shows exactly the state after this change,
  // even if another thread changes the project next.
  return *project;
}

std::string UTF8(const QVString& text) { return text.GetUTF8String(); }

std::string TypeText(QVTNCloudJobTypeEnum type) {
  return UTF8(QVTNCloudUtils::CloudJobTypeEnumToString(type));
}

void LogRequest(const char* operation, const QVTNCloudJobRequest& request) {
  QV_LOG("QVTNCloudModelManager::%s guid:%s type:%s requestId:%d", operation,
         UTF8(request.m_projectGuid).c_str(), TypeText(request.m_jobType).c_str(),
         static_cast<int>(request.m_requestId));
}

// The records of the type, in order; kCloudJobTypeNone selects every one.
template <class Record>
std::vector<Record> OfType(const std::vector<Record>& records, QVTNCloudJobTypeEnum type) {
  std::vector<Record> selected;
  for (const Record& record : records) {
    if (type == kCloudJobTypeNone || record.m_jobType == type) selected.push_back(record);
  }
  return selected;
}

// Success is recorded as kCloudErrorNone instead of by removing the entry, so the presence of an
// entry does not by itself mean an error.
bool IsError(int32_t code) { return code != kCloudErrorNone; }

template <class Map, class Key>
bool HasError(const Map& table, const Key& key) {
  // find is used because operator[] would insert an entry; a key never recorded counts as no
  // error.
  const auto it = table.find(key);
  return it != table.end() && IsError(it->second);
}

// A store that does not parse is kept under a name of its own before the project's store is
// written again, so nothing that might still be recovered is overwritten.
void SetAsideUnreadableStore(const QVFile& folder) {
  const QVFile store(folder, QVTNCloudDataXMLReaderWriter::kFileName);
  // The first try uses the plain name, later ones a number: n = 2 gives
  // cloud_data.unreadable-2.xml. Names already taken are skipped, so earlier set-aside stores
  // survive, and after 99 the function gives up.
  for (int n = 1; n < 100; ++n) {
    const QVString name = n == 1 ? QVString(QVTNCloudDataXMLReaderWriter::kUnreadableFileName)
                                 : QVString(("cloud_data.unreadable-" + std::to_string(n) + ".xml").c_str());
    const QVFile aside(folder, name);
    if (aside.Exists()) continue;
    if (QVFileUtil::MoveFile(store.GetPath(), aside.GetPath(), false)) {
      QV_LOG("QVTNCloudModelManager, unreadable store '%s' set aside as '%s'",
             UTF8(store.GetPathString()).c_str(), UTF8(aside.GetPathString()).c_str());
      return;
    }
    // A failed move is not tried again under another name.
    break;
  }
  QV_LOG("QVTNCloudModelManager, cannot set aside the unreadable store '%s'",
         UTF8(store.GetPathString()).c_str());
  // Raising keeps AddOrUpdateCloudProject from going on to write over the store that could not be
  // moved.
  QVTN_THROW("kQVErrorInternal");
}

}  // namespace

QVTNCloudModelManager::QVTNCloudModelManager(IQVCloudCallback& callback,
                                             QVTNCloudJobRequestService& requestService,
                                             QVTNCloudJobStatusService& statusService)
    : m_callback(callback), m_requestService(requestService), m_statusService(statusService) {}

QVTNCloudModelManager::~QVTNCloudModelManager() = default;

std::vector<QVTNCloudProject> QVTNCloudModelManager::GetCloudProjects() const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  return m_model.m_projects;
}

// An unknown guid gives a default-constructed project instead of raising, so callers have to check
// what they get.
QVTNCloudProject QVTNCloudModelManager::GetCloudProjectForGuid(const QVString& guid) const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  const auto project = FindProject(m_model.m_projects, guid);
  return project == m_model.m_projects.end() ? QVTNCloudProject() : *project;
}

// Matches by job id alone and raises if no project holds the job, unlike the lookup by guid.
QVTNCloudProject QVTNCloudModelManager::GetCloudProjectForJob(const QVTNCloudJob& job) const {
  QV_LOG("QVTNCloudModelManager::GetCloudProjectForJob jobId:%s", UTF8(job.m_id).c_str());
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  for (const QVTNCloudProject& project : m_model.m_projects) {
    for (const QVTNCloudJob& stored : project.m_jobs) {
      if (stored.m_id == job.m_id) return project;
    }
  }
  QVTN_THROW("kQVErrorInternal");
}

// An unknown guid gives an empty list, the same as a project without matching jobs.
std::vector<QVTNCloudJob> QVTNCloudModelManager::GetAllCloudJobsForProject(
    const QVString& guid, QVTNCloudJobTypeEnum type) const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  const auto project = FindProject(m_model.m_projects, guid);
  return project == m_model.m_projects.end() ? std::vector<QVTNCloudJob>()
                                             : OfType(project->m_jobs, type);
}

std::vector<QVTNCloudJobRequest> QVTNCloudModelManager::GetAllCloudJobRequestsForProject(
    const QVString& guid, QVTNCloudJobTypeEnum type) const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  const auto project = FindProject(m_model.m_projects, guid);
  return project == m_model.m_projects.end() ? std::vector<QVTNCloudJobRequest>()
                                             : OfType(project->m_jobRequests, type);
}

// Finds direct dependents only, and only within the request's own project. If 5 depends on 4 and 6
// depends on 5, asking for 4 returns 5 but not 6.
std::vector<QVTNCloudJobRequest> QVTNCloudModelManager::GetDependentJobRequests(
    const QVTNCloudJobRequest& request) const {
  QV_LOG("QVTNCloudModelManager::GetDependentJobRequests, reqId:%d",
         static_cast<int>(request.m_requestId));
  std::vector<QVTNCloudJobRequest> dependents;
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  const auto project = FindProject(m_model.m_projects, request.m_projectGuid);
  if (project == m_model.m_projects.end()) return dependents;
  for (const QVTNCloudJobRequest& other : project->m_jobRequests) {
    const auto& ids = other.m_dependsOn;
    if (std::find(ids.begin(), ids.end(), request.m_requestId) != ids.end()) {
      dependents.push_back(other);
    }
  }
  return dependents;
}

// Looks at the three service kinds listed here; errors of single jobs or requests do not count.
bool QVTNCloudModelManager::IsAnyCloudServiceError() const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  return HasError(m_model.m_serviceErrors, kCloudServiceHandshake) ||
         HasError(m_model.m_serviceErrors, 3) ||
         HasError(m_model.m_serviceErrors, kCloudServiceJobStatus);
}

bool QVTNCloudModelManager::IsJobRequestError(uint32_t requestId) const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  return HasError(m_model.m_jobRequestErrors, requestId);
}

bool QVTNCloudModelManager::IsJobError(const QVString& jobId) const {
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  return HasError(m_model.m_jobErrors, jobId);
}

void QVTNCloudModelManager::AddOrUpdateCloudProject(const QVTNCloudProject& given) {
  QV_LOG("QVTNCloudModelManager::AddOrUpdateCloudProject guid:%s name:%s",
         UTF8(given.m_guid).c_str(), UTF8(given.m_name).c_str());
  // Held to the end of the method, so two callers cannot both find a project unknown and open it
  // twice. The model lock is taken only briefly inside it, which leaves queries free during file
  // access. The callbacks and the requeueing run with this lock still held.
  std::lock_guard<QVMutex> managerLock(m_managerLock);
  QVTNCloudProject project = given;
  bool known = false;
  {
    std::lock_guard<QVMutex> lock(m_model.m_lock);
    // Remembered for the steps before the insertion; the later ones go by added.
    known = FindProject(m_model.m_projects, project.m_guid) != m_model.m_projects.end();
  }
  if (!known && project.m_jobs.empty() && project.m_jobRequests.empty() &&
      !project.m_path.IsEmpty()) {
    // A project being opened comes with empty lists: keep what its store holds.
    try {
      ReadCloudData(QVFile(project.m_path), project);
    } catch (const QVTNException&) {
      // This must happen before WriteCloudData below writes the store again. If it raises, the
      // project is not added.
      SetAsideUnreadableStore(QVFile(project.m_path));
      project.m_jobs.clear();
      project.m_jobRequests.clear();
    }
  }
  // A project new to the model brings stored requests that nothing has queued: they are
  // queued again below as at start-up, and the store keeps them until then.
  const QVTNCloudProject stored = project;
  // The model starts without the requests while the copy in stored keeps them. If the store lists
  // request 12, the model gets none, the file still lists 12, and 12 is then handed to
  // RequeueStoredRequests.
  if (!known) project.m_jobRequests.clear();
  bool added = false;
  {
    std::lock_guard<QVMutex> lock(m_model.m_lock);
    // Looked up again because the lock was released meanwhile and DeleteCloudProject does not take
    // m_managerLock, so the earlier answer may be out of date.
    const auto existing = FindProject(m_model.m_projects, project.m_guid);
    if (existing == m_model.m_projects.end()) {
      m_model.m_projects.push_back(project);
      added = true;
    } else {
      *existing = project;
    }
  }
  WriteCloudData(added ? stored : project);
  // For an update the work ends here: neither jobs nor requests are handed to the services again.
  if (!added) {
    m_callback.OnCloudProjectUpdated(project);
    return;
  }
  m_callback.OnCloudProjectAdded(project);
  for (const QVTNCloudJob& job : project.m_jobs) {
    // Completed jobs have nothing left to follow; the others are handed back to the status
    // service.
    if (job.m_status != kCloudJobStatusCompleted) m_statusService.AddCloudJob(job);
  }
  if (stored.m_jobRequests.empty()) return;
  // A request stored in this project's cloud data is this project's, whatever guid it was
  // made under (a project saved before it was first opened here gets its guid anew): queued
  // under a guid the model does not know, it would fail the whole open.
  std::vector<QVTNCloudJobRequest> requests = stored.m_jobRequests;
  for (QVTNCloudJobRequest& request : requests) request.m_projectGuid = project.m_guid;
  m_requestService.RequeueStoredRequests(requests);
}

// Removes the project from the model and the services but does not write its store. The jobs come
// from the project passed in, not from the model's record, so the caller should pass a current
// copy.
void QVTNCloudModelManager::DeleteCloudProject(const QVTNCloudProject& project,
                                               bool deleteRequests) {
  QV_LOG("QVTNCloudModelManager::DeleteCloudProject guid:%s name:%s",
         UTF8(project.m_guid).c_str(), UTF8(project.m_name).c_str());
  for (const QVTNCloudJob& job : project.m_jobs) m_statusService.DeleteCloudJob(job);
  // Requests go while the project is still in the model, because changing a request raises once
  // its guid is unknown.
  if (deleteRequests) {
    m_requestService.DeleteJobRequestsForProject(project.m_guid, kCloudJobTypeNone,
                                                 kCloudJobRequestStatusAny);
  }
  {
    std::lock_guard<QVMutex> lock(m_model.m_lock);
    const auto existing = FindProject(m_model.m_projects, project.m_guid);
    // A project already gone is accepted, and the callback is still made.
    if (existing != m_model.m_projects.end()) m_model.m_projects.erase(existing);
  }
  m_callback.OnCloudProjectDeleted(project);
}

// Turns a request into a job that the status service follows, under the given job id. The job
// keeps the request's id and starts in the queue with progress 0.
void QVTNCloudModelManager::AddCloudJobFromJobRequest(const QVString& jobId,
                                                      const QVTNCloudJobRequest& request) {
  QV_LOG("QVTNCloudModelManager::AddCloudJobFromJobRequest guid:%s jobId:%s type:%s requestId:%d",
         UTF8(request.m_projectGuid).c_str(), UTF8(jobId).c_str(),
         TypeText(request.m_jobType).c_str(), static_cast<int>(request.m_requestId));
  // An upload is never followed as a job.
  if (request.m_jobType == kCloudJobTypeUpload) QVTN_THROW("kQVErrorInternal");
  QVTNCloudJob job;
  job.m_id = jobId;
  job.m_jobRequestId = request.m_requestId;
  job.m_status = kCloudJobStatusInQueue;
  job.m_jobType = request.m_jobType;
  job.m_progress = 0;
  const QVTNCloudProject project = ChangeProject(
      m_model, request.m_projectGuid, [&](QVTNCloudProject& p) { p.m_jobs.push_back(job); });
  WriteCloudData(project);
  m_callback.OnCloudProjectUpdated(project);
  // Comes last, so the job is already in the model when a status update for it arrives;
  // UpdateCloudJobInCloudProjects ignores ids it cannot find.
  m_statusService.AddCloudJob(job);
}

// Returns true only if a stored job with this id was found and differed. False therefore covers
// both an unknown and an unchanged job, and in neither case is the store written or the callback
// made.
bool QVTNCloudModelManager::UpdateCloudJobInCloudProjects(const QVTNCloudJob& job) {
  QV_LOG("QVTNCloudModelManager::UpdateCloudJobInCloudProjects jobId:%s", UTF8(job.m_id).c_str());
  QVTNCloudProject changed;
  bool found = false;
  {
    std::lock_guard<QVMutex> lock(m_model.m_lock);
    for (QVTNCloudProject& project : m_model.m_projects) {
      for (QVTNCloudJob& stored : project.m_jobs) {
        if (stored.m_id != job.m_id) continue;
        // The request id, captions and error message id travel with a change but are none.
        const bool differs = stored.m_status != job.m_status ||
                             stored.m_jobType != job.m_jobType || stored.m_result != job.m_result ||
                             stored.m_progress != job.m_progress ||
                             stored.m_dropboxURL != job.m_dropboxURL ||
                             stored.m_youtubeURL != job.m_youtubeURL;
        if (!differs) continue;
        // Replaces the whole record, including the fields not compared. Progress going from 40 to
        // 55 also brings in new captions, while captions that change alone are not taken over.
        stored = job;
        // Copied after the replacement, so the store gets the new job.
        changed = project;
        found = true;
        break;
      }
      // The inner break leaves only the job loop; this one ends the search through the projects.
      if (found) break;
    }
  }
  if (!found) return false;
  WriteCloudData(changed);
  m_callback.OnCloudJobUpdated(job);
  return true;
}

void QVTNCloudModelManager::DeleteCloudJob(const QVTNCloudJob& job) {
  QV_LOG("QVTNCloudModelManager::DeleteCloudJob jobId:%s", UTF8(job.m_id).c_str());
  // Raises for a job the model does not hold, before the status service is touched.
  const QVString guid = GetCloudProjectForJob(job).m_guid;
  m_statusService.DeleteCloudJob(job);
  const QVTNCloudProject project = ChangeProject(m_model, guid, [&](QVTNCloudProject& p) {
    const auto it = std::find_if(p.m_jobs.begin(), p.m_jobs.end(),
                                 [&](const QVTNCloudJob& j) { return j.m_id == job.m_id; });
    // The job may have vanished since the lookup above, as the lock was released in between; then
    // the list stays as it is.
    if (it != p.m_jobs.end()) p.m_jobs.erase(it);
  });
  WriteCloudData(project);
  m_callback.OnCloudJobDeleted(job);
}

void QVTNCloudModelManager::AddCloudJobRequest(const QVTNCloudJobRequest& request) {
  LogRequest("AddCloudJobRequest", request);
  const QVTNCloudProject project = ChangeProject(
      m_model, request.m_projectGuid, [&](QVTNCloudProject& p) { p.m_jobRequests.push_back(request); });
  WriteCloudData(project);
  m_callback.OnCloudProjectUpdated(project);
  // The request is queued only once it is in the model and the store, so a worker taking it at
  // once can already update or delete it there.
  m_requestService.PushRequest(request);
}

// An id not found in the project leaves the list unchanged, but the store, the callback and the
// queue are still served. An unknown project raises first.
void QVTNCloudModelManager::UpdateCloudJobRequest(const QVTNCloudJobRequest& request) {
  LogRequest("UpdateCloudJobRequest", request);
  const QVTNCloudProject project =
      ChangeProject(m_model, request.m_projectGuid, [&](QVTNCloudProject& p) {
        for (QVTNCloudJobRequest& stored : p.m_jobRequests) {
          if (stored.m_requestId == request.m_requestId) {
            stored = request;
            break;
          }
        }
      });
  WriteCloudData(project);
  m_callback.OnCloudProjectUpdated(project);
  m_requestService.UpdateRequest(request);
}

void QVTNCloudModelManager::DeleteCloudJobRequest(const QVTNCloudJobRequest& request) {
  LogRequest("DeleteJobRequest", request);
  const QVTNCloudProject project =
      ChangeProject(m_model, request.m_projectGuid, [&](QVTNCloudProject& p) {
        const auto it = std::find_if(
            p.m_jobRequests.begin(), p.m_jobRequests.end(),
            [&](const QVTNCloudJobRequest& r) { return r.m_requestId == request.m_requestId; });
        if (it != p.m_jobRequests.end()) p.m_jobRequests.erase(it);
      });
  WriteCloudData(project);
  // A request missing from the model's list is tolerated, but one missing from the queue raises.
  // The model and store are already changed by then, and the callback is not made.
  if (!m_requestService.PopRequest(request)) QVTN_THROW("kQVErrorInternal");
  m_callback.OnCloudProjectUpdated(project);
}

// Clears the lists in memory only: the stores on disk keep their requests, the queue is not
// touched and no callback is made.
void QVTNCloudModelManager::ClearAllCloudJobRequests() {
  QV_LOG("QVTNCloudModelManager::ClearAllJobRequests");
  std::lock_guard<QVMutex> lock(m_model.m_lock);
  for (QVTNCloudProject& project : m_model.m_projects) project.m_jobRequests.clear();
}

void QVTNCloudModelManager::ReadCloudData(const QVFile& projectFolder, QVTNCloudProject& project) {
  QVTNCloudDataXMLReaderWriter store(projectFolder);
  store.Read();
  // Both lists are replaced only after Read has returned, so if it raises, the project keeps what
  // it had. Moving is fine because the reader is local and is dropped right after.
  project.m_jobs = std::move(store.Jobs());
  project.m_jobRequests = std::move(store.JobRequests());
}

// Writes from the lists of the project passed in, so it needs a complete copy with its path set,
// not one holding just the changed entries.
void QVTNCloudModelManager::WriteCloudData(const QVTNCloudProject& project) {
  QVTNCloudDataXMLReaderWriter store(QVFile(project.m_path), project.m_jobs, project.m_jobRequests);
  store.Write();
}

void QVTNCloudModelManager::AddCloudError(const QVTNCloudError& error) {
  {
    std::lock_guard<QVMutex> lock(m_model.m_lock);
    // The first kind that is set decides the table: service before request, request before job.
    // Each table keeps one code per key, so a new code replaces the old one.
    if (error.m_serviceKind != kCloudServiceNone) {
      m_model.m_serviceErrors[error.m_serviceKind] = error.m_errorCode;
    } else if (error.m_jobRequest.m_jobType != kCloudJobTypeNone) {
      m_model.m_jobRequestErrors[error.m_jobRequest.m_requestId] = error.m_errorCode;
    } else if (error.m_job.m_jobType != kCloudJobTypeNone) {
      m_model.m_jobErrors[error.m_job.m_id] = error.m_errorCode;
    }
  }
  // Called after the lock is released, so the receiver can query the model. An error that fits
  // none of the three kinds is not stored but is still reported here.
  m_callback.OnCloudError(error);
}
