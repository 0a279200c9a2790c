// The pan-and-zoom keys of one picture (presenter or presentation), ordered by time.
#pragma once

#include "IQVTNPanZoomsManager.h"
#include "QVTNEntrySetOwner.h"
#include "TenarecCoreExport.h"

#include <set>

class TENARECCORE_EXPORT QVTNPanZoomsManager : public IQVTNPanZoomsManager,
                                               public QVTNEntrySetOwner<QVTNPanZoomEntrySet> {
 public:
  QVTNPanZoomsManager();
  ~QVTNPanZoomsManager() override;
  QVTNPanZoomsManager(const QVTNPanZoomsManager&) = delete;
  QVTNPanZoomsManager& operator=(const QVTNPanZoomsManager&) = delete;

  void AddWatcher(IQVTNPanZooomsWatcher* watcher) override;
  void RemoveWatcher(IQVTNPanZooomsWatcher* watcher) override;
  void NotifyWatchers() override;
  // Both bases offer this accessor; the override gives interface callers the set held by the entry
  // owner. Without the qualified name the call would recurse into itself.
  const QVTNPanZoomEntrySet& GetEntries() const override {
    return QVTNEntrySetOwner<QVTNPanZoomEntrySet>::GetEntries();
  }

 private:
  // Bare pointers in a set: the same watcher is held once, and iteration follows addresses, not
  // the order of adding.
  std::set<IQVTNPanZooomsWatcher*> m_watchers;
};
