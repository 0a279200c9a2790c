// The read-only face of a pan-and-zoom manager that the context hands out, and the
// interface of those who want to hear about its changes.
#pragma once

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

class IQVTNPanZoomsManager;

class IQVTNPanZooomsWatcher {
 public:
  virtual void OnPanZoomsChanged(const IQVTNPanZoomsManager& manager) = 0;

 protected:
  ~IQVTNPanZooomsWatcher() = default;
};

class IQVTNPanZoomsManager {
 public:
  // Watchers are not owned; each must be removed before it dies.
  virtual void AddWatcher(IQVTNPanZooomsWatcher* watcher) = 0;
  virtual void RemoveWatcher(IQVTNPanZooomsWatcher* watcher) = 0;
  // Calls every registered watcher with this manager, synchronously.
  virtual void NotifyWatchers() = 0;
  virtual const QVTNPanZoomEntrySet& GetEntries() const = 0;
  virtual ~IQVTNPanZoomsManager() = default;
};
