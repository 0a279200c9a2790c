/*
 * Holds the table of the values a project's files carry, and the functions that look up and apply
 * the rows of this and the other value tables. A reader gets its row from QVTNRowToRead, which
 * also tells an optional hook of the read, and passes it with the talk's bounds to a number
 * reader. QVTNOutsideRange turns a row into actual limits for the readers, the real-number check
 * and the message text, so these agree on what is allowed. The tables and their index are made on
 * first use and then only read; the hook is the state that can change, under its own mutex.
 */
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "tenareccore/base/QVTNTypes.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"

#include "QVAssert.h"
#include "QVNumberText.h"
#include "QVTNException.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace {

using T = QVTNValueType;
using F = QVTNBoundFrom;
using R = QVTNOutsideRule;

// The 32-bit limits are held in 64 bits, as the rows' bounds are. They also serve as the range of
// a whole number whose row sets no bounds.
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
// An annotation's times are 100 ns ticks of the talk.
constexpr int64_t kLongestTalkTicks = int64_t{kQVTNLongestTalkMS} * 10000;

// The source is half of a row's key, so a reader of the manifest must look up with exactly this
// name.
constexpr char kManifest[] = "tnmanifest.xml";
// The caption rows carry this source and are written out in full, because M would file them under
// the manifest.
constexpr char kCaptions[] = "ClosedCaption.txt";

// A row of the manifest.
QVTNOutsideValue M(std::string_view name, T type, F from, int64_t low, int64_t high, R outside,
                   std::string_view meaning) {
  // The low and high given here count only for kFixed and kZoom. The other kinds take their limits
  // from the talk or from the type in QVTNOutsideRange, which is why their rows pass 0, 0.
  return {kManifest, name, type, from, low, high, outside, meaning};
}

// The rows of a pan-zoom list, the presenter's or the presentation's.
void AddPanZoomRows(std::vector<QVTNOutsideValue>& rows, std::string_view time,
                    std::string_view x, std::string_view y, std::string_view zoom,
                    std::string_view speed) {
  // The zeros are not the range: kLongestTalk replaces them with 0 to kQVTNLongestTalkMS.
  rows.push_back(M(time, T::kWholeNumber, F::kLongestTalk, 0, 0, R::kFileRefused,
                   "the pan-zoom key's time in ms"));
  // Both edges of the picture are allowed: 0 and 1 pass, 1.01 does not.
  rows.push_back(M(x, T::kReal, F::kFixed, 0, 1, R::kFileRefused,
                   "the pan point's left-right place, a fraction of the picture"));
  rows.push_back(M(y, T::kReal, F::kFixed, 0, 1, R::kFileRefused,
                   "the pan point's top-bottom place, a fraction of the picture"));
  // The range is 1 to 20, and kZoom admits 0 besides. With kFixed a key that is not zoomed would
  // refuse the whole file.
  rows.push_back(M(zoom, T::kReal, F::kZoom, 1, 20, R::kFileRefused,
                   "the zoom (0: not zoomed; 20: a twentieth of the picture)"));
  // The speed is a code and so a whole number, unlike the place and the zoom, which are read as
  // reals.
  rows.push_back(M(speed, T::kWholeNumber, F::kFixed, 0, 5, R::kFileRefused,
                   "the speed of the move toward the key, a code from 0 to 5"));
}

// The rows of a media manifest, the screen's or the camera's clip list.
void AddClipRows(std::vector<QVTNOutsideValue>& rows, std::string_view file) {
  // One rule covers the clip rows: a clip list with a damaged value is refused, not read without
  // that clip.
  const R damaged = R::kFileRefused;
  // The rows are made directly and not through M, since their source is the clip list passed in.
  // Only a view of that name is kept, so it must be a literal or live as long as the table.
  rows.push_back({file, "clips/clip@videoTimeFromMS", T::kWholeNumber, F::kFixed, 0, kIntMax,
                  damaged, "where the clip starts in its media, in ms"});
  // The fixed bounds check this value alone. That the clip ends within its media depends on the
  // media's length, which a row does not hold.
  rows.push_back({file, "clips/clip@videoTimeToMS", T::kWholeNumber, F::kFixed, 0, kIntMax,
                  damaged, "where the clip ends in its media, in ms (up to the media's end)"});
  // A text row has no range to test. The kinds allowed are told only in the meaning, so a new kind
  // needs that text changed too.
  rows.push_back({file, "clips/clip@userData", T::kText, F::kNone, 0, 0, damaged,
                  "the clip's kind: kClipTypeRecording, kClipTypeBrandBegin or kClipTypeBrandEnd"});
  rows.push_back({file, "clips/clip@name", T::kText, F::kNone, 0, 0, damaged,
                  "the media a recording's clip plays: the track's name and its recording "
                  "number from 0 to 2147483647"});
}

// Puts the table together in four steps: the project's root and its timeline lists, the two
// pan-zoom lists, the remaining manifest and caption rows, and the two clip lists. An attribute
// that is read through QVTNRowToRead needs a row here, or the read throws.
std::vector<QVTNOutsideValue> MakeRows() {
  // Not const, because the helpers below append to it. The vector may move its rows as it grows,
  // so no pointer to a row may be taken before the table is finished.
  std::vector<QVTNOutsideValue> rows = {
      // The project's root.
      M("lecture_data@presentationVideoSource", T::kPath, F::kNone, 0, 0, R::kFileRefused,
        "the screen's clip list: empty or presentation_video.xml"),
      M("lecture_data@presenterVideoSource", T::kPath, F::kNone, 0, 0, R::kFileRefused,
        "the camera's clip list: empty or presenter_video.xml"),
      M("lecture_data@xml_version", T::kWholeNumber, F::kFixed, 0, kIntMax, R::kFileRefused,
        "the version of the manifest's layout (below 2: a project too old to open)"),
      M("lecture_data@duration", T::kWholeNumber, F::kLongestTalk, 0, 0, R::kFileRefused,
        "the project's length in ms (up to its clips' length)"),
      M("lecture_data@playhead", T::kWholeNumber, F::kLongestTalk, 0, 0, R::kFileRefused,
        "the playhead's time in ms"),
      M("lecture_data@videoWidth", T::kWholeNumber, F::kFixed, 0, kIntMax, R::kFileRefused,
        "the project's picture width"),
      M("lecture_data@videoHeight", T::kWholeNumber, F::kFixed, 0, kIntMax, R::kFileRefused,
        "the project's picture height"),
      M("lecture_data@presentationVideoWidth", T::kWholeNumber, F::kFixed, 0, kIntMax,
        R::kFileRefused, "the screen recording's width"),
      M("lecture_data@presentationVideoHeight", T::kWholeNumber, F::kFixed, 0, kIntMax,
        R::kFileRefused, "the screen recording's height"),
      M("lecture_data@presenterVideoWidth", T::kWholeNumber, F::kFixed, 0, kIntMax,
        R::kFileRefused, "the camera recording's width"),
      M("lecture_data@presenterVideoHeight", T::kWholeNumber, F::kFixed, 0, kIntMax,
        R::kFileRefused, "the camera recording's height"),
      M("lecture_data@captureMouse", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the mouse pointer is shown (\"true\"; anything else is off)"),
      M("lecture_data@autoColour", T::kBool, F::kNone, 0, 0, R::kTaken, "automatic colour"),
      M("lecture_data@autoContrast", T::kBool, F::kNone, 0, 0, R::kTaken, "automatic contrast"),
      M("lecture_data@autoTone", T::kBool, F::kNone, 0, 0, R::kTaken, "automatic tone"),
      M("lecture_data@adaptiveNoiseReduction", T::kBool, F::kNone, 0, 0, R::kTaken,
        "noise reduction of the sound"),
      // The camera's places the next switch-over of each layout starts from, and the
      // publish's quality: codes, as the preferences hold them.
      M("lecture_data@defaultPresenterPositionInPIP", T::kWholeNumber, F::kFixed,
        kQVTNSpatialPositionTopLeft, kQVTNSpatialPositionTopRight, R::kFileRefused,
        "the camera's place in a picture-in-picture layout: 2 top left, 4 top right"),
      M("lecture_data@defaultPresenterPositionInSideBySide", T::kWholeNumber, F::kFixed,
        kQVTNSpatialPositionLeft, kQVTNSpatialPositionRight, R::kFileRefused,
        "the camera's place in a side-by-side layout: 0 left, 1 right"),
      M("lecture_data@publishQuality", T::kWholeNumber, F::kFixed, kQVTNPublishQualityLow,
        kQVTNPublishQualityBest, R::kFileRefused,
        "the publish's quality: 0 low, 1 medium, 2 high, 3 best"),
      M("lecture_data@subRecordingCount", T::kWholeNumber, F::kFixed, 0, kIntMax,
        R::kFileRefused, "the number of recordings (0 reads as 1; more than the clips are cut "
                         "to them)"),
      M("lecture_data@guid", T::kId, F::kNone, 0, 0, R::kTaken,
        "the project's identity (empty: a new one is made)"),
      // Triggers.
      M("triggers/trigger@time", T::kWholeNumber, F::kLongestTalk, 0, 0, R::kFileRefused,
        "the trigger's time in ms"),
      M("triggers/trigger@name", T::kText, F::kNone, 0, 0, R::kTaken,
        "the slide's or the application's name"),
      M("triggers/trigger@type", T::kWholeNumber, F::kFixed, 0, 1, R::kFileRefused,
        "the trigger's kind: 0 a slide change, 1 an application change"),
      // Switch-overs.
      M("switchovers/switch_over_entry@type", T::kWholeNumber, F::kFixed, 0, 6, R::kFileRefused,
        "the layout from the switch-over on, a code from 0 to 6"),
      M("switchovers/switch_over_entry@time", T::kReal, F::kLongestTalk, 0, 0, R::kFileRefused,
        "the switch-over's time in ms (its whole ms are the value)"),
      // Trims: each from 0 to the longest talk, and the trim ends in the project.
      M("trims/trim_entry@startTimeMS", T::kWholeNumber, F::kProjectLength, 0, 0,
        R::kFileRefused, "the trim's start in ms"),
      M("trims/trim_entry@durationMS", T::kWholeNumber, F::kProjectLength, 0, 0, R::kFileRefused,
        "the trim's length in ms (one shorter than the editor's is lengthened and named)"),
  };
  // The names are passed whole and not joined from a prefix: the rows keep views, and a string
  // joined here would be gone once the table is returned.
  AddPanZoomRows(rows, "prtr_pan_zooms/pan_zooms_entry@time", "prtr_pan_zooms/pan_zooms_entry@x",
                 "prtr_pan_zooms/pan_zooms_entry@y", "prtr_pan_zooms/pan_zooms_entry@zoom",
                 "prtr_pan_zooms/pan_zooms_entry@speed");
  // The same five rules under the second list's names, so a bound changed in AddPanZoomRows
  // changes for both lists.
  AddPanZoomRows(rows, "prtn_pan_zooms/pan_zooms_entry@time", "prtn_pan_zooms/pan_zooms_entry@x",
                 "prtn_pan_zooms/pan_zooms_entry@y", "prtn_pan_zooms/pan_zooms_entry@zoom",
                 "prtn_pan_zooms/pan_zooms_entry@speed");
  // A title or a lower third mixes two kinds of bound: its start is held to the project's length,
  // its duration only to the longest talk. Neither row can test the sum of the two, so the
  // meanings state that rule in words.
  const std::vector<QVTNOutsideValue> more = {
      // Lower thirds and titles: from a time in the project, lasting to a time in the talk,
      // with texts a frame can draw.
      M("lower_thirds/lower_third_entry@startTimeMS", T::kWholeNumber, F::kProjectLength, 0, 0,
        R::kFileRefused, "the lower third's start in ms"),
      M("lower_thirds/lower_third_entry@durationMS", T::kWholeNumber, F::kLongestTalk, 0, 0,
        R::kFileRefused, "the lower third's length in ms (it ends in the talk)"),
      M("lower_thirds/lower_third_entry@title_text", T::kText, F::kNone, 0, 0, R::kFileRefused,
        "the lower third's name line (no longer than a frame draws)"),
      M("lower_thirds/lower_third_entry@sub_title_text", T::kText, F::kNone, 0, 0,
        R::kFileRefused, "the lower third's second line (no longer than a frame draws)"),
      M("title_texts/title_text_entry@startTimeMS", T::kWholeNumber, F::kProjectLength, 0, 0,
        R::kFileRefused, "the title's start in ms (up to the project's end and the opening "
                         "clip's length)"),
      M("title_texts/title_text_entry@durationMS", T::kWholeNumber, F::kLongestTalk, 0, 0,
        R::kFileRefused, "the title's length in ms (it ends in the talk)"),
      M("title_texts/title_text_entry@title_text", T::kText, F::kNone, 0, 0, R::kFileRefused,
        "the title's text (no longer than a frame draws)"),
      M("title_texts/title_text_entry@position", T::kWholeNumber, F::kFixed, 1, 9,
        R::kFileRefused, "the title's place on a three-by-three grid, 1 to 9"),
      // Annotations: a stroke over the presentation, its times in 100 ns ticks of the talk.
      M("annotations/annotation_entry@annotation_left", T::kReal, F::kNone, 0, 0,
        R::kFileRefused, "the stroke's left edge"),
      M("annotations/annotation_entry@annotation_top", T::kReal, F::kNone, 0, 0, R::kFileRefused,
        "the stroke's top edge"),
      M("annotations/annotation_entry@annotation_right", T::kReal, F::kNone, 0, 0,
        R::kFileRefused, "the stroke's right edge"),
      M("annotations/annotation_entry@annotation_bottom", T::kReal, F::kNone, 0, 0,
        R::kFileRefused, "the stroke's bottom edge"),
      M("annotations/annotation_entry@annotation_timestamp", T::kWholeNumber, F::kFixed, 0,
        kLongestTalkTicks, R::kFileRefused, "the stroke's time in 100 ns"),
      M("annotations/annotation_entry@annotation_duration", T::kWholeNumber, F::kFixed, 0,
        kLongestTalkTicks, R::kFileRefused, "the stroke's length in 100 ns (it ends in the talk)"),
      M("annotations/annotation_entry@annotation_direction", T::kWholeNumber, F::kFixed, 0, 5,
        R::kFileRefused, "the stroke: 0 and 1 closed strokes, 2 to 5 lines"),
      // Branding: the required attributes refuse the file when absent.
      M("branding_info@backgroundON", T::kBool, F::kNone, 0, 0, R::kTaken, "the background is shown"),
      M("branding_info@background", T::kPath, F::kNone, 0, 0, R::kTaken, "the background"),
      M("branding_info@rightBrandIcon", T::kPath, F::kNone, 0, 0, R::kTaken,
        "the right logo (required)"),
      M("branding_info@rightBrandIconON", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the right logo is shown (required)"),
      M("branding_info@leftBrandIcon", T::kPath, F::kNone, 0, 0, R::kTaken,
        "the left logo (required)"),
      M("branding_info@leftBrandIconON", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the left logo is shown (required)"),
      M("branding_info@endBrandVideoDurationMS", T::kWholeNumber, F::kLongestTalk, 0, 0,
        R::kFileRefused, "the closing clip's length in ms"),
      M("branding_info@endBrandVideo", T::kPath, F::kNone, 0, 0, R::kTaken,
        "the closing clip's video (required)"),
      M("branding_info@endBrandVideoON", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the closing clip is played (required)"),
      M("branding_info@beginBrandVideoDurationMS", T::kWholeNumber, F::kLongestTalk, 0, 0,
        R::kFileRefused, "the opening clip's length in ms"),
      M("branding_info@beginBrandVideo", T::kPath, F::kNone, 0, 0, R::kTaken,
        "the opening clip's video (required)"),
      M("branding_info@beginBrandVideoON", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the opening clip is played (required)"),
      M("closed_caption@ccstate", T::kBool, F::kNone, 0, 0, R::kTaken, "captions are shown"),
      M("closed_caption@ccgenerated", T::kBool, F::kNone, 0, 0, R::kTaken,
        "the captions were made by speech to text"),
      // The caption file: a caption per line, its fields apart by tabs; a line that gives
      // none is left out and named, and the file keeps it.
      {kCaptions, "caption@start", T::kWholeNumber, F::kLongestTalk, 0, 0, R::kLineLeftOut,
       "the caption's start in ms"},
      {kCaptions, "caption@end", T::kWholeNumber, F::kLongestTalk, 0, 0, R::kLineLeftOut,
       "the caption's end in ms (after its start)"},
      {kCaptions, "caption@text", T::kText, F::kNone, 0, 0, R::kLineLeftOut,
       "the caption's text (no control character, no longer than a frame draws)"},
      {kCaptions, "caption@recording", T::kWholeNumber, F::kRecordings, 0, 0, R::kLineLeftOut,
       "the recording the caption was spoken in (absent: the first)"},
  };
  // Copies the rows over. The views inside them still point at literals, so nothing is lost when
  // the second list goes away.
  rows.insert(rows.end(), more.begin(), more.end());
  // Both clip lists get rows with the same names; the source in the key tells them apart.
  AddClipRows(rows, "presentation_video.xml");
  AddClipRows(rows, "presenter_video.xml");
  return rows;
}

// Guards gHook, both when it is replaced and while it is being called.
std::mutex gHookMutex;
// Empty until QVTNSetOutsideReadHook sets it, and then reads pass without a notice.
QVTNOutsideReadHook gHook;

}  // namespace

// Made once on the first call, also when several threads arrive together. Callers share the one
// table, and the index points into it, so it must stay as built.
const std::vector<QVTNOutsideValue>& QVTNProjectFileValues() {
  static const std::vector<QVTNOutsideValue> rows = MakeRows();
  return rows;
}

// Gives the row for a source and name, or null when no table has one. The match is exact,
// including case. The row belongs to its table and lives as long as the program, so a caller may
// keep the pointer but not free it.
const QVTNOutsideValue* QVTNFindOutsideValue(std::string_view source, std::string_view name) {
  // Every attribute an open reads and every value a call carries is looked up here: the
  // rows are indexed once, by source and name (the first row of a pair, as a scan finds it).
  using Key = std::pair<std::string_view, std::string_view>;
  // The lambda runs on the first lookup only, and the language makes other threads wait until it
  // is done. After that the map is only read, so lookups need no lock.
  static const std::map<Key, const QVTNOutsideValue*> index = [] {
    std::map<Key, const QVTNOutsideValue*> rows;
    // Calling these functions builds any table that does not exist yet. The project's rows go in
    // first, so they would win over a row with the same source and name in a later table. A new
    // table must be added to this list, or its rows are never found.
    for (const auto* table :
         {&QVTNProjectFileValues(), &QVTNPreferencesValues(), &QVTNCallValues(),
          &QVTNHostFunctionValues(), &QVTNMediaFileValues(), &QVTNCloudStoreValues()}) {
      // emplace leaves an existing entry alone, which keeps the first row of a pair. The loop has
      // to go by reference: the address of a copy would be stale after each step. The key's views
      // point at the row's own texts and last as long as they do.
      for (const QVTNOutsideValue& row : *table) rows.emplace(Key(row.source, row.name), &row);
    }
    return rows;
  }();
  // The caller's views are used for this comparison only, so the texts behind them may be
  // temporary.
  const auto found = index.find(Key(source, name));
  return found == index.end() ? nullptr : found->second;
}

// Turns a row and the state of the talk into the lowest and highest value allowed, both included.
// Both outputs are set for every row. A row without bounds that is not a whole number gives 0 to
// 0, which stands for no range and must not be compared against; callers look at row.from first.
void QVTNOutsideRange(const QVTNOutsideValue& row, const QVTNTalkBounds& talk, int64_t& low,
                      int64_t& high) {
  // Start from the row's own bounds, so that the fixed kinds need nothing more.
  low = row.low;
  high = row.high;
  switch (row.from) {
    // For a zoom this is just the range of real zooms, 1 to 20. The separate 0 is added by the
    // callers that know of it, QVTNOutsideRealInRange and QVTNOutsideRangeText.
    case QVTNBoundFrom::kFixed:
    case QVTNBoundFrom::kZoom:
      break;
    // The row's stored bounds are dropped here; the limit comes from the constant, so it changes
    // in one place.
    case QVTNBoundFrom::kLongestTalk:
      low = 0;
      high = kQVTNLongestTalkMS;
      break;
    case QVTNBoundFrom::kProjectLength:
      low = 0;
      // A negative project length means it is not known, and the longest talk is the limit
      // instead. With 60000 the range is 0 to 60000; with -1 it is 0 to kQVTNLongestTalkMS. A
      // known length above the longest talk is cut down to it.
      high = talk.projectMS >= 0 ? std::min<int64_t>(talk.projectMS, kQVTNLongestTalkMS)
                                 : kQVTNLongestTalkMS;
      break;
    case QVTNBoundFrom::kRecordings:
      // Recordings count from 1 here, so the limit is the count itself and not one less.
      low = 1;
      // Three recordings give 1 to 3. A negative count means not known and leaves the upper end at
      // 2147483647.
      high = talk.recordings >= 0 ? talk.recordings : kIntMax;
      break;
    case QVTNBoundFrom::kNone:
      // A whole number without bounds must still fit 32 bits, although it is read into 64. The
      // other types have no numeric limit to give.
      low = row.type == QVTNValueType::kWholeNumber ? kIntMin : 0;
      high = row.type == QVTNValueType::kWholeNumber ? kIntMax : 0;
      break;
  }
}

// Reads text as a whole number within the row's range for this talk, and returns what
// QVReadWholeNumber reports. The row's type is not looked at, so a row of kReal belongs with
// QVTNReadOutsideReal.
bool QVTNReadOutsideNumber(const QVTNOutsideValue& row, std::string_view text,
                           const QVTNTalkBounds& talk, int64_t& value) {
  int64_t low = 0;
  int64_t high = 0;
  // The range is worked out on each read, since the same row can have other limits once the
  // project's length or the number of recordings is known.
  QVTNOutsideRange(row, talk, low, high);
  return QVReadWholeNumber(text, low, high, value);
}

// Reads text as a real number and checks it against the row. On failure value keeps what it held,
// because the number goes into a local first and is handed over only after both tests.
bool QVTNReadOutsideReal(const QVTNOutsideValue& row, std::string_view text,
                         const QVTNTalkBounds& talk, double& value) {
  double read = 0;
  // The order matters: the range is checked only when the text did parse, so the starting 0 is
  // never mistaken for a value that was read.
  if (!QVReadFixedPointNumber(text, read) || !QVTNOutsideRealInRange(row, read, talk)) {
    return false;
  }
  // Reached only with a finite number that the row allows for this talk.
  value = read;
  return true;
}

// The range test by itself, for a number that is already a double and needs no parsing. What
// counts as inside depends on the row's kind of bound, so a plain comparison with low and high
// would not do.
bool QVTNOutsideRealInRange(const QVTNOutsideValue& row, double read, const QVTNTalkBounds& talk) {
  // This has to come before the switch: a row without bounds tests nothing further, so an infinity
  // or a NaN would pass there.
  if (!std::isfinite(read)) return false;
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRange(row, talk, low, high);
  bool inRange = true;
  switch (row.from) {
    // For a real without bounds the range is 0 to 0, so it must not be compared; a stroke's edge
    // may be any finite number.
    case QVTNBoundFrom::kNone:
      break;
    case QVTNBoundFrom::kZoom:
      // 0 passes as not zoomed, 1 and 20 pass as the ends, and 0.5 and 20.5 do not.
      inRange = read == 0.0 || (read >= static_cast<double>(low) && read <= static_cast<double>(high));
      break;
    // With a limit of 60000, 60000.9 passes because its whole part is 60000, and 60001 does not. A
    // plain test against the limit would refuse the first. Below zero there is no such margin:
    // -0.5 fails.
    case QVTNBoundFrom::kLongestTalk:
    case QVTNBoundFrom::kProjectLength:
      // A time stored as a real: its whole milliseconds are in the range.
      inRange = read >= static_cast<double>(low) && read < static_cast<double>(high) + 1;
      break;
    // Takes in the fixed and the recordings kinds, where both ends count and no fraction past the
    // upper one is allowed. A new kind of bound lands here too unless it gets its own case.
    default:
      inRange = read >= static_cast<double>(low) && read <= static_cast<double>(high);
      break;
  }
  return inRange;
}

// Words for the range a number has to lie in. They are made from the same limits as the checks, so
// for one row and one talk the text names the range that was applied: triggers/trigger@type gives
// "a whole number from 0 to 1".
std::string QVTNOutsideRangeText(const QVTNOutsideValue& row, const QVTNTalkBounds& talk) {
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRange(row, talk, low, high);
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  // Zoom rows are reals too, so this test must stand before the one for reals, or the text would
  // leave out the 0. A zoom reads "0, or a number from 1 to 20".
  if (row.from == QVTNBoundFrom::kZoom) return "0, or a number from " + range;
  // A real without bounds is told apart here, since its limits of 0 and 0 would otherwise be
  // printed as a range.
  if (row.type == QVTNValueType::kReal) {
    return row.from == QVTNBoundFrom::kNone
               ? "a number written with digits and a decimal point"
               : "a number from " + range + " written with digits and a decimal point";
  }
  // Whole numbers end up here, also those without bounds, which show the 32-bit limits. The text
  // fits number rows only, as no other type has a branch of its own.
  return "a whole number from " + range;
}

// The lookup for code that is about to read a value and must have a row for it. Where
// QVTNFindOutsideValue answers null, this reports a failed assertion and throws, so a caller gets
// a usable reference or none at all. The reference stays good for the rest of the program.
const QVTNOutsideValue& QVTNRowToRead(std::string_view source, std::string_view name) {
  const QVTNOutsideValue* row = QVTNFindOutsideValue(source, name);
  {
    // The lock covers the test and the call, so the hook cannot be swapped between them.
    // std::mutex cannot be taken twice by one thread: a hook must not call QVTNRowToRead or
    // QVTNSetOutsideReadHook. Calls from several threads run the hook one at a time, so a slow
    // hook holds up the other readers.
    const std::lock_guard<std::mutex> lock(gHookMutex);
    // The hook hears of the read before a missing row throws, and its last argument tells whether
    // the row was found.
    if (gHook) gHook(source, name, row != nullptr);
  }
  // The block above has ended, so the lock is released before the return and before the failure
  // path below.
  if (row != nullptr) return *row;
  // The views need not end in a null character, so they are copied into a string that does; it has
  // to live until the assertion call is over.
  const std::string what = std::string(source) + " " + std::string(name) + " has a row";
  QVAssertFailed(what.c_str(), __FILE__, __LINE__);
  // There is no row to refer to, so the function must leave by throwing, even where the assertion
  // call comes back.
  QVTN_THROW("kQVErrorInternal");
}

// Replaces the hook for the whole process; an empty one turns the notices off. It waits for a hook
// call in progress, so once this returns the former hook is no longer running and what it refers
// to may be released.
void QVTNSetOutsideReadHook(QVTNOutsideReadHook hook) {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(hook);
}
