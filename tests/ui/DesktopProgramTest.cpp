// The desktop program run as a person runs it: from its command line in the build tree, with
// no resources variable (it finds the build's resources as the installed program finds its
// own), its page opened in headless Chromium. SIGTERM asks the application to close, which
// the page answers, and the program ends with status 0. Without a connected page (never
// opened, its tab closed, or closing after the question went to it) SIGTERM and SIGHUP close
// it all the same; a second signal ends it at once, and its launcher page (which holds the
// run's token) goes with it. Two starts close together both end well: one runs, the other
// shows its page.
#include "ChromiumRun.h"
#include "NamedCases.h"
#include "ProgramRun.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The page's address in a line the program prints with TENAREC_UI_BROWSER=none; empty when
// the line has none. The only place that knows the address's form.
std::string PageAddressIn(const std::string& line) {
  const size_t start = line.find("http://127.0.0.1:");
  return start == std::string::npos ? std::string() : line.substr(start);
}

// The text of the run's log (the program runs with --diag, which turns it on); empty while
// there is none.
std::string LogText(const fs::path& systemRoot) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(systemRoot, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename() == "qvtn_log.txt") return qvtest::ReadFileBytes(it->path());
  }
  return std::string();
}

// Waits (up to 90 s) until the log holds `text`.
bool WaitForLog(const fs::path& systemRoot, const std::string& text) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (LogText(systemRoot).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Reads a page's events as a page that never answers would: the address and token from the
// launcher page's text; the socket once the stream has begun, else -1.
int ConnectSilentPage(const std::string& launcherHTML) {
  const size_t start = launcherHTML.find("http://127.0.0.1:");
  const size_t hash = launcherHTML.find("#token=", start);
  const size_t quote = launcherHTML.find('"', hash);
  if (start == std::string::npos || hash == std::string::npos || quote == std::string::npos) {
    return -1;
  }
  const std::string host = launcherHTML.substr(start + 7, launcherHTML.find('/', start + 7) - start - 7);
  const int port = std::stoi(host.substr(host.find(':') + 1));
  const std::string token = launcherHTML.substr(hash + 7, quote - hash - 7);
  const size_t pageAt = launcherHTML.find("?page=", start);
  const std::string page = launcherHTML.substr(pageAt + 6, hash - pageAt - 6);
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET /events?page=" + page + " HTTP/1.1\r\nHost: " + host +
                              "\r\nX-Tenarec-Token: " + token + "\r\n\r\n";
  char answer[13] = {};
  if (connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 ||
      send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size()) ||
      recv(socket, answer, sizeof(answer) - 1, MSG_WAITALL) != sizeof(answer) - 1 ||
      std::string(answer) != "HTTP/1.1 200") {
    close(socket);
    return -1;
  }
  return socket;
}

class DesktopProgramTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    browser = qvtest::FindProgramOnPath("chromium");
    ASSERT_FALSE(browser.empty()) << "chromium is missing: run scripts/install-deps.sh";
    // Any free space passes.
    qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
  }

  // Runs the program as a person would (with --diag, which turns its log on), printing its
  // page's address instead of opening a browser; `onAddress` runs once with the address
  // and the program's process id. A run that never ends is killed well before the case's
  // own limit.
  qvtest::ProgramRun RunPrintingTheAddress(
      std::string& address, const std::function<void(pid_t)>& onAddress,
      const std::string& errorsName = "desktop-errors.txt") {
    // The test's folders, but not its resources and assets folders.
    const std::vector<std::string> environment = qvtest::ProgramEnvironment(
        TempDir(), {"TENAREC_UI_BROWSER=none"}, {"TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR"});
    return qvtest::RunProgram(
        {TENAREC_DESKTOP_PROGRAM, "--diag"}, environment, TempDir() / errorsName,
        std::chrono::seconds(150), [&](pid_t pid, const std::string& line) {
          if (!address.empty()) return;
          address = PageAddressIn(line);
          if (!address.empty()) onAddress(pid);
        });
  }

  fs::path browser;
  qvtest::ChromiumRun chromium;
};

TEST_F(DesktopProgramTest, OpensItsPageWithoutAResourcesVariableAndSigtermClosesThroughThePage) {
  std::string address;
  bool pageAnswered = false;
  const qvtest::ProgramRun run = RunPrintingTheAddress(address, [&](pid_t pid) {
    // The page answers the close request; only then does the application end.
    EXPECT_TRUE(chromium.Start(browser, Home(), address));
    pageAnswered = WaitForLog(SystemRoot(), "Incoming XS function: OnSwfVisible");
    EXPECT_EQ(kill(pid, SIGTERM), 0);
  });
  chromium.Stop();
  EXPECT_TRUE(pageAnswered) << "the page never answered";
  EXPECT_NE(LogText(SystemRoot()).find("Incoming XS function: OnClose"), std::string::npos)
      << "closed by the page";

  std::string printed;
  for (const std::string& line : run.lines) printed += line + "\n";
  EXPECT_FALSE(address.empty()) << "no page address printed: " << printed << run.errors;
  EXPECT_EQ(run.status, 0) << "128 + 15: ended by the signal itself\n" << printed << run.errors;
  // A normal start and close report no internal fault.
  EXPECT_EQ(run.errors.find("Assertion"), std::string::npos) << run.errors;
}

// A second start of the same user's application runs nothing of its own: the running one
// opens its page again (here: prints its address once more), and the second ends with 0.
TEST_F(DesktopProgramTest, ASecondStartShowsTheRunningOnesPageAgain) {
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {"TENAREC_UI_BROWSER=none"}, {"TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR"});
  std::vector<std::string> addresses;
  qvtest::ProgramRun second;
  const qvtest::ProgramRun first = qvtest::RunProgram(
      {TENAREC_DESKTOP_PROGRAM}, environment, TempDir() / "first-errors.txt",
      std::chrono::seconds(120), [&](pid_t pid, const std::string& line) {
        const std::string address = PageAddressIn(line);
        if (address.empty()) return;
        addresses.push_back(address);
        if (addresses.size() == 1) {
          second = qvtest::RunProgram({TENAREC_DESKTOP_PROGRAM}, environment,
                                      TempDir() / "second-errors.txt", std::chrono::seconds(60),
                                      [](pid_t, const std::string&) {});
          // Without a page shown again nothing more would come: end the first at once.
          if (second.status != 0) kill(pid, SIGTERM);
        } else {
          EXPECT_EQ(kill(pid, SIGTERM), 0);
        }
      });
  EXPECT_EQ(second.status, 0) << second.errors;
  for (const std::string& line : second.lines) {
    EXPECT_TRUE(PageAddressIn(line).empty()) << "the second start opened a page of its own";
  }
  ASSERT_EQ(addresses.size(), 2u) << first.errors;
  EXPECT_EQ(addresses[1], addresses[0]) << "the same page, shown again";
  EXPECT_EQ(first.status, 0) << first.errors;
}

// How close together the two starts come.
enum class TwoStarts {
  // At once, each on a thread of its own.
  kAtOnce,
  // While another start holds the lock but does not listen yet for a start to show itself
  // to (the test stands in for it: a lock file held, saying its holder will answer), which
  // then ends: one of the two takes the lock over and starts while the other waits.
  kWhileAnotherStartHoldsTheLock,
};

struct TwoStartsCase {
  const char* name;
  TwoStarts starts;
};
QV_PRINT_CASE_NAME(TwoStartsCase)

const TwoStartsCase kTwoStartsCases[] = {
    {"two_starts_at_once", TwoStarts::kAtOnce},
    {"two_starts_while_another_start_holds_the_lock", TwoStarts::kWhileAnotherStartHoldsTheLock},
};

class DesktopProgramTwoStartsTest : public DesktopProgramTest,
                                    public ::testing::WithParamInterface<TwoStartsCase> {};

// Two starts close together both end well: one runs and shows its page twice (the same
// page, shown again), the other shows the running one's page and ends with 0, opening no
// page of its own.
TEST_P(DesktopProgramTwoStartsTest, OneRunsAndTheOtherShowsItsPage) {
  const TwoStartsCase& row = GetParam();
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {"TENAREC_UI_BROWSER=none"}, {"TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR"});
  struct Start {
    std::thread thread;
    qvtest::ProgramRun run;
    std::atomic<pid_t> pid{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> waited{false};  // said that it waits for another start
    std::vector<std::string> addresses;  // touched by its own thread only until it ended
  };
  Start starts[2];
  std::mutex mutex;
  std::condition_variable changed;
  auto begin = [&](int index) {
    Start& start = starts[index];
    start.thread = std::thread([&, index] {
      start.run = qvtest::RunProgram(
          {TENAREC_DESKTOP_PROGRAM, "--diag"}, environment,
          TempDir() / ("start-" + std::to_string(index) + "-errors.txt"),
          std::chrono::seconds(150), [&](pid_t pid, const std::string& line) {
            start.pid = pid;
            if (line.find("waiting for it") != std::string::npos) start.waited = true;
            const std::string address = PageAddressIn(line);
            if (address.empty()) return;
            start.addresses.push_back(address);
            // Shown again: the run has done its part.
            if (start.addresses.size() == 2) kill(pid, SIGTERM);
          });
      std::lock_guard<std::mutex> lock(mutex);
      start.ended = true;
      changed.notify_all();
    });
  };

  int standIn = -1;
  if (row.starts == TwoStarts::kWhileAnotherStartHoldsTheLock) {
    fs::create_directories(RuntimeDir());
    fs::permissions(RuntimeDir(), fs::perms::owner_all);
    standIn = open((RuntimeDir() / "tenarec.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(standIn, 0);
    ASSERT_EQ(flock(standIn, LOCK_EX), 0);
    ASSERT_EQ(write(standIn, "show\n", 5), 5);
  }
  begin(0);
  begin(1);
  if (standIn >= 0) {
    // Both wait for the start that holds the lock; then it ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(starts[0].waited && starts[1].waited) && !starts[0].ended && !starts[1].ended &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(starts[0].waited && starts[1].waited) << "a start did not wait";
    close(standIn);
  }
  // A start that failed leaves the other waiting for a show request that never comes.
  {
    // Looked at again now and then: a start's id comes with its first line.
    std::unique_lock<std::mutex> lock(mutex);
    while (!changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
      for (int i = 0; i < 2; ++i) {
        if (starts[i].ended && starts[i].run.status != 0 && starts[1 - i].pid > 0) return true;
      }
      return starts[0].ended && starts[1].ended;
    })) {
    }
  }
  for (Start& start : starts) {
    if (!start.ended && start.pid > 0) kill(start.pid, SIGTERM);
  }
  for (Start& start : starts) start.thread.join();

  const int holder = starts[0].addresses.empty() ? 1 : 0;
  const Start& running = starts[holder];
  const Start& shown = starts[1 - holder];
  EXPECT_EQ(shown.run.status, 0) << shown.run.errors;
  EXPECT_TRUE(shown.addresses.empty()) << "the other start opened a page of its own";
  ASSERT_EQ(running.addresses.size(), 2u) << running.run.errors;
  EXPECT_EQ(running.addresses[1], running.addresses[0]) << "the same page, shown again";
  EXPECT_EQ(running.run.status, 0) << running.run.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopProgramTwoStartsTest, ::testing::ValuesIn(kTwoStartsCases),
                         qvtest::CaseName());

// How the page stands when the close request comes.
enum class PageState {
  kNeverOpened,
  // Its tab closed, and the application has seen its event stream end.
  kTabSeenGone,
  // Its tab closes after the page's last call, but the signal comes before the application
  // sees its stream end: the question goes to a page that is going.
  kTabGoingUnseen,
};

struct UnseenCloseCase {
  const char* name;
  PageState page;
  int signal;
  const char* logged;  // how the application saw that nobody could answer
};
QV_PRINT_CASE_NAME(UnseenCloseCase)

constexpr const char* kNotConnected = "the interface is not connected";
constexpr const char* kWentAway = "the interface went away unanswered";

const UnseenCloseCase kUnseenCloseCases[] = {
    {"sigterm_without_a_browser", PageState::kNeverOpened, SIGTERM, kNotConnected},
    {"sighup_without_a_browser", PageState::kNeverOpened, SIGHUP, kNotConnected},
    {"sigterm_after_the_tab_closed", PageState::kTabGoingUnseen, SIGTERM, kWentAway},
    {"sigterm_once_the_closed_tab_is_seen_gone", PageState::kTabSeenGone, SIGTERM,
     kNotConnected},
};

class DesktopProgramUnseenCloseTest : public DesktopProgramTest,
                                      public ::testing::WithParamInterface<UnseenCloseCase> {};

// Nobody can answer the page's question: the application closes as the page's Close does,
// and ends with status 0. Each order of events is reached on purpose, not by timing.
TEST_P(DesktopProgramUnseenCloseTest, ACloseRequestWithoutAConnectedPageCloses) {
  const UnseenCloseCase& row = GetParam();
  std::string address;
  bool pageAnswered = false;
  bool pageAsked = false;
  const qvtest::ProgramRun run = RunPrintingTheAddress(address, [&](pid_t pid) {
    if (row.page != PageState::kNeverOpened) {
      EXPECT_TRUE(chromium.Start(browser, Home(), address));
      pageAnswered = WaitForLog(SystemRoot(), "Incoming XS function: OnSwfVisible");
    }
    if (row.page == PageState::kTabSeenGone) {
      chromium.Stop();
      EXPECT_TRUE(WaitForLog(SystemRoot(), "event stream 1 ended"));
    }
    // The browser held still keeps the page's connection open and answers nothing.
    if (row.page == PageState::kTabGoingUnseen) chromium.Pause();
    EXPECT_EQ(kill(pid, row.signal), 0);
    if (row.page == PageState::kTabGoingUnseen) {
      pageAsked = WaitForLog(SystemRoot(), "Outgoing XS function: requestAppCloseConditional");
      chromium.Stop();
    }
  });
  chromium.Stop();
  EXPECT_TRUE(pageAnswered || row.page == PageState::kNeverOpened) << "the page never answered";
  EXPECT_TRUE(pageAsked || row.page != PageState::kTabGoingUnseen) << "the page was not asked";
  EXPECT_FALSE(address.empty()) << run.errors;
  EXPECT_EQ(run.status, 0) << "128 + n: ended by the signal itself\n" << run.errors;
  EXPECT_NE(LogText(SystemRoot()).find(row.logged), std::string::npos) << LogText(SystemRoot());
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopProgramUnseenCloseTest,
                         ::testing::ValuesIn(kUnseenCloseCases), qvtest::CaseName());

// A page connected that does not answer the close request (as one asking whether to end
// a recording): a second signal ends the process at once, and the launcher page the
// desktop's opener got (it holds the run's token) is gone all the same.
TEST_F(DesktopProgramTest, ASecondSignalEndsAtOnceAndLeavesNoLauncherPage) {
  // The desktop's opener, standing in for the browser: it writes down what it was given.
  const fs::path openers = TempDir() / "openers";
  const fs::path opened = TempDir() / "opened.txt";
  fs::create_directories(openers);
  qvtest::WriteFileBytes(openers / "xdg-open",
                         "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(openers / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {"PATH=" + openers.string() + ":" + (path ? path : "/usr/bin:/bin")},
      {"TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR", "TENAREC_UI_BROWSER"});
  std::string launcher;
  int page = -1;
  const qvtest::ProgramRun run = qvtest::RunProgram(
      {TENAREC_DESKTOP_PROGRAM, "--diag"}, environment, TempDir() / "desktop-errors.txt",
      std::chrono::seconds(150), [&](pid_t pid, const std::string&) {
        if (!launcher.empty()) return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (launcher.empty() && std::chrono::steady_clock::now() < limit) {
          const std::string text = fs::exists(opened) ? qvtest::ReadFileBytes(opened) : "";
          if (text.find('\n') != std::string::npos) launcher = text.substr(0, text.find('\n'));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(launcher.empty()) << "the opener never got a launcher page";
        page = ConnectSilentPage(qvtest::ReadFileBytes(launcher));
        ASSERT_GE(page, 0) << "no event stream for the page";
        EXPECT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_TRUE(WaitForLog(SystemRoot(), "asking the application to close"));
        EXPECT_EQ(kill(pid, SIGTERM), 0);
      });
  if (page >= 0) close(page);
  ASSERT_FALSE(launcher.empty()) << run.errors;
  EXPECT_EQ(run.status, 128 + SIGTERM) << "ended by the second signal\n" << run.errors;
  EXPECT_FALSE(fs::exists(launcher)) << "the launcher page outlived its run";
  EXPECT_FALSE(fs::exists(fs::path(launcher).parent_path()));
}

}  // namespace
