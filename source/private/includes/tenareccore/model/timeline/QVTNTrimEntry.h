// A cut-out range of the timeline, ordered by its start. Trims stay on the timeline; they
// are skipped only when the video is played or published.
#pragma once

#include "TenarecCoreExport.h"

#include <set>

class TENARECCORE_EXPORT QVTNTrimEntry {
 public:
  QVTNTrimEntry() = default;
  QVTNTrimEntry(int start, int duration) : startTimeMS(start), durationMS(duration) {}
  QVTNTrimEntry(const QVTNTrimEntry& other) = default;
  // Assigning an entry to itself is reported as a fault and copies nothing.
  QVTNTrimEntry& operator=(const QVTNTrimEntry& other);

  int EndTimeMS() const { return startTimeMS + durationMS; }
  bool operator<(const QVTNTrimEntry& o) const { return startTimeMS < o.startTimeMS; }
  bool operator==(const QVTNTrimEntry& o) const {
    return startTimeMS == o.startTimeMS && durationMS == o.durationMS;
  }
  bool operator!=(const QVTNTrimEntry& o) const { return !(*this == o); }

  int startTimeMS = 0;
  int durationMS = 0;
};

using QVTNTrimEntrySet = std::set<QVTNTrimEntry>;
