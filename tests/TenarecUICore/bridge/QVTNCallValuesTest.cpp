// Every value of every call the page makes, against the inventory of the calls' values
// (QVTNCallValues()) and through the real dispatcher on an open project: each value the
// dispatcher unpacks has its row, every value read goes through its row and every row is
// read; and each value sent at and past the edges of its row, the others valid, is taken
// (the project holds it) or refused in words naming it, never the internal error, with the
// project's files as they were.
#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/QVTNUIEventHandler.h"
#include "bridge/QVTNUIExtIntCallable.h"
#include "bridge/detail/QVTNCallArguments.h"
#include "renderer/QVTNVideoRenderer.h"
#include "shell/TNSystemTrayHelper.h"

#include "tenareccore/IQVTNPanZoomsManager.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"
#include "tenareccore/recording/QVTN.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "QVTNUIEventHandlerTestDoubles.h"
#include "QuietListeners.h"
#include "RendererTestProject.h"
#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVDShowDevices.h"
#include "QVSubtitleMakerTesting.h"
#include "QVVariant.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A name of its own around the file's names: the test program compiles its files in batches.
namespace callvalues {
namespace {

namespace fs = std::filesystem;
using Values = std::vector<QVVariant>;

constexpr const char* kSuccess = "<string>success</string>";
// The keys with which a value is refused for what it is.
const std::set<std::string> kValueKeys = {"kQVTNCallValueNotTaken", "kQVTNTimeOutsideTheTalk",
                                          "kQVTNTimePastTheProject", "kQVTNPathNotAbsolute",
                                          "kQVTNPathNotStorable", "kQVTNTextNotStorable"};

// The key of an error shown as "OnException(key)".
std::string KeyShown(const std::string& shown) {
  const std::string prefix = "OnException(";
  if (shown.rfind(prefix, 0) != 0) return shown;
  return shown.substr(prefix.size(), shown.size() - prefix.size() - 1);
}

// ---- The inventory against the dispatcher's table -------------------------------------

// Every call the dispatcher unpacks has a row for each of its values, named "0", "1", ...,
// and no row names a value no call carries: a value added to a call without its row, or a
// call without rows, fails here.
TEST(CallValuesInventoryTest, EachValueOfEachCallHasOneRow) {
  std::map<std::string, std::set<std::string>> rows;
  for (const QVTNOutsideValue& row : QVTNCallValues()) {
    EXPECT_TRUE(rows[std::string(row.source)].insert(std::string(row.name)).second)
        << row.source << " " << row.name << " twice";
    EXPECT_FALSE(row.meaning.empty()) << row.source << " " << row.name;
  }
  std::set<std::string> calls;
  for (const auto& [call, members] : QVTNUIExtIntCallable::CallsForTesting()) {
    calls.insert(call);
    std::set<std::string> expected;
    for (int i = 0; i < members; ++i) expected.insert(std::to_string(i));
    EXPECT_EQ(rows[call], expected) << call;
  }
  for (const auto& [call, names] : rows) {
    EXPECT_TRUE(names.empty() || calls.count(call) == 1) << call << " is no call";
  }
}

// ---- The dispatcher on an open project ------------------------------------------------

// A call with its values.
struct Call {
  std::string name;
  Values values;
};

// The test project: 4 s, one recording, both pictures.
constexpr int kProjectMS = 4000;

// A whole number of ms as the dispatcher truncates a time sent with a fraction.
int Truncated(const QVVariant& value) { return static_cast<int>(std::trunc(value.GetDouble())); }

class CallValuesTest : public qvtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone()});
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptions);
    m_notifier.onCloseRenderer = [this] {
      m_handler->SetVideoRenderer(nullptr);
      m_renderer.reset();
    };
    m_notifier.onReInitialize = [this] { m_handler->ReInitializeQVTN(&NewController()); };
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_caller, m_exceptions,
                                                     NewController(), m_tray, m_domHost);
    m_handler->SetResourceStrings(&m_resourceStrings);
    MakeProject();
    m_handler->OnOpenProject(QVString(m_project->Folder().string()));
    ASSERT_EQ(Context().GetProjectDuration(), static_cast<unsigned>(kProjectMS));
    HWND__* window = qvtest::CreateRendererWindow(320, 180);
    m_renderer = std::make_unique<QVTNVideoRenderer>(Context(), QVRect(), 320, 180, m_callback,
                                                     &m_callback, window, m_domHost,
                                                     m_fontManager);
    m_handler->SetVideoRenderer(m_renderer.get());
    m_handler->OnSaveProject();
    m_dispatcher = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());
    ASSERT_FALSE(Context().GetAudioDevices().empty());
    m_microphone = Context().GetAudioDevices().begin()->second;
    // A speech-to-text run started by a call is held before it reads anything.
    QVSubtitleMakerHoldForTesting(true);
    ClearShown();
  }
  void TearDown() override {
    QVTNCallArguments::WatchReadsForTesting(nullptr);
    if (Controller().IsMakingCaptionsFromSpeech()) Controller().CancelCaptionsFromSpeech();
    QVSubtitleMakerResetForTesting();
    m_dispatcher.reset();
    m_handler->SetVideoRenderer(nullptr);
    m_renderer.reset();
    m_handler.reset();
    m_controllers.clear();
    m_cloud.reset();
    QVDShowDevices::ResetForTesting();
    RendererTest::TearDown();
  }

  QVTN& NewController() {
    m_controllers.push_back(std::make_unique<QVTN>(m_host, m_beaconry, m_exceptions, m_quiet,
                                                   m_cloudCallback, m_options, "en_US",
                                                   kQVTNAppModeUI, kQVTNAppTypeStandalone,
                                                   *m_cloud));
    return *m_controllers.back();
  }
  QVTN& Controller() { return *m_controllers.back(); }
  IQVTNContext& Context() { return Controller().GetContext(); }
  std::string Dispatch(const Call& call) {
    return qvtest::Dispatch(*m_dispatcher, call.name, call.values);
  }
  std::string Absolute(const char* name) const { return (TempDir() / name).string(); }
  // Ends a speech-to-text run held before it read anything, as the application's timer
  // finishes it.
  void StopSpeechToText() {
    Controller().CancelCaptionsFromSpeech();
    const auto deadline = std::chrono::steady_clock::now() + qvtest::CaseTimeout();
    while (Controller().IsMakingCaptionsFromSpeech() &&
           std::chrono::steady_clock::now() < deadline) {
      AdvanceUI(100);
    }
    ASSERT_FALSE(Controller().IsMakingCaptionsFromSpeech());
  }

  // Every call the dispatcher unpacks, with values it takes, in an order in which each
  // finds what it changes (a title to change is added first) and the project is closed last.
  std::vector<Call> ValidCalls() const {
    const QVVariant none("");
    return {
        {"OnError", {QVVariant("kQVTNSaveFileError")}},
        {"OnSeek", {QVVariant(1000)}},
        {"OnPanZoomPreviewChange", {QVVariant(false)}},
        {"OnSwitchOverPresenterOnly", {QVVariant(500)}},
        {"OnSwitchOverPresentationOnly", {QVVariant(1000)}},
        {"OnSwitchOverPresenterLeft", {QVVariant(1500)}},
        {"OnSwitchOverPresenterRight", {QVVariant(2000)}},
        {"OnSwitchOverPipLeft", {QVVariant(2500)}},
        {"OnSwitchOverPipRight", {QVVariant(3000)}},
        {"OnTrimStartMarker", {QVVariant(1000)}},
        {"OnTrimEndMarker", {QVVariant(1600)}},
        {"OnTrimUpdateEnd", {QVVariant(1000), QVVariant(1000), QVVariant(700)}},
        {"OnTrimEntryDelete", {QVVariant(1000)}},
        {"OnPresentationPanZoomChange", PanZoomKey()},
        {"OnPresentationPanZoomChangeStart", PanZoomKey()},
        {"OnPresentationPanZoomChangeEnd", {}},
        {"OnPresenterPanZoomChange", PanZoomKey()},
        {"OnPresenterPanZoomChangeStart", PanZoomKey()},
        {"OnPresenterPanZoomChangeEnd", {}},
        {"deleteAnnotation", {QVVariant("9000")}},
        {"OnLowerThirdEntryAdd", LowerThird(1000)},
        {"OnLowerThirdEntryUpdate", Changed(1000, LowerThird(1500))},
        {"OnLowerThirdEntryDelete", {QVVariant(1500)}},
        {"OnTitleTextEntryAdd", Title(1000)},
        {"OnTitleTextEntryUpdate", Changed(1000, Title(1500))},
        {"OnTitleTextEntryDelete", {QVVariant(1500)}},
        {"OnClosedCaptionAdd", Caption(1000)},
        {"OnClosedCaptionUpdate", CaptionChange(1000, 1500)},
        {"OnClosedCaptionDelete", {QVVariant(1500)}},
        {"OnSetClosedCaptionState", {QVVariant(true)}},
        {"OnSaveClosedCaptionScriptFile", {none, QVVariant(false)}},
        {"OnSetIsEditorInTrimMode", {QVVariant(false)}},
        {"OnIncludeMouse", {QVVariant(true)}},
        {"OnPublishQualityChanged", {QVVariant(2)}},
        {"OnPublishBasePathChanged", {QVVariant(Absolute("Published"))}},
        {"OnAutoColorChanged", {QVVariant(false)}},
        {"OnAutoContrastChanged", {QVVariant(false)}},
        {"OnAutoToneChanged", {QVVariant(false)}},
        {"OnNoiseReduceChanged", {QVVariant(false)}},
        {"OnRecordingPreferencesChanged",
         {QVVariant(1), none, none, QVVariant(Absolute("Projects")), QVVariant(false)}},
        {"OnHWAccelerationPreferenceChanged", {QVVariant(false)}},
        {"ShowCameraDevicePropertiesDialog", {none}},
        {"ShowAudioDevicePropertiesDialog", {none}},
        {"SetHelpDialogVisibility", {QVVariant(0), QVVariant(true)}},
        {"GetMicVolume", {QVVariant(m_microphone)}},
        {"SetMicVolume", {QVVariant(m_microphone), QVVariant(50)}},
        {"OnBrandingVideoChanged",
         {QVVariant(false), none, QVVariant(false), none, QVVariant(false), none}},
        {"OnBrandingIconChanged", {QVVariant(false), none, QVVariant(false), none}},
        {"OnSetPublishMode", {QVVariant("File")}},
        {"OnAssemblonUpload",
         {QVVariant("https://127.0.0.1:9"), none, none, QVVariant(false), QVVariant(false)}},
        {"OnLaunchSocialShare", {QVVariant(1)}},
        {"OnMsgLogBeaconry", {QVVariant("Edit"), QVVariant("Values"), QVVariant("1")}},
        {"OnSaveDiagLogs", {QVVariant(Absolute("diagnostics.zip"))}},
        {"OnSTTRequest", {QVVariant(false)}},
        {"OnCancelRecord", {QVVariant(false)}},
        {"OnReadyForCapture", {QVVariant(1000), QVVariant(true), none, none, QVVariant(false)}},
        {"OnCancelRecord", {QVVariant(false)}},
        {"OnOpenProject", {QVVariant(m_project->Folder().string())}},
        {"OnRenameProject", {QVVariant("Renamed"), QVVariant(true)}},
        {"OnDeleteProject", {QVVariant("no-such-project")}},
        // Stopped by the test as soon as it has started: the calls after it are refused
        // while it runs.
        {"OnMakeCaptionsFromSpeech", {QVVariant(true)}},
        {"OnCloseProject", {QVVariant(3)}},
        {"OnClose", {QVVariant(3)}},
    };
  }
  static Values PanZoomKey() {
    return {QVVariant(1000), QVVariant(0.25), QVVariant(0.5), QVVariant(2), QVVariant(2),
            QVVariant(1)};
  }
  static Values LowerThird(int startMS) {
    return {QVVariant(startMS), QVVariant(1000), QVVariant("Ada"), QVVariant("Speaker")};
  }
  static Values Title(int startMS) {
    return {QVVariant(startMS), QVVariant(1000), QVVariant("Title"), QVVariant(5)};
  }
  static Values Caption(int startMS) {
    return {QVVariant(0), QVVariant(startMS), QVVariant(1000), QVVariant("Words"), QVVariant(1)};
  }
  static Values CaptionChange(int oldStartMS, int startMS) {
    return {QVVariant(oldStartMS), QVVariant(startMS), QVVariant(1000), QVVariant("Words"),
            QVVariant(1), QVVariant(false)};
  }
  static Values Changed(int oldStartMS, Values values) {
    values.insert(values.begin(), QVVariant(oldStartMS));
    return values;
  }

  // What the handler shows, in order: "OnException(key)", each detail in the notifier.
  const std::vector<std::string>& Shown() const { return m_events.All(); }
  void ClearShown() {
    m_events.Clear();
    m_notifier.details.clear();
  }

  QVString m_resourceStrings{"<strings/>"};
  qvtest::HandlerEvents m_events;
  qvtest::RecordingNotifier m_notifier{m_events};
  qvtest::QuietEICaller m_caller;
  qvtest::QuietEICaller m_quiet;
  qvtest::QuietHost m_host;
  qvtest::QuietExceptionHandler m_exceptions;
  qvtest::QuietCloudCallback m_cloudCallback;
  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::vector<std::unique_ptr<QVTN>> m_controllers;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;
  std::unique_ptr<QVTNUIExtIntCallable> m_dispatcher;
  QVString m_microphone;
};

// Every call of the dispatcher with values it takes: every value is read through its row
// (a reader without one, or with a row of another kind, reports a fault and answers the
// internal error), and every row of the inventory is read. No call here is refused for a
// value.
TEST_F(CallValuesTest, EveryCallReadsEachOfItsValuesThroughItsRow) {
  qvtest::AssertRecorder asserts;
  std::set<const QVTNOutsideValue*> read;
  QVTNCallArguments::WatchReadsForTesting([&read](const QVTNOutsideValue& row) {
    read.insert(&row);
  });
  std::set<std::string> sent;
  for (const Call& call : ValidCalls()) {
    SCOPED_TRACE(call.name);
    sent.insert(call.name);
    ClearShown();
    Dispatch(call);
    if (call.name == "OnMakeCaptionsFromSpeech") StopSpeechToText();
    for (const std::string& shown : Shown()) {
      EXPECT_EQ(kValueKeys.count(KeyShown(shown)), 0u)
          << "a valid value refused: "
          << (m_notifier.details.empty() ? "" : m_notifier.details.back());
    }
  }
  for (const qvtest::AssertReport& report : asserts.Reports()) {
    EXPECT_EQ(report.condition.find("QVTNCallArguments"), std::string::npos) << report.condition;
  }
  for (const auto& [call, members] : QVTNUIExtIntCallable::CallsForTesting()) {
    if (members >= 0) {
      EXPECT_EQ(sent.count(call), 1u) << call << " is not sent";
    }
  }
  for (const QVTNOutsideValue& row : QVTNCallValues()) {
    EXPECT_EQ(read.count(&row), 1u) << row.source << " value " << row.name << " was not read";
  }
}

// ---- Each value at and past its edges -------------------------------------------------

// How a value sent is shown in a refusal: a number in its shortest form ("1e+300").
std::string Named(const QVVariant& value) {
  if (value.Type() != QVVariant::kQVVT_Number) {
    return "the text \"" + value.GetString().GetUTF8String() + "\"";
  }
  return std::isnan(value.GetDouble()) ? "not a number" : value.GetString().GetUTF8String();
}

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// What becomes of a value: taken, refused with `key` in words holding `names`, or (a path
// the handler reads further) either.
struct Expected {
  enum Outcome { kTaken, kRefused, kEither } outcome = kTaken;
  std::string key;
  std::string names;
};

// The values each call is sent with beside the one at its edges, the calls that make what
// it changes, and the start a length counts from.
struct CallSetUp {
  Values values;
  std::vector<Call> before;  // sent before each edge; their answers do not matter
  int lengthOf = -1;         // the value whose start a length at this place counts from
};

class CallValueEdgeTest : public CallValuesTest,
                          public ::testing::WithParamInterface<size_t> {
 protected:
  const QVTNOutsideValue& Row() const { return QVTNCallValues()[GetParam()]; }

  CallSetUp SetUpOf(const std::string& call, int place) const {
    CallSetUp setUp;
    for (const Call& valid : ValidCalls()) {
      if (valid.name == call) {
        setUp.values = valid.values;
        break;
      }
    }
    const auto starts = [&](int length, int start) {
      if (place == length) setUp.lengthOf = start;
    };
    if (call == "OnTrimUpdateEnd") {
      setUp.before = {{"OnTrimStartMarker", {QVVariant(1000)}},
                      {"OnTrimEndMarker", {QVVariant(1600)}}};
      starts(2, 1);
    } else if (call == "OnLowerThirdEntryAdd" || call == "OnTitleTextEntryAdd") {
      starts(1, 0);
    } else if (call == "OnLowerThirdEntryUpdate" || call == "OnLowerThirdEntryDelete") {
      setUp.before = {{"OnLowerThirdEntryAdd", LowerThird(1000)}};
      if (call == "OnLowerThirdEntryUpdate") setUp.values = Changed(1000, LowerThird(1000));
      else setUp.values = {QVVariant(1000)};
      starts(2, 1);
    } else if (call == "OnTitleTextEntryUpdate" || call == "OnTitleTextEntryDelete") {
      setUp.before = {{"OnTitleTextEntryAdd", Title(1000)}};
      if (call == "OnTitleTextEntryUpdate") setUp.values = Changed(1000, Title(1000));
      else setUp.values = {QVVariant(1000)};
      starts(2, 1);
    } else if (call == "OnClosedCaptionAdd") {
      starts(2, 1);
    } else if (call == "OnClosedCaptionUpdate" || call == "OnClosedCaptionDelete") {
      setUp.before = {{"OnClosedCaptionAdd", Caption(1000)}};
      if (call == "OnClosedCaptionUpdate") setUp.values = CaptionChange(1000, 1000);
      else setUp.values = {QVVariant(1000)};
      starts(2, 1);
    }
    return setUp;
  }

  // The row's bounds on this project; false when the row has none.
  bool Bounds(const QVTNOutsideValue& row, const CallSetUp& setUp, int64_t& low,
              int64_t& high) const {
    switch (row.from) {
      case QVTNBoundFrom::kFixed:
      case QVTNBoundFrom::kZoom:
        low = row.low;
        high = row.high;
        return true;
      case QVTNBoundFrom::kLongestTalk:
        low = 0;
        high = kQVTNLongestTalkMS -
               (setUp.lengthOf < 0 ? 0 : Truncated(setUp.values[setUp.lengthOf]));
        return true;
      case QVTNBoundFrom::kProjectLength:
        low = 0;
        high = kProjectMS;
        return true;
      case QVTNBoundFrom::kRecordings:
        low = 1;
        high = 1;
        return true;
      case QVTNBoundFrom::kNone:
        return false;
    }
    return false;
  }

  // The values sent in place of the row's: those meaningful for its kind.
  std::vector<QVVariant> Edges(const QVTNOutsideValue& row, const CallSetUp& setUp) const {
    const std::vector<QVVariant> texts = {QVVariant("9000"), QVVariant(" 9000"), QVVariant("1e3"),
                                          QVVariant("20000abc"), QVVariant("")};
    std::vector<QVVariant> edges;
    int64_t low = 0;
    int64_t high = 0;
    const bool bounded = Bounds(row, setUp, low, high);
    switch (row.type) {
      case QVTNValueType::kWholeNumber:
      case QVTNValueType::kReal: {
        for (double value : {-2147483649.0, -1.0, 0.0, 0.5, 2147483648.0, 1e300, -1e300,
                             std::numeric_limits<double>::infinity(), std::nan("")}) {
          edges.emplace_back(value);
        }
        if (bounded) {
          for (int64_t value : {low - 1, low, high, high + 1}) {
            edges.emplace_back(static_cast<double>(value));
          }
          edges.emplace_back(static_cast<double>(high) - 0.5);
        }
        edges.insert(edges.end(), texts.begin(), texts.end());
        break;
      }
      case QVTNValueType::kId:
        edges = texts;
        for (int64_t value : {low - 1, low, high, high + 1}) {
          edges.emplace_back(std::to_string(value));
        }
        edges.emplace_back(9000.0);
        edges.emplace_back(std::nan(""));
        break;
      case QVTNValueType::kText:
      case QVTNValueType::kPath:
        // Words taken as they are have no edge.
        if (row.outside != QVTNOutsideRule::kTaken) edges = texts;
        break;
      case QVTNValueType::kBool:
        break;
    }
    return edges;
  }

  Expected Expect(const QVTNOutsideValue& row, const CallSetUp& setUp,
                  const QVVariant& value) const {
    int64_t low = 0;
    int64_t high = 0;
    const bool bounded = Bounds(row, setUp, low, high);
    const bool number = value.Type() == QVVariant::kQVVT_Number;
    const double v = value.GetDouble();
    const auto refused = [&](const char* key, const std::string& names) {
      return Expected{Expected::kRefused, key, names};
    };
    const auto notTaken = [&] { return refused("kQVTNCallValueNotTaken", Named(value)); };
    switch (row.type) {
      case QVTNValueType::kWholeNumber: {
        // A count that only informs takes anything.
        if (row.outside == QVTNOutsideRule::kClamped && row.from == QVTNBoundFrom::kFixed) {
          return {};
        }
        if (!number) return notTaken();
        if (row.from == QVTNBoundFrom::kFixed || row.from == QVTNBoundFrom::kRecordings) {
          return std::trunc(v) == v && v >= low && v <= high ? Expected{} : notTaken();
        }
        // A time: its fraction truncated, refused outside the talk, a seek before the start
        // taken as the start.
        const double t = std::trunc(v);
        if (row.outside == QVTNOutsideRule::kClamped && v < 0) return {};
        if (std::isnan(v) || t < 0 || t > high ||
            (row.from == QVTNBoundFrom::kProjectLength && t > kQVTNLongestTalkMS)) {
          if (row.from == QVTNBoundFrom::kProjectLength && t >= 0 && t <= kQVTNLongestTalkMS) {
            return refused("kQVTNTimePastTheProject",
                           "The time " + std::to_string(static_cast<int64_t>(t)) + " ms");
          }
          return refused("kQVTNTimeOutsideTheTalk", Named(value) + " ms");
        }
        return {};
      }
      case QVTNValueType::kReal: {
        if (!number) return notTaken();
        const bool in = bounded ? (v >= low && v <= high) ||
                                      (row.from == QVTNBoundFrom::kZoom && v == 0.0)
                                : !std::isnan(v);
        return in ? Expected{} : notTaken();
      }
      case QVTNValueType::kId: {
        const std::string text = value.GetString().GetUTF8String();
        if (!number && IsDigits(text) && text.size() < 20 &&
            std::stoull(text) >= static_cast<uint64_t>(low) &&
            std::stoull(text) <= static_cast<uint64_t>(high)) {
          return {};
        }
        return notTaken();
      }
      case QVTNValueType::kPath:
        return {Expected::kEither, "kQVTNPathNotAbsolute", ""};
      case QVTNValueType::kText:
        // Words the file cannot store, or a name of nothing the computer has.
        return {Expected::kEither, "kQVTNCallValueNotTaken", ""};
      case QVTNValueType::kBool:
        return {};
    }
    return {};
  }

  // After a call taken: whether the project holds the value sent, where the call places
  // something the test reads back; true for the others.
  bool Holds(const Call& call, int place) {
    const Values& v = call.values;
    const auto textAt = [&](const QVTNGenericTextEntrySet& entries, int start, int length,
                            int position, int recording) {
      for (const QVTNGenericTextEntry& entry : entries) {
        if (entry.startTimeMS == Truncated(v[start]) && entry.durationMS == Truncated(v[length]) &&
            (position < 0 || entry.position == Truncated(v[position])) &&
            (recording < 0 || entry.recordingNumber == Truncated(v[recording]))) {
          return true;
        }
      }
      return false;
    };
    if (call.name == "OnPresentationPanZoomChange" || call.name == "OnPresenterPanZoomChange") {
      const IQVTNPanZoomsManager& keys = call.name == "OnPresenterPanZoomChange"
                                             ? Context().GetPresenterPanZoomsManager()
                                             : Context().GetPresentationPanZoomsManager();
      // A key that shows what the key before it shows is not kept (its time is read back by
      // the tests of times), nor a first key that shows the whole picture.
      if (place == 0 || v[3].GetDouble() == 1.0) return true;
      for (const QVTNPanZoomEntry& key : keys.GetEntries()) {
        if (key.time != Truncated(v[0])) continue;
        const double held[] = {0, key.x, key.y, key.zoom, static_cast<double>(key.speed)};
        return place == 5 || std::fabs(held[place] - v[place].GetDouble()) < 1e-9;
      }
      return false;
    }
    if (call.name == "OnTitleTextEntryAdd") {
      return textAt(Context().GetTitleTextEntries(), 0, 1, 3, -1);
    }
    if (call.name == "OnTitleTextEntryUpdate") {
      return textAt(Context().GetTitleTextEntries(), 1, 2, 4, -1);
    }
    if (call.name == "OnLowerThirdEntryAdd") {
      return textAt(Context().GetLowerThirdEntries(), 0, 1, -1, -1);
    }
    if (call.name == "OnLowerThirdEntryUpdate") {
      return textAt(Context().GetLowerThirdEntries(), 1, 2, -1, -1);
    }
    if (call.name == "OnClosedCaptionAdd" || call.name == "OnClosedCaptionUpdate") {
      return textAt(Context().GetClosedCaptionEntries(), 1, 2, -1, 4);
    }
    return true;
  }

  // Takes away what a call taken placed, so the next edge finds the project as the first.
  void Remove(const Call& call) {
    const std::map<std::string, std::pair<const char*, int>> removals = {
        {"OnTitleTextEntryAdd", {"OnTitleTextEntryDelete", 0}},
        {"OnTitleTextEntryUpdate", {"OnTitleTextEntryDelete", 1}},
        {"OnLowerThirdEntryAdd", {"OnLowerThirdEntryDelete", 0}},
        {"OnLowerThirdEntryUpdate", {"OnLowerThirdEntryDelete", 1}},
        {"OnClosedCaptionAdd", {"OnClosedCaptionDelete", 1}},
        {"OnClosedCaptionUpdate", {"OnClosedCaptionDelete", 1}},
        {"OnPresentationPanZoomChangeStart", {"OnPresentationPanZoomChangeEnd", -1}},
        {"OnPresenterPanZoomChangeStart", {"OnPresenterPanZoomChangeEnd", -1}},
        {"OnReadyForCapture", {"OnCancelRecord", -2}},
    };
    const auto removal = removals.find(call.name);
    if (removal == removals.end()) return;
    const auto [name, start] = removal->second;
    if (start == -2) Dispatch({name, {QVVariant(false)}});
    else if (start == -1) Dispatch({name, {}});
    else Dispatch({name, {QVVariant(Truncated(call.values[start]))}});
  }
};

TEST_P(CallValueEdgeTest, IsTakenOrRefusedInWordsNamingIt) {
  const QVTNOutsideValue& row = Row();
  const std::string callName(row.source);
  const int place = std::stoi(std::string(row.name));
  const CallSetUp setUp = SetUpOf(callName, place);
  ASSERT_GT(setUp.values.size(), static_cast<size_t>(place)) << "no values to send";
  for (const QVVariant& edge : Edges(row, setUp)) {
    const std::string shown = Named(edge);
    SCOPED_TRACE(callName + " value " + std::string(row.name) + " = " + shown);
    for (const Call& before : setUp.before) Dispatch(before);
    const auto folder = qvtest::FolderBytes(m_project->Folder());
    Call call{callName, setUp.values};
    call.values[place] = edge;
    const Expected expected = Expect(row, setUp, edge);
    ClearShown();
    const std::string reply = Dispatch(call);
    for (const std::string& shownError : Shown()) {
      EXPECT_EQ(shownError.find("kQVErrorInternal"), std::string::npos) << shownError;
      EXPECT_NE(shownError, "OnUnknownException");
    }
    const std::string key = Shown().empty() ? "" : KeyShown(Shown().back());
    const std::string detail = m_notifier.details.empty() ? "" : m_notifier.details.back();
    const bool valueRefused = reply != kSuccess && kValueKeys.count(key) == 1;
    if (expected.outcome == Expected::kRefused) {
      EXPECT_NE(reply, kSuccess);
      EXPECT_EQ(Shown(), std::vector<std::string>{"OnException(" + expected.key + ")"});
      EXPECT_NE(detail.find(expected.names), std::string::npos)
          << detail << "\nshould name: " << expected.names;
    } else if (expected.outcome == Expected::kTaken) {
      EXPECT_FALSE(valueRefused) << "refused: " << detail;
      if (reply == kSuccess) {
        EXPECT_TRUE(Holds(call, place)) << "the project does not hold the value taken";
        Remove(call);
        continue;
      }
    } else if (valueRefused) {
      EXPECT_EQ(key, expected.key) << detail;
    }
    if (reply != kSuccess) {
      EXPECT_EQ(qvtest::FolderBytes(m_project->Folder()), folder) << "a refusal changed files";
    } else {
      Remove(call);
    }
  }
}

// The rows with edges: numbers, identifiers, and words or paths that can be refused.
std::vector<size_t> RowsWithEdges() {
  std::vector<size_t> rows;
  for (size_t i = 0; i < QVTNCallValues().size(); ++i) {
    const QVTNOutsideValue& row = QVTNCallValues()[i];
    const bool words = row.type == QVTNValueType::kText || row.type == QVTNValueType::kPath;
    if (row.type == QVTNValueType::kBool || (words && row.outside == QVTNOutsideRule::kTaken)) {
      continue;
    }
    rows.push_back(i);
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
  const QVTNOutsideValue& row = QVTNCallValues()[info.param];
  return std::string(row.source) + "_" + std::string(row.name);
}

INSTANTIATE_TEST_SUITE_P(Rows, CallValueEdgeTest,
                         ::testing::ValuesIn(RowsWithEdges()), RowName);

}  // namespace
}  // namespace callvalues
