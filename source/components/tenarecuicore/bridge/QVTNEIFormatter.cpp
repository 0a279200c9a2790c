// QVTNEIFormatter: single calls, delivery in either form, and the payloads, each built
// whole from the current context (the branding videos from the installation).
#include "QVTNEIFormatter.h"

#include "bridge/detail/QVTNInvokeWriter.h"

#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVSWFPlayer.h"
#include "IQVStringDictionary.h"
#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVGQFunctionArgumentList.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// One value of a single call: a number or a text.
struct CallValue {
  // Both constructors are left implicit on purpose: a braced list such as {first, second} with a
  // number and a text turns straight into the list of CallValue that BuildCall takes.
  CallValue(int value) : isNumber(true), number(value) {}  // NOLINT: the call's own values
  CallValue(const QVString& value) : text(value) {}        // NOLINT

  // Tells which of the two other fields counts. A number leaves text empty, and a text leaves
  // number at 0, so read neither without looking here first.
  bool isNumber = false;
  int number = 0;
  QVString text;
};

// Writes the value in its own kind, so a text that looks like a number still travels as a text.
void AppendValue(QVTNInvokeWriter& message, const CallValue& value) {
  if (value.isNumber) {
    message.Number(value.number);
  } else {
    message.String(value.text);
  }
}

// The message of one call; `wrap` puts its values into one array with the members "0",
// "1", ..., the shape in which the call dispatcher takes the console's calls.
QVTNInvokeWriter BuildCall(const QVString& name, bool wrap,
                           std::initializer_list<CallValue> values) {
  QVTNInvokeWriter message(name);
  // A call without values gets the same message in both forms. Without this return, the wrapped
  // form would carry an empty array as its one argument.
  if (values.size() == 0) {
    return message;
  }
  // With the values 7 and "a", the plain form writes two arguments, 7 and then "a". The wrapped
  // form below writes one argument, an array whose member "0" is 7 and whose member "1" is "a".
  if (!wrap) {
    for (const CallValue& value : values) {
      AppendValue(message, value);
    }
    return message;
  }
  message.BeginArray();
  int index = 0;
  for (const CallValue& value : values) {
    // Each member is opened, filled with one value and closed before the next one starts. The
    // index follows the order of the list, so the order of arguments in the overloads is what the
    // receiver sees.
    message.Property(index++);
    AppendValue(message, value);
    message.EndProperty();
  }
  message.EndArray();
  return message;
}

constexpr int kUnknownCaptureFormat = QVCameraDeviceCapability::kUnknown;

// An annotation edge as the unsigned whole number the interface expects, truncated. An
// edge outside 0..4294967295 (or not a number) is reported and clamped: converting it as
// it is would be undefined.
uint32_t AnnotationEdge(double edge) {
  // A double holds 4294967295 exactly, so the comparison below has no rounding at the upper end.
  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  // 12.9 passes and becomes 12. Not-a-number fails both comparisons and so takes the reporting
  // path as well.
  if (edge >= 0.0 && edge <= kMax) {
    return static_cast<uint32_t>(edge);
  }
  QV_ASSERT_FAILED("annotation edge outside 0..4294967295");
  // Only edges above the maximum go to the top. Negative ones and not-a-number, for which the
  // comparison is false, end up as 0.
  return edge > kMax ? std::numeric_limits<uint32_t>::max() : 0u;
}

// The annotation's timeline time: its timestamp moved past the begin-branding clip (its
// duration whether or not the clip is on), in ms, plus one.
int32_t AnnotationTimeMS(uint64_t timestampNS100, unsigned beginBrandingMS) {
  // The timestamp counts units of 100 ns, 10000 to the ms. The duration is widened before the
  // multiplication because 32 bits would overflow from about 430 seconds on: 500000 ms gives
  // 5000000000.
  const uint64_t sum = timestampNS100 + static_cast<uint64_t>(beginBrandingMS) * 10000u;
  // A timestamp of 25000000 (2.5 s) behind a 3000 ms clip gives a sum of 55000000, which is 5500
  // ms, and 5501 after the added one.
  const double timeMS = static_cast<double>(sum) / 10000.0 + 1.0;
  // Checked while still a double, since converting a value too large for the 32-bit result would
  // be undefined. Later times all stay at the maximum.
  if (timeMS >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(timeMS);
}

// Pan-zoom values travel as the single-precision values the interface works with.
double AsSingle(double value) { return static_cast<double>(static_cast<float>(value)); }

// The array of a list payload: one object per entry, in the entries' order, indices from 0.
template <class Entries, class WriteMembers>
void AppendObjectArray(QVTNInvokeWriter& message, const Entries& entries,
                       WriteMembers writeMembers) {
  // An empty list still writes an empty array, so the receiver gets its argument and can clear
  // what it showed before.
  message.BeginArray();
  int index = 0;
  for (const auto& entry : entries) {
    // The object and its property are opened and closed here, around the callback. writeMembers
    // must therefore close each property it opens, or the closing calls after it would no longer
    // match.
    message.Property(index++).BeginObject();
    writeMembers(entry);
    message.EndObject().EndProperty();
  }
  message.EndArray();
}

// A timed text with another number of texts than its kind carries stops the whole payload
// before anything is sent.
void CheckTextCount(const QVTNGenericTextEntry& entry, int textCount, const char* logLine) {
  // Has to run before a caller indexes m_textStrings, as the indexing itself checks nothing. The
  // exception leaves through AppendObjectArray and the payload method, so the half-written message
  // is dropped before Deliver is reached.
  if (entry.m_textStrings.size() != static_cast<size_t>(textCount)) {
    QV_LOG("%s", logLine);
    QVTN_THROW("kQVErrorInternal");
  }
}

// The two members that lower thirds, title texts and closed captions have in common; each of those
// payloads adds its own members around them.
void AppendTextEntryTimes(QVTNInvokeWriter& message, const QVTNGenericTextEntry& entry) {
  message.Property("timeMS").Number(entry.startTimeMS).EndProperty();
  message.Property("durationMS").Number(entry.durationMS).EndProperty();
}

}  // namespace

// The UI form. m_callable keeps its null initializer, and that null is what makes the single calls
// go out unwrapped.
QVTNEIFormatter::QVTNEIFormatter(IQVTNContext& context, IQVEICaller& caller)
    : m_context(&context), m_caller(&caller) {}

// The console form. m_caller stays null, so CallEI goes on to m_callable, and the single calls see
// a non-null m_callable and wrap their values.
QVTNEIFormatter::QVTNEIFormatter(IQVTNContext& context, IQVExtInterfaceCallable& callable)
    : m_context(&context), m_callable(&callable) {}

QVTNEIFormatter::~QVTNEIFormatter() = default;

// Replaces only the source of the payloads; the way of delivery chosen at construction stays. The
// test comes before the assignment, so a null leaves the formatter usable with its old context.
void QVTNEIFormatter::SetContext(IQVTNContext* context) {
  if (!context) {
    QVTN_THROW("kQVErrorInternal");
  }
  m_context = context;
}

// As in the other overloads, the form is read from m_callable at the time of the call. A new
// overload has to pass the same test to BuildCall, or the console's values would arrive unwrapped.
void QVTNEIFormatter::SendFunctionCall(const QVString& name) {
  Deliver(BuildCall(name, m_callable != nullptr, {}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, int value) {
  Deliver(BuildCall(name, m_callable != nullptr, {value}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, int first, int second) {
  Deliver(BuildCall(name, m_callable != nullptr, {first, second}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, int first, const QVString& second) {
  Deliver(BuildCall(name, m_callable != nullptr, {first, second}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, const QVString& text) {
  Deliver(BuildCall(name, m_callable != nullptr, {text}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, const QVString& first,
                                       const QVString& second) {
  Deliver(BuildCall(name, m_callable != nullptr, {first, second}));
}

// Differs from the overload with a number first: here the value follows the text and travels as a
// text itself, so 42 arrives as "42" and the receiver gets two strings.
void QVTNEIFormatter::SendFunctionCall(const QVString& name, const QVString& text,
                                       const int& value) {
  QVString decimal;
  decimal.AppendNumber(value);
  Deliver(BuildCall(name, m_callable != nullptr, {text, decimal}));
}

void QVTNEIFormatter::SendFunctionCall(const QVString& name, int first, int second,
                                       const QVString& third, const QVString& fourth,
                                       int fifth) {
  Deliver(BuildCall(name, m_callable != nullptr, {first, second, third, fourth, fifth}));
}

void QVTNEIFormatter::ShowInfoDialog(const QVString& text, const bool& flag, const int& value) {
  // Passes false for the wrapping whatever the form, unlike the SendFunctionCall overloads. The
  // flag becomes a number because CallValue knows only numbers and texts.
  Deliver(BuildCall("showInfoDialog", false, {text, flag ? 1 : 0, value}));
}

void QVTNEIFormatter::Deliver(const QVTNInvokeWriter& message) {
  // Both single calls and payloads end here, so a message is turned into text once, after its last
  // value was written. The text is a named variable because CallEI takes it by non-const
  // reference.
  QVString text = message.Finish();
  CallEI(text);
}

// Logs nothing: payloads carry the user's password and paths. Catches nothing either: a
// failure while delivering reaches whoever asked for the call.
void QVTNEIFormatter::CallEI(QVString& text) {
  // The constructors set exactly one of the two pointers, so a message goes out once and by one
  // way.
  if (m_caller) {
    const QVString copy = text;
    m_caller->CallEI(copy);  // the interface's reply tells the core nothing
    return;
  }
  if (m_callable) {
    const QVString copy = text;
    // The console form hands over an argument list made from the message text, not the text
    // itself. The reply only fills the parameter and is dropped with the local variable.
    const QVGQFunctionArgumentList call(copy);
    QVString reply;
    m_callable->Call(call, reply);
  }
}

// ---- Payloads ----

void QVTNEIFormatter::SendRecentProjectList() {
  QVTNInvokeWriter message("setRecentProjectList");
  AppendObjectArray(message, m_context->GetRecentProjects(), [&](const QVTNRecentProject& project) {
    message.Property("name").String(project.m_name).EndProperty();
    message.Property("path").String(project.m_path.GetPathAsQVString()).EndProperty();
  });
  Deliver(message);
}

void QVTNEIFormatter::SendDevices() {
  // Three messages, each delivered before the next is built. If a later one fails, the earlier
  // ones have already gone out.
  SendNoneDevice();
  SendCameraDevices();
  SendAudioDevices();
}

void QVTNEIFormatter::SendNoneDevice() {
  QVTNInvokeWriter message("setNoneDevice");
  // A single text argument, not an array: the dictionary's wording for the choice of no device.
  message.String(QVTNUtils::GetStringDictionary().GetKeyValue("kQVTNNone"));
  Deliver(message);
}

void QVTNEIFormatter::SendCameraDevices() {
  QVTNInvokeWriter message("setCameraDevices");
  AppendObjectArray(message, m_context->GetCameraDevices(), [&](const QVCameraDevice& camera) {
    // Modes of a format the system does not know are left out and use up no index.
    std::vector<QVCameraDeviceCapability> modes;
    // With a known, an unknown and another known mode, the two known ones get the indices 0 and 1.
    // A camera left with no mode is still listed, with an empty capabilities array.
    for (const QVCameraDeviceCapability& mode : camera.m_capabilities) {
      if (mode.m_type != kUnknownCaptureFormat) {
        modes.push_back(mode);
      }
    }
    message.Property("name").String(camera.m_name).EndProperty();
    // Stays open while the nested array is written as its value and is closed after it. The nested
    // call counts its own indices from 0 for each camera.
    message.Property("capabilities");
    AppendObjectArray(message, modes, [&](const QVCameraDeviceCapability& mode) {
      message.Property("width").Number(mode.m_width).EndProperty();
      message.Property("height").Number(mode.m_height).EndProperty();
      message.Property("fps").Real(static_cast<double>(mode.m_fps), 2).EndProperty();
    });
    message.EndProperty();
  });
  Deliver(message);
}

void QVTNEIFormatter::SendAudioDevices() {
  QVTNInvokeWriter message("setAudioDevices");
  // In ascending id; the ids stay in the core.
  AppendObjectArray(message, m_context->GetAudioDevices(), [&](const auto& device) {
    // The pair's second part is the name. Devices with the ids 3 and 8 appear as entries 0 and 1,
    // so an index in this list must not be taken for an id.
    message.Property("name").String(device.second).EndProperty();
  });
  Deliver(message);
}

void QVTNEIFormatter::SendSwitchOverEntries() {
  QVTNInvokeWriter message("setProjectSwitchOverEntries");
  AppendObjectArray(
      message, m_context->GetSwitchOverEntries(), [&](const QVTNSwitchOverEntry& entry) {
        message.Property("type").Number(static_cast<int32_t>(entry.m_type)).EndProperty();
        message.Property("time").Number(entry.m_timeMs).EndProperty();
      });
  Deliver(message);
}

void QVTNEIFormatter::SendLowerThirdEntries() {
  QVTNInvokeWriter message("setProjectLowerThirdEntries");
  AppendObjectArray(
      message, m_context->GetLowerThirdEntries(), [&](const QVTNGenericTextEntry& entry) {
        // Comes before the first member is written, as the lines below read texts 0 and 1
        // unchecked. One bad entry anywhere in the list stops the good ones too.
        CheckTextCount(entry, kLowerThirdNumTextFields,
                       "QVTNEIFormatter::SendLowerThirdEntries, iter->m_textStrings.size() != "
                       "kLowerThirdNumTextFields");
        message.Property("title").String(entry.m_textStrings[0]).EndProperty();
        message.Property("subTitle").String(entry.m_textStrings[1]).EndProperty();
        AppendTextEntryTimes(message, entry);
      });
  Deliver(message);
}

void QVTNEIFormatter::SendTitleTextEntries() {
  QVTNInvokeWriter message("setProjectTitleTextEntries");
  AppendObjectArray(
      message, m_context->GetTitleTextEntries(), [&](const QVTNGenericTextEntry& entry) {
        // Title texts have one text and a position, where lower thirds have a subtitle instead.
        CheckTextCount(entry, kTitleTextNumTextFields,
                       "QVTNEIFormatter::SendTitleTextEntries, iter->m_textStrings.size() != "
                       "kTitleTextNumTextFields");
        message.Property("title").String(entry.m_textStrings[0]).EndProperty();
        AppendTextEntryTimes(message, entry);
        message.Property("position").Number(entry.position).EndProperty();
      });
  Deliver(message);
}

void QVTNEIFormatter::SendClosedCaptionEntries() {
  QVTNInvokeWriter message("setProjectClosedCaptionEntries");
  AppendObjectArray(
      message, m_context->GetClosedCaptionEntries(), [&](const QVTNGenericTextEntry& entry) {
        CheckTextCount(entry, kClosedCaptionNumTitleTextField,
                       "QVTNEIFormatter::SendClosedCaptionEntries, iter->m_textStrings.size() != "
                       "kClosedCaptionNumTitleTextField");
        message.Property("text").String(entry.m_textStrings[0]).EndProperty();
        AppendTextEntryTimes(message, entry);
        // Tells the page which recording the caption belongs to.
        message.Property("recording").Number(entry.recordingNumber).EndProperty();
      });
  Deliver(message);
}

void QVTNEIFormatter::SendPublishProgressSoFar(const std::vector<QVTNPublishReport>& reports,
                                               int elapsedMS) {
  QVTNInvokeWriter message("setPublishProgressSoFar");
  AppendObjectArray(message, reports, [&](const QVTNPublishReport& report) {
    message.Property("percent").Number(report.percent).EndProperty();
    message.Property("elapsedMS").Number(report.elapsedMS).EndProperty();
  });
  // A second argument after the array, not a member of it. With a last report made at 5000 and a
  // present of 7500, the page goes on from 7500.
  message.Number(elapsedMS);
  Deliver(message);
}

void QVTNEIFormatter::SendCCState() {
  QVTNInvokeWriter message("setCCState");
  // Two flags told apart by position alone: whether captions are enabled, then whether they were
  // generated.
  message.Number(m_context->GetClosedCaptionEnabled() ? 1 : 0);
  message.Number(m_context->IsCCGenerated() ? 1 : 0);
  Deliver(message);
}

void QVTNEIFormatter::SendTrimEntries() {
  QVTNInvokeWriter message("setProjectTrimEntries");
  AppendObjectArray(message, m_context->GetTrimEntries(), [&](const QVTNTrimEntry& entry) {
    message.Property("startTimeMS").Number(entry.startTimeMS).EndProperty();
    message.Property("durationMS").Number(entry.durationMS).EndProperty();
  });
  Deliver(message);
  // Computed from the context at this point, after the entries have gone out, so that the page
  // gets the duration that belongs to the trims it just received.
  SendFunctionCall("setProjectDurationTrimAdjusted",
                   static_cast<int>(QVTNUtils::GetTrimAdjustedProjectDuration(*m_context)));
}

void QVTNEIFormatter::SendApplicationPreferences() {
  const QVTNApplicationPreferences& prefs = m_context->GetApplicationPreferences();
  // Every resolution except the one with both screen and camera in SD selects the HD set of custom
  // paths below.
  const bool hd = prefs.m_captureResolution != kQVTNScreenSDCamSD;
  // The receiver gets 25 arguments known only by their position. A value added or removed in the
  // middle shifts all later ones, so the receiving function has to change along with this list.
  QVTNInvokeWriter message("setApplicationPreferences");
  message.String(prefs.m_projectBasePath);
  message.String(prefs.m_publishBasePath);
  message.Number(static_cast<int32_t>(prefs.m_captureResolution));
  message.String(prefs.m_selectedCamera);
  message.String(prefs.m_selectedMicrophone);
  message.Number(prefs.m_customBeginVideoON ? 1 : 0);
  message.Number(prefs.m_customEndVideoON ? 1 : 0);
  message.Number(prefs.m_customBackgroundON ? 1 : 0);
  // The three paths are sent whether or not their ON flags above are set, so the page can show a
  // path that is switched off.
  message.String(
      (hd ? prefs.m_customBeginVideoPathHD : prefs.m_customBeginVideoPathSD).GetPathAsQVString());
  message.String(
      (hd ? prefs.m_customEndVideoPathHD : prefs.m_customEndVideoPathSD).GetPathAsQVString());
  message.String(
      (hd ? prefs.m_customBackgroundPathHD : prefs.m_customBackgroundPathSD).GetPathAsQVString());
  message.Number(200);
  message.Number(5000);
  message.Number(QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS());
  // These three come from the context, not from the preferences object that supplies the values
  // around them.
  message.Number(m_context->GetAutoColorEnabled() ? 1 : 0);
  message.Number(m_context->GetAutoContrastEnabled() ? 1 : 0);
  message.Number(m_context->GetAutoToneEnabled() ? 1 : 0);
  message.Number(prefs.m_switchResolution ? 1 : 0);
  message.String(prefs.m_preferredAssemblonServer);
  message.String(prefs.m_assemblonUserName);
  message.String(prefs.m_assemblonPassword);
  message.Number(prefs.m_assemblonRememberMe ? 1 : 0);
  message.BeginArray();
  // One flag per dialog in a single argument, the dialog's number being the member's name.
  // m_showHelpDialog needs at least kQVTNDialogCount elements.
  for (int dialog = 0; dialog < kQVTNDialogCount; ++dialog) {
    message.Property(dialog).Number(prefs.m_showHelpDialog[dialog] ? 1 : 0).EndProperty();
  }
  message.EndArray();
  message.Number(prefs.m_hardwareAcceleration ? 1 : 0);
  // The longest text a frame draws: the page's text fields take no more.
  message.Number(static_cast<int32_t>(kQVTNLongestDrawnText));
  Deliver(message);
}

void QVTNEIFormatter::SendBrandingInfo() {
  const QVTNBrandingInfo& branding = m_context->GetBrandingInfo();
  QVTNInvokeWriter message("setBrandingInfo");
  // Twelve arguments by position: the background's flag and name, three values for the begin clip,
  // three for the end clip, then flag and path of the left and of the right icon.
  message.Number(branding.m_backgroundON ? 1 : 0);
  message.String(branding.m_background);
  // A clip that is switched off still sends its duration and name.
  for (const QVTNBrandingVideoInfo* clip :
       {&branding.m_beginBrandVideo, &branding.m_endBrandVideo}) {
    // The loop runs over pointers, so no clip is copied, and both clips are sure to send the same
    // three values. A begin clip of 3000 ms that is switched off sends 0, 3000 and its name.
    message.Number(clip->m_on ? 1 : 0);
    message.Number(static_cast<int32_t>(clip->m_durationMS));
    message.String(clip->m_value);
  }
  message.Number(branding.m_leftBrandIconON ? 1 : 0);
  message.String(branding.m_leftBrandIcon.GetPathString());
  message.Number(branding.m_rightBrandIconON ? 1 : 0);
  message.String(branding.m_rightBrandIcon.GetPathString());
  Deliver(message);
}

void QVTNEIFormatter::SendTriggerEntries() {
  QVTNInvokeWriter message("setTriggerEntries");
  AppendObjectArray(message, m_context->GetTriggerEntries(), [&](const QVTNTriggerEntry& entry) {
    message.Property("time").Number(entry.time).EndProperty();
    message.Property("name").String(entry.name).EndProperty();
    message.Property("type").Number(entry.type).EndProperty();
  });
  Deliver(message);
}

void QVTNEIFormatter::SendAnnotations() {
  // Read once, since the one begin clip shifts every annotation by the same amount.
  const unsigned beginBrandingMS = m_context->GetBrandingInfo().m_beginBrandVideo.m_durationMS;
  const std::vector<QVTNAnnotation>& annotations =
      m_context->GetAnnotationManager().GetAnnotationList();
  QVTNInvokeWriter message("setAnnotations");
  AppendObjectArray(message, annotations, [&](const QVTNAnnotation& annotation) {
    const QVRect& rect = annotation.rectangle;
    // Edges may reach 4294967295, which a signed 32-bit number cannot hold, hence the 64-bit call.
    message.Property("left").UInt64(AnnotationEdge(rect.left)).EndProperty();
    message.Property("top").UInt64(AnnotationEdge(rect.top)).EndProperty();
    message.Property("right").UInt64(AnnotationEdge(rect.right)).EndProperty();
    message.Property("bottom").UInt64(AnnotationEdge(rect.bottom)).EndProperty();
    // The timestamp goes out as stored, in units of 100 ns and without the branding offset. Only
    // timeMS below includes the clip, so the two must not be compared directly.
    message.Property("timestamp").UInt64(annotation.timestamp).EndProperty();
    message.Property("timeMS")
        .Number(AnnotationTimeMS(annotation.timestamp, beginBrandingMS))
        .EndProperty();
    message.Property("duration").UInt64(annotation.duration).EndProperty();
  });
  Deliver(message);
}

void QVTNEIFormatter::SendBrandVideoNames() {
  // Built apart from any root, because the same relative path is appended to the assets folder
  // and, failing that, to the folder taken from the executable's path.
  QVPath relative("branding");
  relative.Append("videos");
  relative.Append("sd_ws");

  QVPath folder = QVPublicUtils::GetDvAssetsFolder();
  folder.Append(relative.GetPathAsQVString());
  QV_LOG("Dv Asset Folder:%s", folder.GetUTF8Path().c_str());
  if (!QVFileUtil::Exists(folder)) {
    QV_ASSERT_FAILED("Should not get here if you have the Assets installed");
    folder = QVFileUtil::GetCurrentExecutablePath().GetParentQVPath(0xFFFFFFFFu);
    folder.Append(relative.GetPathAsQVString());
  }
  QV_LOG("Using Asset Folder:%s", folder.GetUTF8Path().c_str());

  // The listing matches the extension only; the begin clips are the "-begin.mp4" names.
  static const std::u16string kBeginSuffix = u"-begin.mp4";
  QVTNInvokeWriter message("setBrandVideoNames");
  message.BeginArray();
  int index = 0;
  for (const QVString& name : QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(
           folder, "mp4", false, false)) {
    const std::u16string& units = name.GetUTF16String();
    // The length test must come first: the sizes are unsigned, and for a name shorter than the
    // suffix the subtraction would wrap round. For "city-begin.mp4", 14 units against 10, the
    // comparison starts at unit 4. It is exact, so "city-Begin.mp4" is left out.
    if (units.size() < kBeginSuffix.size() ||
        units.compare(units.size() - kBeginSuffix.size(), kBeginSuffix.size(), kBeginSuffix) != 0) {
      continue;
    }
    // The index moves on only for names that are sent, so skipped files leave no gaps. The name
    // keeps its suffix and extension.
    message.Property(index++).String(name).EndProperty();
  }
  message.EndArray();
  Deliver(message);
}

void QVTNEIFormatter::SendPanZoomEntries() {
  QVTNInvokeWriter message("setPanZoomEntries");
  // The two arrays have the same shape and differ only by position: presentation first, presenter
  // second.
  AppendPanZoomArray(message, m_context->GetPresentationPanZoomsManager().GetEntries());
  AppendPanZoomArray(message, m_context->GetPresenterPanZoomsManager().GetEntries());
  Deliver(message);
}

void QVTNEIFormatter::AppendPanZoomArray(QVTNInvokeWriter& message,
                                         const QVTNPanZoomEntrySet& entries) {
  AppendObjectArray(message, entries, [&](const QVTNPanZoomEntry& entry) {
    message.Property("time").Number(entry.time).EndProperty();
    // Rounded to single precision before formatting: 0.1 reaches Real as about 0.1000000015.
    // Position and zoom go through the same step, while time and speed are whole numbers and do
    // not need it.
    message.Property("panPointX").Real(AsSingle(entry.x), 4).EndProperty();
    message.Property("panPointY").Real(AsSingle(entry.y), 4).EndProperty();
    message.Property("zoomLevel").Real(AsSingle(entry.zoom), 4).EndProperty();
    message.Property("speed").Number(static_cast<int32_t>(entry.speed)).EndProperty();
  });
}
