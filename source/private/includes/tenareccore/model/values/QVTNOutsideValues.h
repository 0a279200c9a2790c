// Every value that enters from outside the program: each attribute of each project file and
// each value of each call of the page, with its type, its range and what happens to a value
// outside that range. The readers take their bounds from these rows, and the tests walk
// them: a value read without a row is a fault the tests name.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>
#include <string_view>
#include <vector>

// How the value is written where it enters.
enum class QVTNValueType {
  kWholeNumber,  // digits, a sign only where the row's low bound is negative
  kReal,         // a decimal number (a call's number, a pan-zoom's place or zoom)
  kBool,
  kText,         // words kept as they are (a title, a caption, a name)
  kPath,         // a file or folder
  kId,           // an identifier kept and handed back (a device, an annotation)
};

// Where the bounds of a number come from, when the talk gives them rather than a constant.
enum class QVTNBoundFrom {
  kFixed,          // `low` to `high` as written in the row
  kLongestTalk,    // 0 to kQVTNLongestTalkMS
  kProjectLength,  // 0 to the project's length
  kRecordings,     // 1 to the project's recordings
  kNone,           // not a number, or any value of its type is taken
  kZeroOrFixed,    // 0, or `low` to `high` (a zoom of 0 is "not zoomed")
};

// What happens to a value outside its range, or not of its type.
enum class QVTNOutsideRule {
  kFileRefused,   // the file is refused as damaged, naming it and the value
  kLineLeftOut,   // the file's line or entry is left out and named; the file keeps it
  kCallRefused,   // the call is refused in words naming the value; nothing changes
  kClamped,       // brought to the nearest bound (a seek before the start goes to 0)
  kTaken,         // any value of the type is taken as it is (text kept byte for byte)
};

struct QVTNOutsideValue {
  // Where it enters: a file's name ("tnmanifest.xml") or a call's name ("OnSeek").
  std::string_view source;
  // What it is there: "<element>@<attribute>" in a file, the value's place ("0", "1", ...)
  // in a call.
  std::string_view name;
  QVTNValueType type;
  QVTNBoundFrom from;
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRule outside;
  // What the value means, in the words a refusal uses.
  std::string_view meaning;
};

// The rows of the project's files, and those of the page's calls, in a fixed order.
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNProjectFileValues();
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNCallValues();
// The row of `name` in `source` (either table); nullptr when there is none.
TENARECCORE_EXPORT const QVTNOutsideValue* QVTNFindOutsideValue(std::string_view source,
                                                                std::string_view name);
