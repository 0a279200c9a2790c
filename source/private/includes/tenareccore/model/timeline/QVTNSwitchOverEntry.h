// A layout change of the timeline, in force from its time until the next one. Ordered by
// time.
#pragma once

#include "tenareccore/base/QVTNTypes.h"

#include <set>

struct QVTNSwitchOverEntry {
  QVTNSwitchOverEntry() = default;
  QVTNSwitchOverEntry(QVTNSwitchOverEntryType type, int timeMs) : m_type(type), m_timeMs(timeMs) {}

  bool operator<(const QVTNSwitchOverEntry& o) const { return m_timeMs < o.m_timeMs; }
  bool operator==(const QVTNSwitchOverEntry& o) const {
    return m_type == o.m_type && m_timeMs == o.m_timeMs;
  }
  bool operator!=(const QVTNSwitchOverEntry& o) const { return !(*this == o); }

  QVTNSwitchOverEntryType m_type = kQVTNSwitchOverPresenterOnly;
  int m_timeMs = 0;
};

using QVTNSwitchOverEntrySet = std::set<QVTNSwitchOverEntry>;
