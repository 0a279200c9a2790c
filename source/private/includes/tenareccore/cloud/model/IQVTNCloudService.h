// The life cycle every cloud service shares: a worker thread of its own, started, paused,
// resumed, stopped and joined by its owner.
#pragma once

class QVTNCloudThreadCallbackReceiver;

class IQVTNCloudService {
 public:
  virtual ~IQVTNCloudService() = default;
  virtual void StartService() = 0;
  virtual void StopService(const bool& wait) = 0;
  virtual void Pause(const bool& wait) = 0;
  virtual void Resume() = 0;
  virtual void Join() = 0;
  // The service's thread has left its loop.
  virtual bool IsDone() const = 0;
  // What success means is the service's own.
  virtual bool IsSuccess() const = 0;
  // The service's thread waits in its pause state.
  virtual bool IsPaused() const = 0;

 private:
  friend class QVTNCloudThreadCallbackReceiver;
  // The body of the service's worker thread.
  virtual void Run() = 0;
};
