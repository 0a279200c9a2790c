// The console's command UI against a core of the test's own: the calls it sends through the
// core's formatter (recorded by the core's receiver) interleaved with the lines it prints,
// one action per tick; and its time-out, ticked by the real console provider over the
// manual clock.
#include "QVTNCmdUI.h"

#include "shell/QVTNCmdUIProvider.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "bridge/QVTNEIFormatter.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "NamedCases.h"
#include "ScriptedMovie.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVTimerService.h"
#include "QVVariant.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

QV_TEST_STATE_RESET(&QVTNContextSeams::Reset);

// Texts that an unescaped invoke message would break.
const char kProjectPath[] = "/projects/Q&A <draft>";
constexpr unsigned kDurationMS = 61234;
// What the first tick prints and calls.
const std::string kOpening =
    std::string("Opening Project...\n> OnOpenProject(") + kProjectPath + ")\n";

// Standard output and the core's receiver write into one transcript, so that the order of
// lines and calls shows; standard error goes to a transcript of its own.
class Transcript {
 public:
  Transcript() : m_out(std::cout.rdbuf(text.rdbuf())), m_err(std::cerr.rdbuf(errors.rdbuf())) {}
  ~Transcript() {
    std::cout.rdbuf(m_out);
    std::cerr.rdbuf(m_err);
  }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // What was written since the last call.
  std::string Take() { return TakeFrom(text); }
  std::string TakeErrors() { return TakeFrom(errors); }

  std::stringstream text;
  std::stringstream errors;

 private:
  static std::string TakeFrom(std::stringstream& stream) {
    std::string taken = stream.str();
    stream.str("");
    return taken;
  }
  std::streambuf* m_out;
  std::streambuf* m_err;
};

// The core's receiver: each call as "> name(values)" in the transcript. The console form
// wraps a call's values into one array with the members "0", "1", ...
class RecordingReceiver : public IQVExtInterfaceCallable {
 public:
  explicit RecordingReceiver(std::stringstream& transcript) : m_transcript(transcript) {}
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    if (onCall) onCall(call.GetFunctionName().GetUTF8String());
    m_transcript << "> " << call.GetFunctionName().GetUTF8String() << "(";
    QVVariant values;
    if (call.GetNthArgument(0, values)) {
      const char* separator = "";
      for (const auto& member : values.GetAssocArray()) {
        m_transcript << separator;
        separator = ",";
        m_transcript << member.second.GetString().GetUTF8String();
      }
    }
    m_transcript << ")\n";
    reply = "<string>success</string>";
    return true;
  }

  // Told each call's name as it arrives, while the core would act on it.
  std::function<void(const std::string&)> onCall;

 private:
  std::stringstream& m_transcript;
};

// The core side of the console: a real context and a console-form formatter into the
// recording receiver.
class FakeCore : public IQVTNCmdUICore {
 public:
  FakeCore(IQVTNContext& context, IQVExtInterfaceCallable& receiver)
      : m_context(context), m_caller(context, receiver) {}
  IQVTNContext& GetContext() override { return m_context; }
  QVTNEIFormatter& GetCoreCaller() override { return m_caller; }

 private:
  IQVTNContext& m_context;
  QVTNEIFormatter m_caller;
};

struct Call {
  const char* name;
  std::vector<QVVariant> arguments;
};

class ConsoleTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    qvtest::TestHome::SetUp();
    m_options.m_projectPath = kProjectPath;
    // No capture devices for the context to list.
    QVTNContextSeams::SetCameraLister([] { return std::vector<QVCameraDevice>{}; });
    QVTNContextSeams::SetAudioDeviceLister([] { return std::map<int, QVString>{}; });
    m_context = std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US",
                                              kQVTNAppModePublish, kQVTNAppTypeStandalone);
    m_context->SetProjectDuration(kDurationMS);
    m_core = std::make_unique<FakeCore>(*m_context, m_receiver);
  }

  void Send(const Call& call) {
    QVGQFunctionArgumentList parsed(QVGQWriteInvoke(call.name, call.arguments));
    m_console.OnCallUI(parsed);
  }
  // Initialised and the project opened; the transcript starts empty.
  void Open() {
    m_console.OnInitialized(*m_core);
    m_console.OnTimerTick();
    ASSERT_EQ(m_transcript.Take(), kOpening);
  }

  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
  std::unique_ptr<QVTNContext> m_context;
  Transcript m_transcript;
  RecordingReceiver m_receiver{m_transcript.text};
  std::unique_ptr<FakeCore> m_core;
  QVTNCmdUI m_console;
};

const std::string kOpened = "Project Opened; Duration:61234 ms\n";
const std::string kClose =
    "Closing Project...\n> OnCloseProject(0)\nClosing App...\n> OnClose(0)\n";

TEST_F(ConsoleTest, APublishRunOpensPublishesAndClosesOneTickAfterEachReport) {
  m_console.OnInitialized(*m_core);
  EXPECT_EQ(m_transcript.Take(), "") << "nothing before the first tick";
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), kOpening);

  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(0)}});
  EXPECT_EQ(m_transcript.Take(), kOpened);
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), "> OnSetPublishMode(Local)\n> OnPublish()\n");

  Send({"setPublishProgress", {QVVariant(37)}});
  Send({"setPublishProgress", {QVVariant(100)}});
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), "Publish Progress:37 %\nPublish Progress:100 %\n");

  Send({"setPublishFinished", {QVVariant(1)}});
  EXPECT_EQ(m_transcript.Take(), "Publish Finished.\n");
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), kClose);
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), "") << "each action runs once";
  EXPECT_FALSE(m_console.HasFailed());
  EXPECT_EQ(m_transcript.TakeErrors(), "");
}

// One report after the project was opened, then one tick: what the console printed and sent,
// and whether the run counts as failed.
struct ReactionCase {
  const char* name;
  Call call;
  std::string transcript;
  bool failed;
};
QV_PRINT_CASE_NAME(ReactionCase)

const ReactionCase kReactionCases[] = {
    {"ready_for_publish", {"setMediaPlayerState", {QVVariant(1), QVVariant(0)}},
     kOpened + "> OnSetPublishMode(Local)\n> OnPublish()\n", false},
    {"ready_for_speech_to_text", {"setMediaPlayerState", {QVVariant(1), QVVariant(1)}},
     kOpened + "> OnMakeCaptionsFromSpeech(1)\n", false},
    {"player_closed_is_ignored", {"setMediaPlayerState", {QVVariant(0), QVVariant(0)}}, "",
     false},
    {"other_player_state_is_ignored", {"setMediaPlayerState", {QVVariant(1), QVVariant(2)}}, "",
     false},
    {"progress", {"setPublishProgress", {QVVariant(37)}}, "Publish Progress:37 %\n", false},
    {"publish_succeeded", {"setPublishFinished", {QVVariant(1)}}, "Publish Finished.\n" + kClose,
     false},
    // A recording file that ends early, named on the finished line.
    {"publish_succeeded_with_a_file_ending_early",
     {"setPublishFinished", {QVVariant(1), QVVariant("The sound recording ends at 0.5 s.")}},
     "Publish Finished. The sound recording ends at 0.5 s.\n" + kClose, false},
    {"publish_failed", {"setPublishFinished", {QVVariant(0)}}, "Publish Failed.\n" + kClose,
     true},
    {"publish_cancelled", {"setPublishCancelled", {}}, "Publish Cancelled.\n" + kClose, true},
    {"captions_made_are_written_as_subrip_first", {"setSTTFinished", {QVVariant(1)}},
     "STT Finished.\n> OnGenerateSubtitleFile()\n" + kClose, false},
    // A run that heard no speech finished: no captions to write, and no failure.
    {"no_speech_heard", {"setSTTFinished", {QVVariant(2)}},
     "STT Finished.\nNo speech was heard: no captions were made.\n" + kClose, false},
    // Nothing is written from captions a failed run left unmade.
    {"speech_to_text_failed", {"setSTTFinished", {QVVariant(0)}}, "STT Failed.\n" + kClose,
     true},
    // Speech to text works beside the interface: its progress is heard, and printed by none.
    {"speech_to_text_progress", {"setSTTProgress", {QVVariant(37)}}, "", false},
    {"speech_to_text_cancelled", {"setSTTCancelled", {}}, "STT Cancelled.\n" + kClose, true},
    {"other_calls_are_ignored", {"setPlayhead", {QVVariant(5)}}, "", false},
};

class ConsoleReactionTest : public ConsoleTest,
                            public ::testing::WithParamInterface<ReactionCase> {};

TEST_P(ConsoleReactionTest, PrintsAndActsOnTheNextTick) {
  const ReactionCase& row = GetParam();
  Open();
  Send(row.call);
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), row.transcript);
  EXPECT_EQ(m_console.HasFailed(), row.failed);
  EXPECT_EQ(m_transcript.TakeErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleReactionTest, ::testing::ValuesIn(kReactionCases),
                         qvtest::CaseName());

TEST_F(ConsoleTest, ALaterActionReplacesOneNotYetRun) {
  Open();
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(0)}});
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(1)}});
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), kOpened + kOpened + "> OnMakeCaptionsFromSpeech(1)\n");
}

// A stop while the work runs: the console asks for its cancel and closes on the report.
struct StopCase {
  const char* name;
  int forSpeechToText;  // setMediaPlayerState's second value
  const char* cancelCall;
  const char* cancelReport;
  const char* printed;
};
QV_PRINT_CASE_NAME(StopCase)

const StopCase kStopCases[] = {
    {"publish", 0, "OnPublishCancel", "setPublishCancelled", "Publish Cancelled.\n"},
    {"speech_to_text", 1, "OnCancelCaptionsFromSpeech", "setSTTCancelled", "STT Cancelled.\n"},
};

class ConsoleStopTest : public ConsoleTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ConsoleStopTest, CancelsTheRunningWorkAndClosesOnItsCancelReport) {
  const StopCase& row = GetParam();
  Open();
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(row.forSpeechToText)}});
  m_console.OnTimerTick();
  m_transcript.Take();
  m_console.RequestStop();
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), std::string("> ") + row.cancelCall + "()\n");
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), "") << "the close waits for the cancel's report";
  Send({row.cancelReport, {}});
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), row.printed + kClose);
  EXPECT_TRUE(m_console.HasFailed());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleStopTest, ::testing::ValuesIn(kStopCases),
                         qvtest::CaseName());

TEST_F(ConsoleTest, AStopWithoutAPublishClosesInsteadOfTheActionNotYetRun) {
  Open();
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(0)}});
  m_console.RequestStop();
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), kOpened + kClose);
  EXPECT_TRUE(m_console.HasFailed());
}

// While the project opens, and only then, a stop signal ends the run at once with the line
// that says the run was cancelled (the program's handler writes it and exits): the open
// holds the thread the ticks come on and cannot be interrupted.
struct OpeningStopCase {
  const char* name;
  bool speechToText;
  const char* line;
};
QV_PRINT_CASE_NAME(OpeningStopCase)

const OpeningStopCase kOpeningStopCases[] = {
    {"publish", false, "Publish Cancelled.\n"},
    {"speech_to_text", true, "STT Cancelled.\n"},
};

class ConsoleOpeningStopTest : public ConsoleTest,
                               public ::testing::WithParamInterface<OpeningStopCase> {
 protected:
  void SetUp() override {
    m_options.m_sttRequested = GetParam().speechToText;
    ConsoleTest::SetUp();
  }
};

TEST_P(ConsoleOpeningStopTest, EndsTheRunAtOnceOnlyWhileTheProjectOpens) {
  const OpeningStopCase& row = GetParam();
  m_console.OnInitialized(*m_core);
  EXPECT_EQ(m_console.LineOfAStopThatEndsTheRun(), nullptr) << "before the open";
  std::string duringOpen = "<none>";
  m_receiver.onCall = [&](const std::string& name) {
    if (name != "OnOpenProject") return;
    const char* line = m_console.LineOfAStopThatEndsTheRun();
    duringOpen = line == nullptr ? "<none>" : line;
  };
  m_console.OnTimerTick();
  EXPECT_EQ(m_transcript.Take(), kOpening);
  EXPECT_EQ(duringOpen, row.line);
  EXPECT_EQ(m_console.LineOfAStopThatEndsTheRun(), nullptr) << "after the open";
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(row.speechToText ? 1 : 0)}});
  m_console.OnTimerTick();
  EXPECT_EQ(m_console.LineOfAStopThatEndsTheRun(), nullptr) << "during the work";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleOpeningStopTest, ::testing::ValuesIn(kOpeningStopCases),
                         qvtest::CaseName());

// ---- The time-out, ticked by the console provider --------------------------------------------

class ConsoleTimeOutTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    QVWin32UseManualClockForTesting(10000);
    ASSERT_TRUE(QVCreateTimerService());
    m_provider = std::make_unique<QVTNCmdUIProvider>(m_console);
    m_provider->OnInitalizeUI(nullptr, false, m_communicator, m_receiver);
    m_provider->OnInitialized(*m_context);
    Tick(1);
    ASSERT_EQ(m_transcript.Take(), kOpening);
  }
  void TearDown() override {
    m_provider.reset();
    QVStopTimerServiceForTesting();
    ConsoleTest::TearDown();
  }

  // `count` seconds, each dispatched as the application's loop does.
  void Tick(int count) {
    for (int i = 0; i < count; ++i) {
      QVWin32AdvanceClockForTesting(1000);
      qvtest::PumpMessages();
    }
  }

  QVTNDOMHostObjectCommunicator m_communicator{nullptr, nullptr, nullptr};
  std::unique_ptr<QVTNCmdUIProvider> m_provider;
};

TEST_F(ConsoleTimeOutTest, SixHundredSilentSecondsEndTheRunWithAnErrorAndAClose) {
  Tick(QVTNCmdUI::kSilentTicksLimit - 1);
  EXPECT_EQ(m_transcript.TakeErrors(), "");
  Tick(1);
  EXPECT_EQ(m_transcript.TakeErrors(),
            "CMD ERROR: Nothing heard from the application for 600 seconds; closing.\n");
  EXPECT_EQ(m_transcript.Take(), "");
  Tick(1);
  EXPECT_EQ(m_transcript.Take(), kClose);
  EXPECT_TRUE(m_console.HasFailed());
  Tick(QVTNCmdUI::kSilentTicksLimit);
  EXPECT_EQ(m_transcript.Take() + m_transcript.TakeErrors(), "") << "closed once";
}

TEST_F(ConsoleTimeOutTest, AnAwaitedReportOrABusyUserInterfaceThreadRestartsNoCount) {
  Tick(QVTNCmdUI::kSilentTicksLimit - 1);
  Send({"setMediaPlayerState", {QVVariant(1), QVVariant(0)}});
  Tick(1);
  EXPECT_EQ(m_transcript.Take(), kOpened + "> OnSetPublishMode(Local)\n> OnPublish()\n");
  Tick(QVTNCmdUI::kSilentTicksLimit - 2);
  Send({"setPublishProgress", {QVVariant(5)}});
  Tick(QVTNCmdUI::kSilentTicksLimit - 2);
  Send({"setSTTProgress", {QVVariant(5)}});
  Tick(QVTNCmdUI::kSilentTicksLimit - 2);
  // The core keeps the user-interface thread for eleven minutes: the loop gets one tick.
  QVWin32AdvanceClockForTesting(660 * 1000);
  qvtest::PumpMessages();
  EXPECT_EQ(m_transcript.TakeErrors(), "");
  EXPECT_FALSE(m_console.HasFailed());
  Tick(1);
  EXPECT_NE(m_transcript.TakeErrors(), "") << "the next silent second is the 600th";
}

}  // namespace
