// The cloud services' notifications. May be called on any thread; the implementation
// carries calls from other threads onto the user-interface thread itself.
#pragma once

class QVTNCloudError;
class QVTNCloudJob;
class QVTNCloudProject;

class IQVCloudCallback {
 public:
  virtual void OnCloudProjectAdded(const QVTNCloudProject& project) = 0;
  virtual void OnCloudProjectUpdated(const QVTNCloudProject& project) = 0;
  virtual void OnCloudProjectDeleted(const QVTNCloudProject& project) = 0;
  virtual void OnCloudJobUpdated(const QVTNCloudJob& job) = 0;
  virtual void OnCloudJobDeleted(const QVTNCloudJob& job) = 0;
  virtual void OnCloudError(const QVTNCloudError& error) = 0;

 protected:
  ~IQVCloudCallback() = default;
};
