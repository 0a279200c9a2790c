/*
 * Holds the pause flag of the cloud work and gives access to the model manager.
 */
#include "tenareccore/QVTNCloudManagerService.h"

#include "QVLogger.h"

QVTNCloudManagerService::QVTNCloudManagerService(IQVCloudCallback& callback,
                                                 IQVCustomExceptionHandler& handler)
    : m_callback(callback), m_exceptionHandler(handler) {}

QVTNCloudManagerService::~QVTNCloudManagerService() {
  QV_LOG("QVTNCloudManagerService::~QVTNCloudManagerService");
}

void QVTNCloudManagerService::Pause(bool wait) {
  QV_LOG("QVTNCloudManagerService::Pause");
  // This is a flag, not a count: one Resume ends several Pause calls.
  m_pauseRequested = true;
  (void)wait;  // no service thread to wait for yet
}

void QVTNCloudManagerService::Resume() {
  QV_LOG("QVTNCloudManagerService::Resume");
  m_pauseRequested = false;
}

bool QVTNCloudManagerService::IsPaused() const { return m_pauseRequested; }

// Returns a reference, so changes made through it reach the manager this service uses.
QVTNCloudModelManager& QVTNCloudManagerService::GetModelManager() { return m_modelManager; }
