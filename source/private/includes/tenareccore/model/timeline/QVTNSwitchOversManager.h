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

  // Sets layout `type` from `timeMS` on, keeping switch-overs at least one transition time
  // apart and merging runs of the same layout.
  void Change(QVTNSwitchOverEntryType type, int timeMS);
  // Mirrors the layout of the first switch-over after the time and makes the mirrored
  // side the default presenter position.
  void ToggleSwitchoverLeftRight(int timeMS);
  // Remove the earliest or the latest branding (no-layout) entry, if any.
  void RemoveFirstNoLayoutEntry();
  void RemoveLastNoLayoutEntry();

 private:
  QVTNContext& m_context;
};
