// The owner of the cloud services, created once by the UI core and lent to each
// recording controller. It holds the cloud model; the controller pauses the services while
// a recording is being prepared and the UI core resumes them afterwards.
#pragma once

#include "QVTNCloudJobRequestService.h"
#include "QVTNCloudJobStatusService.h"
#include "QVTNCloudModelManager.h"
#include "TenarecCoreExport.h"

#include <atomic>

class IQVCloudCallback;
class IQVCustomExceptionHandler;

class TENARECCORE_EXPORT QVTNCloudManagerService {
 public:
  // Builds the services over an empty model; no thread runs yet.
  QVTNCloudManagerService(IQVCloudCallback& callback, IQVCustomExceptionHandler& handler);
  virtual ~QVTNCloudManagerService();
  QVTNCloudManagerService(const QVTNCloudManagerService&) = delete;
  QVTNCloudManagerService& operator=(const QVTNCloudManagerService&) = delete;

  // Sets the pause request; the services stop at their next pause point. With wait false
  // it returns at once. No service thread runs yet, so there is nothing to wait for and a
  // waiting pause returns as soon as the request is set too.
  void Pause(bool wait);
  // Clears the pause request.
  void Resume();
  // True from Pause until Resume.
  bool IsPaused() const;

  QVTNCloudModelManager& GetModelManager();
  QVTNCloudJobRequestService& GetJobRequestService() { return m_jobRequestService; }
  QVTNCloudJobStatusService& GetJobStatusService() { return m_jobStatusService; }

 private:
  IQVCloudCallback& m_callback;
  [[maybe_unused]] IQVCustomExceptionHandler& m_exceptionHandler;  // for the service threads
  std::atomic<bool> m_pauseRequested{false};
  // The model manager keeps references to both services, which in turn reach the model.
  QVTNCloudJobStatusService m_jobStatusService;
  QVTNCloudJobRequestService m_jobRequestService{m_modelManager};
  QVTNCloudModelManager m_modelManager{m_callback, m_jobRequestService, m_jobStatusService};
};
