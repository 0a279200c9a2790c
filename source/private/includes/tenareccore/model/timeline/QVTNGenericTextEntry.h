// A timed text: a lower third (title and sub-title), a title text or a closed caption.
// Ordered, and made unique, by the start time alone.
#pragma once

#include "QVString.h"

#include <set>
#include <vector>

// Number of texts each kind of entry carries; the managers do not check them, the
// manifest writer and the renderer rely on them.
const int kLowerThirdNumTextFields = 2;  // title, sub-title
const int kTitleTextNumTextFields = 1;
const int kClosedCaptionNumTitleTextField = 1;

// Where a title text is placed on a three-by-three grid, 1 to 9 (5: the centre, also the
// value the other kinds carry).
enum QVTNTextPosition : int {
  kQVTNTextPositionTopLeft = 1,
  kQVTNTextPositionCenter = 5,
  kQVTNTextPositionBottomRight = 9,
};

struct QVTNGenericTextEntry {
  bool operator<(const QVTNGenericTextEntry& o) const { return startTimeMS < o.startTimeMS; }
  bool operator==(const QVTNGenericTextEntry& o) const {
    return startTimeMS == o.startTimeMS && durationMS == o.durationMS &&
           m_textStrings == o.m_textStrings && position == o.position &&
           recordingNumber == o.recordingNumber;
  }
  bool operator!=(const QVTNGenericTextEntry& o) const { return !(*this == o); }

  int startTimeMS = 0;
  int durationMS = 0;
  std::vector<QVString> m_textStrings;
  int position = 5;         // the placement a title text was given; 5 for the other kinds
  int recordingNumber = -1;  // closed captions: their recording; -1 for the other kinds
};

using QVTNGenericTextEntrySet = std::set<QVTNGenericTextEntry>;
