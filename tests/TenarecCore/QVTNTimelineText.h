// Compact texts of timeline sets for test expectations, e.g. "6@0 1@8000" for switch-overs
// or "5000+500" for trims.
#pragma once

#include "tenareccore/model/timeline/QVTNClipEntry.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTriggerEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"

#include <sstream>
#include <string>

namespace qvtest {

inline std::string Text(const QVTNTrimEntrySet& set) {
  std::ostringstream out;
  // The separator depends on whether anything has been written yet, so there is no leading blank
  // and an empty set gives "". Trims 5000/500 and 8000/250 give "5000+500 8000+250".
  for (const auto& e : set) out << (out.tellp() > 0 ? " " : "") << e.startTimeMS << "+" << e.durationMS;
  return out.str();
}

inline std::string Text(const QVTNSwitchOverEntrySet& set) {
  std::ostringstream out;
  // The type comes before the time: type 6 at 0 and type 1 at 8000 give "6@0 1@8000".
  for (const auto& e : set) out << (out.tellp() > 0 ? " " : "") << e.m_type << "@" << e.m_timeMs;
  return out.str();
}

// time:speed:(x,y)xzoom
inline std::string Text(const QVTNPanZoomEntrySet& set) {
  std::ostringstream out;
  for (const auto& e : set) {
    // An entry at 1000 with speed 2, x 10, y 20 and zoom 3 gives "1000:2:(10,20)x3".
    out << (out.tellp() > 0 ? " " : "") << e.time << ":" << e.speed << ":(" << e.x << "," << e.y
        << ")x" << e.zoom;
  }
  return out.str();
}

// Start times of texts.
inline std::string Text(const QVTNGenericTextEntrySet& set) {
  std::ostringstream out;
  // Two sets that differ only in their texts or lengths give the same result here.
  for (const auto& e : set) out << (out.tellp() > 0 ? " " : "") << e.startTimeMS;
  return out.str();
}

inline std::string Text(const QVTNTriggerEntrySet& set) {
  std::ostringstream out;
  // Only the time is written, so other differences between triggers do not show.
  for (const auto& e : set) out << (out.tellp() > 0 ? " " : "") << e.time;
  return out.str();
}

// type:from-to:recording
inline std::string Text(const QVTNClipEntryList& clips) {
  std::ostringstream out;
  for (const auto& c : clips) {
    // A clip of type 1 from 0 to 8000 in recording 2 gives "1:0-8000:2"; clips appear in list
    // order.
    out << (out.tellp() > 0 ? " " : "") << c.m_clipType << ":" << c.videoTimeFromMS << "-"
        << c.videoTimeToMS << ":" << c.recordingNumber;
  }
  return out.str();
}

}  // namespace qvtest
