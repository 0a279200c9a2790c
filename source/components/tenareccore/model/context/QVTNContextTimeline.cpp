// The part of the project context that moves the timeline entries when a clip is
// inserted, resized or removed.
#include "tenareccore/model/context/QVTNContext.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// How a shifted entry that lands on the time of an entry already placed is handled.
enum class Collision {
  kDrop,       // the placed entry stays, the shifted one is lost (spacing rules rely on it)
  kNextFreeMS  // the shifted one goes to the next free millisecond after that time
};

// A copy of `entries` with every entry at or after `timeMS` moved by `deltaMS`.
// `timeOf` gives the time field of an entry.
template <class EntrySet, class TimeOf>
std::unique_ptr<EntrySet> Shifted(const EntrySet& entries, int timeMS, int deltaMS,
                                  Collision collision, TimeOf timeOf) {
  auto shifted = std::make_unique<EntrySet>();
  for (typename EntrySet::value_type entry : entries) {
    int& time = timeOf(entry);
    if (time >= timeMS) time += deltaMS;
    while (!shifted->insert(entry).second && collision == Collision::kNextFreeMS) ++time;
  }
  return shifted;
}

template <class Manager, class TimeOf>
void ShiftManager(Manager& manager, int timeMS, int deltaMS, Collision collision,
                  TimeOf timeOf) {
  manager.SetEntries(Shifted(manager.GetEntries(), timeMS, deltaMS, collision, timeOf));
}

int& TriggerTime(QVTNTriggerEntry& e) { return e.time; }
int& SwitchOverTime(QVTNSwitchOverEntry& e) { return e.m_timeMs; }
int& TextStart(QVTNGenericTextEntry& e) { return e.startTimeMS; }
int& PanZoomTime(QVTNPanZoomEntry& e) { return e.time; }
int& TrimStart(QVTNTrimEntry& e) { return e.startTimeMS; }

}  // namespace

void QVTNContext::AdjustInternalTimings(int timeMS, int deltaMS, bool shiftTitleTexts) {
  // Texts and triggers are the user's own entries and are never lost to a collision;
  // switch-overs, pan-zoom keys and trims keep one entry per time.
  ShiftManager(m_triggersManager, timeMS, deltaMS, Collision::kNextFreeMS, TriggerTime);
  ShiftManager(m_switchOversManager, timeMS, deltaMS, Collision::kDrop, SwitchOverTime);
  ShiftManager(m_lowerThirdsManager, timeMS, deltaMS, Collision::kNextFreeMS, TextStart);
  if (shiftTitleTexts) {
    // With the opening clip off, a time on the timeline is that clip's length later on the
    // titles' own: a take inserted before a title over the talk moves it, one inserted at
    // the start leaves the titles over the opening clip where they were.
    const int64_t titleTimeMS = static_cast<int64_t>(timeMS) + m_offBeginClipLengthMS;
    ShiftManager(m_titleTextsManager,
                 static_cast<int>(std::min<int64_t>(titleTimeMS, std::numeric_limits<int>::max())),
                 deltaMS, Collision::kNextFreeMS, TextStart);
  }
  ShiftManager(m_presenterPanZoomsManager, timeMS, deltaMS, Collision::kDrop, PanZoomTime);
  ShiftManager(m_presentationPanZoomsManager, timeMS, deltaMS, Collision::kDrop, PanZoomTime);
  ShiftManager(m_trimsManager, timeMS, deltaMS, Collision::kDrop, TrimStart);
  m_projectDurationMS = static_cast<unsigned>(static_cast<int>(m_projectDurationMS) + deltaMS);
}
