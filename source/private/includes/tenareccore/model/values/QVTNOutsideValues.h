// Every value that enters from outside the program: each attribute of each project file and
// each value of each call of the page, with its type, its range and what happens to a value
// outside that range. The readers take their bounds from these rows, and the tests walk
// them: a value read without a row is a fault the tests name.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>
#include <functional>
#include <string>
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
  kZoom,           // 0 (not zoomed), or `low` to `high`
};

// What happens to a value outside its range, or not of its type.
enum class QVTNOutsideRule {
  kFileRefused,   // the file is refused as damaged, naming it and the value
  kLineLeftOut,   // the file's line or entry is left out and named; the file keeps it
  kCallRefused,   // the call is refused in words naming the value; nothing changes
  kClamped,       // brought to the nearest bound (a seek before the start goes to 0)
  kTaken,         // any value of the type is taken as it is (text kept byte for byte)
  kKept,          // a setting keeps the value it held (its default), as when it is absent
  kRebuilt,       // a cache: the file is made again from its media
};

struct QVTNOutsideValue {
  // Where it enters: a file's name ("tnmanifest.xml") or a call's name ("OnSeek").
  std::string_view source;
  // What it is there: "<element>@<attribute>" in a file (an entry of a list named with its
  // list: "trims/trim_entry@durationMS"; a line's field of a text file "<line>@<field>"),
  // the value's place ("0", "1", ...) in a call.
  std::string_view name;
  QVTNValueType type;
  QVTNBoundFrom from;
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRule outside;
  // What the value means, in the words a refusal uses.
  std::string_view meaning;
};

// The rows of the project's files, those of the preferences ("preferences.xml") and those of
// the page's calls, in a fixed order.
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNProjectFileValues();
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNPreferencesValues();
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNCallValues();
// The values of the functions the page calls on its host objects outside the call table
// (the live place of a pan-zoom drag, the playhead of a timeline drag, the preview window's
// bounds, the pickers): the function's name and the value's place ("0", "1", ...).
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNHostFunctionValues();
// The values of the media files a recording leaves beside its video and reads back (the
// mouse data), and of the decoders' caches beside the media they were scanned from.
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNMediaFileValues();
// The values of a project's store of its cloud work ("cloud_data.xml").
TENARECCORE_EXPORT const std::vector<QVTNOutsideValue>& QVTNCloudStoreValues();
// The row of `name` in `source` (any table); nullptr when there is none.
TENARECCORE_EXPORT const QVTNOutsideValue* QVTNFindOutsideValue(std::string_view source,
                                                                std::string_view name);

// What the talk gives the rows whose bounds come from it; -1 where the reader does not know
// it (a kProjectLength row is then read from 0 to the longest talk, and its reader holds it
// to the project with the entry's own words).
struct QVTNTalkBounds {
  int64_t projectMS = -1;
  int64_t recordings = -1;
};

// The lowest and highest number of a kWholeNumber or kReal row (for kZoom: the range beside 0).
TENARECCORE_EXPORT void QVTNOutsideRange(const QVTNOutsideValue& row, const QVTNTalkBounds& talk,
                                         int64_t& low, int64_t& high);
// `text` read as the row's whole number (QVReadWholeNumber: digits, a '-' only where the low
// bound is negative, nothing else) in its range; false, `value` untouched, otherwise.
TENARECCORE_EXPORT bool QVTNReadOutsideNumber(const QVTNOutsideValue& row, std::string_view text,
                                              const QVTNTalkBounds& talk, int64_t& value);
// `text` read as the row's real (QVReadFixedPointNumber: fixed point, finite) in its range.
TENARECCORE_EXPORT bool QVTNReadOutsideReal(const QVTNOutsideValue& row, std::string_view text,
                                            const QVTNTalkBounds& talk, double& value);
// `value` is a number of the kReal row's range (for kZoom: 0 too); not-a-number and
// infinities never are.
TENARECCORE_EXPORT bool QVTNOutsideRealInRange(const QVTNOutsideValue& row, double value,
                                               const QVTNTalkBounds& talk);
// The range in the words a refusal uses: "a whole number from 0 to 5", "0, or a number from
// 1 to 20".
TENARECCORE_EXPORT std::string QVTNOutsideRangeText(const QVTNOutsideValue& row,
                                                    const QVTNTalkBounds& talk);

// The row a reader of a project file reads `name` of `source` by, reported to the hook below.
// A value read without a row is the program's fault: an assertion, then "kQVErrorInternal".
TENARECCORE_EXPORT const QVTNOutsideValue& QVTNRowToRead(std::string_view source,
                                                         std::string_view name);
// For tests: called with every (source, name) a reader reads and whether it has a row; an
// empty function stops the reports.
using QVTNOutsideReadHook =
    std::function<void(std::string_view source, std::string_view name, bool hasRow)>;
TENARECCORE_EXPORT void QVTNSetOutsideReadHook(QVTNOutsideReadHook hook);
