// The cloud manager's request operations: the UI's asks to upload, publish and caption a
// project, and the loading of the project folders the cloud services know.
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"

#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/cloud/model/QVTNCloudPublishRequestData.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <set>
#include <string>

namespace {

// The project's manifest and its two video manifests: what a publish or a caption run
// needs as it was when asked for, whatever the user edits afterwards.
const char* const kRequestManifests[] = {"tnmanifest.xml", "presenter_video.xml",
                                         "presentation_video.xml"};

// All three or none: a request that cannot be made leaves no copies behind.
void CopyManifestsToJobRequestCache(const QVFile& folder, uint32_t requestId) {
  // All files are checked before the first copy is made, so a missing one raises with nothing to
  // clean up.
  for (const char* name : kRequestManifests) {
    if (QVFile(folder, name).Exists()) continue;
    QV_LOG("QVTNCloudManagerService, '%s' has no %s to send",
           folder.GetPathString().GetUTF8String().c_str(), name);
    QVTN_THROW("kQVErrorInternal");
  }
  std::vector<QVFile> copied;
  for (const char* name : kRequestManifests) {
    if (QVTNCloudUtils::CopyFileToJobRequestCache(folder, name, requestId)) {
      // This path must match where CopyFileToJobRequestCache puts the copy, because the cleanup
      // below deletes by it. For request 7 the first one is job_requests/7_tnmanifest.xml in the
      // project folder.
      copied.push_back(QVFile(QVFile(folder, "job_requests"),
                              QVString((std::to_string(requestId) + "_" + name).c_str())));
      continue;
    }
    QV_LOG("QVTNCloudManagerService, cannot copy %s of '%s' to the job-request cache", name,
           folder.GetPathString().GetUTF8String().c_str());
    // Holds just the copies that succeeded before this one: if the third file fails, the first two
    // are deleted.
    for (const QVFile& copy : copied) QVFileUtil::DeleteFile(copy.GetPath());
    QVTN_THROW("kQVErrorInternal");
  }
}

// Fills in what the request types have in common; publish and caption data are added by the
// caller. The id comes in as a parameter because those callers need it earlier, to name the cached
// manifest copies.
QVTNCloudJobRequest NewRequest(const QVString& guid, const QVFile& folder,
                               QVTNCloudJobTypeEnum type, std::vector<uint32_t> dependsOn,
                               uint32_t requestId) {
  QVTNCloudJobRequest request;
  request.m_projectFolder = folder;
  request.m_projectGuid = guid;
  request.m_jobType = type;
  request.m_status = kCloudJobRequestStatusNotStarted;
  request.m_dependsOn = std::move(dependsOn);
  request.m_requestId = requestId;
  return request;
}

// Newest first (sort key descending), then by guid; one record per pair.
struct LoadOrder {
  // Two projects equal in both key and guid compare as the same, so the set keeps the one inserted
  // first. With sort keys 10, 30 and 20 the order is 30, 20, 10.
  bool operator()(const QVTNCloudProject& a, const QVTNCloudProject& b) const {
    if (a.m_sortKey != b.m_sortKey) return a.m_sortKey > b.m_sortKey;
    return a.m_guid.GetUTF8String() < b.m_guid.GetUTF8String();
  }
};

}  // namespace

// Reuses a waiting upload if there is one, and otherwise adds a request that depends on the
// uploads already started. With upload 4 started and none waiting, the new request, say 5, depends
// on 4; asking again before 5 starts returns 5.
uint32_t QVTNCloudManagerService::UploadRequest(const QVString& projectGuid,
                                                const QVString& projectName,
                                                const QVFile& projectFolder) {
  QV_LOG("QVTNCloudManagerService::UploadRequest guid:%s name:%s",
         projectGuid.GetUTF8String().c_str(), projectName.GetUTF8String().c_str());
  std::vector<uint32_t> running;
  for (const QVTNCloudJobRequest& queued :
       m_jobRequestService.GetAllJobRequestsOfType(kCloudJobTypeUpload, projectGuid)) {
    // An upload not started yet will send the project as it is when it runs.
    if (queued.m_status == kCloudJobRequestStatusNotStarted) return queued.m_requestId;
    // A started upload may have passed over the latest edits, so it is not reused but becomes a
    // dependency of the new one.
    if (queued.m_status == kCloudJobRequestStatusStarted) running.push_back(queued.m_requestId);
  }
  const QVTNCloudJobRequest request =
      NewRequest(projectGuid, projectFolder, kCloudJobTypeUpload, running,
                 QVTNCloudJobRequest::TakeNextRequestId());
  // Raises if the model does not know the guid, so the project has to be added before anything is
  // requested for it.
  m_modelManager.AddCloudJobRequest(request);
  return request.m_requestId;
}

// Unlike an upload, each publish gets a request of its own with its own copies of the manifests,
// so two asks in a row can carry different states of the project.
uint32_t QVTNCloudManagerService::PublishRequest(const QVString& projectGuid,
                                                 const QVString& projectName,
                                                 const QVFile& projectFolder,
                                                 const std::vector<uint32_t>& dependsOn,
                                                 const QVTNCloudPublishRequestData& publishData) {
  QV_LOG("QVTNCloudManagerService::PublishRequest guid:%s name:%s",
         projectGuid.GetUTF8String().c_str(), projectName.GetUTF8String().c_str());
  const uint32_t requestId = QVTNCloudJobRequest::TakeNextRequestId();
  // The copies are made before the request is queued, so a worker that picks it up finds its files
  // in place. The id is taken first because it is part of their names.
  CopyManifestsToJobRequestCache(projectFolder, requestId);
  // A project without captions publishes without them.
  QVTNCloudUtils::CopyFileToJobRequestCache(projectFolder, "ClosedCaption.txt", requestId);
  QVTNCloudJobRequest request =
      NewRequest(projectGuid, projectFolder, kCloudJobTypePublish, dependsOn, requestId);
  request.m_publishData = publishData;
  m_modelManager.AddCloudJobRequest(request);
  return requestId;
}

uint32_t QVTNCloudManagerService::STTRequest(const QVString& projectGuid,
                                             const QVFile& projectFolder,
                                             const std::vector<uint32_t>& dependsOn,
                                             const QVTNCloudSTTRequestData& sttData) {
  QV_LOG("QVTNCloudManagerService::STTRequest guid:%s path:%s",
         projectGuid.GetUTF8String().c_str(), projectFolder.GetPathString().GetUTF8String().c_str());
  // A new caption request replaces those still waiting for the same project.
  m_jobRequestService.DeleteJobRequestsForProject(projectGuid, kCloudJobTypeSTT,
                                                  kCloudJobRequestStatusNotStarted);
  std::vector<uint32_t> after = dependsOn;
  for (const QVTNCloudJobRequest& queued :
       m_jobRequestService.GetAllJobRequestsOfType(kCloudJobTypeSTT, projectGuid)) {
    // A started caption request is not deleted, so the new one is made to depend on it, in
    // addition to the caller's own dependencies.
    if (queued.m_status == kCloudJobRequestStatusStarted) after.push_back(queued.m_requestId);
  }
  // The loop runs over a copy of the job list, so deleting from the model inside it does not
  // disturb the iteration.
  for (const QVTNCloudJob& job : m_modelManager.GetAllCloudJobsForProject(projectGuid, kCloudJobTypeSTT)) {
    m_modelManager.DeleteCloudJob(job);
  }
  const uint32_t requestId = QVTNCloudJobRequest::TakeNextRequestId();
  CopyManifestsToJobRequestCache(projectFolder, requestId);
  QVTNCloudJobRequest request =
      NewRequest(projectGuid, projectFolder, kCloudJobTypeSTT, after, requestId);
  request.m_sttData = sttData;
  m_modelManager.AddCloudJobRequest(request);
  return requestId;
}

// Works in two passes: the folders are first read into a sorted set, then handed to the model
// newest first, so the order of the folder listing does not matter.
void QVTNCloudManagerService::LoadProjects(const QVFile& folder) {
  QV_LOG("QVTNCloudManagerService::LoadProjects path:%s",
         folder.GetPathString().GetUTF8String().c_str());
  std::set<QVTNCloudProject, LoadOrder> projects;
  for (const QVString& path : QVFileUtil::GetFileNamesInFolderAtPath(folder.GetPath(), true, true)) {
    const QVFile entry(path);
    const std::string name = entry.GetPath().GetFileName().GetUTF8String();
    // Skips entries whose name starts with a dot.
    if (name.empty() || name[0] == '.') continue;
    // A project is a folder; a file beside the projects is no reason to stop loading.
    if (!entry.IsDirectory()) {
      QV_LOG("QVTNCloudManagerService::LoadProjects, skipping '%s': not a folder",
             path.GetUTF8String().c_str());
      continue;
    }
    // An exception while reading one project is logged and leaves out that project alone.
    try {
      QVTNCloudProject project;
      QVTNUtils::GetCloudProject(entry, project);
      // The model finds projects by guid, so one without a guid could not be addressed later.
      if (project.m_guid.IsEmpty()) continue;
      // Fills the job and request lists now; AddOrUpdateCloudProject reads the store itself only
      // when both lists arrive empty.
      QVTNCloudModelManager::ReadCloudData(entry, project);
      projects.insert(project);
    } catch (...) {
      QV_LOG("QVTNCloudProjectUpdater, Error opening project with path %s.",
             path.GetUTF8String().c_str());
    }
  }
  for (const QVTNCloudProject& project : projects) {
    try {
      // Stored requests are queued again inside this call, so a failure there is also confined to
      // the one project.
      m_modelManager.AddOrUpdateCloudProject(project);
    } catch (...) {
      QV_LOG("QVTNCloudProjectUpdater, Error opening project with path %s.",
             project.m_path.GetUTF8String().c_str());
    }
  }
}
