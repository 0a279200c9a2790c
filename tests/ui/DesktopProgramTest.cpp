// The desktop program run as a person runs it: from its command line in the build tree, with
// no resources variable (it finds the build's resources as the installed program finds its
// own), its page opened in headless Chromium. SIGTERM asks the application to close, which
// the page answers, and the program ends with status 0.
#include "ChromiumRun.h"
#include "ProgramRun.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <signal.h>

namespace {

namespace fs = std::filesystem;

// The page's address in a line the program prints with TENAREC_UI_BROWSER=none; empty when
// the line has none. The only place that knows the address's form.
std::string PageAddressIn(const std::string& line) {
  const size_t start = line.find("http://127.0.0.1:");
  return start == std::string::npos ? std::string() : line.substr(start);
}

class DesktopProgramTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    browser = qvtest::FindProgramOnPath("chromium");
    ASSERT_FALSE(browser.empty()) << "chromium is missing: run scripts/install-deps.sh";
    // Any free space passes.
    qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
  }

  fs::path browser;
  qvtest::ChromiumRun chromium;
};

TEST_F(DesktopProgramTest, OpensItsPageWithoutAResourcesVariableAndSigtermClosesThroughThePage) {
  // The test's folders, but not its resources and assets folders.
  const std::vector<std::string> environment = qvtest::ProgramEnvironment(
      TempDir(), {"TENAREC_UI_BROWSER=none"}, {"TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR"});
  std::string address;
  // A run that never ends is killed well before the case's own limit.
  const qvtest::ProgramRun run = qvtest::RunProgram(
      {TENAREC_DESKTOP_PROGRAM}, environment, TempDir() / "desktop-errors.txt",
      std::chrono::seconds(150), [&](pid_t pid, const std::string& line) {
        if (!address.empty()) return;
        address = PageAddressIn(line);
        if (address.empty()) return;
        // The page answers the close request; only then does the application end.
        EXPECT_TRUE(chromium.Start(browser, Home(), address));
        EXPECT_EQ(kill(pid, SIGTERM), 0);
      });
  chromium.Stop();

  std::string printed;
  for (const std::string& line : run.lines) printed += line + "\n";
  EXPECT_FALSE(address.empty()) << "no page address printed: " << printed << run.errors;
  EXPECT_EQ(run.status, 0) << "128 + 15: ended by the signal itself\n" << printed << run.errors;
}

}  // namespace
