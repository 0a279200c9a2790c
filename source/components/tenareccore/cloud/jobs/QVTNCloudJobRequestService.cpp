/*
 * Runs a queue of cloud job requests (upload, publish, caption) and drives one job service per
 * started request. The dispatcher thread in Run moves the front request to the back and gives the
 * queue's current copy to HandleRequest, which starts, watches, restarts or retires the matching
 * service. Other threads steer it through atomic-style flags followed by WakeDispatcher.
 * m_servicesLock covers the active and discarded services, m_pauseMutex and m_sleepMutex guard the
 * dispatcher's halts; where both are held, m_pauseMutex is taken first. StartService sets the
 * dispatcher going, and StopService joins it before the services are destroyed.
 */
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestService.h"

#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// Files that must be in a request's job request cache: RequeueStoredRequests copies them anew for
// captions, but only checks that they are there for publishing.
const char* const kRequestManifests[] = {"tnmanifest.xml", "presenter_video.xml",
                                         "presentation_video.xml"};

// kCloudJobTypeNone and kCloudJobRequestStatusAny act as wildcards; the guid has none. With guid
// G, type upload and status any, an upload of G matches whether started or not, but a publish of G
// does not.
bool Matches(const QVTNCloudJobRequest& request, const QVString& guid, QVTNCloudJobTypeEnum type,
             QVTNCloudJobRequestStatusEnum status) {
  return request.m_projectGuid == guid &&
         (type == kCloudJobTypeNone || request.m_jobType == type) &&
         (status == kCloudJobRequestStatusAny || request.m_status == status);
}

template <class List>
void RaiseOnNullEntry(const List& services) {
  for (const auto& service : services) {
    if (!service) QVTN_THROW("kQVErrorInternal");
  }
}

}  // namespace

QVTNCloudJobRequestService::QVTNCloudJobRequestService(const QVTNCloudParams& params,
                                                       IQVCustomExceptionHandler& handler,
                                                       IQVCloudCallback& callback,
                                                       QVTNCloudModelManager& modelManager)
    : m_params(params),
      m_exceptionHandler(handler),
      m_modelManager(modelManager),
      m_callback(callback) {
  QV_LOG("QVTNCloudJobRequestService::QVTNCloudJobRequestService");
}

QVTNCloudJobRequestService::~QVTNCloudJobRequestService() {
  QV_LOG("QVTNCloudJobRequestService::~QVTNCloudJobRequestService");
  StopService(true);
}

void QVTNCloudJobRequestService::Initialize() { QV_LOG("QVTNCloudJobRequestService::Initialize"); }

void QVTNCloudJobRequestService::Release() { QV_LOG("QVTNCloudJobRequestService::Release"); }

void QVTNCloudJobRequestService::SetJobServiceFactoryForTesting(QVTNCloudJobServiceFactory factory) {
  m_factory = std::move(factory);
}

// The hook runs on the dispatcher thread after a request is taken and before the services are
// locked, the gap in which a pause can make the taken copy stale.
void QVTNCloudJobRequestService::SetTakenHookForTesting(
    std::function<void(const QVTNCloudJobRequest&)> hook) {
  m_takenHook = std::move(hook);
}

// Resets the state of an earlier run, then refills the queue on the caller's thread while the
// dispatcher is already running, so the order in which requests are added matters.
void QVTNCloudJobRequestService::StartService() {
  QV_LOG("QVTNCloudJobRequestService::StartService");
  {
    std::lock_guard<QVMutex> lock(m_pauseMutex);
    m_stop = false;
    m_done = false;
    m_paused = false;
    m_pauseRequested = false;
    // Set before the thread exists, so that a Pause arriving right after this block waits for the
    // dispatcher to halt instead of treating it as not running.
    m_threadRunning = true;
  }
  m_queue.Clear();
  m_restartsReset = true;
  m_thread = std::make_unique<QVTNWorkerThread>(m_exceptionHandler, m_receiver,
                                                kQVThreadPriorityHighest);
  m_thread->start();
  StartJobRequests();
}

void QVTNCloudJobRequestService::StopService(const bool& wait) {
  QV_LOG("QVTNCloudJobRequestService::StopService");
  if (!wait) QVTN_THROW("kQVErrorInternal");
  // A halted dispatcher waits only for m_pauseRequested to clear and does not look at m_stop, so
  // without this call Join would not return.
  if (m_pauseRequested) Resume();
  m_stop = true;
  WakeDispatcher();
  Join();
  std::lock_guard<QVMutex> lock(m_servicesLock);
  RaiseOnNullEntry(m_activeServices);
  // Each job service's destructor stops it.
  while (!m_activeServices.empty()) m_activeServices.pop_front();
  CleanupCloudJobServices();
}

// Frees the dispatcher from both of its idle waits: the pushed entry ends WaitFront on an empty
// queue, the broadcast ends the sleep between passes. Set the flag it should notice before
// calling. Type kCloudJobTypeNone marks the entry as no real work.
void QVTNCloudJobRequestService::WakeDispatcher() {
  QVTNCloudJobRequest wakeUp;
  wakeUp.m_jobType = kCloudJobTypeNone;
  wakeUp.m_requestId = QVTNCloudJobRequest::TakeNextRequestId();
  m_queue.PushFront(wakeUp);
  // Run tests its flags while holding m_sleepMutex; taking it here keeps the broadcast from
  // falling between that test and the wait.
  std::lock_guard<QVMutex> lock(m_sleepMutex);
  m_sleepCondition.Broadcast();
}

void QVTNCloudJobRequestService::Pause(const bool& wait) { Pause(wait, true); }

// Holds the dispatcher before its next pass. With stopUploads, unfinished uploads are stopped too,
// and with wait the other job services are given time to finish. With wait it must not run on the
// dispatcher thread, which would wait for itself.
void QVTNCloudJobRequestService::Pause(const bool& wait, const bool& stopUploads) {
  QV_LOG("QVTNCloudJobRequestService::Pause()");
  {
    std::lock_guard<QVMutex> lock(m_pauseMutex);
    if (!m_pauseRequested) {
      m_pauseRequested = true;
      if (!m_threadRunning) m_paused = true;  // no dispatcher to hold: paused already
      WakeDispatcher();
    }
  }
  // Ends when the dispatcher has halted, when a Resume withdraws the pause, or when the thread has
  // ended, so a failing dispatcher does not leave the caller waiting.
  if (wait) {
    std::lock_guard<QVMutex> lock(m_pauseMutex);
    while (m_pauseRequested && !m_paused && m_threadRunning) m_pauseCondition.Wait(m_pauseMutex);
  }
  if (!stopUploads) return;
  // Without wait a pass may still run: the services lock keeps it out of the lists.
  std::lock_guard<QVMutex> lock(m_servicesLock);
  RaiseOnNullEntry(m_activeServices);
  for (auto it = m_activeServices.begin(); it != m_activeServices.end();) {
    IQVTNCloudJobService& service = **it;
    const QVTNCloudJobRequest& request = service.GetJobRequest();
    if (request.m_jobType == kCloudJobTypeUpload && !service.IsDone()) {
      QV_LOG("QVTNCloudJobRequestService::Pause(), jobService->GetJobRequest().m_jobType == "
             "kCloudJobTypeUpload && !jobService->IsDone()");
      service.StopService(true);
      // Back at "not started", the request gets a new job service after Resume. Left at "started",
      // it would make HandleRequest look for a service no longer in the active list and throw.
      QVTNCloudJobRequest notStarted = request;
      notStarted.m_status = kCloudJobRequestStatusNotStarted;
      m_modelManager.UpdateCloudJobRequest(notStarted);
      // Only moved aside: CleanupCloudJobServices destroys it in a later pass, once it is done.
      m_cleanupServices.push_back(std::move(*it));
      it = m_activeServices.erase(it);
      continue;
    }
    if (wait && request.m_jobType != kCloudJobTypeUpload) {
      while (!service.IsDone()) {
        QV_LOG("QVTNCloudJobRequestService::Pause(), !jobService->IsDone()");
        std::lock_guard<QVMutex> sleepLock(m_sleepMutex);
        m_sleepCondition.Wait(m_sleepMutex, m_params.m_waitForResumeTimeMS);
      }
    }
    ++it;
  }
}

// Withdraws a pause. Restart delays are reset through a flag because m_restarts is used by the
// dispatcher without a lock of its own; Run clears it at its next pass.
void QVTNCloudJobRequestService::Resume() {
  QV_LOG("QVTNCloudJobRequestService::Resume()");
  std::lock_guard<QVMutex> lock(m_pauseMutex);
  m_pauseRequested = false;
  if (!m_threadRunning) m_paused = false;
  // A fresh start: a job service that failed is started again at its next turn.
  m_restartsReset = true;
  m_pauseCondition.Broadcast();
}

void QVTNCloudJobRequestService::Join() {
  QV_LOG("QVTNCloudJobRequestService::Join");
  if (m_thread) m_thread->join();
}

// Returns copies that may be outdated once the lock is released. kCloudJobTypeNone is an ordinary
// value here, not a wildcard as in Matches.
std::vector<QVTNCloudJobRequest> QVTNCloudJobRequestService::GetAllJobRequestsOfType(
    const QVTNCloudJobTypeEnum& type, const QVString& projectGuid) const {
  QV_LOG("QVTNCloudJobRequestService::GetAllJobRequestsOfType, inProjectGuid:%s",
         projectGuid.GetUTF8String().c_str());
  std::vector<QVTNCloudJobRequest> selected;
  std::lock_guard<QVMutex> lock(m_requestLock);
  for (const QVTNCloudJobRequest& r : m_queue.Copy()) {
    if (r.m_projectGuid == projectGuid && r.m_jobType == type) selected.push_back(r);
  }
  return selected;
}

// Holds the dispatcher while it removes the matching job services and then their requests. Between
// the two steps a started request has no service, and a pass meeting it would throw. Uploads that
// do not match keep running, as the pause is told not to stop them.
void QVTNCloudJobRequestService::DeleteJobRequestsForProject(
    const QVString& projectGuid, const QVTNCloudJobTypeEnum& type,
    const QVTNCloudJobRequestStatusEnum& status) {
  QV_LOG("QVTNCloudJobRequestService::DeleteJobRequestsForProject %s",
         projectGuid.GetUTF8String().c_str());
  Pause(true, false);
  {
    std::lock_guard<QVMutex> lock(m_servicesLock);
    RaiseOnNullEntry(m_activeServices);
    m_activeServices.remove_if([&](const std::unique_ptr<IQVTNCloudJobService>& service) {
      return Matches(service->GetJobRequest(), projectGuid, type, status);
    });
  }
  std::vector<QVTNCloudJobRequest> queued;
  {
    std::lock_guard<QVMutex> lock(m_requestLock);
    queued = m_queue.Copy();
  }
  // Without the request lock: the model pops each from the queue.
  for (const QVTNCloudJobRequest& r : queued) {
    // Wake-up entries are pushed straight into the queue, not through the model, and the type
    // wildcard would not sort them out.
    if (r.m_jobType != kCloudJobTypeNone && Matches(r, projectGuid, type, status)) {
      m_modelManager.DeleteCloudJobRequest(r);
    }
  }
  Resume();
}

void QVTNCloudJobRequestService::PushRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_requestLock);
  m_queue.PushBack(request);
}

bool QVTNCloudJobRequestService::PopRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_requestLock);
  return m_queue.Remove(request.m_requestId);
}

void QVTNCloudJobRequestService::UpdateRequest(const QVTNCloudJobRequest& request) {
  std::lock_guard<QVMutex> lock(m_requestLock);
  m_queue.Update(request);
}

std::vector<QVTNCloudJobRequest> QVTNCloudJobRequestService::GetQueuedRequests() const {
  std::vector<QVTNCloudJobRequest> requests;
  std::lock_guard<QVMutex> lock(m_requestLock);
  for (const QVTNCloudJobRequest& r : m_queue.Copy()) {
    if (r.m_jobType != kCloudJobTypeNone) requests.push_back(r);
  }
  return requests;
}

// Rebuilds the queue from the stored projects. Requests are copied out before the model is
// cleared, and the id counter is raised before new uploads take ids. With jobs that came from
// requests 4 and 9, largestId is 9; without jobs it stays 0.
void QVTNCloudJobRequestService::StartJobRequests() {
  QV_LOG("QVTNCloudJobRequestService::StartJobRequests");
  std::vector<QVTNCloudJobRequest> stored;
  uint32_t largestId = 0;
  for (const QVTNCloudProject& project : m_modelManager.GetCloudProjects()) {
    // Each stored request is queued as its project's (see AddOrUpdateCloudProject).
    for (QVTNCloudJobRequest request : project.m_jobRequests) {
      request.m_projectGuid = project.m_guid;
      stored.push_back(request);
    }
    for (const QVTNCloudJob& job : project.m_jobs) largestId = std::max(largestId, job.m_jobRequestId);
  }
  m_modelManager.ClearAllCloudJobRequests();
  QVTNCloudJobRequest::RaiseRequestIdCounter(largestId);
  RequeueStoredRequests(stored);
}

// Brings back caption and publish requests whose cached files can be had, and makes each depend on
// its project's upload. If publish 6 finds no queued upload, a new one, say 12, is added and 12
// joins the ids in m_dependsOn. Ids left from the earlier run hold nothing back unless a queued
// request carries them.
void QVTNCloudJobRequestService::RequeueStoredRequests(
    const std::vector<QVTNCloudJobRequest>& stored) {
  for (const QVTNCloudJobRequest& original : stored) {
    QVTNCloudJobRequest request = original;
    // No job service works on a request that is being re-queued.
    request.m_status = kCloudJobRequestStatusNotStarted;
    const QVFile& folder = request.m_projectFolder;
    if (request.m_jobType == kCloudJobTypeSTT) {
      // One caption request per project is kept; later ones are dropped.
      if (!GetAllJobRequestsOfType(kCloudJobTypeSTT, request.m_projectGuid).empty()) continue;
      bool copied = true;
      for (const char* name : kRequestManifests) {
        copied = copied && QVTNCloudUtils::CopyFileToJobRequestCache(folder, name, request.m_requestId);
      }
      if (!copied) continue;
    } else if (request.m_jobType == kCloudJobTypePublish) {
      bool cached = true;
      for (const char* name : kRequestManifests) {
        cached = cached && QVTNCloudUtils::IsFileInJobRequestCache(folder, name, request.m_requestId);
      }
      if (!cached) continue;
    } else {
      continue;  // uploads start afresh; other types are unknown
    }
    const auto uploads = GetAllJobRequestsOfType(kCloudJobTypeUpload, request.m_projectGuid);
    uint32_t uploadId = 0;
    if (!uploads.empty()) {
      uploadId = uploads.front().m_requestId;
    } else {
      QVTNCloudJobRequest upload;
      upload.m_projectFolder = request.m_projectFolder;
      upload.m_projectGuid = request.m_projectGuid;
      upload.m_jobType = kCloudJobTypeUpload;
      upload.m_status = kCloudJobRequestStatusNotStarted;
      upload.m_requestId = QVTNCloudJobRequest::TakeNextRequestId();
      // Must come before the dependent request is added: the dispatcher is already running and
      // takes an id missing from the queue as finished, so the reverse order could start a publish
      // ahead of its upload.
      m_modelManager.AddCloudJobRequest(upload);
      uploadId = upload.m_requestId;
    }
    request.m_dependsOn.push_back(uploadId);
    m_modelManager.AddCloudJobRequest(request);
  }
}

void QVTNCloudJobRequestService::Run() {
  QV_LOG("QVTNCloudJobRequestService::Run");
  try {
    while (!m_stop) {
      {
        std::lock_guard<QVMutex> lock(m_servicesLock);
        CleanupCloudJobServices();
      }
      {
        std::lock_guard<QVMutex> lock(m_pauseMutex);
        if (m_pauseRequested) {
          QV_LOG("QVTNCloudJobRequestService::Run, Pause requested!");
          m_paused = true;
          m_pauseCondition.Broadcast();
          while (m_pauseRequested) m_pauseCondition.Wait(m_pauseMutex);
          m_paused = false;
        }
      }
      // Reading and clearing in one step keeps a reset that arrives meanwhile for the next pass.
      if (m_restartsReset.exchange(false)) m_restarts.clear();
      // Waits without m_requestLock, which PushRequest needs in order to add the entry being
      // waited for.
      m_queue.WaitFront();
      QVTNCloudJobRequest request;
      // Taken and put back in one step of the queue: a wake-up entry may be pushed to the
      // front at any time and must never be popped in the request's place (the request
      // would be queued twice, its "not started" copy starting the same upload again).
      // A queue emptied since the wait ends the pass.
      if (!m_queue.TakeFrontToBack(request)) continue;
      // A wake-up entry leads straight back to the stop and pause checks, without the sleep at the
      // end of a pass.
      if (request.m_jobType == kCloudJobTypeNone) continue;
      if (m_takenHook) m_takenHook(request);
      {
        std::lock_guard<QVMutex> lock(m_servicesLock);
        // The taken copy may be out of date by now: a pause that does not wait may have
        // stopped its upload and marked it "not started" meanwhile (the copy's "started"
        // would find no job service), and a pass must start nothing once a pause is asked.
        // What the queue holds now decides; a request gone from it is done with.
        QVTNCloudJobRequest current;
        if (!m_pauseRequested && m_queue.Find(request.m_requestId, current)) HandleRequest(current);
      }
      const auto until =
          Clock::now() + std::chrono::milliseconds(m_params.m_jobRequestQueueSleepTimeMS);
      std::lock_guard<QVMutex> lock(m_sleepMutex);
      while (!m_stop && !m_pauseRequested && Clock::now() < until) {
        // The cast cuts off fractions: with 0.4 ms left, count() is 0, and the added 1 prevents a
        // zero-length wait that would spin.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        m_sleepCondition.Wait(m_sleepMutex, static_cast<uint32_t>(left.count()) + 1);
      }
    }
  } catch (...) {
    // Clearing m_threadRunning and waking the waiters comes before the rethrow; otherwise a
    // waiting Pause would go on waiting for a dispatcher that is gone.
    std::lock_guard<QVMutex> lock(m_pauseMutex);
    m_success = false;
    m_done = true;
    m_threadRunning = false;
    m_pauseCondition.Broadcast();
    throw;
  }
  std::lock_guard<QVMutex> lock(m_pauseMutex);
  m_success = true;
  m_done = true;
  m_threadRunning = false;
  m_pauseCondition.Broadcast();
}

// Moves one request a step on; the caller holds m_servicesLock. A request that cannot start yet,
// or whose service is still running, is simply left for its next turn, since it is already back in
// the queue.
void QVTNCloudJobRequestService::HandleRequest(const QVTNCloudJobRequest& request) {
  const bool notStarted = request.m_status == kCloudJobRequestStatusNotStarted;
  switch (request.m_jobType) {
    case kCloudJobTypeUpload:
      if (notStarted && request.m_dependsOn.size() > 1) QVTN_THROW("kQVErrorInternal");
      [[fallthrough]];
    case kCloudJobTypePublish:
      if (notStarted) {
        // Uploads and publishes wait until all their dependencies have left the queue, through
        // success or deletion. Captions have the looser test below.
        if (!IsRequestAlive(request.m_dependsOn)) StartJobService(request);
        return;
      }
      break;
    case kCloudJobTypeSTT:
      if (notStarted) {
        if (IsRequestReadyForSTTGeneration(request)) StartJobService(request);
        return;
      }
      break;
    default:
      QVTN_THROW("kQVErrorInternal");
  }
  if (request.m_status != kCloudJobRequestStatusStarted) return;
  IQVTNCloudJobService* service = GetCloudServiceForJobRequest(request);
  // StartJobService sets the status and lists the service under one hold of m_servicesLock, so a
  // started request without a service means the bookkeeping is broken.
  if (!service) QVTN_THROW("kQVErrorInternal");
  if (!service->IsDone()) return;
  if (!service->IsSuccess()) {
    RestartFailedService(*service);
    return;
  }
  // Publish and caption runs leave a job for the job-status service to follow.
  if (request.m_jobType != kCloudJobTypeUpload) {
    m_modelManager.AddCloudJobFromJobRequest(service->GetJobId(), request);
  }
  m_modelManager.DeleteCloudJobRequest(request);
  m_restarts.erase(request.m_requestId);
  // Comes last because it destroys the object that the pointer refers to, from which the job id
  // was read above.
  DeleteCloudJobService(service);
}

// The service gets a copy already marked as started. If the factory returns null, the stored
// request stays "not started" and is tried again at its next turn.
void QVTNCloudJobRequestService::StartJobService(const QVTNCloudJobRequest& request) {
  QVTNCloudJobRequest started = request;
  started.m_status = kCloudJobRequestStatusStarted;
  std::unique_ptr<IQVTNCloudJobService> service =
      m_factory(m_params, m_exceptionHandler, started, m_modelManager);
  if (!service) {
    QV_LOG("QVTNCloudJobRequestService, no job service for request %d of type %d",
           static_cast<int>(request.m_requestId), static_cast<int>(request.m_jobType));
    return;
  }
  m_modelManager.UpdateCloudJobRequest(started);
  service->StartService();
  m_activeServices.push_back(std::move(service));
}

// With a sleep time of 500 ms and a cap of 3000 ms, failures 1 to 4 give 0, 1000, 2000 and 3000
// ms; the fourth reaches 4000 and is cut to the cap.
uint32_t QVTNCloudJobRequestService::RestartDelayMS(uint32_t failuresInRow) const {
  if (failuresInRow <= 1) return 0;  // the first restart comes at the request's next turn
  const uint64_t cap = m_restartCapMS.load();
  uint64_t delay = m_params.m_jobRequestQueueSleepTimeMS;
  for (uint32_t i = 1; i < failuresInRow && delay < cap; ++i) delay *= 2;
  return static_cast<uint32_t>(std::min(delay, cap));
}

// The first turn after a failure counts it and fixes the earliest restart time; later turns only
// compare the clock. A first failure has delay 0, so the service starts again within the same
// call. It is the same service object, still in the active list.
void QVTNCloudJobRequestService::RestartFailedService(IQVTNCloudJobService& service) {
  const QVTNCloudJobRequest& request = service.GetJobRequest();
  Restart& restart = m_restarts[request.m_requestId];
  if (!restart.waiting) {
    ++restart.failuresInRow;
    restart.waiting = true;
    restart.notBefore = Clock::now() + std::chrono::milliseconds(RestartDelayMS(restart.failuresInRow));
  }
  if (Clock::now() < restart.notBefore) return;
  // Makes the next failure count as a new one. The count itself is dropped when the request
  // succeeds or the restarts are reset.
  restart.waiting = false;
  QV_LOG("QVTNCloudJobRequestService, starting the job service of request %d again (failure %d "
         "in a row)",
         static_cast<int>(request.m_requestId), static_cast<int>(restart.failuresInRow));
  service.StartService();
}

// The list keeps ownership: use the pointer only while holding m_servicesLock and before the entry
// is removed.
IQVTNCloudJobService* QVTNCloudJobRequestService::GetCloudServiceForJobRequest(
    const QVTNCloudJobRequest& request) {
  RaiseOnNullEntry(m_activeServices);
  for (const auto& service : m_activeServices) {
    const QVTNCloudJobRequest& own = service->GetJobRequest();
    if (own.m_requestId == request.m_requestId && own.m_projectGuid == request.m_projectGuid) {
      return service.get();
    }
  }
  return nullptr;
}

// True as soon as one id is still queued. An empty list gives false, so a request without
// dependencies can start at once.
bool QVTNCloudJobRequestService::IsRequestAlive(const std::vector<uint32_t>& ids) const {
  std::lock_guard<QVMutex> lock(m_requestLock);
  for (const QVTNCloudJobRequest& queued : m_queue.Copy()) {
    if (std::find(ids.begin(), ids.end(), queued.m_requestId) != ids.end()) return true;
  }
  return false;
}

// A dependency gone from the queue counts as finished. For dependencies 5 and 12, with 5 gone and
// 12 a running upload whose audio is sent, the result is true; if 12 has no job service yet, it is
// false.
bool QVTNCloudJobRequestService::IsRequestReadyForSTTGeneration(const QVTNCloudJobRequest& request) {
  std::vector<QVTNCloudJobRequest> queued;
  {
    std::lock_guard<QVMutex> lock(m_requestLock);
    queued = m_queue.Copy();
  }
  for (uint32_t id : request.m_dependsOn) {
    for (const QVTNCloudJobRequest& other : queued) {
      if (other.m_requestId != id) continue;
      if (other.m_jobType != kCloudJobTypeUpload) return false;
      // A caption run needs only the audio, which the upload sends first.
      const IQVTNCloudJobService* upload = GetCloudServiceForJobRequest(other);
      if (!upload || !upload->IsAudioUploaded()) return false;
    }
  }
  return true;
}

void QVTNCloudJobRequestService::DeleteCloudJobService(IQVTNCloudJobService* service) {
  QV_LOG("QVTNCloudJobRequestService::DeleteCloudJobService");
  RaiseOnNullEntry(m_activeServices);
  m_activeServices.remove_if(
      [&](const std::unique_ptr<IQVTNCloudJobService>& s) { return s.get() == service; });
}

// Needs m_servicesLock held by the caller, as Pause adds to this list from other threads. Services
// not done yet stay for a later call.
void QVTNCloudJobRequestService::CleanupCloudJobServices() {
  QV_LOG("QVTNCloudJobRequestService::CleanupCloudJobServices");
  RaiseOnNullEntry(m_cleanupServices);
  m_cleanupServices.remove_if(
      [](const std::unique_ptr<IQVTNCloudJobService>& s) { return s->IsDone(); });
}
