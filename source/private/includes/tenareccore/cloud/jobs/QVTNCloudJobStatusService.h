// Follows the cloud jobs this client started until they complete: on its own thread, once
// every poll interval, one POST to the cloud service's /jobstatus names every followed job;
// the answers go into the cloud model, which stores them and tells the UI. Failures become
// error records; a missing or expired handshake asks the manager for a new one. Lives
// inside QVTNCloudManagerService; the cloud model hands it the jobs to follow.
#pragma once

#include "tenareccore/cloud/model/IQVTNCloudService.h"
#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/model/QVTNCloudThreadCallbackReceiver.h"
#include "tenareccore/base/QVTNWorkerThread.h"
#include "TenarecCoreExport.h"

#include "QVCondition.h"
#include "QVMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class IQVCloudCallback;
class IQVCustomExceptionHandler;
class QVTNCloudModelManager;
class QVTNCloudParams;
typedef void CURL;  // libcurl's easy handle, as libcurl declares it

class TENARECCORE_EXPORT QVTNCloudJobStatusService : public IQVTNCloudService {
 public:
  QVTNCloudJobStatusService(const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
                            IQVCloudCallback& callback, QVTNCloudModelManager& modelManager);
  ~QVTNCloudJobStatusService() override;
  QVTNCloudJobStatusService(const QVTNCloudJobStatusService&) = delete;
  QVTNCloudJobStatusService& operator=(const QVTNCloudJobStatusService&) = delete;

  // The libcurl handle all status requests share: made once by the manager's Initialize (a
  // second call raises "kQVErrorInternal"), freed by its Release.
  static void Initialize();
  static void Release();

  void StartService() override;
  // Only a waiting stop: wait false raises "kQVErrorInternal".
  void StopService(const bool& wait) override;
  // Takes effect before the next request; a request in flight completes.
  void Pause(const bool& wait) override;
  void Resume() override;
  void Join() override;
  bool IsDone() const override { return m_done; }
  // Cleared by every failed or skipped request; set again when the loop ends.
  bool IsSuccess() const override { return m_success; }
  bool IsPaused() const override { return m_paused; }

  // The followed list, for the cloud model; each under the list lock.
  std::vector<QVTNCloudJob> GetCloudJobs() const;
  void AddCloudJob(const QVTNCloudJob& job);
  // Stops following the first followed job with that id; none is no error.
  void DeleteCloudJob(const QVTNCloudJob& job);
  // Copies each fetched job over the followed one with its id and into the model; a
  // completed job is no longer followed (an error message it carries is recorded).
  void UpdateCloudJobsFromFetchedJobs(const std::vector<QVTNCloudJob>& fetched);

  // The longest time the followed-list lock was held in one go, since the last call.
  uint64_t TakeLongestListLockHoldNS();

 private:
  void Run() override;
  // One status request for every followed job; failures become error records.
  void FetchCloudJobs();
  void RecordError(QVTNCloudServiceKind kind, QVTNCloudErrorCode code);

  QVTNCloudThreadCallbackReceiver m_receiver{this};
  std::unique_ptr<QVTNWorkerThread> m_thread;
  IQVCustomExceptionHandler& m_exceptionHandler;
  const QVTNCloudParams& m_params;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_success{true};
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_pauseRequested{false};
  std::atomic<bool> m_threadRunning{false};  // from StartService until Run has ended
  QVMutex m_pauseLock;
  QVCondition m_pauseCondition;  // both ways: the request cleared, the thread held
  QVMutex m_pollWaitLock;
  QVCondition m_pollWaitCondition;
  // Taken before the cloud model's lock, never after it.
  mutable QVMutex m_listLock;
  std::vector<QVTNCloudJob> m_followedJobs;
  std::atomic<uint64_t> m_longestListLockHoldNS{0};
  QVTNCloudModelManager& m_modelManager;
  // Kept as the services are given it; job changes reach it through the model manager.
  [[maybe_unused]] IQVCloudCallback& m_callback;

  static CURL* ms_curl;
  static QVMutex ms_requestLock;  // held for the whole of each status request
};
