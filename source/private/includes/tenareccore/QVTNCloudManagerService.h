// The owner of the cloud services, created once by the UI core and lent to each
// recording controller. It holds the cloud model; the controller pauses the services while
// a recording is being prepared and the UI core resumes them afterwards.
#pragma once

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

 private:
  IQVCloudCallback& m_callback;
  IQVCustomExceptionHandler& m_exceptionHandler;
  std::atomic<bool> m_pauseRequested{false};
  QVTNCloudModelManager m_modelManager;
};
