/*
 * Edits the pan/zoom keys of the timeline and answers which key comes before a given time. Each
 * edit works on a copy of the set and hands it over through SetEntries at the end, so an early
 * return leaves the stored keys untouched. The code relies on the keys being ordered by time, and
 * on time before the first key counting as unzoomed.
 */
#include "tenareccore/model/timeline/QVTNPanZoomsManager.h"

#include "QVAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

// Tolerance for values meant to be equal, far tighter than the visible-change threshold below.
const double kSameValue = 1e-5;
// Keys closer than this in pan point and zoom look the same; the threshold is the
// single-precision 0.05001.
const double kVisibleChange = static_cast<double>(0.05001f);

bool SameValue(double a, double b) { return std::fabs(a - b) <= kSameValue; }

bool IsUnzoomed(const QVTNPanZoomEntry& key) { return SameValue(key.zoom, 1.0); }

bool Differ(const QVTNPanZoomEntry& a, const QVTNPanZoomEntry& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  // Pan is judged by straight-line distance: 0.04 in x and 0.04 in y make about 0.057, which is a
  // change although neither is alone.
  return std::sqrt(dx * dx + dy * dy) > kVisibleChange ||
         std::fabs(a.zoom - b.zoom) > kVisibleChange;
}

// 4 / scale or 15 / scale in ms, clamped in double precision so that every scale that is
// a number (0, negative and tiny ones included) converts to a defined integer.
int LimitMS(double numerator, double scale, double low, double high) {
  // A scale of 0 divides to infinity and takes the high limit. NaN would pass through the clamp
  // into the cast, which is why Change refuses it first.
  return static_cast<int>(std::clamp(numerator / scale, low, high));
}

}  // namespace

QVTNPanZoomsManager::QVTNPanZoomsManager() = default;
QVTNPanZoomsManager::~QVTNPanZoomsManager() = default;

void QVTNPanZoomsManager::AddWatcher(IQVTNPanZooomsWatcher* watcher) { m_watchers.insert(watcher); }

void QVTNPanZoomsManager::RemoveWatcher(IQVTNPanZooomsWatcher* watcher) {
  m_watchers.erase(watcher);
}

void QVTNPanZoomsManager::NotifyWatchers() {
  // The set is walked directly and holds raw pointers, so a watcher must not remove itself inside
  // the callback and must be removed before it is destroyed.
  for (IQVTNPanZooomsWatcher* watcher : m_watchers) watcher->OnPanZoomsChanged(*this);
}

void QVTNPanZoomsManager::Change(int timeMS, QVReal x, QVReal y, QVReal zoom,
                                 QVTNPanZoomSpeed speed, double scale) {
  if (timeMS == -1) {
    QV_ASSERT_FAILED("invalid time in QVTNPanZoomsManager::Change");
    return;
  }
  if (std::isnan(scale)) {
    QV_ASSERT_FAILED("QVTNPanZoomsManager::Change, scale is not a number");
    return;
  }
  // A scale of 0.005 gives 800 ms for near and 3000 ms for far.
  const int nearMS = LimitMS(4.0, scale, 200.0, 2000.0);
  const int farMS = LimitMS(15.0, scale, 2500.0, 20000.0);

  auto entries = CopyEntries();
  const QVTNPanZoomEntry newKey(timeMS, speed, x, y, zoom);
  auto replaced = entries->end();  // a key within far, replaced by the new key
  auto changed = entries->end();
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    const int64_t distance = std::abs(static_cast<int64_t>(it->time) - timeMS);
    // The first key within far decides the outcome; the loop ends there without looking at later
    // keys.
    if (distance > farMS) continue;
    if (distance <= nearMS) {
      // A near key takes the new values but keeps its own time. Set elements cannot be modified in
      // place, so it is erased and inserted again.
      QVTNPanZoomEntry updated(it->time, speed, x, y, zoom);
      it = entries->erase(it);
      changed = entries->insert(it, updated);
    } else {
      replaced = it;
      changed = entries->insert(newKey).first;
    }
    break;
  }

  bool thin = true;
  if (changed == entries->end()) {
    // No key within far: a new key, unless the key before already shows these values.
    changed = entries->insert(newKey).first;
    if (changed != entries->begin()) {
      auto previous = std::prev(changed);
      if (SameValue(previous->x, x) && SameValue(previous->y, y) &&
          SameValue(previous->zoom, zoom)) {
        // The earlier key already shows this view, so it just takes the new speed and the new key
        // is dropped. No view changed, so thinning is skipped.
        QVTNPanZoomEntry sped = *previous;
        sped.speed = speed;
        entries->erase(previous);
        entries->insert(sped);
        entries->erase(changed);
        changed = entries->end();
        thin = false;
      }
    }
  }
  if (replaced != entries->end() && replaced != changed) entries->erase(replaced);

  if (thin) {
    auto next = std::next(changed);
    while (next != entries->end() && next->time <= timeMS) ++next;
    if (changed != entries->begin() && !Differ(*changed, *std::prev(changed))) {
      const QVTNPanZoomEntry previous = *std::prev(changed);
      // Once the changed key goes, its successor follows the previous key directly, so it is
      // compared with that one.
      if (next != entries->end() && !Differ(*next, previous)) entries->erase(next);
      entries->erase(changed);
    } else if (next != entries->end() && !Differ(*next, *changed)) {
      entries->erase(next);
    }
  }

  // A leading unzoomed key adds nothing, as FindPreviousEntry already reports zoom 1.0 before the
  // first key.
  if (!entries->empty() && IsUnzoomed(*entries->begin())) entries->erase(entries->begin());
  SetEntries(std::move(entries));
}

void QVTNPanZoomsManager::InsertUnzoomedRegion(int timeMS, int lengthMS) {
  if (m_entries->empty()) return;
  const QVTNPanZoomEntry previous = FindPreviousEntry(timeMS);
  if (IsUnzoomed(previous)) return;
  auto entries = CopyEntries();
  entries->insert(QVTNPanZoomEntry(timeMS, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0));
  // Restores the earlier view afterwards: with zoom 2 in force, a region at 10000 ms lasting 4000
  // ms gets zoom 1 at 10000 and zoom 2 again at 14000. Later keys are not shifted.
  entries->insert(QVTNPanZoomEntry(timeMS + lengthMS, previous.speed, previous.x, previous.y,
                                   previous.zoom));
  SetEntries(std::move(entries));
}

QVTNPanZoomEntry QVTNPanZoomsManager::FindPreviousEntry(int timeMS) const {
  // lower_bound stops at the first key not before timeMS, so the one behind it is strictly
  // earlier.
  auto it = m_entries->lower_bound(QVTNPanZoomEntry(timeMS, kQVTNPanZoomSpeedNone, 0, 0, 1));
  if (it == m_entries->begin()) return QVTNPanZoomEntry(0, kQVTNPanZoomSpeedNone, 0.0, 0.0, 1.0);
  return *std::prev(it);
}
