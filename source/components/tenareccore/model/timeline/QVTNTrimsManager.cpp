#include "tenareccore/model/timeline/QVTNTrimsManager.h"

#include "tenareccore/model/context/QVTNContext.h"

#include "QVLogger.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

const int kMinimumTrimMS = 500;
// Trims closer than this merge, and the markers pick up a trim this close to the playhead.
const int kTrimProximityMS = 2000;

int BrandingDurationMS(const QVTNBrandingVideoInfo& video) {
  return video.m_on ? static_cast<int>(video.m_durationMS) : 0;
}

}  // namespace

QVTNTrimsManager::QVTNTrimsManager(QVTNContext& context) : m_context(context) {}
QVTNTrimsManager::~QVTNTrimsManager() = default;

void QVTNTrimsManager::Add(int startTimeMS, int durationMS) {
  int start = startTimeMS;
  int duration = std::max(durationMS, kMinimumTrimMS);
  if (start < 0) return;

  // Only the recorded region can be trimmed; the cuts may leave less than the minimum.
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const int lower = BrandingDurationMS(branding.m_beginBrandVideo);
  const int upper = static_cast<int>(m_context.GetProjectDuration()) -
                    BrandingDurationMS(branding.m_endBrandVideo);
  if (start < lower) {
    duration -= lower - start;
    start = lower;
  }
  if (start + duration > upper) duration = upper - start;
  if (duration < 0) return;

  gQVLogger.Log("QVTNTrims::Add @%d", start);
  const int end = start + duration;
  auto entries = std::make_unique<QVTNTrimEntrySet>();
  bool placed = false;
  for (auto it = m_entries->begin(); it != m_entries->end(); ++it) {
    if (!placed && end > it->startTimeMS - kTrimProximityMS &&
        start < it->EndTimeMS() + kTrimProximityMS) {
      // Only this first neighbour merges by proximity; the trims the merged range then
      // reaches must really overlap it.
      const int mergedStart = std::min(start, it->startTimeMS);
      int mergedEnd = std::max(end, it->EndTimeMS());
      while (std::next(it) != m_entries->end() && std::next(it)->startTimeMS < mergedEnd) {
        ++it;
        mergedEnd = std::max(mergedEnd, it->EndTimeMS());
      }
      entries->insert(QVTNTrimEntry(mergedStart, mergedEnd - mergedStart));
      placed = true;
    } else if (!placed && it->startTimeMS > end) {
      entries->insert(QVTNTrimEntry(start, duration));
      entries->insert(*it);
      placed = true;
    } else {
      entries->insert(*it);
    }
  }
  if (!placed) entries->insert(QVTNTrimEntry(start, duration));
  SetEntries(std::move(entries));
}

void QVTNTrimsManager::Delete(int startTimeMS) {
  gQVLogger.Log("QVTNTrims::Delete(timeMS: %d)", startTimeMS);
  auto entries = CopyEntries();
  entries->erase(QVTNTrimEntry(startTimeMS, 0));
  SetEntries(std::move(entries));
}

void QVTNTrimsManager::GetStartEndMarkerEnabledAndSelectedEntry(int timeMS,
                                                                bool& startMarkerEnabled,
                                                                bool& endMarkerEnabled,
                                                                QVTNTrimEntry* selected) const {
  startMarkerEnabled = true;
  endMarkerEnabled = false;
  if (pendingTrim) {
    startMarkerEnabled = false;
    endMarkerEnabled = true;
    if (selected != nullptr) *selected = *pendingTrim;
    return;
  }
  for (const QVTNTrimEntry& trim : *m_entries) {
    const bool contains = trim.startTimeMS <= timeMS && timeMS <= trim.EndTimeMS();
    const int sinceEnd = timeMS - trim.EndTimeMS();
    const int untilStart = trim.startTimeMS - timeMS;
    const bool endedJustBefore = sinceEnd > 0 && sinceEnd <= kTrimProximityMS;
    const bool startsJustAfter = untilStart > 0 && untilStart <= kTrimProximityMS;
    if (!contains && !endedJustBefore && !startsJustAfter) continue;
    endMarkerEnabled = contains || endedJustBefore;
    if (selected != nullptr) *selected = trim;
    return;
  }
}
