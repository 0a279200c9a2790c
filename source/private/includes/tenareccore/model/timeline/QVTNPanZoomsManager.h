// The pan-and-zoom keys of one picture (presenter or presentation), ordered by time.
#pragma once

#include "tenareccore/IQVTNPanZoomsManager.h"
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
  const QVTNPanZoomEntrySet& GetEntries() const override {
    return QVTNEntrySetOwner<QVTNPanZoomEntrySet>::GetEntries();
  }

  // Sets the key at a time: a key nearer than the near limit takes the new values, one
  // within the far limit is replaced by a key at the time; keys that show no visible
  // change are thinned out. `scale` (positive) sets the limits: 4 / scale and 15 / scale
  // ms, clamped to [200, 2000] and [2500, 20000]. Time -1 or a scale that is not a number
  // is reported as a fault and changes nothing.
  void Change(int timeMS, QVReal x, QVReal y, QVReal zoom, QVTNPanZoomSpeed speed, double scale);
  // After a recording of `lengthMS` was inserted at `timeMS` while zoomed in: the inserted
  // part shows unzoomed, then the zoom in force before comes back.
  void InsertUnzoomedRegion(int timeMS, int lengthMS);
  // The last key before the time; {0, speed 0, (0, 0), zoom 1} when there is none.
  QVTNPanZoomEntry FindPreviousEntry(int timeMS) const;

 private:
  std::set<IQVTNPanZooomsWatcher*> m_watchers;
};
