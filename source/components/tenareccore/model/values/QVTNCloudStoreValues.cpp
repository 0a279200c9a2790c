/*
 * Builds the table of the values read from cloud_data.xml, one row for each attribute of a job or
 * of the request behind it. A row gives the value's name, type and bounds, the rule for a value
 * outside them, and its meaning in words. The table is made on the first call and then stays as it
 * is. QVTNFindOutsideValue indexes it by source and name together with the other tables, so a
 * reader reaches a row by key and not by its place here.
 */
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include <cstdint>
#include <limits>

namespace {

using T = QVTNValueType;
using F = QVTNBoundFrom;
using R = QVTNOutsideRule;
using S = std::string_view;

// The source half of the key a row is found by. A lookup has to pass exactly this text.
constexpr char kStore[] = "cloud_data.xml";
constexpr int64_t kIntLow = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntHigh = std::numeric_limits<int32_t>::max();
// 4294967295 does not fit a signed 32-bit number, so the bounds are held in 64 bits.
constexpr int64_t kUnsignedHigh = std::numeric_limits<uint32_t>::max();

// A whole number with both ends allowed. QVTNOutsideRange hands fixed bounds on unchanged, so
// Code("job@status", 0, 2, ...) admits 0, 1 and 2, and 3 falls under the refusing rule.
QVTNOutsideValue Code(S name, int64_t low, int64_t high, S meaning) {
  return {kStore, name, T::kWholeNumber, F::kFixed, low, high, R::kFileRefused, meaning};
}
// Text has no range: the two zeros only fill the fields, and the value is taken as it comes.
QVTNOutsideValue Words(S name, S meaning) {
  return {kStore, name, T::kText, F::kNone, 0, 0, R::kTaken, meaning};
}

// A project's store of its cloud work. The writer writes every number as digits in its
// range, so a value outside it is damage: the store is refused ("kQVErrorInternal", logged
// naming the value) and its callers set it aside as one that does not parse, keeping its
// bytes.
std::vector<QVTNOutsideValue> MakeRows() {
  // The rows that fit neither helper are written out in full. Of the rows without bounds, only
  // jobRequest@isVideoPrivate refuses the file.
  return {
      {kStore, "job@id", T::kId, F::kNone, 0, 0, R::kTaken, "the job's identity at the service"},
      Code("job@status", 0, 2, "the job's state: 0 queued, 1 in progress, 2 completed"),
      Code("job@type", 1, 2, "the job's kind: 1 a publish, 2 captions (uploads are not stored)"),
      Code("job@requestID", 0, kUnsignedHigh, "the request the job was made for"),
      Code("job@progress", kIntLow, kIntHigh, "the job's progress as the service gave it"),
      Words("job@result", "the job's result as the service gave it"),
      Words("job@dropboxURL", "where the published video is kept"),
      Words("job@youtubeURL", "where the published video is shown"),
      Words("job@errorMessage", "the key of the job's error"),
      Code("jobRequest@type", 0, 2,
           "the request's kind: 0 an upload (made again from the folder), 1 a publish, 2 "
           "captions"),
      {kStore, "jobRequest@projectGUID", T::kId, F::kNone, 0, 0, R::kTaken,
       "the project's identity when the request was made (the open project's is used)"},
      Code("jobRequest@requestID", 0, kUnsignedHigh, "the request's number"),
      Words("jobRequest@videoTitle", "the published video's title"),
      Words("jobRequest@emailAddress", "where the service writes when the video is published"),
      {kStore, "jobRequest@isVideoPrivate", T::kBool, F::kNone, 0, 0, R::kFileRefused,
       "whether the video is published private: \"true\" or \"false\" (a damaged value is "
       "never read as public)"},
      Words("jobRequest@dropboxAccess", "a storage service's token, encrypted for the user "
                                        "(one that does not decrypt reads empty)"),
      Words("jobRequest@dropboxSecret", "a storage service's secret, encrypted for the user"),
      Words("jobRequest@dropboxUserName", "the storage service's user name"),
      Words("jobRequest@youtubeAccess", "the video site's token, encrypted for the user"),
      Words("jobRequest@youtubeRefresh", "the video site's refresh token, encrypted"),
      Words("jobRequest@youtubeUserName", "the video site's user name"),
      Words("jobRequest@language", "the captions' language (empty: en_US)"),
  };
}

}  // namespace

// The static is made once, even when threads make the first call together, and the vector must not
// change afterwards: the lookup index keeps pointers to its rows.
const std::vector<QVTNOutsideValue>& QVTNCloudStoreValues() {
  static const std::vector<QVTNOutsideValue> rows = MakeRows();
  return rows;
}
