// The dispatcher of the UI's calls, driven by a scripted movie over a real controller: the
// shape of a call's values is checked before anything runs, every call is answered, errors
// are shown through the application notifier, and the undo snapshot and the files on disk
// follow the rules after each call. The handlers' own work is tested with the handler.
#include "bridge/QVTNUIExtIntCallable.h"

#include "bridge/IQVTNApplicationNotifier.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNUIEventHandler.h"
#include "shell/TNSystemTrayHelper.h"
#include "bridge/detail/QVTNCallArguments.h"

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"

#include "QVSubtitleMakerTesting.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "QuietListeners.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "TestHome.h"
#include "WavBytes.h"

#include "QVDShowDevices.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVStringDictionary.h"
#include "QVTimerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::QuietCloudCallback;
using qvtest::QuietEICaller;
using qvtest::QuietExceptionHandler;
using qvtest::QuietHost;

// These are compared with a reply character for character, so they hold the whole reply as the
// page receives it, its string element included, and not just the word.
constexpr const char* kSuccess = "<string>success</string>";
constexpr const char* kFailure = "<string>failure</string>";

// The usage-analytics callback; ShowOptIn can be made to throw.
struct Beaconry : IQVBeaconryCallback {
  // The two failures differ in type on purpose: kKey throws a QVTNException that carries a message
  // key, kOther a std::runtime_error that the dispatcher knows nothing about.
  // DispatcherFailureTest uses them to reach the two ways an error is shown.
  enum Throw { kNothing, kKey, kOther };
  void ShowOptIn(void*) override {
    // Counted before any throw, so a call that fails here has still been counted as having
    // arrived.
    ++optIns;
    if (throws == kKey) throw QVTNException("kQVTNSaveFileError", __FILE__, __LINE__);
    if (throws == kOther) throw std::runtime_error("broken");
  }
  void LogEvent(const char*, const char*, const char*) override {}
  void LogEventGroup(const char*, const char*, const char*, const EventPairs&) override {}
  int optIns = 0;
  Throw throws = kNothing;
};

// The application notifier: records every error shown, as "OnError(key)" and
// "OnException(key)" (with each exception's detail), and every other call by name.
struct RecordingNotifier : IQVTNApplicationNotifier {
  void OnAppClose() override { calls.push_back("OnAppClose"); }
  void CloseRenderer() override { calls.push_back("CloseRenderer"); }
  void ReInitializeQVTN() override { calls.push_back("ReInitializeQVTN"); }
  void OnError(const QVString& key) override { calls.push_back("OnError(" + key.GetUTF8String() + ")"); }
  void OnUnknownException() override { calls.push_back("OnUnknownException"); }
  void OnException(const QVTNException& e) override {
    calls.push_back("OnException(" + e.GetReason().GetUTF8String() + ")");
    // Grows only with OnException, so an index into `details` matches the n-th exception and not
    // the n-th entry of `calls`.
    details.push_back(e.GetDetail().GetUTF8String());
  }
  void OnLaunchSocialShare(const QVSSService&) override { calls.push_back("OnLaunchSocialShare"); }
  void OnCloseSocialShare() override { calls.push_back("OnCloseSocialShare"); }
  void OnUIVisible() override { calls.push_back("OnUIVisible"); }
  void CreateRendererConditional() override { calls.push_back("CreateRendererConditional"); }
  void ShowCameraDevicePropertiesDialog(const QVString&) override { calls.push_back("Camera"); }
  void ShowAudioDevicePropertiesDialog(const QVString&) override { calls.push_back("Audio"); }
  // From here on the methods record nothing: a test that compares the whole of `calls` neither
  // sees nor forbids them.
  bool CanPublish() override { return false; }
  bool InitiatePublish() override { return false; }
  void OnChangingUIState(const QVString&) override {}
  void ProcessClosedCaptionFile() override {}
  bool RequestHandShakeDone() override { return false; }
  std::vector<std::string> calls;
  std::vector<std::string> details;
};

// The text of a call as it crosses from the page. Both parts are pasted in unescaped, so `name`
// must be plain and `arguments` must be the complete arguments element, or an empty string for a
// call that carries none.
std::string Invoke(const std::string& name, const std::string& arguments) {
  return "<invoke name=\"" + name + "\" returntype=\"xml\">" + arguments + "</invoke>";
}

// Builds the real chain from page to controller: the scripted movie in the player calls the
// dispatcher, which passes the call to the handler, which works on the controller. Only the outer
// edges (host, notifier, callbacks) are doubles. Each part holds a reference or raw pointer to the
// one before it, which fixes the order of both SetUp and TearDown.
class DispatcherTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // Empty camera and microphone lists are put in place before the controller exists, so what is
    // plugged into the machine has no part in the result. TearDown takes the lists away again.
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
    // Made before the controller, which is given a reference to it.
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_exceptionHandler);
    m_controller = std::make_unique<QVTN>(m_host, m_beaconry, m_exceptionHandler, m_caller,
                                          m_cloudCallback, m_options, "en_US", kQVTNAppModeUI,
                                          kQVTNAppTypeStandalone, *m_cloud);
    // The handler is given the controller by reference, and the dispatcher below gets the handler
    // as a raw pointer. Ownership stays with the fixture's unique pointers.
    m_handler = std::make_unique<QVTNUIEventHandler>(m_notifier, m_caller, m_exceptionHandler,
                                                     *m_controller, m_tray, m_dom);
    m_callable = std::make_unique<QVTNUIExtIntCallable>(m_handler.get());

    // A project folder with its manifest and a snapshot of it.
    fs::create_directories(ProjectDir());
    qvtest::WriteFileBytes(ProjectDir() / "tnmanifest.xml", "<lecture_data version=\"1\"/>");
    // Sets the folder straight on the context and opens nothing. The refusal cases further down
    // count on this state, in which a folder is known but a call on the project is still turned
    // away.
    m_controller->GetContextForTesting().SetProjectFolder(QVFile(ProjectDir().string().c_str()));
    // Comes after the manifest is written and the folder is set, since those are what the snapshot
    // is taken of. The count starts at 1, so later a 1 means that a call kept the snapshot and a 0
    // that it dropped it.
    m_controller->GetUndoManager().PushState();
    ASSERT_EQ(m_controller->GetUndoManager().GetSnapshots().size(), 1u);

    // Registered before the player loads, under the same name as the last part of the component
    // path given to LoadPYXComponent below.
    m_movie = qvtest::RegisterScriptedMovie("MainUI");
    m_parent = qvtest::CreateMovieParentWindow();
    m_player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 320, 180), m_parent, 0, 1, true);
    ASSERT_EQ(m_player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
    // The player gets a raw pointer to the dispatcher, so it has to be gone before the dispatcher
    // is.
    ASSERT_EQ(m_player->RegisterForEICall(m_callable.get()), 1);
    // Lets messages queued by loading be handled now, before the test makes its first call.
    qvtest::PumpMessages();
  }
  void TearDown() override {
    // Taken down from the caller inwards: the player points to the dispatcher, the dispatcher to
    // the handler, the handler to the controller, and the controller to the cloud service.
    // Terminate waits until the player is gone. GoogleTest runs this even when an ASSERT ended
    // SetUp early, and resetting a pointer that was not yet filled does nothing.
    m_player.reset();
    QVSWFPlayer::Terminate();
    m_callable.reset();
    m_handler.reset();
    m_controller.reset();
    m_cloud.reset();
    QVDShowDevices::ResetForTesting();
  }

  fs::path ProjectDir() const { return TempDir() / "Talk"; }
  // How tests see the after-call step: 1 is the fixture's own snapshot still in place, 0 means it
  // was dropped.
  size_t Snapshots() const { return m_controller->GetUndoManager().GetSnapshots().size(); }

  // The doubles are declared ahead of the unique pointers, so they outlive the objects that hold
  // references to them even if members are destroyed without TearDown.
  QuietHost m_host;
  Beaconry m_beaconry;
  QuietExceptionHandler m_exceptionHandler;
  QuietEICaller m_caller;
  QuietCloudCallback m_cloudCallback;
  RecordingNotifier m_notifier;
  QVTNCmdOptions m_options;
  TNSystemTrayHelper m_tray;
  QVTNDOMHostObjectCommunicator m_dom{nullptr, nullptr, nullptr};
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::unique_ptr<QVTN> m_controller;
  std::unique_ptr<QVTNUIEventHandler> m_handler;
  std::unique_ptr<QVTNUIExtIntCallable> m_callable;
  std::shared_ptr<qvtest::ScriptedMovie> m_movie;
  HWND m_parent = nullptr;
  std::unique_ptr<QVSWFPlayer> m_player;
};

// ---- Calls of the wrong shape ----------------------------------------------------------

struct ShapeCase {
  // More than a label: the test body compares it with the two pan_zoom names to choose generated
  // arguments, so renaming those rows changes what they send.
  const char* name;
  const char* call;
  // Empty means that no argument element is sent, except in the two pan_zoom rows, where the test
  // replaces it with a generated list.
  const char* arguments;  // inside <invoke>
  const char* says;       // the refusal's detail
};
QV_PRINT_CASE_NAME(ShapeCase)

std::string Numbers(int count) {
  // One array argument whose members are numbered from 0 and each hold 5. Numbers(5) has the ids 0
  // to 4, one short of the six that a pan and zoom call takes; Numbers(7) has 0 to 6, one over.
  std::string members;
  for (int i = 0; i < count; ++i) {
    members += "<property id=\"" + std::to_string(i) + "\"><number>5</number></property>";
  }
  return "<arguments><array>" + members + "</array></arguments>";
}

// The rows cover two levels. First the number of separate arguments must be one and that one a
// list; then the list must have the right number of members. The wording tells the levels apart: a
// call with no argument "carried no value", while an empty list "carried 0 values".
const ShapeCase kShapeCases[] = {
    {"no_argument", "OnSeek", "", "OnSeek takes 1 value in one list; the call carried no value."},
    {"two_arguments", "OnSeek",
     "<arguments><array><property id=\"0\"><number>5</number></property></array>"
     "<number>1</number></arguments>",
     "OnSeek takes 1 value in one list; the call carried 2 separate values, not one list."},
    {"plain_number", "OnSeek", "<arguments><number>5</number></arguments>",
     "OnSeek takes 1 value in one list; the call carried a single value, not a list."},
    {"one_member_too_many", "OnSeek",
     "<arguments><array><property id=\"0\"><number>5</number></property>"
     "<property id=\"1\"><number>6</number></property></array></arguments>",
     "OnSeek takes 1 value in one list; the call carried 2 values."},
    {"one_member_too_few", "OnTrimUpdateEnd",
     "<arguments><array><property id=\"0\"><number>5</number></property>"
     "<property id=\"1\"><number>6</number></property></array></arguments>",
     "OnTrimUpdateEnd takes 3 values in one list; the call carried 2 values."},
    {"edit_with_no_argument", "OnSwitchOverPipLeft", "",
     "OnSwitchOverPipLeft takes 1 value in one list; the call carried no value."},
    {"pan_zoom_key_one_fewer", "OnPresentationPanZoomChange", "",
     "OnPresentationPanZoomChange takes 6 values in one list; the call carried 5 values."},
    {"pan_zoom_key_one_more", "OnPresenterPanZoomChange", "",
     "OnPresenterPanZoomChange takes 6 values in one list; the call carried 7 values."},
    {"empty_list", "OnTitleTextEntryAdd", "<arguments><array></array></arguments>",
     "OnTitleTextEntryAdd takes 4 values in one list; the call carried 0 values."},
};

class DispatcherShapeTest : public DispatcherTest,
                            public ::testing::WithParamInterface<ShapeCase> {};

// A call that carries more or fewer values than it takes is refused in words that name it
// and both counts; nothing runs and no file changes.
TEST_P(DispatcherShapeTest, WrongShapeRunsNothingIsRefusedInWordsAndAnswersFailure) {
  const ShapeCase& row = GetParam();
  // Unsaved changes wait in memory: a post-call step would write them.
  m_controller->GetContextForTesting().SetIsProjectDirty(true);
  // Read after the project is marked dirty and before the call, so the comparison at the end would
  // show a manifest written by the call as well as a file added or removed.
  const auto before = qvtest::FolderBytes(ProjectDir());
  qvtest::AssertRecorder asserts;
  std::string arguments = row.arguments;
  const std::string name = row.name;
  // These lists are generated because six or more members written out in the table would hide the
  // one thing that matters, their number.
  if (name == "pan_zoom_key_one_fewer") arguments = Numbers(5);
  if (name == "pan_zoom_key_one_more") arguments = Numbers(7);

  // Sent as raw text, which lets a row carry shapes such as two arguments or a bare number.
  const QVString reply = m_player->CallCoreText(QVString(Invoke(row.call, arguments)));

  EXPECT_EQ(reply, QVString(kFailure));
  // A badly shaped call is input from the page and is refused through the notifier; it must not
  // raise an assertion on the way.
  EXPECT_TRUE(asserts.Reports().empty());
  EXPECT_EQ(m_notifier.calls, (std::vector<std::string>{"OnException(kQVTNCallValuesNotTaken)"}));
  EXPECT_EQ(m_notifier.details, (std::vector<std::string>{row.says}));
  // The refusal comes before the after-call step, so the snapshot that an unknown call would drop
  // is still here.
  EXPECT_EQ(Snapshots(), 1u);
  EXPECT_EQ(qvtest::FolderBytes(ProjectDir()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherShapeTest, ::testing::ValuesIn(kShapeCases),
                         qvtest::CaseName());

// ---- Answers, errors and the snapshot after calls that need no handler ----------------

TEST_F(DispatcherTest, UnknownNameRunsNothingAnswersSuccessAndDropsTheSnapshot) {
  qvtest::LogCapture log;
  // A name the dispatcher does not know is no error: nothing is shown and the reply is success.
  // The after-call step still runs, which is why the count falls from 1 to 0 below.
  EXPECT_EQ(m_movie->CallCore("NoSuchCall", {QVVariant(1), QVVariant(2)}), QVString(kSuccess));
  EXPECT_TRUE(m_notifier.calls.empty());
  EXPECT_EQ(Snapshots(), 0u);
  // Dropping a snapshot covers its copy on disk too, not only the entry in the undo manager's
  // list.
  EXPECT_FALSE(fs::exists(ProjectDir() / "tnmanifest0.xml"));
  // The incoming name is logged even though nothing handles it, so the log is where such a call
  // can be found.
  EXPECT_TRUE(log.Contains("Incoming XS function: NoSuchCall"));
}

TEST_F(DispatcherTest, CallWithoutMembersIgnoresWhatItCarries) {
  // Two values go to a call that takes none. Unlike OnSeek, whose count is checked, this one is
  // carried out whatever comes with it.
  EXPECT_EQ(m_movie->CallCore("OpenBeaconryDialog", {QVVariant(1), QVVariant("x")}),
            QVString(kSuccess));
  EXPECT_EQ(m_beaconry.optIns, 1);
  EXPECT_EQ(Snapshots(), 0u);  // not one of the calls that keep it
}

TEST_F(DispatcherTest, UIErrorIsShownAndTheCallSucceeds) {
  // The page's own error takes the same road as an exception: the text in member "0" becomes the
  // key, and the notifier gets it through OnException and not through OnError.
  EXPECT_EQ(m_movie->CallCore("OnError", {QVVariant("kQVTNSaveFileError")}), QVString(kSuccess));
  // Keys other than "0" read empty values; only their count matters.
  const std::string wrongKey =
      Invoke("OnError", "<arguments><object><property id=\"x\"><string>kIgnored</string>"
                        "</property></object></arguments>");
  // The object has one member, so the count of 1 that OnError takes is met. Its id is "x", so
  // looking up "0" finds nothing and gives empty text, which is shown as an exception with an
  // empty key.
  EXPECT_EQ(m_player->CallCoreText(QVString(wrongKey)), QVString(kSuccess));
  EXPECT_EQ(m_notifier.calls,
            (std::vector<std::string>{"OnException(kQVTNSaveFileError)", "OnException()"}));
}

// `shown` is the one notifier call expected. A QVTNException is passed on with its own key through
// OnException; any other exception goes through OnError under the general internal key.
struct FailureCase {
  const char* name;
  Beaconry::Throw throws;
  const char* shown;
};
QV_PRINT_CASE_NAME(FailureCase)
const FailureCase kFailureCases[] = {
    {"message_key_is_shown", Beaconry::kKey, "OnException(kQVTNSaveFileError)"},
    {"anything_else_is_internal", Beaconry::kOther, "OnError(kQVErrorInternal)"},
};

class DispatcherFailureTest : public DispatcherTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DispatcherFailureTest, FailedCallIsShownAnsweredFailureAndSkipsTheAfterCallStep) {
  // With unsaved changes waiting, an after-call step that ran despite the failure would show up as
  // a changed file.
  m_controller->GetContextForTesting().SetIsProjectDirty(true);
  const auto before = qvtest::FolderBytes(ProjectDir());
  m_beaconry.throws = GetParam().throws;
  // The throw starts in ShowOptIn, deep below the dispatcher, and must end there as a failure
  // reply and not reach the player. When the same call succeeds the snapshot is dropped, so the
  // count of 1 below shows that the step was skipped.
  EXPECT_EQ(m_movie->CallCore("OpenBeaconryDialog"), QVString(kFailure));
  EXPECT_EQ(m_notifier.calls, (std::vector<std::string>{GetParam().shown}));
  EXPECT_EQ(Snapshots(), 1u);
  EXPECT_EQ(qvtest::FolderBytes(ProjectDir()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherFailureTest, ::testing::ValuesIn(kFailureCases),
                         qvtest::CaseName());

// ---- Calls that need an open project, and paths that are not absolute ----------------

// The fixture's controller holds a folder but no project (the state a failed open left):
// a call on the project, or a relative path, is refused in words before anything runs.
struct RefusedCallCase {
  const char* name;
  const char* call;
  std::vector<QVVariant> values;
  // The message key expected, either kNoProject or kNotAbsolute; the test wraps it as the notifier
  // records it.
  const char* key;
};
QV_PRINT_CASE_NAME(RefusedCallCase)
const char* const kNoProject = "kQVTNNoProjectOpen";
const char* const kNotAbsolute = "kQVTNPathNotAbsolute";
// Each row must have the number of values its call takes, or the shape check would refuse it first
// under another key. For the same reason the script row has an absolute path, which leaves the
// missing project as the only ground for refusal. Empty text counts as a path that is not
// absolute.
const RefusedCallCase kRefusedCalls[] = {
    {"rename", "OnRenameProject", {QVVariant("Renamed"), QVVariant(true)}, kNoProject},
    {"save", "OnSaveProject", {}, kNoProject},
    {"close", "OnCloseProject", {QVVariant(0)}, kNoProject},
    {"caption_add", "OnClosedCaptionAdd",
     {QVVariant(0), QVVariant(1000), QVVariant(2000), QVVariant("A caption"), QVVariant(0)},
     kNoProject},
    {"caption_file", "onMsgGenerateClosedCaptionFile", {}, kNoProject},
    {"subrip_file", "OnGenerateSubtitleFile", {}, kNoProject},
    {"script", "OnSaveClosedCaptionScriptFile", {QVVariant("/tmp/script.txt"), QVVariant(true)},
     kNoProject},
    {"added_recording", "OnReadyForCapture",
     {QVVariant(0), QVVariant(true), QVVariant(""), QVVariant(""), QVVariant(false)},
     kNoProject},
    {"relative_open", "OnOpenProject", {QVVariant("Talk")}, kNotAbsolute},
    {"empty_open", "OnOpenProject", {QVVariant("")}, kNotAbsolute},
    {"relative_publish_folder", "OnPublishBasePathChanged", {QVVariant("published")},
     kNotAbsolute},
    {"relative_diagnostics", "OnSaveDiagLogs", {QVVariant("diagnostics.zip")}, kNotAbsolute},
    {"relative_icon", "OnBrandingIconChanged",
     {QVVariant(true), QVVariant("logo.png"), QVVariant(false), QVVariant("")}, kNotAbsolute},
};

class DispatcherRefusalTest : public DispatcherTest,
                              public ::testing::WithParamInterface<RefusedCallCase> {};

TEST_P(DispatcherRefusalTest, IsRefusedInWordsAndChangesNoFile) {
  const RefusedCallCase& row = GetParam();
  // Covers the whole temporary folder and not just the project, since a rename or a publish could
  // leave its traces beside the project folder.
  const auto before = qvtest::FolderBytes(TempDir());
  EXPECT_EQ(m_movie->CallCore(row.call, row.values), QVString(kFailure));
  const std::string shown = "OnException(" + std::string(row.key) + ")";
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{shown});
  EXPECT_EQ(qvtest::FolderBytes(TempDir()), before);
  EXPECT_TRUE(fs::exists(ProjectDir() / "tnmanifest.xml"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherRefusalTest, ::testing::ValuesIn(kRefusedCalls),
                         qvtest::CaseName());

// ---- While speech to text runs --------------------------------------------------------

// An open project with one recording's sound, whose speech to text was started by the page
// and is held in the recogniser.
class DispatcherSpeechToTextTest : public DispatcherTest {
 protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    // The timer service is up before the run begins and is stopped last in TearDown, once the base
    // class has destroyed the controller.
    ASSERT_TRUE(QVCreateTimerService());
    QVTNContext& context = m_controller->GetContextForTesting();
    // These settings turn the fixture's bare folder into an open project, so the calls refused
    // earlier for want of one get as far as the check for a running speech to text. The "delete"
    // row below names this same identifier.
    context.SetProjectGUID(QVString("guid"));
    context.SetSubRecordingCount(1);
    context.SetProjectDuration(4000);
    fs::create_directories(Recording());
    qvtest::WriteFileBytes(Recording() / "SubAudioData.wav",
                           qvtest::CanonicalWav(2, 44100, 16, 44100 * 4));
    // One caption that existed before the run. The cancel test expects exactly this text back.
    qvtest::WriteFileBytes(ProjectDir() / "ClosedCaption.txt", "500\t1500\ttyped\t1\n");
    // Must come before the run is started: an unheld recogniser could finish first, and the tests
    // would then find no run to conflict with.
    QVSubtitleMakerHoldForTesting(true);
    // Answered while the recogniser is held: the call does not wait for the run.
    ASSERT_EQ(m_movie->CallCore("OnMakeCaptionsFromSpeech", {QVVariant(false)}),
              QVString(kSuccess));
    ASSERT_TRUE(m_controller->IsMakingCaptionsFromSpeech());
    // Leaves the record empty, so each test sees only what its own calls caused.
    m_notifier.calls.clear();
  }
  void TearDown() override {
    // Stopped while held: the recogniser reads nothing.
    m_controller->CancelCaptionsFromSpeech();
    // The hold is lifted only after the cancel. In the other order the recogniser could start on
    // the sound while the fixture is being taken down.
    QVSubtitleMakerResetForTesting();
    DispatcherTest::TearDown();
    QVStopTimerServiceForTesting();
  }

  // Runs the application's loop until the run has ended and been finished.
  void PumpUntilTheRunHasEnded() {
    // The steady clock keeps the limit right if the system time is changed. The loop can end by
    // success or by time running out, so the ASSERT after it decides which it was.
    const auto deadline = std::chrono::steady_clock::now() + qvtest::CaseTimeout();
    while (m_controller->IsMakingCaptionsFromSpeech() &&
           std::chrono::steady_clock::now() < deadline) {
      // The flag is cleared by work done on the application's own loop, so merely sleeping here
      // would wait in vain until the deadline.
      qvtest::PumpMessages();
    }
    ASSERT_FALSE(m_controller->IsMakingCaptionsFromSpeech());
  }

  // The folder of the single recording set up above, holding its sound file; it is also where the
  // cancel test looks for recogniser output.
  fs::path Recording() const { return ProjectDir() / "mt" / "presentation_video1"; }
};

// Has no key field, because every row expects the same refusal.
struct DuringSpeechCase {
  const char* name;
  const char* call;
  std::vector<QVVariant> values;
};
QV_PRINT_CASE_NAME(DuringSpeechCase)
const DuringSpeechCase kRefusedDuringSpeech[] = {
    {"open", "OnOpenProject", {QVVariant("/elsewhere")}},
    {"close", "OnCloseProject", {QVVariant(0)}},
    {"rename", "OnRenameProject", {QVVariant("Renamed"), QVVariant(true)}},
    {"delete", "OnDeleteProject", {QVVariant("guid")}},
    {"added_recording", "OnReadyForCapture",
     {QVVariant(0), QVVariant(true), QVVariant(""), QVVariant(""), QVVariant(false)}},
    {"caption_add", "OnClosedCaptionAdd",
     {QVVariant(0), QVVariant(3000), QVVariant(500), QVVariant("During"), QVVariant(1)}},
    {"caption_update", "OnClosedCaptionUpdate",
     {QVVariant(0), QVVariant(500), QVVariant(900), QVVariant("Changed"), QVVariant(1),
      QVVariant(true)}},
    {"caption_delete", "OnClosedCaptionDelete", {QVVariant(0)}},
    {"second_run", "OnMakeCaptionsFromSpeech", {QVVariant(true)}},
    {"cloud_captions", "OnSTTRequest", {QVVariant(true)}},
    {"recordings_caption_files", "onRegenerateVideoClosedCaption", {}},
    {"script", "OnSaveClosedCaptionScriptFile", {QVVariant("/tmp/script.txt"), QVVariant(true)}},
    {"publish", "OnPublish", {}},
};

// Rows run with an open project, the right number of values and, where a path is given, an
// absolute one. That leaves the run in progress as the reason for refusal. Calls that would
// replace the project, edit its captions, start another run or publish are among them.
class DispatcherRefusalDuringSpeechTest
    : public DispatcherSpeechToTextTest,
      public ::testing::WithParamInterface<DuringSpeechCase> {};

TEST_P(DispatcherRefusalDuringSpeechTest, IsRefusedInWordsAndChangesNoFile) {
  const DuringSpeechCase& row = GetParam();
  const auto before = qvtest::FolderBytes(TempDir());
  EXPECT_EQ(m_movie->CallCore(row.call, row.values), QVString(kFailure));
  EXPECT_EQ(m_notifier.calls,
            std::vector<std::string>{"OnException(kQVTNSpeechToTextInProgressEditRefused)"});
  EXPECT_EQ(qvtest::FolderBytes(TempDir()), before);
  // Refusing the call must not disturb the run it conflicts with.
  EXPECT_TRUE(m_controller->IsMakingCaptionsFromSpeech());
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherRefusalDuringSpeechTest,
                         ::testing::ValuesIn(kRefusedDuringSpeech), qvtest::CaseName());

// What conflicts with no run is done meanwhile; a cancel ends the run with the caption file
// as it was, after which caption edits are taken again.
TEST_F(DispatcherSpeechToTextTest, OtherCallsAreDoneAndACancelChangesNoCaption) {
  // Turning captions on or off touches no caption text, so it is carried out during the run, and
  // the next line checks that it truly took effect.
  EXPECT_EQ(m_movie->CallCore("OnSetClosedCaptionState", {QVVariant(true)}), QVString(kSuccess));
  EXPECT_TRUE(m_controller->GetContext().GetClosedCaptionEnabled());
  // The reply only says that the cancel was taken. The run is over once the loop has been pumped,
  // so the checks on files have to wait for that.
  EXPECT_EQ(m_movie->CallCore("OnCancelCaptionsFromSpeech", {}), QVString(kSuccess));
  PumpUntilTheRunHasEnded();
  // A cancel asked for by the page is no error, so nothing is shown.
  EXPECT_EQ(m_notifier.calls, std::vector<std::string>{});
  EXPECT_EQ(qvtest::ReadFileBytes(ProjectDir() / "ClosedCaption.txt"), "500\t1500\ttyped\t1\n");
  EXPECT_FALSE(fs::exists(Recording() / "S2Toutput.txt"));
  // An add at this same time was refused while the run lasted (the "caption_add" row). Its success
  // now shows that the refusal ended with the run.
  EXPECT_EQ(m_movie->CallCore("OnClosedCaptionAdd", {QVVariant(0), QVVariant(3000),
                                                     QVVariant(500), QVVariant("After"),
                                                     QVVariant(1)}),
            QVString(kSuccess));
}

// ---- How members are read -------------------------------------------------------------

// Kept is the kId reader's answer for an identifier refused.
constexpr uint64_t kIdRefused = ~uint64_t{0};
// One value from the page read in three ways: as a whole number, as text and as an identifier. A
// value can pass one reading and fail another: the text "123" is refused as a number but taken as
// an identifier, while the number 1500 is the reverse.
struct MemberCase {
  const char* name;
  QVVariant value;
  // Ignored when `intRefusal` has text; those rows put 0 here. The lowest value is written as
  // -2147483647 - 1 because 2147483648 alone does not fit a 32-bit int.
  int asInt;                // when taken
  const char* intRefusal;   // the refusal's detail after "Call: value 1 of 1 is "; "" taken
  // Empty for numbers, truth values and missing members, which this reader turns into empty text
  // without refusing them.
  const char* asTextIfString;
  // The marker is the largest 64-bit value, 18446744073709551615. The large_id row shows that very
  // number being refused as an identifier, so the marker cannot be mistaken for one that is taken.
  uint64_t asId;            // kIdRefused: refused
};
QV_PRINT_CASE_NAME(MemberCase)
const MemberCase kMemberCases[] = {
    {"whole_number", QVVariant(1500), 1500, "", "", kIdRefused},
    {"zero", QVVariant(0), 0, "", "", kIdRefused},
    {"minus_1", QVVariant(-1), -1, "", "", kIdRefused},
    {"int_min", QVVariant(-2147483648.0), -2147483647 - 1, "", "", kIdRefused},
    {"int_max", QVVariant(2147483647.0), 2147483647, "", "", kIdRefused},
    // A whole number is asked for: nothing is truncated or saturated into another.
    {"fraction", QVVariant(-2.9), 0, "-2.9", "", kIdRefused},
    {"int_max_plus_1", QVVariant(2147483648.0), 0, "2147483648", "", kIdRefused},
    {"int_min_minus_1", QVVariant(-2147483649.0), 0, "-2147483649", "", kIdRefused},
    {"1e300", QVVariant(1e300), 0, "1e+300", "", kIdRefused},
    {"not_a_number", QVVariant(std::nan("")), 0, "not a number", "", kIdRefused},
    {"infinity", QVVariant(std::numeric_limits<double>::infinity()), 0, "inf", "", kIdRefused},
    {"truth_value", QVVariant(true), 0, "true", "", kIdRefused},
    {"empty_text", QVVariant(""), 0, "the text \"\"", "", kIdRefused},
    // An identifier is digits alone: what else the text holds would name another one.
    {"text_with_a_space", QVVariant(" 9000"), 0, "the text \" 9000\"", " 9000", kIdRefused},
    {"text_with_an_exponent", QVVariant("1e3"), 0, "the text \"1e3\"", "1e3", kIdRefused},
    {"text_with_letters", QVVariant("20000abc"), 0, "the text \"20000abc\"", "20000abc",
     kIdRefused},
    {"text_with_a_sign", QVVariant("+123"), 0, "the text \"+123\"", "+123", kIdRefused},
    {"string_id", QVVariant("123"), 0, "the text \"123\"", "123", 123},
    {"longest_talk_id", QVVariant("3600000000000"), 0, "the text \"3600000000000\"",
     "3600000000000", 3600000000000ull},
    {"large_id", QVVariant("18446744073709551615"), 0, "the text \"18446744073709551615\"",
     "18446744073709551615", kIdRefused},
    {"missing_member", QVVariant(), 0, "no value", "", kIdRefused},
};

// The call `name` of `count` members with `value` at `index` (the others 0), as read.
QVTNCallArguments ReadCall(const char* name, size_t count, size_t index, const QVVariant& value) {
  // The members are keyed by position as decimal text, the way the page sends its values.
  QVVariant::AssocArray members;
  for (size_t i = 0; i < count; ++i) {
    if (i != index) members[QVString(std::to_string(i))] = QVVariant(0);
  }
  // An empty value stands for a member that is absent. A member named "other" takes its place to
  // keep the count right: for one member at index 0 the call carries just "other", so it passes
  // the count check and reading "0" finds nothing.
  if (value.Type() != QVVariant::kQVVT_Empty) members[QVString(std::to_string(index))] = value;
  else members[QVString("other")] = QVVariant(7);
  // Written out as an invoke and parsed again, so the values are read in the form they have after
  // the wire format and not as they were built here.
  const QVGQFunctionArgumentList call(QVGQWriteInvoke(QVString(name), {QVVariant(members)}));
  return QVTNCallArguments(call, count);
}

// Needs neither movie nor controller: the argument reader is used directly, so these cases skip
// the whole DispatcherTest setup.
class CallArgumentsTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(CallArgumentsTest, MemberReadsAsEachKind) {
  const MemberCase& row = GetParam();
  // The start of a title to delete: any whole number of 32 bits.
  const QVTNCallArguments start = ReadCall("OnTitleTextEntryDelete", 1, 0, row.value);
  // An empty refusal marks a row whose number is taken. The first character decides, since
  // comparing the pointers would not compare the text.
  if (*row.intRefusal == '\0') {
    EXPECT_EQ(start.Int(0), row.asInt);
  } else {
    // Caught by hand because both the key and the detail are checked. If Int returns normally, the
    // next line records the failure.
    try {
      start.Int(0);
      ADD_FAILURE() << "taken";
    } catch (const QVTNException& refused) {
      EXPECT_EQ(refused.GetReason().GetUTF8String(), "kQVTNCallValueNotTaken");
      // Positions are counted from 1 in the message though the code asks for member 0. For the
      // "fraction" row the text starts "OnTitleTextEntryDelete: value 1 of 1 is -2.9; it must be
      // the start of the title", followed by the range.
      EXPECT_EQ(refused.GetDetail().GetUTF8String(),
                std::string("OnTitleTextEntryDelete: value 1 of 1 is ") + row.intRefusal +
                    "; it must be the start of the title to delete from -2147483648 to "
                    "2147483647.");
    }
  }
  // Reads the caption's text, member 3 of five, with the other members filled with 0. A value that
  // is not text gives an empty string here and no exception.
  EXPECT_EQ(ReadCall("OnClosedCaptionAdd", 5, 3, row.value).TextIfString(3).GetUTF8String(),
            row.asTextIfString);
  const QVTNCallArguments annotation = ReadCall("deleteAnnotation", 1, 0, row.value);
  // Refusals are checked by key alone here; the wording of the detail is covered by the
  // whole-number reading above.
  if (row.asId != kIdRefused) {
    EXPECT_EQ(annotation.Id(0), row.asId);
  } else {
    QV_EXPECT_KEY(annotation.Id(0), "kQVTNCallValueNotTaken");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CallArgumentsTest, ::testing::ValuesIn(kMemberCases),
                         qvtest::CaseName());

// The minutes spent editing only inform the usage statistics: they saturate, so a page left
// open for weeks still closes. Not-a-number and infinities never come through the wire
// format, but a console call can carry them.
TEST(CallArgumentsConversionTest, NotANumberReadsZeroAndInfinitiesSaturate) {
  // ToInt refuses nothing, in contrast to Int. The limits matter because in C++ converting a
  // double that is not a number or lies outside the range of int is undefined.
  EXPECT_EQ(QVTNCallArguments::ToInt(std::nan("")), 0);
  EXPECT_EQ(QVTNCallArguments::ToInt(std::numeric_limits<double>::infinity()), 2147483647);
  EXPECT_EQ(QVTNCallArguments::ToInt(1e12), 2147483647);
  // Just past the limit by a fraction: whether the .9 is cut off or the value is held at the
  // limit, the answer must be the largest int. The next line checks the same at the lower end.
  EXPECT_EQ(QVTNCallArguments::ToInt(2147483647.9), 2147483647);
  EXPECT_EQ(QVTNCallArguments::ToInt(-2147483648.9), -2147483647 - 1);
}

}  // namespace
