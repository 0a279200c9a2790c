// The two UI providers: the desktop one over a scripted main movie (its start-up, its three
// player failures, messages both ways) and the console one over a recording front end
// (refusals before the core is ready, parsed calls, the one-second tick, the way back into
// the core).
#include "shell/QVTNCmdUIProvider.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNEIFormatter.h"
#include "shell/QVTNSWFUIProvider.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "ScriptedMovie.h"
#include "TestEnvironment.h"
#include "TestHome.h"
#include "Utf8.h"

#include "QVAnimationTesting.h"
#include "QVFileUtil.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVSWFPlayer.h"
#include "QVTimerService.h"
#include "QVVariant.h"
#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The console fixture installs its own camera and audio listers through static setters and its
// TearDown does not put them back, so the seams' Reset is registered here for the tests of this
// file.
QV_TEST_STATE_RESET(&QVTNContextSeams::Reset);

using qvtest::U8;

// The core's receiver of the interface's calls: each call's name and its first argument.
class RecordingReceiver : public IQVExtInterfaceCallable {
 public:
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    QVVariant first;
    // The result is not checked, because a call such as OnInitialized comes without arguments and
    // still has to be recorded.
    call.GetNthArgument(0, first);
    calls.push_back({U8(call.GetFunctionName()), first});
    // The start-up test compares what the movie gets back with this exact text, so the two have to
    // change together.
    reply = "<string>success</string>";
    return true;
  }
  std::vector<std::pair<std::string, QVVariant>> calls;
};

// ---- The desktop provider -------------------------------------------------------------------

class SWFUIProviderTest : public qvtest::TestHome {
 protected:
  // The movie is registered before a test starts the provider, under the name with which the
  // provider's load path ends; the window becomes the parent of the player's stage.
  void SetUp() override {
    qvtest::TestHome::SetUp();
    m_movie = qvtest::RegisterScriptedMovie("MainUI");
    m_window = qvtest::CreateMovieParentWindow();
  }
  void TearDown() override {
    // This runs after every test, also when the test has destroyed the UI itself or the start has
    // failed, so OnDestroyUI has to bear being called twice or without a running player.
    m_provider.OnDestroyUI();
    qvtest::TestHome::TearDown();
  }

  std::shared_ptr<qvtest::ScriptedMovie> m_movie;
  HWND m_window = nullptr;
  // Declared before the provider, as is the receiver: members are destroyed in reverse order, so
  // the objects passed by reference to OnInitalizeUI outlive the provider.
  QVTNDOMHostObjectCommunicator m_communicator{nullptr, nullptr, nullptr};
  RecordingReceiver m_receiver;
  QVTNSWFUIProvider m_provider;
};

// GetWindowRect gives screen coordinates, so the parent's upper left corner is subtracted from all
// four edges. A 640 by 450 child in the parent's corner gives {0, 0, 640, 450} wherever the parent
// stands. The order is left, top, right, bottom, not width and height.
std::vector<LONG> RectInParent(HWND child) {
  RECT rect{};
  RECT parent{};
  GetWindowRect(child, &rect);
  GetWindowRect(GetParent(child), &parent);
  return {rect.left - parent.left, rect.top - parent.top, rect.right - parent.left,
          rect.bottom - parent.top};
}

// The stage's own visibility (its parent window is never shown in these tests).
bool HasVisibleStyle(HWND window) {
  // IsWindowVisible would also ask for visible parents and so answer false here even after
  // OnShowUI; the style bit tells about the stage alone.
  return (static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_VISIBLE) != 0;
}

TEST_F(SWFUIProviderTest, StartsAHiddenPlayerWithHostObjectsTheMainMovieAndTheReceiver) {
  // Recording goes on before the provider starts, so that the log begins with the creation of the
  // player.
  QVAnimationRecordCallsForTesting(true);
  m_provider.OnInitalizeUI(m_window, false, m_communicator, m_receiver);

  // The expected path is put together from the folder of the running executable, since the log
  // line holds the full path of the component.
  QVPath movie = QVFileUtil::GetCurrentExecutablePath().GetParentQVPath();
  movie.Append("swf_components");
  movie.Append("MainUI");
  // The whole list is compared, so the order counts too: the player is hidden and the host object
  // connection is open before the movie loads, and the registration for the movie's calls comes
  // last.
  EXPECT_EQ(QVAnimationCallLogForTesting(),
            (std::vector<std::string>{"QVSWFPlayer -> stage", "Show(0) -> 0",
                                      "CreateAndOpenHostObjectConnection -> object class",
                                      "LoadPYXComponent(" + movie.GetUTF8Path() + ") -> 0",
                                      "RegisterForEICall -> 1"}));
  const HWND stage = m_provider.GetGraphicsParentWindow();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(GetParent(stage), m_window);
  // No OnMoveUI has run yet: this is the place the stage gets from the start itself.
  EXPECT_EQ(RectInParent(stage), (std::vector<LONG>{0, 0, 640, 450}));
  EXPECT_FALSE(HasVisibleStyle(stage));
  m_provider.OnShowUI();
  EXPECT_TRUE(HasVisibleStyle(stage));
  m_provider.OnMoveUI(QVRect(0, 0, 800, 600));
  EXPECT_EQ(RectInParent(stage), (std::vector<LONG>{0, 0, 800, 600}));

  // The movie's calls reach the receiver without passing through the provider.
  qvtest::PumpMessages();
  ASSERT_NE(m_movie->player, nullptr);
  EXPECT_EQ(m_movie->CallCore("OnInitialized"), "<string>success</string>");
  ASSERT_EQ(m_receiver.calls.size(), 1u);
  EXPECT_EQ(m_receiver.calls[0].first, "OnInitialized");
}

TEST_F(SWFUIProviderTest, HandsTheMovieTheTextByteForByteAndReturnsItsReplyUnchanged) {
  m_provider.OnInitalizeUI(m_window, true, m_communicator, m_receiver);
  // Ampersand, angle brackets and a line break are the characters that a second escaping or a
  // newline conversion would alter. The text is written once and the same string is compared with
  // what the movie received.
  const QVString text = QVGQWriteInvoke("setProjectName", {QVVariant(QVString("A&B <x>\r\n"))});
  // The second round answers with an empty string, which must come back as it is and not be taken
  // for a failed call.
  for (const char* reply : {"<string>ok</string>", ""}) {
    m_movie->answer = [reply](const QVString&) { return QVString(reply); };
    EXPECT_EQ(U8(m_provider.OnCallUI(text)), reply);
  }
  ASSERT_EQ(m_movie->calls.size(), 2u);
  EXPECT_EQ(m_movie->calls[0], text);
}

TEST_F(SWFUIProviderTest, MovingBeforeStartOrAfterDestroyDoesNothing) {
  qvtest::AssertRecorder asserts;
  m_provider.OnMoveUI(QVRect(0, 0, 10, 10));
  m_provider.OnInitalizeUI(m_window, false, m_communicator, m_receiver);
  m_provider.OnDestroyUI();
  // Recording starts after the destroy, so an empty log speaks of the late move alone and not of
  // the calls that made or closed the player.
  QVAnimationRecordCallsForTesting(true);
  m_provider.OnMoveUI(QVRect(0, 0, 10, 10));
  EXPECT_TRUE(QVAnimationCallLogForTesting().empty());
  EXPECT_EQ(asserts.Count(), 0u);
  // A move without a player is ignored in silence, but a call has a reply to give and therefore
  // raises the internal error.
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_provider.OnCallUI("x"); }, "kQVErrorInternal"));
}

// One row per start-up step that can fail: the player operation that is made to fail and the text
// the provider must assert for it.
struct SWFFailureCase {
  const char* name;
  const char* failOperation;
  const char* assertion;
};
QV_PRINT_CASE_NAME(SWFFailureCase)

const SWFFailureCase kSWFFailureCases[] = {
    {"show_hidden_fails", "Show", "! m_pSWFPlayerWrapper->Show(kFalse)"},
    {"component_load_fails", "LoadPYXComponent", "! LoadPYXComponent"},
    {"receiver_registration_fails", "RegisterForEICall", "! RegisterForEICall()"},
};

class SWFUIProviderFailureTest : public SWFUIProviderTest,
                                 public ::testing::WithParamInterface<SWFFailureCase> {};

TEST_P(SWFUIProviderFailureTest, RaisesInternalAfterItsAssertionAndStaysUninitialised) {
  const SWFFailureCase& row = GetParam();
  // The count of 1 lets just the next call of this operation fail while the steps before it
  // succeed. In the last row the player is therefore hidden and the movie loaded when the
  // registration fails.
  QVAnimationFailNextCallsForTesting(row.failOperation, 1);
  qvtest::AssertRecorder asserts;
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { m_provider.OnInitalizeUI(m_window, false, m_communicator, m_receiver); },
      "kQVErrorInternal"));
  EXPECT_TRUE(asserts.Saw(row.assertion));
  // A start that broke off half way must not count as a start: the call raises the same key as one
  // made after a destroy.
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_provider.OnCallUI("x"); }, "kQVErrorInternal"));
  // The player made so far goes with the failure (the sanitizer build's leak check would
  // see it otherwise: no destroy call follows a failed start); TearDown's destroy is harmless.
}

INSTANTIATE_TEST_SUITE_P(Cases, SWFUIProviderFailureTest, ::testing::ValuesIn(kSWFFailureCases),
                         qvtest::CaseName());

// ---- The console provider -------------------------------------------------------------------

// The console front end's side: what the provider handed it, in order.
class RecordingConsole : public IQVTNCmdUIBase {
 public:
  void OnInitialized(IQVTNCmdUICore& givenCore) override {
    // Kept as a plain pointer to an object the console does not own; it is good only as long as
    // the provider lives.
    core = &givenCore;
    events.push_back("OnInitialized");
  }
  void OnCallUI(QVGQFunctionArgumentList& call) override {
    // The first two arguments are always read as numbers, and one that is absent shows as 0. Text
    // that cannot be parsed is thus recorded as "OnCallUI(,0,0)", with an empty name.
    events.push_back("OnCallUI(" + U8(call.GetFunctionName()) + "," +
                     std::to_string(call.GetNumberArg(0)) + "," +
                     std::to_string(call.GetNumberArg(1)) + ")");
  }
  void OnTimerTick() override { events.push_back("OnTimerTick"); }

  IQVTNCmdUICore* core = nullptr;
  std::vector<std::string> events;
};

class CmdUIProviderTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    qvtest::TestHome::SetUp();
    // With empty device lists the context made below does not depend on the cameras and
    // microphones of the machine that runs the test.
    QVTNContextSeams::SetCameraLister([] { return std::vector<QVCameraDevice>{}; });
    QVTNContextSeams::SetAudioDeviceLister([] { return std::map<int, QVString>{}; });
    // From here time stands at 10000 ms and moves on through Advance. The clock is set before the
    // timer service and the provider exist, so no timer is started against real time.
    QVWin32UseManualClockForTesting(10000);
    ASSERT_TRUE(QVCreateTimerService());
    m_context = MakeContext();
  }
  void TearDown() override {
    // The provider goes first, because its destruction stops its timer and the timer service
    // should still be there for that.
    m_provider.reset();
    QVStopTimerServiceForTesting();
    qvtest::TestHome::TearDown();
  }

  // Each call builds a separate context from the same beaconry, options and language, so a test
  // can tell two contexts apart by address only. The caller owns the result.
  std::unique_ptr<QVTNContext> MakeContext() {
    return std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US", kQVTNAppModePublish,
                                         kQVTNAppTypeStandalone);
  }

  // Runs the UI thread's timers that are due after `ms` more milliseconds.
  void Advance(uint64_t ms) {
    // Moving the clock only makes timers due; they run when the messages are pumped on this
    // thread.
    QVWin32AdvanceClockForTesting(ms);
    qvtest::PumpMessages();
  }

  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
  std::unique_ptr<QVTNContext> m_context;
  QVTNDOMHostObjectCommunicator m_communicator{nullptr, nullptr, nullptr};
  RecordingReceiver m_receiver;
  RecordingConsole m_console;
  // Held by pointer so that a test can destroy the provider before its end and see what stops. It
  // is declared after the console, which it refers to, and so is destroyed before it.
  std::unique_ptr<QVTNCmdUIProvider> m_provider = std::make_unique<QVTNCmdUIProvider>(m_console);
};

// OnInitalizeUI alone does not open the provider for calls; that takes OnInitialized with a
// context, which this test leaves out.
TEST_F(CmdUIProviderTest, RefusesEveryCallUntilTheCoreIsInitialised) {
  m_provider->OnInitalizeUI(nullptr, false, m_communicator, m_receiver);
  qvtest::AssertRecorder asserts;
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_provider->OnCallUI(QVGQWriteInvoke("setPlayhead", {})); },
                                "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_provider->GetContext(); }, "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey([&] { m_provider->GetCoreCaller(); }, "kQVErrorInternal"));
  EXPECT_TRUE(m_console.events.empty());
  // Three refusals but one assertion: all three raise the same key, yet only the refused OnCallUI
  // is reported as well. The recorder is made after OnInitalizeUI, so it counts nothing from the
  // start.
  EXPECT_EQ(asserts.Count(), 1u) << "the refused call is reported by the state check";
}

TEST_F(CmdUIProviderTest, HandsEachCoreCallParsedToTheFrontEndAndAnswersEmpty) {
  m_provider->OnInitalizeUI(nullptr, false, m_communicator, m_receiver);
  m_provider->OnInitialized(*m_context);
  // The core interface handed to the front end is the provider itself, which is how the front end
  // reaches the context and the core caller.
  ASSERT_EQ(m_console.core, m_provider.get());
  EXPECT_EQ(&m_console.core->GetContext(), m_context.get());

  EXPECT_EQ(U8(m_provider->OnCallUI(
                QVGQWriteInvoke("setMediaPlayerState", {QVVariant(1), QVVariant(0)}))),
            "");
  // Text that is no invoke message is not refused: the front end gets a call with an empty name
  // and the answer is empty as for a good call.
  EXPECT_EQ(U8(m_provider->OnCallUI("not an invoke message")), "");
  EXPECT_EQ(m_console.events, (std::vector<std::string>{"OnInitialized",
                                                        "OnCallUI(setMediaPlayerState,1,0)",
                                                        "OnCallUI(,0,0)"}));
}

TEST_F(CmdUIProviderTest, TicksTheFrontEndEverySecondFromTheStartOfTheUI) {
  m_provider->OnInitalizeUI(nullptr, false, m_communicator, m_receiver);
  m_provider->OnInitialized(*m_context);
  // The clock does not move between the start and this line, so 999 ms fall just short of the
  // first tick. One more millisecond brings it, and a further 1000 the second.
  Advance(999);
  EXPECT_EQ(m_console.events.size(), 1u) << "no tick before a whole second";
  Advance(1);
  Advance(1000);
  EXPECT_EQ(m_console.events,
            (std::vector<std::string>{"OnInitialized", "OnTimerTick", "OnTimerTick"}));
  // Destroying the UI keeps the timer; destroying the provider stops it.
  m_provider->OnDestroyUI();
  Advance(1000);
  // Four events are OnInitialized and three ticks, the third of them after OnDestroyUI.
  EXPECT_EQ(m_console.events.size(), 4u);
  m_provider.reset();
  Advance(1000);
  // The count stays at four, so no timer is left that would call into the destroyed provider.
  EXPECT_EQ(m_console.events.size(), 4u);
}

TEST_F(CmdUIProviderTest, TheCoreCallerCarriesTheFrontEndsCallsIntoTheCoreWithTheNewContext) {
  m_provider->OnInitalizeUI(nullptr, false, m_communicator, m_receiver);
  m_provider->OnInitialized(*m_context);
  // The call travels from the core caller to the receiver given to OnInitalizeUI and has arrived
  // when this line returns; no messages need pumping.
  m_console.core->GetCoreCaller().SendFunctionCall("OnSetPublishMode", QVString("Local"));
  ASSERT_EQ(m_receiver.calls.size(), 1u);
  EXPECT_EQ(m_receiver.calls[0].first, "OnSetPublishMode");
  // The console form wraps the values into one array with the member "0".
  const QVVariant::AssocArray& members = m_receiver.calls[0].second.GetAssocArray();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(U8(members.begin()->first), "0");
  EXPECT_EQ(U8(members.begin()->second.GetString()), "Local");

  const std::unique_ptr<QVTNContext> next = MakeContext();
  m_provider->OnContextChange(*next);
  // Addresses are compared because both contexts hold the same values; the front end keeps its
  // core pointer and finds the new context through it.
  EXPECT_EQ(&m_console.core->GetContext(), next.get());
}

}  // namespace
