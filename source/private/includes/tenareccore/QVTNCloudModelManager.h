// The cloud services' record of the projects they know, and the one way to change it: each
// change is made in the model, written to the project's store file "cloud_data.xml" and
// then announced through IQVCloudCallback, in that order. Embedded in
// QVTNCloudManagerService; callable from any thread.
#pragma once

#include "QVTNCloudProject.h"
#include "TenarecCoreExport.h"

#include "QVMutex.h"
#include "QVString.h"

#include <vector>

class IQVCloudCallback;

class TENARECCORE_EXPORT QVTNCloudModelManager {
 public:
  explicit QVTNCloudModelManager(IQVCloudCallback& callback);
  virtual ~QVTNCloudModelManager();
  QVTNCloudModelManager(const QVTNCloudModelManager&) = delete;
  QVTNCloudModelManager& operator=(const QVTNCloudModelManager&) = delete;

  // A copy of the first known project with exactly this guid; a default record (empty
  // guid and path) when there is none.
  QVTNCloudProject GetCloudProjectForGuid(const QVString& guid) const;

  // Appends the project, or replaces every member of the known project with its guid;
  // writes its "cloud_data.xml"; then OnCloudProjectAdded for a new project,
  // OnCloudProjectUpdated for a known one. Concurrent calls run one after the other.
  void AddOrUpdateCloudProject(const QVTNCloudProject& project);

  // Replaces "cloud_data.xml" in the folder the record's path names by the record's jobs
  // and job requests: root "jobs", one "job" element per job, then one "jobRequest" per
  // request, attributes only. A file that cannot be written is logged, not raised: the
  // model stays as it was changed and the next change writes the file again.
  static void WriteCloudData(const QVTNCloudProject& project);

 private:
  IQVCloudCallback& m_callback;
  mutable QVMutex m_modelLock;  // the project list
  std::vector<QVTNCloudProject> m_projects;  // in the order they were added
  QVMutex m_managerLock;  // one AddOrUpdateCloudProject at a time, store and callback included
};
