// The worker-thread body of a cloud service: runs its owner's Run.
#pragma once

#include "tenareccore/cloud/model/IQVTNCloudService.h"
#include "tenareccore/base/QVTNWorkerThreadCallback.h"

class QVTNCloudThreadCallbackReceiver : public QVTNWorkerThreadCallback {
 public:
  explicit QVTNCloudThreadCallbackReceiver(IQVTNCloudService* owner) : m_owner(owner) {}
  virtual ~QVTNCloudThreadCallbackReceiver() = default;
  void Run() override { m_owner->Run(); }

 private:
  IQVTNCloudService* m_owner;
};
