// The owner and front door of the cloud services, created once by the UI core and lent to
// each recording controller. It holds the cloud parameters and the cloud model, sets up and
// tears down the cloud code's process-wide state, and shakes hands with the cloud service
// on a thread of its own; the controller pauses it while a recording is being prepared and
// the UI core resumes it afterwards.
#pragma once

#include "tenareccore/cloud/model/IQVTNCloudService.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestService.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobStatusService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudThreadCallbackReceiver.h"
#include "tenareccore/base/QVTNWorkerThread.h"
#include "TenarecCoreExport.h"

#include "QVCondition.h"
#include "QVFile.h"
#include "QVMutex.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class IQVCloudCallback;
class IQVCustomExceptionHandler;
class QVTNCloudPublishRequestData;
class QVTNCloudSTTRequestData;
typedef void CURL;  // libcurl's easy handle, as libcurl declares it

class TENARECCORE_EXPORT QVTNCloudManagerService : public IQVTNCloudService {
 public:
  // The longest wait between two refused or failed handshakes in a row: the first retry
  // follows after m_jobRequestQueueSleepTimeMS, each further one after twice the last wait,
  // up to this, so a refusing or unreachable service is not asked every few seconds for ever.
  static const uint32_t kHandshakeRetryCapMS = 5 * 60 * 1000;

  // Builds the services over an empty model; starts nothing.
  QVTNCloudManagerService(IQVCloudCallback& callback, IQVCustomExceptionHandler& handler);
  // Stops the manager thread (waiting), then releases the process-wide state.
  ~QVTNCloudManagerService() override;
  QVTNCloudManagerService(const QVTNCloudManagerService&) = delete;
  QVTNCloudManagerService& operator=(const QVTNCloudManagerService&) = delete;

  void SetCloudParams(const QVTNCloudParams& params);
  const QVTNCloudParams& GetCloudParams() const { return m_params; }

  // Once before StartService: the manager's libcurl handle and OpenSSL's lock table. A
  // second call without Release raises "kQVErrorInternal".
  void Initialize();
  // Frees what Initialize made; called by the destructor.
  void Release();

  // Asks the manager thread for a handshake; any thread may ask.
  static void RequestHandshake();

  // Starts the manager thread.
  void StartService() override;
  // Only a waiting stop is supported: wait false raises "kQVErrorInternal".
  void StopService(const bool& wait) override;
  // Aborts a handshake in flight and holds the thread until Resume; with wait true returns
  // once the thread holds. While no manager thread runs the manager counts as paused at once.
  void Pause(const bool& wait) override;
  // Lets the thread go on; a handshake still requested is tried at once.
  void Resume() override;
  void Join() override;
  bool IsDone() const override { return m_done; }
  bool IsSuccess() const override { return m_success; }
  bool IsPaused() const override { return m_paused; }

  // The request operations of the UI: each stores a request in its project (which must be in
  // the model), writes the project's store and queues the request; each returns its id.
  //
  // The id of the project's upload that has not started yet when there is one; otherwise a
  // new upload, depending on the project's uploads still running.
  uint32_t UploadRequest(const QVString& projectGuid, const QVString& projectName,
                         const QVFile& projectFolder);
  // Copies the project's manifest and both video manifests (and its captions, when it has
  // some) into the job-request cache under the new id, then queues the publish. A failed
  // copy raises "kQVErrorInternal" and queues nothing.
  uint32_t PublishRequest(const QVString& projectGuid, const QVString& projectName,
                          const QVFile& projectFolder, const std::vector<uint32_t>& dependsOn,
                          const QVTNCloudPublishRequestData& publishData);
  // A new caption run replaces the old one: the project's speech-to-text requests that have
  // not started and all its speech-to-text jobs are deleted first; the new request depends
  // on the given ids and on the project's speech-to-text requests still running. The three
  // manifests are copied as for a publish; a failed copy raises "kQVErrorInternal" (the
  // deletions stay done) and queues nothing.
  uint32_t STTRequest(const QVString& projectGuid, const QVFile& projectFolder,
                      const std::vector<uint32_t>& dependsOn,
                      const QVTNCloudSTTRequestData& sttData);
  // Adds every project folder of `folder` (with its store) to the model, newest sort key
  // first; entries that are not folders, have no project manifest or fail to read are
  // skipped (a failure is logged).
  void LoadProjects(const QVFile& folder);

  QVTNCloudModelManager& GetModelManager();
  QVTNCloudJobRequestService& GetJobRequestService() { return m_jobRequestService; }
  QVTNCloudJobStatusService& GetJobStatusService() { return m_jobStatusService; }

  // Tests use a short cap to see the waits grow.
  void SetHandshakeRetryCapMSForTesting(uint32_t capMS) { m_retryCapMS = capMS; }
  // Forgets a handshake request a previous test left pending.
  static void ResetHandshakeRequestForTesting();

 private:
  void Run() override;
  void DoHandshake();
  // The wait before the next attempt after `failuresInRow` failed ones (at least 1).
  uint32_t RetryDelayMS(uint32_t failuresInRow) const;
  // Sets stop/pause's interrupt and wakes every wait of the manager thread.
  void WakeThread();
  void RecordHandshakeError(QVTNCloudErrorCode code);
  static void OpenSSLLockingFunction(int mode, int n, const char* file, int line);

  QVTNCloudParams m_params;
  IQVCustomExceptionHandler& m_exceptionHandler;
  IQVCloudCallback& m_callback;
  QVTNCloudThreadCallbackReceiver m_receiver{this};
  std::unique_ptr<QVTNWorkerThread> m_thread;
  // The model manager keeps references to both services, which in turn reach the model.
  QVTNCloudJobStatusService m_jobStatusService{m_params, m_exceptionHandler, m_callback,
                                              m_modelManager};
  QVTNCloudJobRequestService m_jobRequestService{m_params, m_exceptionHandler, m_callback,
                                                m_modelManager};
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_pauseRequested{false};
  std::atomic<bool> m_interrupt{false};  // the handshake's libcurl callbacks abort when set
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_success{true};
  std::atomic<bool> m_threadRunning{false};  // from StartService until Run has ended
  QVMutex m_flagMutex;                       // the pause request and the paused flag
  QVCondition m_pauseCondition;              // both ways: the request cleared, the thread held
  QVMutex m_sleepMutex;
  QVCondition m_sleepCondition;  // the wait between two handshake attempts
  QVTNCloudModelManager m_modelManager{m_callback, m_jobRequestService, m_jobStatusService};
  CURL* m_pCurl = nullptr;
  QVMutex m_handshakeMutex;  // one exchange at a time; taken before the model manager's locks
  std::atomic<uint32_t> m_handshakeFailuresInRow{0};
  std::atomic<uint32_t> m_retryCapMS{kHandshakeRetryCapMS};

  static std::atomic<bool> ms_isHandshakeRequested;
  static QVMutex ms_isHandshakeRequestedMutex;
  static QVCondition ms_isHandshakeRequestedCondition;
  static std::vector<std::unique_ptr<QVMutex>> ms_openSSLMutexes;
};
