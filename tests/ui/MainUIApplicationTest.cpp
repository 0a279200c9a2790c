// The interface page in headless Chromium against the real application: a desktop run of the
// main entry (no scripted movie, so the web host serves resources/ui/MainUI) whose recent
// list holds the renderer's test project. Each case opens the printed page address with
// #test=<script>; the script clicks the page's real controls and reports what the page
// showed. A case ends through the close protocol, or after the run's limit with a quit.
#include "QVTNMainEntry.h"

#include "tenareccore/QVTNPrefSaver.h"

#include "ChromiumRun.h"
#include "RendererTestProject.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVAnimationTesting.h"
#include "QVAudioController.h"
#include "QVDShowDevices.h"
#include "QVProcessUtil.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr const char* kProjectName = "A&B<c>";
constexpr int kRecordingMS = 4000;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class MainUIApplicationTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    browser = qvtest::FindProgramOnPath("chromium");
    ASSERT_FALSE(browser.empty()) << "chromium is missing: run scripts/install-deps.sh";
    fs::create_directories(ResourcesDir() / "ui");
    fs::copy(QV_MAINUI_DIR, ResourcesDir() / "ui" / "MainUI", fs::copy_options::recursive);
    setenv("TENAREC_UI_BROWSER", "none", 1);
    setenv("TENAREC_UI_TEST_SCRIPTS", QV_UI_TEST_SCRIPTS_DIR, 1);

    // Any free space passes.
    qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
    QVAudioController::ForceSilentSinkForTesting(true);

    // The presentation alone fills the picture, so the preview's centre has its colour.
    qvtest::RendererProjectOptions options;
    options.recordingMS = kRecordingMS;
    options.switchOvers = {{1, 0}};
    options.folderName = kProjectName;
    project = std::make_unique<qvtest::RendererTestProject>(DocumentsDir(), AssetsDir(), options);
    // The application lists what the preferences hold. Published videos go to a folder of
    // their own, so a video written into the project folder is not taken for one.
    project->Context().UpdateRecentProjectsList();
    fs::create_directories(PublishBase());
    project->Context().GetApplicationPreferences().m_publishBasePath =
        QVString(PublishBase().string());
    QVTNPrefSaver(project->Context()).Save();
  }

  void TearDown() override {
    chromium.Stop();
    unsetenv("TENAREC_UI_BROWSER");
    unsetenv("TENAREC_UI_TEST_SCRIPTS");
  }

  // Runs the application with the page driven by `script`. Once the script has reported,
  // a run that does not close by itself is asked to, as the system would (WM_CLOSE).
  QVErrorCodeEnum RunApplication(const std::string& script, bool askToClose) {
    m_script = script;
    m_askToClose = askToClose;
    m_deadline = std::chrono::steady_clock::now() + kRunLimit;
    // The address is printed on standard output: kept in a file the watch reads.
    m_printed = Home() / "printed.txt";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(m_printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDOUT_FILENO);
    close(file);

    // The watch's timer needs a window of this thread; the application's loop runs it.
    s_running = this;
    const HWND watch = qvtest::CreateMovieParentWindow();
    SetTimer(watch, 1, 50, &MainUIApplicationTest::Watch);
    const QVErrorCodeEnum result = QVTNMainEntry("/opt/tenarec/Tenarec", {"Tenarec"}, nullptr);
    KillTimer(watch, 1);
    DestroyWindow(watch);
    s_running = nullptr;

    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    chromium.Stop();
    EXPECT_FALSE(m_timedOut) << "the run did not end within its limit";
    EXPECT_TRUE(m_browserStarted) << "no page address was printed";
    // A run the page closes itself may end before its report is read.
    if (m_reports.empty() && m_askToClose) {
      ADD_FAILURE() << "no report from " << script << "; printed: " << ReadText(m_printed);
    } else if (!m_reports.empty()) {
      seen = qvtest::ParseReport(m_reports[0]);
    }
    return result;
  }

  // Runs from the application's loop: starts the browser once the address is printed, asks
  // the application to close once the script has reported, and ends a run that overstays.
  static void Watch(HWND, UINT, UINT_PTR, DWORD) {
    MainUIApplicationTest* test = s_running;
    if (test == nullptr) return;
    if (!test->m_browserStarted) {
      const std::string printed = ReadText(test->m_printed);
      const size_t start = printed.find("http://127.0.0.1:");
      const size_t end = printed.find('\n', start);
      if (start != std::string::npos && end != std::string::npos) {
        test->m_browserStarted = test->chromium.Start(
            test->browser, test->Home(),
            printed.substr(start, end - start) + "#test=" + test->m_script);
      }
    }
    if (test->m_reports.empty()) {
      test->m_reports = QVAnimationTestReportsForTesting();
      if (!test->m_reports.empty() && test->m_askToClose) {
        PostMessageW(FindWindowW(u"QVTNUIWindowClass", nullptr), WM_CLOSE, 0, 0);
      }
    }
    if (!test->m_timedOut && std::chrono::steady_clock::now() > test->m_deadline) {
      test->m_timedOut = true;
      test->chromium.Stop();
      PostQuitMessage(1);
    }
  }

  fs::path PublishBase() const { return Home() / "Published videos"; }

  // The MP4 files under the test's home, the project's own media aside.
  std::vector<fs::path> PublishedFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(Home())) {
      if (entry.path().extension() == ".mp4" &&
          entry.path().string().find(project->Folder().string() + "/") != 0) {
        files.push_back(entry.path());
      }
    }
    return files;
  }

  fs::path browser;
  std::unique_ptr<qvtest::RendererTestProject> project;
  qvtest::ChromiumRun chromium;
  std::map<std::string, std::string> seen;

 private:
  static inline MainUIApplicationTest* s_running = nullptr;
  std::string m_script;
  bool m_askToClose = false;
  std::chrono::steady_clock::time_point m_deadline;
  fs::path m_printed;
  bool m_browserStarted = false;
  bool m_timedOut = false;
  std::vector<std::string> m_reports;
};

TEST_F(MainUIApplicationTest, OpensTheRecentProjectAndShowsItsNameAsText) {
  EXPECT_EQ(RunApplication("open_recent", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["recentName"], kProjectName);
  EXPECT_EQ(seen["projectName"], kProjectName) << "shown as text, never as HTML";
}

// The picture at 0 ms is black (the recording fades in), so the track's colour shows only once
// the seek has reached the renderer and the graphics window has its place in the stage.
TEST_F(MainUIApplicationTest, PreviewShowsTheTrackColourAfterASeekReachesTheRenderer) {
  EXPECT_EQ(RunApplication("preview", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_NEAR(std::atoi(seen["red"].c_str()), qvtest::kPresentationColour.red, 8);
  EXPECT_NEAR(std::atoi(seen["green"].c_str()), qvtest::kPresentationColour.green, 8);
  EXPECT_NEAR(std::atoi(seen["blue"].c_str()), qvtest::kPresentationColour.blue, 8);
  EXPECT_EQ(seen["time"], "0:02.000");
}

// The trim buttons wait for the project's player: without it the application drops the
// markers.
TEST_F(MainUIApplicationTest, ATrimPairShortensTheDurationShown) {
  EXPECT_EQ(RunApplication("trim", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["before"], "0:04.000");
  EXPECT_EQ(seen["after"], "0:03.000");
}

TEST_F(MainUIApplicationTest, PublishLocalShowsOneHundredPercentAndWritesTheMP4) {
  EXPECT_EQ(RunApplication("publish", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["percent"], "100 %");
  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], PublishBase() / kProjectName / (std::string(kProjectName) + ".mp4"));
  EXPECT_GT(fs::file_size(published[0]), 0u);
}

// Every other run closes through "requestAppCloseConditional"; here nothing but the page's
// close button can end the run before its limit.
TEST_F(MainUIApplicationTest, CloseButtonEndsTheRunWithZero) {
  EXPECT_EQ(RunApplication("close_button", false), kQVErrSuccess);
}

}  // namespace
