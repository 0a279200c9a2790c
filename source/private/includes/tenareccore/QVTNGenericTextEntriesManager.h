// One kind of timed texts of the project (lower thirds, title texts or closed captions),
// ordered by start time, at most one per start.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNGenericTextEntry.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNGenericTextEntriesManager
    : public QVTNEntrySetOwner<QVTNGenericTextEntrySet> {
 public:
  QVTNGenericTextEntriesManager();
  virtual ~QVTNGenericTextEntriesManager();
  QVTNGenericTextEntriesManager(const QVTNGenericTextEntriesManager&) = delete;
  QVTNGenericTextEntriesManager& operator=(const QVTNGenericTextEntriesManager&) = delete;
};
