// The layout switch-overs of the project, ordered by time.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNSwitchOverEntry.h"
#include "TenarecCoreExport.h"

class QVTNContext;

class TENARECCORE_EXPORT QVTNSwitchOversManager
    : public QVTNEntrySetOwner<QVTNSwitchOverEntrySet> {
 public:
  explicit QVTNSwitchOversManager(QVTNContext& context);
  virtual ~QVTNSwitchOversManager();
  QVTNSwitchOversManager(const QVTNSwitchOversManager&) = delete;
  QVTNSwitchOversManager& operator=(const QVTNSwitchOversManager&) = delete;

 private:
  // Bound at construction and not rebindable afterwards, so the context has to outlive every use
  // this manager makes of it; the manager does not own it.
  QVTNContext& m_context;
};
