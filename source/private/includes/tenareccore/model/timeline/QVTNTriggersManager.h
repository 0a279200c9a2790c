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

  // An application change (type other than 0) closer than 5000 ms to any trigger is not
  // added; a trigger at a taken time is not added either.
  void Add(int timeMS, const QVString& name, int type);
};
