#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "tenareccore/base/QVTNTypes.h"
#include "tenareccore/model/records/QVSSUserInfo.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"

#include <limits>

namespace {

using V = QVTNOutsideValue;
using T = QVTNValueType;
using F = QVTNBoundFrom;
using R = QVTNOutsideRule;
using S = std::string_view;

constexpr int64_t kIntLow = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntHigh = std::numeric_limits<int32_t>::max();

// The kinds of value a call carries. Times are sent as numbers that the page computes from
// pixels: a fraction is truncated toward zero, and only a time outside its range is refused.

// A whole number from `low` to `high`; anything else (a fraction, a text, not-a-number) is
// refused naming the value. `meaning` completes "it must be ... from low to high".
V Whole(S call, S place, int64_t low, int64_t high, S meaning) {
  return {call, place, T::kWholeNumber, F::kFixed, low, high, R::kCallRefused, meaning};
}
// A start the page read from an entry it lists: any 32-bit whole number is taken, and one no
// entry starts at is refused as gone.
V EntryStart(S call, S place, S meaning) { return Whole(call, place, kIntLow, kIntHigh, meaning); }
// A time in the talk, or a length that ends in it.
V TalkTime(S call, S place, S meaning) {
  return {call, place, T::kWholeNumber, F::kLongestTalk, 0, kQVTNLongestTalkMS, R::kCallRefused,
          meaning};
}
// A time that places something in the project: inside the project's length.
V Placed(S call, S place, S meaning) {
  return {call, place, T::kWholeNumber, F::kProjectLength, 0, 0, R::kCallRefused, meaning};
}
// A count that only informs: it saturates at the ends of 32 bits and is never refused.
V Informing(S call, S place, S meaning) {
  return {call, place, T::kWholeNumber, F::kFixed, kIntLow, kIntHigh, R::kClamped, meaning};
}
V Truth(S call, S place, S meaning) {
  return {call, place, T::kBool, F::kNone, 0, 0, R::kTaken, meaning};
}
// Words kept as they are.
V Words(S call, S place, S meaning) {
  return {call, place, T::kText, F::kNone, 0, 0, R::kTaken, meaning};
}
// Words the project file keeps: one the file cannot store (a control character but tab and
// line ends) is refused.
V Stored(S call, S place, S meaning) {
  return {call, place, T::kText, F::kNone, 0, 0, R::kCallRefused, meaning};
}
// The name of something the computer has (a microphone): one it has not is refused.
V Known(S call, S place, S meaning) {
  return {call, place, T::kText, F::kNone, 0, 0, R::kCallRefused, meaning};
}
// A file or folder: one the files cannot store, or (as the meaning says) not from "/", is
// refused.
V File(S call, S place, S meaning) {
  return {call, place, T::kPath, F::kNone, 0, 0, R::kCallRefused, meaning};
}
// A pan point and a zoom at places `x`, `y` and `zoom`, held to what a pan-zoom key may be.
void AddPanPointAndZoom(std::vector<V>& rows, S call, S x, S y, S zoom) {
  const auto lowPan = static_cast<int64_t>(QVTNPanZoomEntry::kLowestPan);
  const auto highPan = static_cast<int64_t>(QVTNPanZoomEntry::kHighestPan);
  rows.push_back({call, x, T::kReal, F::kFixed, lowPan, highPan, R::kCallRefused,
                  "a pan point's left as a fraction of the picture,"});
  rows.push_back({call, y, T::kReal, F::kFixed, lowPan, highPan, R::kCallRefused,
                  "a pan point's top as a fraction of the picture,"});
  rows.push_back({call, zoom, T::kReal, F::kZoom,
                  static_cast<int64_t>(QVTNPanZoomEntry::kLowestZoom),
                  static_cast<int64_t>(QVTNPanZoomEntry::kHighestZoom), R::kCallRefused,
                  "a zoom of 0 (not zoomed) or"});
}
// A pan-zoom key's values after its time: the pan point, the zoom, the speed and the
// timeline's scale.
void AddPanZoomKey(std::vector<V>& rows, S call) {
  rows.push_back(Placed(call, "0", "the key's time in ms"));
  AddPanPointAndZoom(rows, call, "1", "2", "3");
  rows.push_back(Whole(call, "4", kQVTNPanZoomSpeedNone, kQVTNPanZoomSpeed5, "a pan-zoom speed"));
  rows.push_back({call, "5", T::kReal, F::kNone, 0, 0, R::kCallRefused,
                  "the timeline's scale in pixels a millisecond, a number"});
}

// A title's or lower third's add, update and delete: the add carries its start (held to the
// project), its length and the values `later` makes at each of their places after those; the
// update the start of the entry to change, then the add's values; the delete the start of
// the entry to delete.
struct EntryEdits {
  S add, update, remove;
  S start, length;  // the meanings of the add's and the update's start and length
  S changed, deleted;  // of the update's and the delete's first value
};
void AddEntryEdits(std::vector<V>& rows, const EntryEdits& calls,
                   const std::vector<V (*)(S call, S place)>& later) {
  static constexpr S kPlaces[] = {"0", "1", "2", "3", "4", "5"};
  for (const size_t first : {size_t{0}, size_t{1}}) {
    const S call = first == 0 ? calls.add : calls.update;
    if (first == 1) rows.push_back(EntryStart(call, kPlaces[0], calls.changed));
    rows.push_back(Placed(call, kPlaces[first], calls.start));
    rows.push_back(TalkTime(call, kPlaces[first + 1], calls.length));
    for (size_t i = 0; i < later.size(); ++i) {
      rows.push_back(later[i](call, kPlaces[first + 2 + i]));
    }
  }
  rows.push_back(EntryStart(calls.remove, kPlaces[0], calls.deleted));
}

V FirstLine(S call, S place) { return Stored(call, place, "the lower third's first line"); }
V SecondLine(S call, S place) { return Stored(call, place, "the lower third's second line"); }
V TitleText(S call, S place) { return Stored(call, place, "the title's text"); }
V TitlePlace(S call, S place) {
  return Whole(call, place, kQVTNTextPositionTopLeft, kQVTNTextPositionBottomRight,
               "a title's place on the picture");
}

std::vector<V> Rows() {
  std::vector<V> rows = {
      // Application and project.
      Informing("OnClose", "0", "the minutes spent editing, for the usage statistics"),
      Words("OnError", "0", "the key of an error the page shows"),
      File("OnOpenProject", "0", "the project's folder, from \"/\""),
      Informing("OnCloseProject", "0", "the minutes spent editing, for the usage statistics"),
      Words("OnRenameProject", "0", "the project's new name; one a folder cannot have is refused"),
      Truth("OnRenameProject", "1", "whether the project's folder is renamed with it"),
      Words("OnDeleteProject", "0", "the identifier of the project to delete"),
      // Recording.
      TalkTime("OnReadyForCapture", "0", "where a recording added to the project goes, in ms"),
      Truth("OnReadyForCapture", "1", "whether the recording is added to the open project"),
      Words("OnReadyForCapture", "2", "the camera's name"),
      Words("OnReadyForCapture", "3", "the microphone's name"),
      Truth("OnReadyForCapture", "4", "whether the display switches its resolution"),
      Truth("OnCancelRecord", "0", "whether the recording is kept"),
      // Playback: a seek before the start goes to the start (a drag past the timeline's left
      // edge); not-a-number and a time past the longest talk are refused.
      {"OnSeek", "0", T::kWholeNumber, F::kLongestTalk, 0, kQVTNLongestTalkMS, R::kClamped,
       "the time a seek goes to, in ms"},
      Truth("OnPanZoomPreviewChange", "0", "whether the preview shows the whole picture"),
      // Editing.
      Placed("OnSwitchOverPresenterOnly", "0", "the layout change's time in ms"),
      Placed("OnSwitchOverPresentationOnly", "0", "the layout change's time in ms"),
      Placed("OnSwitchOverPresenterLeft", "0", "the layout change's time in ms"),
      Placed("OnSwitchOverPresenterRight", "0", "the layout change's time in ms"),
      Placed("OnSwitchOverPipLeft", "0", "the layout change's time in ms"),
      Placed("OnSwitchOverPipRight", "0", "the layout change's time in ms"),
      Placed("OnTrimStartMarker", "0", "the cut's start in ms"),
      Placed("OnTrimEndMarker", "0", "the cut's end in ms"),
      TalkTime("OnTrimUpdateEnd", "0", "the start of the cut to change, in ms"),
      Placed("OnTrimUpdateEnd", "1", "the cut's new start in ms"),
      TalkTime("OnTrimUpdateEnd", "2", "the cut's new length in ms"),
      TalkTime("OnTrimEntryDelete", "0", "the start of the cut to delete, in ms"),
      {"deleteAnnotation", "0", T::kId, F::kFixed, 0, int64_t{kQVTNLongestTalkMS} * 10000,
       R::kCallRefused, "an annotation's time in units of 100 ns, written in digits,"},
      // Captions count in the recordings' time, the project's less its opening clip: a start
      // is held to the project's length, as the titles' are.
      EntryStart("OnClosedCaptionAdd", "0", "a place the page sends as 0, not used"),
      Placed("OnClosedCaptionAdd", "1", "the caption's start in ms"),
      TalkTime("OnClosedCaptionAdd", "2", "the caption's length in ms"),
      Words("OnClosedCaptionAdd", "3", "the caption's words; any other kind reads \"\""),
      {"OnClosedCaptionAdd", "4", T::kWholeNumber, F::kRecordings, 1, 0, R::kCallRefused,
       "a recording's number"},
      EntryStart("OnClosedCaptionUpdate", "0", "the start of the caption to change"),
      Placed("OnClosedCaptionUpdate", "1", "the caption's new start in ms"),
      TalkTime("OnClosedCaptionUpdate", "2", "the caption's new length in ms"),
      Words("OnClosedCaptionUpdate", "3", "the caption's words; any other kind reads \"\""),
      {"OnClosedCaptionUpdate", "4", T::kWholeNumber, F::kRecordings, 1, 0, R::kCallRefused,
       "a recording's number"},
      Truth("OnClosedCaptionUpdate", "5", "whether the caption file is written at once"),
      EntryStart("OnClosedCaptionDelete", "0", "the start of the caption to delete"),
      // Captions and speech to text.
      Truth("OnMakeCaptionsFromSpeech", "0", "whether the captions typed are kept"),
      Truth("OnSTTRequest", "0", "whether the project is uploaded first"),
      File("OnSaveClosedCaptionScriptFile", "0", "the script file, from \"/\", or \"\" for none"),
      Truth("OnSaveClosedCaptionScriptFile", "1", "whether the script is used"),
      Truth("OnSetClosedCaptionState", "0", "whether the captions are shown"),
      // Preferences, devices and branding.
      Truth("OnSetIsEditorInTrimMode", "0", "whether the editor cuts"),
      Truth("OnIncludeMouse", "0", "whether the mouse pointer is drawn"),
      Whole("OnPublishQualityChanged", "0", kQVTNPublishQualityLow, kQVTNPublishQualityBest,
            "a publish quality"),
      File("OnPublishBasePathChanged", "0", "the folder published videos go into, from \"/\""),
      Truth("OnAutoColorChanged", "0", "whether colours are corrected"),
      Truth("OnAutoContrastChanged", "0", "whether the contrast is corrected"),
      Truth("OnAutoToneChanged", "0", "whether the tone is corrected"),
      Truth("OnNoiseReduceChanged", "0", "whether noise is reduced"),
      Whole("OnRecordingPreferencesChanged", "0", kQVTNScreenSDCamSD, kQVTNScreenHDCamHD,
            "a capture mode"),
      Words("OnRecordingPreferencesChanged", "1", "the camera's name"),
      Words("OnRecordingPreferencesChanged", "2", "the microphone's name"),
      File("OnRecordingPreferencesChanged", "3", "the folder new projects go into, from \"/\""),
      Truth("OnRecordingPreferencesChanged", "4", "whether the display switches its resolution"),
      Truth("OnHWAccelerationPreferenceChanged", "0", "whether the graphics card draws"),
      Words("ShowCameraDevicePropertiesDialog", "0", "the camera's name"),
      Words("ShowAudioDevicePropertiesDialog", "0", "the microphone's name"),
      Whole("SetHelpDialogVisibility", "0", kQVTNDialogGPUWarning, kQVTNDialogCount - 1,
            "a help dialog's number"),
      Truth("SetHelpDialogVisibility", "1", "whether the dialog shows again"),
      // A microphone unplugged since the page listed it is refused naming it.
      Known("GetMicVolume", "0", "the name of a microphone the computer has"),
      Known("SetMicVolume", "0", "the name of a microphone the computer has"),
      Whole("SetMicVolume", "1", 0, 100, "a volume in percent"),
      Truth("OnBrandingVideoChanged", "0", "whether the opening clip plays"),
      File("OnBrandingVideoChanged", "1", "the opening clip: a theme's name or a file from \"/\""),
      Truth("OnBrandingVideoChanged", "2", "whether the closing clip plays"),
      File("OnBrandingVideoChanged", "3", "the closing clip: a theme's name or a file from \"/\""),
      Truth("OnBrandingVideoChanged", "4", "whether the background shows"),
      File("OnBrandingVideoChanged", "5", "the background: a theme's name or a file from \"/\""),
      Truth("OnBrandingIconChanged", "0", "whether the first icon shows"),
      File("OnBrandingIconChanged", "1", "the first icon's file, from \"/\", or \"\" for none"),
      Truth("OnBrandingIconChanged", "2", "whether the second icon shows"),
      File("OnBrandingIconChanged", "3", "the second icon's file, from \"/\", or \"\" for none"),
      // Publishing and sharing.
      Words("OnSetPublishMode", "0", "the kind of publish"),
      Words("OnAssemblonUpload", "0", "the server's address"),
      Words("OnAssemblonUpload", "1", "the login"),
      Words("OnAssemblonUpload", "2", "the password"),
      Truth("OnAssemblonUpload", "3", "whether the video is public"),
      Truth("OnAssemblonUpload", "4", "whether the login is remembered"),
      Whole("OnLaunchSocialShare", "0", kQVSSServiceYouTube, kQVSSServiceVimeo, "a sharing site"),
      // Diagnostics and usage analytics.
      Words("OnMsgLogBeaconry", "0", "the event's category"),
      Words("OnMsgLogBeaconry", "1", "the event's name"),
      Words("OnMsgLogBeaconry", "2", "the event's value"),
      File("OnSaveDiagLogs", "0", "the file the diagnostics go into, from \"/\""),
  };
  AddEntryEdits(rows,
                {"OnLowerThirdEntryAdd", "OnLowerThirdEntryUpdate", "OnLowerThirdEntryDelete",
                 "the lower third's start in ms", "the lower third's length in ms",
                 "the start of the lower third to change",
                 "the start of the lower third to delete"},
                {FirstLine, SecondLine});
  AddEntryEdits(rows,
                {"OnTitleTextEntryAdd", "OnTitleTextEntryUpdate", "OnTitleTextEntryDelete",
                 "the title's start in ms", "the title's length in ms",
                 "the start of the title to change", "the start of the title to delete"},
                {TitleText, TitlePlace});
  for (S call : {"OnPresentationPanZoomChange", "OnPresentationPanZoomChangeStart",
                 "OnPresenterPanZoomChange", "OnPresenterPanZoomChangeStart"}) {
    AddPanZoomKey(rows, call);
  }
  return rows;
}

}  // namespace

namespace {

// The functions of the page's host objects. A host function answers no refusal: a value
// outside its row is not taken (`kCallRefused`: nothing changes, the log says why).
std::vector<V> HostFunctionRows() {
  std::vector<V> rows;
  // A pan-zoom drag's live place: the key the drag's end commits to the project, so it is
  // held to what a key may be, as the calls that make keys are.
  for (S function : {S("liveUpdatePresentationPanZoom"), S("liveUpdatePresenterPanZoom")}) {
    AddPanPointAndZoom(rows, function, "0", "1", "2");
  }
  rows.push_back({"liveUpdatePlayhead", "0", T::kWholeNumber, F::kFixed, kIntLow, kIntHigh,
                  R::kClamped,
                  "the playhead of a timeline drag in ms: held to 32 bits, and the seek it "
                  "makes goes to 0 before the start"});
  // The preview window's place on the screen in pixels, held to 32 bits, and whether it is
  // shown.
  const S places[] = {"0", "1", "2", "3", "4"};
  const S bounds[] = {"the window's left in pixels", "the window's top in pixels",
                      "the window's width in pixels", "the window's height in pixels"};
  for (int i = 0; i < 4; ++i) {
    rows.push_back({"setGraphicsWindowBounds", places[i], T::kWholeNumber, F::kFixed, kIntLow,
                    kIntHigh, R::kClamped, bounds[i]});
  }
  rows.push_back(Truth("setGraphicsWindowVisible", "0", "the window is shown"));
  for (int i = 0; i < 4; ++i) {
    rows.push_back({"setGraphicsWindowVisible", places[i + 1], T::kWholeNumber, F::kFixed,
                    kIntLow, kIntHigh, R::kClamped, bounds[i]});
  }
  // The pickers: the folder they open at, their title and what they pick.
  rows.push_back(Words("browseForFolder", "0", "the folder the picker opens at"));
  rows.push_back(Words("browseForFolder", "1", "the picker's title"));
  rows.push_back(Words("browseForFolder", "2", "the picker's button"));
  rows.push_back(Words("browseForFile", "0", "the folder the picker opens at"));
  rows.push_back(Words("browseForFile", "1", "the picker's title"));
  rows.push_back({"browseForFile", "2", T::kWholeNumber, F::kFixed, 0, 2, R::kCallRefused,
                  "the kind of file: 0 pictures, 1 MP4 videos, 2 text files (another kind is "
                  "answered as a cancel)"});
  return rows;
}

}  // namespace

const std::vector<QVTNOutsideValue>& QVTNHostFunctionValues() {
  static const std::vector<QVTNOutsideValue> rows = HostFunctionRows();
  return rows;
}

const std::vector<QVTNOutsideValue>& QVTNCallValues() {
  static const std::vector<QVTNOutsideValue> rows = Rows();
  return rows;
}
