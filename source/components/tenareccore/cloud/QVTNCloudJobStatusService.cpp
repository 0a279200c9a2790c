/*
 * Keeps the list of followed cloud jobs behind one lock and gives readers a copy of it.
 */
#include "tenareccore/QVTNCloudJobStatusService.h"

#include <algorithm>
#include <mutex>

QVTNCloudJobStatusService::QVTNCloudJobStatusService() = default;
QVTNCloudJobStatusService::~QVTNCloudJobStatusService() = default;

void QVTNCloudJobStatusService::FollowJob(const QVTNCloudJob& job) {
  std::lock_guard<QVMutex> lock(m_listLock);
  // Duplicates are not checked: a job followed twice is listed twice.
  m_followedJobs.push_back(job);
}

void QVTNCloudJobStatusService::DeleteCloudJob(const QVTNCloudJob& job) {
  std::lock_guard<QVMutex> lock(m_listLock);
  const auto it = std::find_if(m_followedJobs.begin(), m_followedJobs.end(),
                               [&](const QVTNCloudJob& j) { return j.m_id == job.m_id; });
  // Jobs match by id alone; the first match goes, and an unknown job is ignored.
  if (it != m_followedJobs.end()) m_followedJobs.erase(it);
}

std::vector<QVTNCloudJob> QVTNCloudJobStatusService::GetFollowedJobs() const {
  std::lock_guard<QVMutex> lock(m_listLock);
  return m_followedJobs;
}
