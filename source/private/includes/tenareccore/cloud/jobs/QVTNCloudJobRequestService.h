// Turns job requests into work. Keeps a queue of copies of every pending request, in step
// with the cloud model, and runs the dispatcher thread: it takes the requests in turn,
// starts the job service of each whose prerequisites are met, and settles a request when
// its service has finished (a success removes it, and a publish or caption run leaves a job
// to follow; a failure starts the same service again, after a growing wait when it fails
// again and again). Lives inside QVTNCloudManagerService.
#pragma once

#include "tenareccore/cloud/jobs/IQVTNCloudJobService.h"
#include "tenareccore/cloud/model/IQVTNCloudService.h"
#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestQueue.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobServiceFactory.h"
#include "tenareccore/cloud/model/QVTNCloudThreadCallbackReceiver.h"
#include "tenareccore/base/QVTNWorkerThread.h"
#include "TenarecCoreExport.h"

#include "QVCondition.h"
#include "QVMutex.h"
#include "QVString.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class IQVCloudCallback;
class IQVCustomExceptionHandler;
class QVTNCloudModelManager;
class QVTNCloudParams;

class TENARECCORE_EXPORT QVTNCloudJobRequestService : public IQVTNCloudService {
 public:
  // The longest wait before a job service that failed several times in a row is started
  // again: the first restart comes at the request's next turn, each further one after
  // twice the last wait (from m_jobRequestQueueSleepTimeMS on), up to this.
  static const uint32_t kJobRestartCapMS = 5 * 60 * 1000;

  QVTNCloudJobRequestService(const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
                             IQVCloudCallback& callback, QVTNCloudModelManager& modelManager);
  // Stops the dispatcher (waiting) and deletes the job services.
  ~QVTNCloudJobRequestService() override;
  QVTNCloudJobRequestService(const QVTNCloudJobRequestService&) = delete;
  QVTNCloudJobRequestService& operator=(const QVTNCloudJobRequestService&) = delete;

  // Nothing to set up or free; called with the other services'.
  static void Initialize();
  static void Release();

  // Empties the queue, starts the dispatcher, then re-queues what the model holds
  // (StartJobRequests) on the caller's thread.
  void StartService() override;
  // Only a waiting stop: wait false raises "kQVErrorInternal". Deletes every job service;
  // the queue keeps its requests until the next StartService.
  void StopService(const bool& wait) override;
  // Pause(wait, true).
  void Pause(const bool& wait) override;
  // Holds the dispatcher at its next pass (wait: returns once it holds). stopUploads stops
  // running uploads (their requests start again from a new upload service after Resume)
  // and, with wait, waits for running publish and caption services to finish.
  void Pause(const bool& wait, const bool& stopUploads);
  // Lets the dispatcher go on; failed job services are started again without a wait.
  void Resume() override;
  void Join() override;
  bool IsDone() const override { return m_done; }
  bool IsSuccess() const override { return m_success; }
  bool IsPaused() const override { return m_paused; }

  // Copies of the project's queued requests of exactly this type (kCloudJobTypeNone selects
  // nothing), in queue order.
  std::vector<QVTNCloudJobRequest> GetAllJobRequestsOfType(const QVTNCloudJobTypeEnum& type,
                                                           const QVString& projectGuid) const;
  // Holds the dispatcher, deletes the project's job services and queued requests of the type
  // (kCloudJobTypeNone: any) and status (kCloudJobRequestStatusAny: any) through the model,
  // then lets the dispatcher go on.
  void DeleteJobRequestsForProject(const QVString& projectGuid, const QVTNCloudJobTypeEnum& type,
                                   const QVTNCloudJobRequestStatusEnum& status);

  // Re-queues requests the model read from a store, through the model's AddCloudJobRequest:
  // uploads are dropped; a caption run survives only as the first of its project and when
  // its manifests can be copied to the job-request cache again; a publish only when its
  // cached copies are there. Each survivor then waits for the project's first queued upload,
  // a new one when none is queued. The requests must no longer be in their project's list.
  void RequeueStoredRequests(const std::vector<QVTNCloudJobRequest>& stored);

  // Used by the model manager, from whichever thread changes the model.
  void PushRequest(const QVTNCloudJobRequest& request);
  // Removes the queued request with the same id; false when there was none.
  bool PopRequest(const QVTNCloudJobRequest& request);
  // Replaces the queued request with the same id; none: nothing happens.
  void UpdateRequest(const QVTNCloudJobRequest& request);

  // The queued requests in order, wake-up entries left out.
  std::vector<QVTNCloudJobRequest> GetQueuedRequests() const;

  // Tests make scripted job services; the default makes the system's.
  void SetJobServiceFactoryForTesting(QVTNCloudJobServiceFactory factory);
  void SetJobRestartCapMSForTesting(uint32_t capMS) { m_restartCapMS = capMS; }
  // Called on the dispatcher with each request it has just taken from the queue, before it
  // acts on it; set before StartService.
  void SetTakenHookForTesting(std::function<void(const QVTNCloudJobRequest&)> hook);

 private:
  using Clock = std::chrono::steady_clock;
  // Failures in a row of a request's job service and when it may start again.
  struct Restart {
    uint32_t failuresInRow = 0;
    bool waiting = false;
    Clock::time_point notBefore;
  };

  void Run() override;
  void StartJobRequests();
  // One request by type and status; the caller holds the services lock.
  void HandleRequest(const QVTNCloudJobRequest& request);
  void StartJobService(const QVTNCloudJobRequest& request);
  // A finished, failed service: started again once its wait is over.
  void RestartFailedService(IQVTNCloudJobService& service);
  IQVTNCloudJobService* GetCloudServiceForJobRequest(const QVTNCloudJobRequest& request);
  bool IsRequestAlive(const std::vector<uint32_t>& ids) const;
  bool IsRequestReadyForSTTGeneration(const QVTNCloudJobRequest& request);
  void DeleteCloudJobService(IQVTNCloudJobService* service);
  void CleanupCloudJobServices();
  // Puts a wake-up entry at the front of the queue and cuts the pass's sleep short.
  void WakeDispatcher();
  uint32_t RestartDelayMS(uint32_t failuresInRow) const;

  const QVTNCloudParams& m_params;
  QVTNCloudThreadCallbackReceiver m_receiver{this};
  std::unique_ptr<QVTNWorkerThread> m_thread;
  // Changed by the dispatcher during a pass and by callers' Pause and
  // DeleteJobRequestsForProject; the services lock keeps those from overlapping.
  std::list<std::unique_ptr<IQVTNCloudJobService>> m_activeServices;
  std::list<std::unique_ptr<IQVTNCloudJobService>> m_cleanupServices;
  QVMutex m_servicesLock;
  IQVCustomExceptionHandler& m_exceptionHandler;
  QVTNCloudModelManager& m_modelManager;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_success{true};
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_pauseRequested{false};
  std::atomic<bool> m_threadRunning{false};  // from StartService until Run has ended
  QVMutex m_pauseMutex;
  QVCondition m_pauseCondition;  // both ways: the request cleared, the dispatcher held
  QVMutex m_sleepMutex;
  QVCondition m_sleepCondition;
  QVTNCloudJobRequestQueue m_queue;
  mutable QVMutex m_requestLock;  // a look-up then change of the queue as one step; before the queue's mutex
  // Kept as the services are given it; the dispatcher itself reports through the model.
  [[maybe_unused]] IQVCloudCallback& m_callback;
  QVTNCloudJobServiceFactory m_factory = QVTNCreateCloudJobService;
  std::function<void(const QVTNCloudJobRequest&)> m_takenHook;
  std::map<uint32_t, Restart> m_restarts;  // by request id; the dispatcher's own
  std::atomic<bool> m_restartsReset{false};
  std::atomic<uint32_t> m_restartCapMS{kJobRestartCapMS};
};
