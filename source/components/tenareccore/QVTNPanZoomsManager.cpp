/*
 * Keeps a collection of watchers and, on NotifyWatchers, calls each of them in turn on the calling
 * thread, passing this manager.
 */
#include "tenareccore/QVTNPanZoomsManager.h"

QVTNPanZoomsManager::QVTNPanZoomsManager() = default;
QVTNPanZoomsManager::~QVTNPanZoomsManager() = default;

void QVTNPanZoomsManager::AddWatcher(IQVTNPanZooomsWatcher* watcher) { m_watchers.insert(watcher); }

void QVTNPanZoomsManager::RemoveWatcher(IQVTNPanZooomsWatcher* watcher) {
  m_watchers.erase(watcher);
}

void QVTNPanZoomsManager::NotifyWatchers() {
  // A watcher must not remove itself inside this call, because the loop still stands on its
  // element.
  for (IQVTNPanZooomsWatcher* watcher : m_watchers) watcher->OnPanZoomsChanged(*this);
}
