/*
 * Maintains the time-ordered set of layout changes on the timeline. Change rebuilds the set around
 * one new entry, enforcing the spacing and merging repeated layouts, and then replaces the old set
 * in a single step. The clips manager uses it to place no-layout entries for branding clips, and
 * calls the two remove methods when those clips go. Toggling sides goes through Change as well,
 * then updates the default presenter position in the context.
 */
#include "tenareccore/model/timeline/QVTNSwitchOversManager.h"

#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "QVLogger.h"

#include <iterator>
#include <memory>

QVTNSwitchOversManager::QVTNSwitchOversManager(QVTNContext& context) : m_context(context) {}
QVTNSwitchOversManager::~QVTNSwitchOversManager() = default;

void QVTNSwitchOversManager::Change(QVTNSwitchOverEntryType type, int timeMS) {
  gQVLogger.Log("QVTNSwitchOvers::Change @%d", timeMS);
  // Switch-overs stay at least one transition apart. The first recording entry (the one
  // after a begin-branding entry) is never dropped for spacing: it takes the new layout.
  const int transitionMS = QVTNTransformManager::m_switchOverTransitionTimeMS;
  const QVTNSwitchOverEntrySet& present = *m_entries;
  int firstRecordingMS = 0;
  if (!present.empty() && present.begin()->m_type == kQVTNSwitchOverNoLayout) {
    // The -1 stands for a begin-branding entry with no recording entry after it yet.
    firstRecordingMS = present.size() > 1 ? std::next(present.begin())->m_timeMs : -1;
  }

  auto entries = std::make_unique<QVTNSwitchOverEntrySet>();
  bool placedAtFirstRecording = false;
  const QVTNSwitchOverEntry* lastKept = nullptr;
  auto it = present.begin();
  for (; it != present.end() && it->m_timeMs < timeMS; ++it) {
    if (timeMS - it->m_timeMs < transitionMS) {
      if (it->m_timeMs == firstRecordingMS) {
        // With a transition of 1000 ms, a change at 400 ms lands on the first recording entry at
        // 0, which takes the new layout; nothing is added at 400.
        entries->insert(QVTNSwitchOverEntry(type, firstRecordingMS));
        placedAtFirstRecording = true;
      }
      continue;
    }
    const auto next = std::next(it);
    // An entry with a successor at or before the new time is no longer in force there, so it keeps
    // its place even if its layout equals the new one.
    const bool followedBeforeTime = next != present.end() && next->m_timeMs <= timeMS;
    if (!followedBeforeTime && it->m_type == type && it->m_timeMs != firstRecordingMS) {
      continue;  // the layout in force moves to the new time
    }
    entries->insert(*it);
    // Points into the old set, which stays alive until SetEntries at the end.
    lastKept = &*it;
  }
  // An entry at exactly the new time is replaced, so it is not carried over.
  if (it != present.end() && it->m_timeMs == timeMS) ++it;
  // If the last kept entry already has this layout, it simply stays in force and a new entry would
  // be redundant.
  if (!placedAtFirstRecording && !(lastKept != nullptr && lastKept->m_type == type)) {
    entries->insert(QVTNSwitchOverEntry(type, timeMS));
  }
  if (it != present.end()) {
    // Only the first later entry can be too close or redundant. A no-layout entry survives
    // regardless, since it marks a branding clip; the rest are copied as they are.
    if (it->m_type == kQVTNSwitchOverNoLayout ||
        (it->m_timeMs - timeMS >= transitionMS && it->m_type != type)) {
      entries->insert(*it);
    }
    for (++it; it != present.end(); ++it) entries->insert(*it);
  }

  // Of a run of entries with the same layout only the earliest stays.
  auto collapsed = std::make_unique<QVTNSwitchOverEntrySet>();
  const QVTNSwitchOverEntry* previous = nullptr;
  for (const QVTNSwitchOverEntry& entry : *entries) {
    if (previous == nullptr || previous->m_type != entry.m_type) collapsed->insert(entry);
    previous = &entry;
  }
  SetEntries(std::move(collapsed));
}

void QVTNSwitchOversManager::ToggleSwitchoverLeftRight(int timeMS) {
  auto it = m_entries->upper_bound(QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, timeMS));
  if (it == m_entries->end()) return;
  // Copied because Change replaces the set, which would leave the iterator dangling.
  const QVTNSwitchOverEntry entry = *it;
  switch (entry.m_type) {
    case kQVTNSwitchOverSideBySideLeft:
      // Passing the entry's own time makes Change replace that entry instead of adding another.
      Change(kQVTNSwitchOverSideBySideRight, entry.m_timeMs);
      m_context.SetDefaultPresenterPositionInSideBySide(kQVTNSpatialPositionRight);
      break;
    case kQVTNSwitchOverSideBySideRight:
      Change(kQVTNSwitchOverSideBySideLeft, entry.m_timeMs);
      m_context.SetDefaultPresenterPositionInSideBySide(kQVTNSpatialPositionLeft);
      break;
    case kQVTNSwitchOverPIPLeft:
      Change(kQVTNSwitchOverPIPRight, entry.m_timeMs);
      m_context.SetDefaultPresenterPositionInPIP(kQVTNSpatialPositionTopRight);
      break;
    case kQVTNSwitchOverPIPRight:
      Change(kQVTNSwitchOverPIPLeft, entry.m_timeMs);
      m_context.SetDefaultPresenterPositionInPIP(kQVTNSpatialPositionTopLeft);
      break;
    default:
      break;
  }
}

void QVTNSwitchOversManager::RemoveFirstNoLayoutEntry() {
  auto entries = CopyEntries();
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (it->m_type != kQVTNSwitchOverNoLayout) continue;
    entries->erase(it);
    // SetEntries runs only after an actual removal; without a no-layout entry the stored set is
    // not replaced.
    SetEntries(std::move(entries));
    return;
  }
}

void QVTNSwitchOversManager::RemoveLastNoLayoutEntry() {
  auto entries = CopyEntries();
  for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
    if (it->m_type != kQVTNSwitchOverNoLayout) continue;
    // A reverse iterator's base is one element further on, so next(it).base() is the forward
    // iterator to the entry just tested.
    entries->erase(std::next(it).base());
    SetEntries(std::move(entries));
    return;
  }
}
