// One clip of the timeline: a stretch of a source video. The clips manager keeps them in
// timeline order (begin branding, recordings, end branding).
#pragma once

#include "tenareccore/base/QVTNTypes.h"

#include <list>

struct QVTNClipEntry {
  int videoTimeFromMS = 0;  // where the clip starts in its source video
  int videoTimeToMS = 0;    // where it ends; the clip's length is to - from
  QVTNClipType m_clipType = kClipTypeRecording;
  int recordingNumber = -1;  // the recording whose media it shows; -1 for branding clips

  int LengthMS() const { return videoTimeToMS - videoTimeFromMS; }
  bool operator==(const QVTNClipEntry& o) const {
    return videoTimeFromMS == o.videoTimeFromMS && videoTimeToMS == o.videoTimeToMS &&
           m_clipType == o.m_clipType && recordingNumber == o.recordingNumber;
  }
  bool operator!=(const QVTNClipEntry& o) const { return !(*this == o); }
};

using QVTNClipEntryList = std::list<QVTNClipEntry>;
