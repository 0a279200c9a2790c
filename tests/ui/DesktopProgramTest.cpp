// The desktop program run as a person runs it: from its command line in the build tree, with
// no resources variable (it finds the build's resources as the installed program finds its
// own), its page opened in headless Chromium. SIGTERM asks the application to close, which
// the page answers, and the program ends with status 0. Without a connected page (never
// opened, or its tab closed) SIGTERM and SIGHUP close it all the same; a second signal ends
// it at once, and its launcher page (which holds the run's token) goes with it.
#include "ChromiumRun.h"
#include "NamedCases.h"
#include "ProgramRun.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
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

// How the page stands when the close request comes.
enum class PageState { kNeverOpened, kTabClosed };

struct UnseenCloseCase {
  const char* name;
  PageState page;
  int signal;
};
QV_PRINT_CASE_NAME(UnseenCloseCase)

const UnseenCloseCase kUnseenCloseCases[] = {
    {"sigterm_without_a_browser", PageState::kNeverOpened, SIGTERM},
    {"sighup_without_a_browser", PageState::kNeverOpened, SIGHUP},
    {"sigterm_after_the_tab_closed", PageState::kTabClosed, SIGTERM},
};

class DesktopProgramUnseenCloseTest : public DesktopProgramTest,
                                      public ::testing::WithParamInterface<UnseenCloseCase> {};

// Nobody can answer the page's question: the application closes as the page's Close does,
// and ends with status 0.
TEST_P(DesktopProgramUnseenCloseTest, ACloseRequestWithoutAConnectedPageCloses) {
  const UnseenCloseCase& row = GetParam();
  std::string address;
  bool pageAnswered = false;
  const qvtest::ProgramRun run = RunPrintingTheAddress(address, [&](pid_t pid) {
    if (row.page == PageState::kTabClosed) {
      EXPECT_TRUE(chromium.Start(browser, Home(), address));
      pageAnswered = WaitForLog(SystemRoot(), "Incoming XS function: OnSwfVisible");
      chromium.Stop();
    }
    EXPECT_EQ(kill(pid, row.signal), 0);
  });
  chromium.Stop();
  EXPECT_TRUE(pageAnswered || row.page != PageState::kTabClosed) << "the page never answered";
  EXPECT_FALSE(address.empty()) << run.errors;
  EXPECT_EQ(run.status, 0) << "128 + n: ended by the signal itself\n" << run.errors;
  EXPECT_NE(LogText(SystemRoot()).find("the interface is not connected"), std::string::npos);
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
