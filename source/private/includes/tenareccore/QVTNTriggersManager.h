// The slide and application changes of the project, ordered by time.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNTriggerEntry.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNTriggersManager : public QVTNEntrySetOwner<QVTNTriggerEntrySet> {
 public:
  QVTNTriggersManager();
  virtual ~QVTNTriggersManager();
  QVTNTriggersManager(const QVTNTriggersManager&) = delete;
  QVTNTriggersManager& operator=(const QVTNTriggersManager&) = delete;
};
