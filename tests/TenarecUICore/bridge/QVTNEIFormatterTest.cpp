// The core's invoke messages: single calls and payloads byte for byte in the UI form, the
// console form's wrapping, texts that reach either receiver unchanged, and the payloads'
// errors.
#include "bridge/QVTNEIFormatter.h"
#include "shell/QVTNUICoreStrings.h"

#include "tenareccore/IQVEICaller.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/model/timeline/QVTNPanZoomsManager.h"
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "TestHome.h"
#include "Utf8.h"

#include "QVSWFPlayer.h"
#include "QVDShowDevices.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVStringDictionary.h"
#include "QVStringResourceXML.h"
#include "QVVariant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SetUp installs its listers and device tables through static functions, so they belong to the
// process and not to the fixture object. Both owners of such state are named here; a further
// static seam used by these tests needs its own reset as well.
QV_TEST_STATE_RESET(&QVTNContextSeams::Reset);
QV_TEST_STATE_RESET(&QVDShowDevices::ResetForTesting);

using qvtest::U8;

// The interface's side of the UI form: every message text, in order.
class RecordingCaller : public IQVEICaller {
 public:
  // Stands in for the interface: the text is kept as UTF-8 before anything parses it, which is
  // what lets the tests compare byte for byte. The fixed success reply means no test here covers
  // an interface that refuses a call.
  QVString CallEI(const QVString& invokeXML) override {
    m_texts.push_back(U8(invokeXML));
    return "<string>success</string>";
  }
  // Grows with each message and is not emptied between sends. A test that sends repeatedly either
  // clears it first or reads the last element.
  std::vector<std::string> m_texts;
};

// The core's receiver seen from the console form: every call as it was parsed.
struct ReceivedCall {
  std::string name;
  std::vector<QVVariant> arguments;
};

class RecordingCallable : public IQVExtInterfaceCallable {
 public:
  // Keeps the call after parsing, so console tests check names and typed values where UI tests
  // check text. The reply is the same success text as the UI side's, and true reports the call as
  // handled.
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    ReceivedCall received{U8(call.GetFunctionName()), {}};
    for (int i = 0; i < call.GetNumArguments(); ++i) {
      QVVariant value;
      EXPECT_TRUE(call.GetNthArgument(i, value));
      // Pushed even when the read above fails, since EXPECT_TRUE does not stop the loop. The
      // values so keep their positions, and a failed read shows as a default value at its own
      // index.
      received.arguments.push_back(value);
    }
    m_calls.push_back(received);
    reply = "<string>success</string>";
    return true;
  }
  std::vector<ReceivedCall> m_calls;
};

// A context built as the controller builds it, with two cameras and two microphones.
class FormatterTest : public qvtest::TestHome {
 protected:
  // The order matters: device tables, strings and listers are in place before the context is
  // built, so it makes no difference whether the context asks for them in its constructor or
  // later. The formatter comes last because it is built from the context and the caller.
  void SetUp() override {
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
    IQVStringDictionary& dictionary = *QVStringDictionary::GetStringDictionary();
    QVTNCoreRegisterStrings(dictionary, nullptr);
    QVTNUICoreRegisterStrings(dictionary, nullptr);
    QVTNContextSeams::SetCameraLister([] {
      using Cap = QVCameraDeviceCapability;
      // Format 16 is a pixel format the system does not know.
      QVCameraDevice first{"Cam A",
                           {Cap{Cap::kYUY2, 640, 480, 30}, Cap{Cap::kUnknown, 1280, 720, 30},
                            Cap{Cap::kYUY2, 320, 240, 15}}};
      // The one format of this camera is unknown, so the device message lists the camera with an
      // empty capabilities array instead of dropping it. For Cam A the unknown format sits in the
      // middle, and the two that are left are numbered 0 and 1 without a gap.
      QVCameraDevice second{"Cam B", {Cap{Cap::kUnknown, 640, 480, 30}}};
      return std::vector<QVCameraDevice>{first, second};
    });
    // The map is written with key 7 before key 2, but std::map iterates by key, so Mic A (2) is
    // sent before Mic B (7). The keys themselves do not appear in the message.
    QVTNContextSeams::SetAudioDeviceLister(
        [] { return std::map<int, QVString>{{7, "Mic B"}, {2, "Mic A"}}; });
    m_context = std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US", kQVTNAppModeUI,
                                              kQVTNAppTypeStandalone);
    m_formatter = std::make_unique<QVTNEIFormatter>(*m_context, m_caller);
  }

  // The messages the interface got, one a line.
  std::string Sent() const {
    std::string all;
    for (const std::string& text : m_caller.m_texts) {
      // The separator is added only once there is text before it, so two messages "a" and "b" give
      // "a", a line break, "b", with no break at the end. With nothing sent the result is empty,
      // which the error tests rely on.
      all += (all.empty() ? "" : "\n") + text;
    }
    return all;
  }

  // Members are destroyed in reverse order of declaration: the formatter goes before the caller
  // and the context it was built from, and the context before the options and the beaconry
  // callback. Keep that order when adding members.
  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
  std::unique_ptr<QVTNContext> m_context;
  RecordingCaller m_caller;
  std::unique_ptr<QVTNEIFormatter> m_formatter;
};

// ---- The text of each kind of message, UI form ---------------------------------------------

struct WireCase {
  const char* name;
  // Runs on the fixture's fresh context before send. Plain function pointers are enough because
  // the lambdas in the table capture nothing; a case that needs a capture would not compile here.
  void (*arrange)(QVTNContext& context);
  void (*send)(QVTNEIFormatter& formatter);
  // Compared with the whole of Sent(), so an extra, absent or reordered message fails the case
  // just as a wrong byte does.
  const char* expected;  // the messages sent, one a line
};
QV_PRINT_CASE_NAME(WireCase)

void NoChange(QVTNContext&) {}

// The caller names the set type and the braced list becomes its value_type. The result is a
// unique_ptr because the managers' SetEntries is handed a whole new set.
template <class Set>
std::unique_ptr<Set> Entries(std::initializer_list<typename Set::value_type> entries) {
  // std::make_unique cannot deduce a type from a braced list, so the list has to arrive as a named
  // initializer_list parameter before it can be passed on.
  return std::make_unique<Set>(entries);
}

// Each row gives a context change, a call and the exact text expected. Integers normally travel as
// number elements, but a text followed by one value goes out as two strings: 37 after "USB Mic" is
// the string 37. Array members are keyed by position from 0. For pan and zoom two arrays are sent,
// and a presenter entry lands in the second while the first stays empty.
const WireCase kWireCases[] = {
    {"playhead", NoChange, [](QVTNEIFormatter& f) { f.SendFunctionCall("setPlayhead", 12345); },
     R"(<invoke name="setPlayhead" returntype="void"><arguments><number>12345</number></arguments></invoke>)"},
    {"project_size", NoChange,
     [](QVTNEIFormatter& f) { f.SendFunctionCall("setProjectVidSize", 1280, 720); },
     R"(<invoke name="setProjectVidSize" returntype="void"><arguments><number>1280</number><number>720</number></arguments></invoke>)"},
    {"no_arguments_has_no_arguments_element", NoChange,
     [](QVTNEIFormatter& f) { f.SendFunctionCall("setPlaybackFinished"); },
     R"(<invoke name="setPlaybackFinished" returntype="void"></invoke>)"},
    {"one_trim_then_the_trimmed_duration",
     [](QVTNContext& c) {
       // The second message carries the project duration less the trimmed time: 60000 - 2000 =
       // 58000. The trim's start, 5000, has no part in that sum.
       c.SetProjectDuration(60000);
       c.GetTrimsManager().SetEntries(Entries<QVTNTrimEntrySet>({QVTNTrimEntry(5000, 2000)}));
     },
     [](QVTNEIFormatter& f) { f.SendTrimEntries(); },
     R"(<invoke name="setProjectTrimEntries" returntype="void"><arguments><array><property id="0"><object><property id="startTimeMS"><number>5000</number></property><property id="durationMS"><number>2000</number></property></object></property></array></arguments></invoke>)"
     "\n"
     R"(<invoke name="setProjectDurationTrimAdjusted" returntype="void"><arguments><number>58000</number></arguments></invoke>)"},
    {"no_trims_is_an_empty_array_and_the_full_duration",
     [](QVTNContext& c) { c.SetProjectDuration(60000); },
     [](QVTNEIFormatter& f) { f.SendTrimEntries(); },
     R"(<invoke name="setProjectTrimEntries" returntype="void"><arguments><array></array></arguments></invoke>)"
     "\n"
     R"(<invoke name="setProjectDurationTrimAdjusted" returntype="void"><arguments><number>60000</number></arguments></invoke>)"},
    {"captions_on_not_generated",
     [](QVTNContext& c) {
       // The two flags differ so that a swap would show: enabled is sent first as 1, generated
       // second as 0.
       c.SetClosedCaptionEnabled(true);
       c.SetIsCCGenerated(false);
     },
     [](QVTNEIFormatter& f) { f.SendCCState(); },
     R"(<invoke name="setCCState" returntype="void"><arguments><number>1</number><number>0</number></arguments></invoke>)"},
    {"text_then_value_as_two_strings", NoChange,
     [](QVTNEIFormatter& f) { f.SendFunctionCall("setMicVolume", "USB Mic", 37); },
     R"(<invoke name="setMicVolume" returntype="void"><arguments><string>USB Mic</string><string>37</string></arguments></invoke>)"},
    {"info_dialog_keeps_the_sign", NoChange,
     [](QVTNEIFormatter& f) { f.ShowInfoDialog("Slow GPU", false, -1); },
     R"(<invoke name="showInfoDialog" returntype="void"><arguments><string>Slow GPU</string><number>0</number><number>-1</number></arguments></invoke>)"},
    {"empty_text", NoChange, [](QVTNEIFormatter& f) { f.SendFunctionCall("setProjectName", ""); },
     R"(<invoke name="setProjectName" returntype="void"><arguments><string></string></arguments></invoke>)"},
    {"markup_in_a_text_is_escaped", NoChange,
     [](QVTNEIFormatter& f) { f.SendFunctionCall("setProjectName", "a&b<c>\"d"); },
     R"(<invoke name="setProjectName" returntype="void"><arguments><string>a&amp;b&lt;c&gt;&quot;d</string></arguments></invoke>)"},
    {"recent_project",
     [](QVTNContext& c) {
       QVTNRecentProject project;
       project.m_name = "Talk1";
       project.m_path = QVPath("/srv/Talks/Talk1");
       c.SetRecentProjects({project});
     },
     [](QVTNEIFormatter& f) { f.SendRecentProjectList(); },
     R"(<invoke name="setRecentProjectList" returntype="void"><arguments><array><property id="0"><object><property id="name"><string>Talk1</string></property><property id="path"><string>/srv/Talks/Talk1</string></property></object></property></array></arguments></invoke>)"},
    {"two_switch_overs",
     [](QVTNContext& c) {
       // The type travels as its plain number, so the value cast from 4 comes back as 4 in the
       // expected text.
       c.GetSwitchOversManager().SetEntries(Entries<QVTNSwitchOverEntrySet>(
           {QVTNSwitchOverEntry(kQVTNSwitchOverPresenterOnly, 0),
            QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(4), 15000)}));
     },
     [](QVTNEIFormatter& f) { f.SendSwitchOverEntries(); },
     R"(<invoke name="setProjectSwitchOverEntries" returntype="void"><arguments><array><property id="0"><object><property id="type"><number>0</number></property><property id="time"><number>0</number></property></object></property><property id="1"><object><property id="type"><number>4</number></property><property id="time"><number>15000</number></property></object></property></array></arguments></invoke>)"},
    {"branding_with_the_end_clip_off",
     [](QVTNContext& c) {
       // Twelve arguments result: flag and path of the background, then flag, duration and value
       // for the begin clip and for the end clip, then two flag and text pairs from fields left at
       // their defaults. Switching the end clip off changes just its flag to 0; its 8000 and its
       // name are still sent.
       QVTNBrandingInfo branding;
       branding.m_backgroundON = true;
       branding.m_background = "D:\\Brand\\bg.png";
       branding.m_beginBrandVideo.m_on = true;
       branding.m_beginBrandVideo.m_durationMS = 8000;
       branding.m_beginBrandVideo.m_value = "inkdrop-white";
       branding.m_endBrandVideo.m_on = false;
       branding.m_endBrandVideo.m_durationMS = 8000;
       branding.m_endBrandVideo.m_value = "inkdrop-white";
       c.SetBrandingInfo(branding);
     },
     [](QVTNEIFormatter& f) { f.SendBrandingInfo(); },
     R"(<invoke name="setBrandingInfo" returntype="void"><arguments><number>1</number><string>D:\Brand\bg.png</string><number>1</number><number>8000</number><string>inkdrop-white</string><number>0</number><number>8000</number><string>inkdrop-white</string><number>0</number><string></string><number>0</number><string></string></arguments></invoke>)"},
    {"lower_third_and_title_text",
     [](QVTNContext& c) {
       // Add takes the time and duration before the texts, whereas the message puts the texts
       // first. A lower third needs two texts, title and subtitle; the title text below takes one,
       // plus a position sent as its number.
       c.GetLowerThirdsManager().Add(1000, 4000, {"Ada", "Engineer"});
       c.GetTitleTextsManager().Add(0, 3000, {"Welcome"}, static_cast<QVTNTextPosition>(7));
     },
     [](QVTNEIFormatter& f) {
       f.SendLowerThirdEntries();
       f.SendTitleTextEntries();
     },
     R"(<invoke name="setProjectLowerThirdEntries" returntype="void"><arguments><array><property id="0"><object><property id="title"><string>Ada</string></property><property id="subTitle"><string>Engineer</string></property><property id="timeMS"><number>1000</number></property><property id="durationMS"><number>4000</number></property></object></property></array></arguments></invoke>)"
     "\n"
     R"(<invoke name="setProjectTitleTextEntries" returntype="void"><arguments><array><property id="0"><object><property id="title"><string>Welcome</string></property><property id="timeMS"><number>0</number></property><property id="durationMS"><number>3000</number></property><property id="position"><number>7</number></property></object></property></array></arguments></invoke>)"},
    {"trigger",
     [](QVTNContext& c) { c.GetTriggersManager().Add(2500, "Slide 2", 1); },
     [](QVTNEIFormatter& f) { f.SendTriggerEntries(); },
     R"(<invoke name="setTriggerEntries" returntype="void"><arguments><array><property id="0"><object><property id="time"><number>2500</number></property><property id="name"><string>Slide 2</string></property><property id="type"><number>1</number></property></object></property></array></arguments></invoke>)"},
    {"annotation_edges_truncated_and_time_after_the_begin_clip",
     [](QVTNContext& c) {  // the begin clip lasts 8000 ms
       // timeMS is the begin clip's length plus the timestamp divided by 10000, plus one: 8000 +
       // 5000 + 1 = 13001. The timestamp and duration themselves are sent unconverted. Edges lose
       // their fraction and are not rounded, so 12.9 becomes 12 and 100.7 becomes 100.
       c.GetAnnotationManager().push_back(QVTNAnnotation(QVRect(12.9, 3.2, 100.7, 60.0),
                                                         50000000, 20000000,
                                                         kQVTNAnnotationClockwise));
     },
     [](QVTNEIFormatter& f) { f.SendAnnotations(); },
     R"(<invoke name="setAnnotations" returntype="void"><arguments><array><property id="0"><object><property id="left"><number>12</number></property><property id="top"><number>3</number></property><property id="right"><number>100</number></property><property id="bottom"><number>60</number></property><property id="timestamp"><number>50000000</number></property><property id="timeMS"><number>13001</number></property><property id="duration"><number>20000000</number></property></object></property></array></arguments></invoke>)"},
    {"annotation_at_zero_without_begin_clip_is_at_one",
     [](QVTNContext& c) {
       // With the clip's duration at 0 the same sum is 0 + 0 + 1, so the earliest time sent is 1
       // and not 0.
       c.GetBrandingInfoRW().m_beginBrandVideo.m_durationMS = 0;
       c.GetAnnotationManager().push_back(
           QVTNAnnotation(QVRect(0, 0, 1, 1), 0, 10, kQVTNAnnotationClockwise));
     },
     [](QVTNEIFormatter& f) { f.SendAnnotations(); },
     R"(<invoke name="setAnnotations" returntype="void"><arguments><array><property id="0"><object><property id="left"><number>0</number></property><property id="top"><number>0</number></property><property id="right"><number>1</number></property><property id="bottom"><number>1</number></property><property id="timestamp"><number>0</number></property><property id="timeMS"><number>1</number></property><property id="duration"><number>10</number></property></object></property></array></arguments></invoke>)"},
    {"pan_zoom_sets_both_empty", NoChange, [](QVTNEIFormatter& f) { f.SendPanZoomEntries(); },
     R"(<invoke name="setPanZoomEntries" returntype="void"><arguments><array></array><array></array></arguments></invoke>)"},
    {"pan_zoom_values_travel_in_single_precision",
     [](QVTNContext& c) {
       // 0.12344999999 is 0.1234 to four decimals, its single-precision value 0.1235.
       c.GetPresenterPanZoomsManager().SetEntries(Entries<QVTNPanZoomEntrySet>(
           {QVTNPanZoomEntry(1500, kQVTNPanZoomSpeed3, 0.1, 0.12344999999, 2.0)}));
     },
     [](QVTNEIFormatter& f) { f.SendPanZoomEntries(); },
     R"(<invoke name="setPanZoomEntries" returntype="void"><arguments><array></array><array><property id="0"><object><property id="time"><number>1500</number></property><property id="panPointX"><number>0.1000</number></property><property id="panPointY"><number>0.1235</number></property><property id="zoomLevel"><number>2.0000</number></property><property id="speed"><number>3</number></property></object></property></array></arguments></invoke>)"},
    {"devices_none_then_cameras_then_microphones", NoChange,
     [](QVTNEIFormatter& f) { f.SendDevices(); },
     R"(<invoke name="setNoneDevice" returntype="void"><arguments><string>None</string></arguments></invoke>)"
     "\n"
     R"(<invoke name="setCameraDevices" returntype="void"><arguments><array><property id="0"><object><property id="name"><string>Cam A</string></property><property id="capabilities"><array><property id="0"><object><property id="width"><number>640</number></property><property id="height"><number>480</number></property><property id="fps"><number>30.00</number></property></object></property><property id="1"><object><property id="width"><number>320</number></property><property id="height"><number>240</number></property><property id="fps"><number>15.00</number></property></object></property></array></property></object></property><property id="1"><object><property id="name"><string>Cam B</string></property><property id="capabilities"><array></array></property></object></property></array></arguments></invoke>)"
     "\n"
     R"(<invoke name="setAudioDevices" returntype="void"><arguments><array><property id="0"><object><property id="name"><string>Mic A</string></property></object></property><property id="1"><object><property id="name"><string>Mic B</string></property></object></property></array></arguments></invoke>)"},
};

class WireTest : public FormatterTest, public ::testing::WithParamInterface<WireCase> {};

// Every row gets its own fixture, so one row's context changes cannot leak into the next through
// m_context or m_caller.
TEST_P(WireTest, SendsExactlyThisText) {
  GetParam().arrange(*m_context);
  GetParam().send(*m_formatter);
  EXPECT_EQ(Sent(), GetParam().expected);
}

// googletest needs the names of parameterized tests to be unique and limited to letters, digits
// and underscores. Keep to that when adding rows to the table.
INSTANTIATE_TEST_SUITE_P(Messages, WireTest, ::testing::ValuesIn(kWireCases), qvtest::CaseName());

// ---- Payload errors and the mend of annotation edges -----------------------------------------

TEST_F(FormatterTest, ATextEntryWithTheWrongNumberOfTextsSendsNothing) {
  // A correct entry stands before the faulty one on purpose of the check below: had the formatter
  // sent entries as it went, this first one would have reached the interface. The title text fails
  // the other way round, with two texts where one is expected.
  m_context->GetLowerThirdsManager().Add(0, 1000, {"Title", "Sub"});
  m_context->GetLowerThirdsManager().Add(5000, 1000, {"Only a title"});
  m_context->GetTitleTextsManager().Add(0, 1000, {"One", "Two"});
  // Has to exist before the two sends, since the log lines it is asked for are written while they
  // fail.
  qvtest::LogCapture log;
  QV_EXPECT_KEY(m_formatter->SendLowerThirdEntries(), "kQVErrorInternal");
  QV_EXPECT_KEY(m_formatter->SendTitleTextEntries(), "kQVErrorInternal");
  EXPECT_EQ(Sent(), "");  // not even the valid first lower third
  EXPECT_TRUE(log.Contains("QVTNEIFormatter::SendLowerThirdEntries, "
                           "iter->m_textStrings.size() != kLowerThirdNumTextFields"));
  EXPECT_TRUE(log.Contains("QVTNEIFormatter::SendTitleTextEntries, "
                           "iter->m_textStrings.size() != kTitleTextNumTextFields"));
}

TEST_F(FormatterTest, AnnotationEdgesOutsideTheUnsignedRangeAreReportedAndClamped) {
  // The range is checked on the floating-point value before the fraction is cut off. So -0.5 is
  // reported although cutting it would give 0 anyway, -5 becomes 0, 5e9 becomes 4294967295, and
  // 4294967295 passes without a report.
  m_context->GetAnnotationManager().push_back(
      QVTNAnnotation(QVRect(-5.0, -0.5, 5e9, 4294967295.0), 0, 0, kQVTNAnnotationClockwise));
  qvtest::AssertRecorder asserts;
  m_formatter->SendAnnotations();
  ASSERT_EQ(m_caller.m_texts.size(), 1u);
  // Only the four edges are searched for, as one unbroken run, so their order is checked too while
  // the time properties that follow are left to the table above.
  EXPECT_NE(Sent().find(R"(<property id="left"><number>0</number></property>)"
                        R"(<property id="top"><number>0</number></property>)"
                        R"(<property id="right"><number>4294967295</number></property>)"
                        R"(<property id="bottom"><number>4294967295</number></property>)"),
            std::string::npos)
      << Sent();
  EXPECT_EQ(asserts.Count(), 3u);  // left, top and right; the largest value itself is fine
}

// ---- Application payloads ------------------------------------------------------------------

TEST_F(FormatterTest, PreferencesCarryTwentyFiveArgumentsAndNeverReachTheLog) {
  // A reference to the context's own preferences, so the change made further down reaches the
  // second send without setting the context again.
  QVTNApplicationPreferences& prefs = m_context->GetApplicationPreferences();
  prefs.m_captureResolution = kQVTNScreenSDCamSD;
  prefs.m_customBeginVideoPathSD = QVPath("/srv/brand/begin-sd.mp4");
  prefs.m_customBeginVideoPathHD = QVPath("/srv/brand/begin-hd.mp4");
  // Holds an ampersand and an angle bracket, so argument 21 comes back intact only if the text is
  // escaped when written and unescaped when parsed.
  prefs.m_assemblonPassword = "s3cret&<pw>";
  prefs.m_showHelpDialog[2] = false;
  prefs.m_hardwareAcceleration = false;
  // Created before the first send and read at the very end, so it covers both messages that carry
  // the password.
  qvtest::LogCapture log;
  m_formatter->SendApplicationPreferences();

  ASSERT_EQ(m_caller.m_texts.size(), 1u);
  const QVGQFunctionArgumentList call(QVString(m_caller.m_texts[0]));
  ASSERT_TRUE(call.IsValid());
  EXPECT_EQ(U8(call.GetFunctionName()), "setApplicationPreferences");
  // A fatal check, because the numbered reads below mean nothing if the count is off. Adding a
  // preference changes this number and may shift the positions after it.
  ASSERT_EQ(call.GetNumArguments(), 25);
  auto argument = [&](int number) {  // counted from 1
    QVVariant value;
    EXPECT_TRUE(call.GetNthArgument(number - 1, value));
    return value;
  };
  EXPECT_EQ(U8(argument(9).GetString()), "/srv/brand/begin-sd.mp4");  // SD capture: SD paths
  EXPECT_EQ(argument(12).GetDouble(), 200);
  EXPECT_EQ(argument(13).GetDouble(), 5000);
  EXPECT_EQ(argument(14).GetDouble(), QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS());
  EXPECT_EQ(U8(argument(21).GetString()), "s3cret&<pw>");
  // The help dialog flags travel as one keyed array with the keys "0" to "6". Index 2 was switched
  // off above, so its value is 0 and the other six are 1.
  const QVVariant help = argument(23);
  ASSERT_EQ(help.Type(), QVVariant::kQVVT_AssocArray);
  ASSERT_EQ(help.GetAssocArray().size(), 7u);
  for (int id = 0; id < 7; ++id) {
    QVString key;
    key.AppendNumber(id);
    // Checked before at() is used, so an absent key fails with its id instead of an exception.
    ASSERT_EQ(help.GetAssocArray().count(key), 1u) << id;
    EXPECT_EQ(help.GetAssocArray().at(key).GetDouble(), id == 2 ? 0 : 1) << id;
  }
  EXPECT_EQ(argument(24).GetDouble(), 0);
  // The longest text the page's fields take.
  EXPECT_EQ(argument(25).GetDouble(), 1000);

  // Only the capture resolution changes between the two sends, and with it the path in argument 9
  // (index 8 below) switches from the SD file to the HD one. Both paths stay set throughout.
  prefs.m_captureResolution = kQVTNScreenHDCamSD;
  m_formatter->SendApplicationPreferences();
  const QVGQFunctionArgumentList hd(QVString(m_caller.m_texts.back()));
  QVVariant beginVideo;
  ASSERT_TRUE(hd.GetNthArgument(8, beginVideo));
  EXPECT_EQ(U8(beginVideo.GetString()), "/srv/brand/begin-hd.mp4");
  // Searches for the part of the password before its first special character, so it would be found
  // in the log whether written raw or escaped.
  EXPECT_EQ(log.Text().find("s3cret"), std::string::npos);
}

// The installed branding: the build's theme, then folders of a test's own.
class BrandVideoNamesTest : public FormatterTest {
 protected:
  // Clears the earlier messages so that each call sees just its own, and reads the names back from
  // the parsed array. The size check does not stop the function, so at(0) is used: with nothing
  // sent it throws instead of reading past the end.
  std::vector<std::string> SentNames() {
    m_caller.m_texts.clear();
    m_formatter->SendBrandVideoNames();
    EXPECT_EQ(m_caller.m_texts.size(), 1u);
    const QVGQFunctionArgumentList call(QVString(m_caller.m_texts.at(0)));
    QVVariant names;
    EXPECT_EQ(U8(call.GetFunctionName()), "setBrandVideoNames");
    EXPECT_TRUE(call.GetNthArgument(0, names));
    std::vector<std::string> list;
    for (const auto& member : names.GetAssocArray()) list.push_back(U8(member.second.GetString()));
    return list;
  }
};

TEST_F(BrandVideoNamesTest, OnlyTheBeginClipsOfTheInstalledThemesAreListed) {
  // The first check reads the assets of the build, where the theme's end clip must not show up.
  // The variable is then pointed at a folder of the test's own, which also shows that the location
  // is looked up again on each send.
  setenv("TENAREC_ASSETS_DIR", QV_BUILD_ASSETS_DIR, 1);
  EXPECT_EQ(SentNames(), std::vector<std::string>{"inkdrop-white-begin.mp4"});

  const fs::path videos = AssetsDir() / "branding" / "videos" / "sd_ws";
  // A listed name has to end in "-begin.mp4". That rules out the end clip, the .mov and the two
  // names where .mp4 is followed by another extension. The files are written with aurora last, yet
  // it is expected first.
  for (const char* name : {"dusk-begin.mp4", "dusk-end.mp4", "dawn-begin.mp4.wav",
                           "dawn-begin.mov", "notes-begin.mp4.txt", "aurora-begin.mp4"}) {
    // One byte is enough: the names are listed without the content having to be a video.
    qvtest::WriteFileBytes(videos / name, "x");
  }
  setenv("TENAREC_ASSETS_DIR", AssetsDir().c_str(), 1);
  EXPECT_EQ(SentNames(), (std::vector<std::string>{"aurora-begin.mp4", "dusk-begin.mp4"}));
}

TEST_F(BrandVideoNamesTest, MissingAssetsAreReportedAndLeaveTheListEmpty) {
  // The folder is not created, so the lookup fails. SentNames still expects one message, which
  // means that the interface receives an empty array and not silence.
  setenv("TENAREC_ASSETS_DIR", (AssetsDir() / "absent").c_str(), 1);
  qvtest::AssertRecorder asserts;
  EXPECT_TRUE(SentNames().empty());  // the program's folder holds no branding either
  EXPECT_TRUE(asserts.Saw("Should not get here if you have the Assets installed"));
}

// ---- Console form and the round trip of texts ----------------------------------------------

TEST_F(FormatterTest, ConsoleFormWrapsTheValuesOfACallIntoOneArray) {
  RecordingCallable core;
  // The type of the second argument picks the form: a callable core gives the console form, while
  // the fixture's IQVEICaller gives the UI form.
  QVTNEIFormatter console(*m_context, core);
  console.SendFunctionCall("OnSetPublishMode", "Local");
  console.SendFunctionCall("OnSeek", 4000, 1);
  console.SendFunctionCall("setPublishCancelled");
  console.ShowInfoDialog("Note", true, 3);  // never wrapped

  ASSERT_EQ(core.m_calls.size(), 4u);
  EXPECT_EQ(core.m_calls[0].name, "OnSetPublishMode");
  ASSERT_EQ(core.m_calls[0].arguments.size(), 1u);
  // The single argument is the wrapping array, and the values are its members under the keys "0",
  // "1" and so on. One text therefore still makes an array of one.
  const QVVariant::AssocArray& mode = core.m_calls[0].arguments[0].GetAssocArray();
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(U8(mode.at("0").GetString()), "Local");
  // Written again as received, it is the console form's text.
  EXPECT_EQ(U8(QVGQWriteInvoke("OnSetPublishMode", core.m_calls[0].arguments)),
            R"(<invoke name="OnSetPublishMode" returntype="void"><arguments><array><property id="0"><string>Local</string></property></array></arguments></invoke>)");

  ASSERT_EQ(core.m_calls[1].arguments.size(), 1u);
  const QVVariant::AssocArray& seek = core.m_calls[1].arguments[0].GetAssocArray();
  ASSERT_EQ(seek.size(), 2u);
  EXPECT_EQ(seek.at("0").GetDouble(), 4000);
  EXPECT_EQ(seek.at("1").GetDouble(), 1);

  EXPECT_EQ(core.m_calls[2].name, "setPublishCancelled");
  // A call without values gets no wrapping array at all, which a receiver can tell from an array
  // that is empty.
  EXPECT_TRUE(core.m_calls[2].arguments.empty());
  EXPECT_EQ(core.m_calls[3].arguments.size(), 3u);

  // The recording's ready call: numbers, texts and flags in one array, in their order.
  console.SendFunctionCall("OnReadyForCapture", 0, 0, "Mic", "Cam", 1);
  ASSERT_EQ(core.m_calls.size(), 5u);
  ASSERT_EQ(core.m_calls[4].arguments.size(), 1u);
  EXPECT_EQ(U8(QVGQWriteInvoke("OnReadyForCapture", core.m_calls[4].arguments)),
            R"(<invoke name="OnReadyForCapture" returntype="void"><arguments><array>)"
            R"(<property id="0"><number>0</number></property>)"
            R"(<property id="1"><number>0</number></property>)"
            R"(<property id="2"><string>Mic</string></property>)"
            R"(<property id="3"><string>Cam</string></property>)"
            R"(<property id="4"><number>1</number></property></array></arguments></invoke>)");

  // The same call in the UI form has no arguments element either.
  m_formatter->SendFunctionCall("setPublishCancelled");
  // The console calls above went to core and not to m_caller, so this is the one message the UI
  // side has received.
  EXPECT_EQ(Sent(), R"(<invoke name="setPublishCancelled" returntype="void"></invoke>)");
}

TEST_F(FormatterTest, TextsComeBackUnchangedInBothForms) {
  QVStringResourceXML resources(*QVStringDictionary::GetStringDictionary());
  // SetUp registered the same strings with a null resource pointer; passing the object here is
  // what fills it. The resulting XML is a long text full of markup, a harder trial of the escaping
  // than the short sample.
  QVTNUICoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), &resources);
  const QVString resourceXML = resources.GetResourceXMLString();
  // Guards the loop below: an empty resource text would survive the round trip trivially and prove
  // nothing.
  ASSERT_NE(U8(resourceXML).find("<resources>"), std::string::npos);

  RecordingCallable core;
  QVTNEIFormatter console(*m_context, core);
  for (const QVString& text : {QVString("a&b<c>\"d"), resourceXML}) {
    // Cleared on each pass so that index 0 is the current text. The calls in core are not cleared,
    // which is why the console half reads the last one.
    m_caller.m_texts.clear();
    m_formatter->SendFunctionCall("setResourceString", text);
    ASSERT_EQ(m_caller.m_texts.size(), 1u);
    const QVGQFunctionArgumentList ui(QVString(m_caller.m_texts[0]));
    QVVariant received;
    ASSERT_TRUE(ui.GetNthArgument(0, received));
    EXPECT_TRUE(received.GetString() == text);

    console.SendFunctionCall("setResourceString", text);
    // In the UI form the text is argument 0 itself; here it sits one level deeper, under key "0"
    // of the wrapping array.
    const QVVariant::AssocArray& wrapped = core.m_calls.back().arguments.at(0).GetAssocArray();
    ASSERT_EQ(wrapped.count("0"), 1u);
    EXPECT_TRUE(wrapped.at("0").GetString() == text);
  }
}

TEST_F(FormatterTest, ANewContextIsReadByTheNextPayloadAndNullKeepsTheOld) {
  QVTNContext other(m_beaconry, m_options, "en_US", kQVTNAppModeUI, kQVTNAppTypeStandalone);
  // Makes this context differ from the fixture's, whose generated flag is not set here. The
  // expected 0 then 1 can so come only from the new context.
  other.SetIsCCGenerated(true);
  m_formatter->SetContext(&other);
  // The null is refused with an exception before the formatter's context is touched: the next
  // payload still reads the context set on the line above, not the fixture's first one.
  QV_EXPECT_KEY(m_formatter->SetContext(nullptr), "kQVErrorInternal");
  m_formatter->SendCCState();
  EXPECT_EQ(Sent(),
            R"(<invoke name="setCCState" returntype="void"><arguments><number>0</number><number>1</number></arguments></invoke>)");
}

}  // namespace
