#include "tenareccore/model/timeline/QVTNTrimsManager.h"

#include "tenareccore/model/context/QVTNContext.h"

#include "QVLogger.h"

#include <algorithm>
#include <cstdint>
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
  // In 64 bits: a start and length near the ends of int would overflow their sum.
  int64_t start = startTimeMS;
  int64_t duration = std::max(durationMS, kMinimumTrimMS);
  if (start < 0) return;

  // Only the recorded region can be trimmed; the cuts may leave less than the minimum.
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const int64_t lower = BrandingDurationMS(branding.m_beginBrandVideo);
  const int64_t upper = static_cast<int64_t>(m_context.GetProjectDuration()) -
                        BrandingDurationMS(branding.m_endBrandVideo);
  if (start < lower) {
    duration -= lower - start;
    start = lower;
  }
  if (start + duration > upper) duration = upper - start;
  if (duration < 0) return;
  // Within the project, whose length is an int: the trim's numbers are ints again.
  AddWithinProject(static_cast<int>(start), static_cast<int>(duration));
}

void QVTNTrimsManager::AddWithinProject(int start, int duration) {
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

std::vector<QVTNTrimEntry> QVTNTrimsManager::ApplyRulesToStored() {
  std::vector<QVTNTrimEntry> lengthened;
  const QVTNTrimEntrySet stored = *m_entries;
  const QVTNBrandingInfo& branding = m_context.GetBrandingInfo();
  const int lower = BrandingDurationMS(branding.m_beginBrandVideo);
  const int64_t upper = static_cast<int64_t>(m_context.GetProjectDuration()) -
                        BrandingDurationMS(branding.m_endBrandVideo);
  SetEntries(std::make_unique<QVTNTrimEntrySet>());
  for (const QVTNTrimEntry& trim : stored) {
    // What Add leaves shorter than the minimum: a trim the recorded region's ends cut short.
    const bool editorMade = trim.durationMS >= kMinimumTrimMS ||
                            (lower > 0 && trim.startTimeMS == lower) ||
                            trim.EndTimeMS() == upper;
    if (!editorMade) {
      gQVLogger.Log("QVTNTrims: the stored trim at %d ms of %d ms is made %d ms long",
                    trim.startTimeMS, trim.durationMS, kMinimumTrimMS);
      Add(trim.startTimeMS, trim.durationMS);
      lengthened.push_back(trim);
      continue;
    }
    // Kept as stored; one that overlaps the trim before it joins it, as the editor's never
    // overlap.
    auto entries = CopyEntries();
    if (!entries->empty() && std::prev(entries->end())->EndTimeMS() >= trim.startTimeMS) {
      const QVTNTrimEntry last = *std::prev(entries->end());
      entries->erase(std::prev(entries->end()));
      const int end = std::max(last.EndTimeMS(), trim.EndTimeMS());
      entries->insert(QVTNTrimEntry(last.startTimeMS, end - last.startTimeMS));
    } else {
      entries->insert(trim);
    }
    SetEntries(std::move(entries));
  }
  return lengthened;
}

int QVTNTrimsManager::MinimumTrimMS() { return kMinimumTrimMS; }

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
    const int64_t sinceEnd = static_cast<int64_t>(timeMS) - trim.EndTimeMS();
    const int64_t untilStart = static_cast<int64_t>(trim.startTimeMS) - timeMS;
    const bool endedJustBefore = sinceEnd > 0 && sinceEnd <= kTrimProximityMS;
    const bool startsJustAfter = untilStart > 0 && untilStart <= kTrimProximityMS;
    if (!contains && !endedJustBefore && !startsJustAfter) continue;
    endMarkerEnabled = contains || endedJustBefore;
    if (selected != nullptr) *selected = trim;
    return;
  }
}
