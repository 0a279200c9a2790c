// The interface page (resources/ui/MainUI) in headless Chromium against a stand-in core: a
// receiver on the player that answers the page's calls as the core would, and a stage that
// presents one coloured picture. Each case opens the printed page address (its fragment
// holds the run's token) with test=<script> added to the fragment; the script
// (tests/ui/<script>.js) clicks the page's real controls and reports what the page showed.
// Every run ends through the close protocol, but where the application goes away first.
#include "QVSWFPlayer.h"

#include "QVAnimationTesting.h"
#include "QVGQInvokeText.h"

#include "ChromiumRun.h"
#include "OpenGLTestSupport.h"
#include "ScriptedMovie.h"
#include "TestEnvironment.h"

#include "QVWin32User.h"
#include "wingdi.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A failure guard, not a timing: a run's bound shortly before the case's own limit, which
// grows with the machine's load as the watchdog's does.
std::chrono::seconds RunLimit() {
  return std::max(qvtest::CaseTimeout() - std::chrono::seconds(20), std::chrono::seconds(20));
}
constexpr const char* kProjectName = "A&B<c>";
// The stage's picture: (51, 153, 230) in 8 bits.
constexpr float kStageRed = 0.2f, kStageGreen = 0.6f, kStageBlue = 0.9f;

QVVariant List(std::vector<QVVariant> values) {
  QVVariant::AssocArray members;
  for (size_t i = 0; i < values.size(); ++i) {
    members[QVString(std::to_string(i))] = values[i];
  }
  return QVVariant(std::move(members));
}

// Answers the page's calls the way the core does, with one recent project.
class StandInCore : public IQVExtInterfaceCallable {
 public:
  struct PageCall {
    std::string name;
    QVString first;  // member "0" as text ("" without)
  };

  bool Call(const QVGQFunctionArgumentList& list, QVString& reply) override {
    PageCall call{list.GetFunctionName().GetUTF8String(), QVString()};
    QVVariant argument;
    if (list.GetNthArgument(0, argument) && argument.GetAssocArray().count("0")) {
      call.first = argument.GetAssocArray().at("0").GetString();
    }
    calls.push_back(call);
    React(call);
    reply = QVString("<string>success</string>");
    return true;
  }

  bool Received(const std::string& name) const {
    for (const auto& call : calls) {
      if (call.name == name) return true;
    }
    return false;
  }
  QVString FirstOf(const std::string& name) const {
    for (const auto& call : calls) {
      if (call.name == name) return call.first;
    }
    return QVString("(not called)");
  }

  QVSWFPlayer* player = nullptr;
  QVString projectPath;
  // Offered at start-up as the project of an interrupted recording, when set.
  QVString offeredFolder;
  // A publish under way as the page starts, when set: {percent, ms since its start} of each
  // report so far. The last reaches the page as a live report before its start-up data; the
  // whole list, with `publishNowMS` as the publish's present, when the page's script calls
  // "SendPublishReportsSoFar".
  std::vector<std::pair<int, int>> publishReports;
  int publishNowMS = 0;
  std::vector<PageCall> calls;

  void Send(const char* name, std::vector<QVVariant> values = {}) {
    player->CallGlintscriptFunction(QVGQWriteInvoke(name, values));
  }

 private:
  void React(const PageCall& call) {
    if (call.name == "OnInitialized") {
      if (!publishReports.empty()) {
        Send("setPublishProgress", {QVVariant(publishReports.back().first),
                                    QVVariant(publishReports.back().second)});
      }
      Send("setLanguageID", {QVVariant("en_US")});
      Send("setRecentProjectsFolder", {QVVariant("/home/user/Projects")});
      Send("setRecentProjectList",
           {List({QVVariant(QVVariant::AssocArray{{"name", QVVariant(kProjectName)},
                                                  {"path", QVVariant(projectPath)}})})});
      Send("setNoneDevice", {QVVariant("None")});
      Send("setCameraDevices", {List({})});
      Send("setAudioDevices", {List({})});
      if (!offeredFolder.IsEmpty()) Send("offerInterruptedRecording", {QVVariant(offeredFolder)});
    } else if (call.name == "OnOpenProject") {
      Send("setProjectName", {QVVariant(kProjectName)});
      Send("setProjectDuration", {QVVariant(10000)});
      Send("setProjectPlayhead", {QVVariant(0)});
      Send("setProjectTrimEntries", {List({})});
      Send("setProjectDurationTrimAdjusted", {QVVariant(10000)});
      Send("setProjectReady");
      Send("setCCState", {QVVariant(0), QVVariant(0)});
      Send("setMediaPlayerState", {QVVariant(1), QVVariant(0)});
    } else if (call.name == "OnEchoText") {
      Send("setProjectName", {QVVariant(call.first)});
    } else if (call.name == "OnSeek") {
      Send("setPlayhead", {QVVariant(std::atoi(call.first.GetUTF8String().c_str()))});
    } else if (call.name == "SendPublishReportsSoFar") {
      std::vector<QVVariant> reports;
      for (const auto& [percent, elapsedMS] : publishReports) {
        reports.push_back(QVVariant(QVVariant::AssocArray{{"percent", QVVariant(percent)},
                                                          {"elapsedMS", QVVariant(elapsedMS)}}));
      }
      Send("setPublishProgressSoFar", {List(reports), QVVariant(publishNowMS)});
    } else if (call.name == "OnPublish") {
      for (int percent : {5, 50, 100}) {
        Send("setPublishProgress", {QVVariant(percent)});
      }
      Send("setPublishFinished", {QVVariant(1)});
    }
  }
};

class MainUIPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser = qvtest::FindProgramOnPath("chromium");
    ASSERT_FALSE(browser.empty()) << "chromium is missing: run scripts/install-deps.sh";
    const fs::path ui = qvtest::CurrentTestFolders().resources / "ui";
    fs::create_directories(ui);
    fs::copy(QV_MAINUI_DIR, ui / "MainUI", fs::copy_options::recursive);
    fs::copy(fs::path(QV_MAINUI_DIR).parent_path() / "shared", ui / "shared",
             fs::copy_options::recursive);
    setenv("TENAREC_UI_BROWSER", "none", 1);
    setenv("TENAREC_UI_TEST_SCRIPTS", QV_UI_TEST_SCRIPTS_DIR, 1);

    core.projectPath = QVString((qvtest::CurrentTestFolders().documents / kProjectName).string());
    parent = qvtest::CreateMovieParentWindow();
    player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 1280, 720), parent, 0, 1, true);
    core.player = player.get();
    player->CreateAndOpenHostObjectConnection(hostObjects);
    ASSERT_EQ(player->RegisterForEICall(&core), 1);
    testing::internal::CaptureStdout();
    const QVErrorCodeEnum loaded = player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI"));
    qvtest::PumpMessages();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, kQVErrSuccess);
    const size_t start = printed.find("http://127.0.0.1:");
    ASSERT_NE(start, std::string::npos) << "the page's address is printed: " << printed;
    pageAddress = printed.substr(start, printed.find('\n', start) - start);
    StartStage();
  }

  void TearDown() override {
    StopBrowser();
    StopStage();
    player.reset();
    QVSWFPlayer::Terminate();
    unsetenv("TENAREC_UI_BROWSER");
    unsetenv("TENAREC_UI_TEST_SCRIPTS");
  }

  // A graphics window inside the stage, as the core's preview is.
  void StartStage() {
    stageWindow = CreateWindowExW(0, u"QVSWFPlayerStage", u"", WS_CHILD, 0, 0, 64, 36,
                                  player->GetStage(), nullptr, nullptr, nullptr);
    ASSERT_NE(stageWindow, nullptr);
    dc = GetDC(stageWindow);
    ASSERT_TRUE(SetPixelFormat(dc, qvtest::DoubleBufferedWindowFormat(dc), nullptr));
    context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
  }

  // `query` goes into the page's address (before the fragment).
  void StartBrowser(const std::string& script, const std::string& query = "") {
    std::string address = pageAddress;
    address.insert(address.find('#'), query);
    ASSERT_TRUE(chromium.Start(browser, qvtest::CurrentTestFolders().home,
                               address + "&test=" + script))
        << "starting " << browser;
  }

  void StopBrowser() { chromium.Stop(); }
  // Runs the loop, presenting the stage's picture, until `done` holds or the run's limit
  // passes; whether it held.
  bool LoopUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + RunLimit();
    while (std::chrono::steady_clock::now() < limit) {
      qvtest::PumpMessages();
      if (context) {
        qvtest::ClearTo(kStageRed, kStageGreen, kStageBlue, 1.0f);
        SwapBuffers(dc);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void StopStage() {
    if (!context) return;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(stageWindow, dc);
    context = nullptr;
  }

  // Runs the loop, presenting the stage's picture, until the script has reported and the
  // page has sent "OnClose", or the run's limit passes. Once the report is in, a run that
  // does not close by itself is asked to ("requestAppCloseConditional").
  std::map<std::string, std::string> RunScript(const std::string& script, bool askToClose) {
    StartBrowser(script);
    const auto limit = std::chrono::steady_clock::now() + RunLimit();
    bool asked = false;
    std::vector<std::string> reports;
    while (std::chrono::steady_clock::now() < limit) {
      qvtest::PumpMessages();
      qvtest::ClearTo(kStageRed, kStageGreen, kStageBlue, 1.0f);
      SwapBuffers(dc);
      reports = QVAnimationTestReportsForTesting();
      if (!reports.empty() && askToClose && !asked) {
        core.Send("requestAppCloseConditional");
        asked = true;
      }
      if (!reports.empty() && core.Received("OnClose")) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopBrowser();
    EXPECT_FALSE(reports.empty()) << "no report from " << script << " within the run's limit";
    EXPECT_TRUE(core.Received("OnClose")) << "the page never sent OnClose";
    return reports.empty() ? std::map<std::string, std::string>()
                           : qvtest::ParseReport(reports[0]);
  }

  fs::path browser;
  StandInCore core;
  qvtest::TestHostObjects hostObjects;
  HWND parent = nullptr;
  std::unique_ptr<QVSWFPlayer> player;
  std::string pageAddress;
  HWND stageWindow = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
  qvtest::ChromiumRun chromium;
};

TEST_F(MainUIPageTest, ClickingARecentProjectOpensItsPathAndShowsItsNameAsText) {
  auto seen = RunScript("open_recent", true);
  EXPECT_EQ(seen["error"], "");
  ASSERT_FALSE(core.calls.empty());
  EXPECT_EQ(core.calls[0].name, "OnInitialized") << "the page's first call";
  EXPECT_EQ(core.FirstOf("OnOpenProject"), core.projectPath);
  EXPECT_EQ(seen["recentName"], kProjectName);
  EXPECT_EQ(seen["projectName"], kProjectName) << "shown as text, never as HTML";
}

TEST_F(MainUIPageTest, PreviewShowsTheStagePictureAndSeekSendsThePlayhead) {
  auto seen = RunScript("preview", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_NEAR(std::atoi(seen["red"].c_str()), 51, 8);
  EXPECT_NEAR(std::atoi(seen["green"].c_str()), 153, 8);
  EXPECT_NEAR(std::atoi(seen["blue"].c_str()), 230, 8);
  EXPECT_EQ(core.FirstOf("OnSeek"), "2000");
  EXPECT_EQ(seen["time"], "0:02.000") << "the application's playhead is shown";
}

TEST_F(MainUIPageTest, PublishLocalShowsOneHundredPercent) {
  auto seen = RunScript("publish", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(core.FirstOf("OnSetPublishMode"), "Local");
  EXPECT_TRUE(core.Received("OnPublish"));
  EXPECT_EQ(seen["percent"], "100 %");
  EXPECT_EQ(seen["progress"], "100");
}

// Texts that may carry markup: the application's own few tags become elements, a link only
// to a web address and into a tab of its own; every other tag, attribute or address stays
// text, and nothing of it runs.
TEST_F(MainUIPageTest, MarkedTextsBuildOnlyTheKnownTagsAndShowTheRestAsText) {
  auto seen = RunScript("marked_text", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["rows"], "12");
  EXPECT_EQ(seen["wrong"], "");
  EXPECT_EQ(seen["ran"], "nothing");
}

// The time left of a publish, the panel's estimate as a unit on the script's own clock, for
// publishes that start evenly, slowly or in a rush: nothing is said in the first 10 s, then a
// figure that counts down without leaps and is near the truth after a minute.
TEST_F(MainUIPageTest, PublishTimeLeftIsSteadyFromItsFirstFigure) {
  auto seen = RunScript("publish_time_left", true);
  EXPECT_EQ(seen["error"], "");
  for (const char* row : {"even", "slowStart", "fastOpening", "slowOpening"}) {
    EXPECT_EQ(seen[row], "steady") << row;
  }
}

// A page that loads during a publish shows its progress first with the time left, counted
// from the publish's present: a report that reaches the page before the reports so far is not
// shown alone, and a last report older than the ten seconds before a time left is said does
// not hold it back (both showed the bar without the time left for a while).
TEST_F(MainUIPageTest, APageLoadedDuringAPublishShowsItsProgressWithTheTimeLeft) {
  // 1 % a second from 1 s on: 83 s left at 12 s, the last report 5 s old.
  core.publishReports = {{5, 0}, {6, 1000}, {9, 4000}, {12, 7000}};
  core.publishNowMS = 12000;
  auto seen = RunScript("publish_joined", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["before"], "0 % | ") << "the report shown alone";
  EXPECT_EQ(seen["state"], "Publishing…");
  EXPECT_GE(std::atoi(seen["percent"].c_str()), 12) << seen["percent"];
  EXPECT_EQ(seen["timeLeft"], "about 2 min left");
}

// The page answers "requestAppCloseConditional" with "OnClose" in every other case; here
// the close button sends it unasked.
TEST_F(MainUIPageTest, CloseButtonSendsOnClose) {
  auto seen = RunScript("close_button", false);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["closing"], "yes");
  EXPECT_TRUE(core.Received("OnClose"));
}

// While a recording runs, opening a project or closing first asks; "Keep recording" sends
// nothing, "End and keep the recording" goes on (the application keeps the take).
TEST_F(MainUIPageTest, OpeningOrClosingDuringARecordingFirstAsks) {
  auto seen = RunScript("keep_recording", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["question"], "A recording is running.");
  EXPECT_EQ(seen["answers"], "End and keep the recording|Keep recording");
  EXPECT_EQ(seen["questionGone"], "yes");
  EXPECT_TRUE(core.Received("OnStartCapture"));
  EXPECT_FALSE(core.Received("OnOpenProject")) << "kept recording";
  EXPECT_TRUE(core.Received("OnClose")) << "ended and kept";
}

// The project of a recording that the application's last end cut off is offered at
// start-up; "Open" opens it.
TEST_F(MainUIPageTest, AnInterruptedRecordingIsOfferedAndOpened) {
  core.offeredFolder = QVString("/home/user/Projects/untitled1");
  auto seen = RunScript("interrupted_offer", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(seen["offer"], "A recording was interrupted: open it? /home/user/Projects/untitled1");
  EXPECT_EQ(core.FirstOf("OnOpenProject"), "/home/user/Projects/untitled1");
}

// Tab, line feed and carriage return inside a text cross the protocol both ways as sent:
// the page's call carries them to the core, and the core's answer shows them on the page.
TEST_F(MainUIPageTest, ControlCharactersCrossTheProtocolExactly) {
  auto seen = RunScript("control_characters", true);
  EXPECT_EQ(seen["error"], "");
  EXPECT_EQ(core.FirstOf("OnEchoText"), "a\r\nb\tc\r");
  EXPECT_EQ(seen["shown"], "\"a\\r\\nb\\tc\\r\"") << "JSON of the name the page shows";
}

// When the application's side of the page goes away, its event stream ends and the page
// says so at once, with every control disabled.
TEST_F(MainUIPageTest, EndedEventStreamShowsTheApplicationHasClosed) {
  StartBrowser("application_closed");
  ASSERT_TRUE(LoopUntil([] { return !QVAnimationTestReportsForTesting().empty(); }))
      << "the page never became ready";
  // The movie goes (as when the application ends); the host stays to take the report.
  StopStage();
  player.reset();
  ASSERT_TRUE(LoopUntil([] { return QVAnimationTestReportsForTesting().size() >= 2; }))
      << "no report after the page was closed";
  const auto seen = qvtest::ParseReport(QVAnimationTestReportsForTesting()[1]);
  EXPECT_EQ(seen.count("error"), 0u) << seen.at("error");
  EXPECT_EQ(seen.at("notice"), "The application has closed");
  EXPECT_EQ(seen.at("enabled"), "0") << "controls left enabled";
}

// A page of another local server, opened in the same browser right after the interface
// (which under a cookie would have left the token behind), tries every way a page can
// reach the host without knowing the token: nothing runs.
TEST_F(MainUIPageTest, PageOfAnotherLocalServerCannotCallTheHost) {
  const int hostPort = QVAnimationWebAddressForTesting().port;
  const std::string attack = R"(<!doctype html><body><script>
const host = "http://127.0.0.1:)" + std::to_string(hostPort) + R"(";
const call = '<invoke name="OnPlay" returntype="xml"></invoke>';
const loaded = (make) => new Promise((done) => {
  const element = make();
  element.onload = element.onerror = done;
  setTimeout(done, 5000);
});
Promise.allSettled([
  fetch(host + "/host/count?a=1", {mode: "no-cors", credentials: "include"}),
  fetch(host + "/invoke", {method: "POST", mode: "no-cors", credentials: "include", body: call}),
  fetch(host + "/invoke", {method: "POST", headers: {"X-Tenarec-Token": "guess"}, body: call}),
  loaded(() => { const i = new Image(); i.src = host + "/host/count?a=2"; return i; }),
  loaded(() => { const s = document.createElement("script"); s.src = host + "/host/count?a=3";
                 document.head.append(s); return s; }),
  loaded(() => { const f = document.createElement("iframe"); f.src = host + "/host/count?a=4";
                 document.body.append(f); return f; }),
]).then(() => fetch("/done", {method: "POST", body: "done"}));
</script></body>)";
  httplib::Server foreign;
  std::atomic<bool> done{false};
  foreign.Get("/attack.html", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(attack, "text/html");
  });
  foreign.Post("/done", [&](const httplib::Request&, httplib::Response&) { done = true; });
  const int foreignPort = foreign.bind_to_any_port("127.0.0.1");
  ASSERT_GT(foreignPort, 0);
  std::thread serving([&] { foreign.listen_after_bind(); });

  QVAnimationRecordCallsForTesting(true);
  StartBrowser("visit_foreign_page", "&foreign=" + std::to_string(foreignPort));
  const bool finished = LoopUntil([&] { return done.load(); });
  foreign.stop();
  serving.join();
  ASSERT_TRUE(finished) << "the foreign page never finished its tries";
  ASSERT_FALSE(QVAnimationTestReportsForTesting().empty()) << "the interface never came up";
  EXPECT_TRUE(core.Received("OnInitialized")) << "the interface itself spoke with the host";
  EXPECT_FALSE(core.Received("OnPlay"));
  // The interface's own page asks the recording clock at its start; the foreign page's
  // tries name the host function "count".
  for (const std::string& line : QVAnimationCallLogForTesting()) {
    EXPECT_EQ(line.find("CallHostFunction(count"), std::string::npos) << line;
  }
}

}  // namespace
