// A slide change or an application change seen while recording, ordered by time.
#pragma once

#include "tenareccore/base/QVTNTypes.h"

#include "QVString.h"

#include <set>

struct QVTNTriggerEntry {
  bool operator<(const QVTNTriggerEntry& o) const { return time < o.time; }
  bool operator==(const QVTNTriggerEntry& o) const {
    return time == o.time && name == o.name && type == o.type;
  }
  bool operator!=(const QVTNTriggerEntry& o) const { return !(*this == o); }

  int time = 0;   // ms
  QVString name;  // the slide title or the window title
  int type = kQVTNTriggerSlideChange;  // QVTNTriggerType
};

using QVTNTriggerEntrySet = std::set<QVTNTriggerEntry>;
