/*
 * Builds the table of the values read from preferences.xml and from the three binary stores beside
 * it. Most rows go through one helper that works out the kind of bound from the type; the rest are
 * appended by loops over names and by rows written out for the stores. Whole-number settings carry
 * fixed bounds and keep the old setting when the value lies outside, while Boolean ones are taken
 * as they come. The finished table is made once and shared by reference, and QVTNFindOutsideValue
 * finds its rows by source and name.
 */
#include "tenareccore/base/QVTNTypes.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

using T = QVTNValueType;
using F = QVTNBoundFrom;
using R = QVTNOutsideRule;
using S = std::string_view;

// Row puts this source on its rows. The rows of the binary stores name their own file, so they do
// not go through Row.
constexpr char kPreferences[] = "preferences.xml";

// The bounds come last and default to 0, so that text, path, id and Boolean rows can leave them
// out. A whole-number row must give both: without them its range would be 0 to 0 and only 0 would
// fit. The texts are views, so pass literals or other text that lives as long as the table.
QVTNOutsideValue Row(S name, T type, R outside, S meaning, int64_t low = 0, int64_t high = 0) {
  // Only a whole number gets a range. For publishQuality this gives kFixed with the low and best
  // codes as ends; for SelectedCamera it gives kNone and the zeros are not used as a range. A real
  // number passed here would get no bounds either.
  const F from = type == T::kWholeNumber ? F::kFixed : F::kNone;
  return {kPreferences, name, type, from, low, high, outside, meaning};
}

// The file's values are settings: one that names nothing the program has keeps what the
// setting held (its default), as an absent one does; the person chooses again on the page.
std::vector<QVTNOutsideValue> MakeRows() {
  // The list stays open to change, since the rows that follow are pushed onto it before it is
  // returned. Their order matters to the lookup only if two rows share a source and a name: the
  // first one is then found.
  std::vector<QVTNOutsideValue> rows = {
      Row("RecentProjects/Project@name", T::kText, R::kTaken, "a recent project's name"),
      Row("RecentProjects/Project@path", T::kPath, R::kTaken,
          "a recent project's folder"),
      Row("ApplicationPreferences@projectBasePath", T::kPath, R::kKept,
          "the folder new projects are made in (an absolute path)"),
      Row("ApplicationPreferences@publishBasePath", T::kPath, R::kKept,
          "the folder videos are published to (an absolute path)"),
      Row("ApplicationPreferences@switchResolution", T::kBool, R::kTaken,
          "the screen's resolution is lowered while recording"),
      Row("ApplicationPreferences@captureResolution", T::kWholeNumber, R::kKept,
          "the recording's picture sizes, a mode from 0 to 2", kQVTNScreenSDCamSD,
          kQVTNScreenHDCamHD),
      Row("ApplicationPreferences@SelectedCamera", T::kId, R::kTaken,
          "the camera chosen"),
      Row("ApplicationPreferences@SelectedMicrophone", T::kId, R::kTaken,
          "the microphone chosen"),
      Row("ApplicationPreferences@PreferredAssemblonServer", T::kText, R::kTaken,
          "the web-conferencing server last used"),
      Row("ApplicationPreferences@AssemblonUserName", T::kText, R::kTaken,
          "the web-conferencing server's user name"),
      Row("ApplicationPreferences@AssemblonRememberMe", T::kBool, R::kTaken,
          "the web-conferencing password is remembered"),
      Row("ApplicationPreferences@YtUserName", T::kText, R::kTaken, "the video site's user name"),
      Row("ApplicationPreferences@YtRememberMe", T::kBool, R::kTaken,
          "the video site's password is remembered"),
      Row("ApplicationPreferences@publishQuality", T::kWholeNumber, R::kKept,
          "the publish's quality: 0 low, 1 medium, 2 high, 3 best", kQVTNPublishQualityLow,
          kQVTNPublishQualityBest),
      Row("ApplicationPreferences@captureMouse", T::kBool, R::kTaken,
          "the mouse pointer is shown in new projects"),
      Row("ApplicationPreferences@autoColour", T::kBool, R::kTaken, "automatic colour"),
      Row("ApplicationPreferences@autoContrast", T::kBool, R::kTaken, "automatic contrast"),
      Row("ApplicationPreferences@autoTone", T::kBool, R::kTaken, "automatic tone"),
      Row("ApplicationPreferences@adaptiveNoiseReduction", T::kBool, R::kTaken,
          "noise reduction of the sound"),
      Row("ApplicationPreferences@leftBrandIconON", T::kBool, R::kTaken, "the left logo is on"),
      Row("ApplicationPreferences@leftBrandIcon", T::kPath, R::kTaken,
          "the left logo's picture"),
      Row("ApplicationPreferences@rightBrandIconON", T::kBool, R::kTaken, "the right logo is on"),
      Row("ApplicationPreferences@rightBrandIcon", T::kPath, R::kTaken,
          "the right logo's picture"),
      Row("ApplicationPreferences@customBeginVideoON", T::kBool, R::kTaken,
          "the opening clip is on"),
      Row("ApplicationPreferences@customEndVideoON", T::kBool, R::kTaken,
          "the closing clip is on"),
      Row("ApplicationPreferences@customBackgroundON", T::kBool, R::kTaken,
          "the background picture is on"),
  };
  // The array ends with this function, but its views point at string literals, which last as long
  // as the program. The rows may therefore keep the names.
  const S clipPaths[] = {"ApplicationPreferences@customBeginVideoPathHD",
                         "ApplicationPreferences@customEndVideoPathHD",
                         "ApplicationPreferences@customBackgroundPathHD",
                         "ApplicationPreferences@customBeginVideoPathSD",
                         "ApplicationPreferences@customEndVideoPathSD",
                         "ApplicationPreferences@customBackgroundPathSD"};
  // The six files share one rule and one meaning; a further path needs only its name in the array
  // above.
  for (S name : clipPaths) {
    rows.push_back(Row(name, T::kPath, R::kTaken,
                       "a branding clip's or the background's file"));
  }
  // The two constants are the ends of one closed range, so the top-left code must stay the lower
  // one, and a code between them passes too.
  rows.push_back(Row("ApplicationPreferences@defaultPresenterPositionInPIP", T::kWholeNumber,
                     R::kKept,
                     "the camera's place in a picture-in-picture layout: 2 top left, 4 top right",
                     kQVTNSpatialPositionTopLeft, kQVTNSpatialPositionTopRight));
  // This row has its own range because the side-by-side layout uses other codes than the
  // picture-in-picture one: 0 to 1 here, 2 to 4 above.
  rows.push_back(Row("ApplicationPreferences@defaultPresenterPositionInSideBySide",
                     T::kWholeNumber, R::kKept,
                     "the camera's place in a side-by-side layout: 0 left, 1 right",
                     kQVTNSpatialPositionLeft, kQVTNSpatialPositionRight));
  rows.push_back(Row("ApplicationPreferences@hardwareAcceleration", T::kBool, R::kTaken,
                     "the graphics card draws the preview and the publish"));
  // The array's size is kQVTNDialogCount, not the number of names written here. If the count falls
  // below seven this does not compile; if it grows, the added places hold null pointers, and the
  // loop below would make a view from null, which is undefined. Add a name whenever the count goes
  // up.
  static const char* const kHelpDialogs[kQVTNDialogCount] = {
      "HelpDialogVisibility@showHelpDialog_0", "HelpDialogVisibility@showHelpDialog_1",
      "HelpDialogVisibility@showHelpDialog_2", "HelpDialogVisibility@showHelpDialog_3",
      "HelpDialogVisibility@showHelpDialog_4", "HelpDialogVisibility@showHelpDialog_5",
      "HelpDialogVisibility@showHelpDialog_6"};
  // Each pointer turns into a view as it is passed to Row; the literals behind the pointers
  // outlive the table.
  for (const char* name : kHelpDialogs) {
    rows.push_back(Row(name, T::kBool, R::kTaken,
                       "a help dialog is shown (\"true\"; anything else hides it)"));
  }
  // The stores beside the file, each read whole with the user's own key: the passwords, and
  // the list of services' tokens, records of three fields.
  rows.push_back({"ytSecure.binary", "store@password", T::kText, F::kNone, 0, 0, R::kTaken,
                  "the video site's password, when it is remembered"});
  // This row has the same name as the one for ytSecure.binary. The source is part of the key, so
  // the two stay apart in the index.
  rows.push_back({"assemblonSecure.binary", "store@password", T::kText, F::kNone, 0, 0,
                  R::kTaken, "the web-conferencing password, when it is remembered"});
  // The only row of the stores with a range, 0 to 2147483647. Its rule drops a single record,
  // where the token and secret of a record are taken as they are.
  rows.push_back({"ott.binary", "record@service", T::kWholeNumber, F::kFixed, 0,
                  std::numeric_limits<int32_t>::max(), R::kLineLeftOut,
                  "a record's service number (1 the video-sharing site): a record whose first "
                  "field is no number is passed over and kept"});
  rows.push_back({"ott.binary", "record@token", T::kText, F::kNone, 0, 0, R::kTaken,
                  "the service's access token"});
  rows.push_back({"ott.binary", "record@secret", T::kText, F::kNone, 0, 0, R::kTaken,
                  "the service's token secret"});
  // From here on the rows must keep their addresses, so a new row belongs above this line and not
  // in a caller.
  return rows;
}

}  // namespace

// The first call builds the table, and later calls return the same one. The reference stays good
// for the rest of the program, and so do the row pointers the lookup index takes from it.
const std::vector<QVTNOutsideValue>& QVTNPreferencesValues() {
  static const std::vector<QVTNOutsideValue> rows = MakeRows();
  return rows;
}
