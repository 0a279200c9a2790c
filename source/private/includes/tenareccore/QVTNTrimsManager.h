// The trims of the project, ordered by start, and the trim the user has begun with the
// start marker and not yet ended.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNTrimEntry.h"
#include "TenarecCoreExport.h"

#include <memory>

class QVTNContext;

class TENARECCORE_EXPORT QVTNTrimsManager : public QVTNEntrySetOwner<QVTNTrimEntrySet> {
 public:
  explicit QVTNTrimsManager(QVTNContext& context);
  virtual ~QVTNTrimsManager();
  QVTNTrimsManager(const QVTNTrimsManager&) = delete;
  QVTNTrimsManager& operator=(const QVTNTrimsManager&) = delete;

  // {start, -1} between the controller's trim start and end markers; null otherwise.
  std::unique_ptr<QVTNTrimEntry> pendingTrim;

 private:
  QVTNContext& m_context;
};
