// The interface page in headless Chromium against the real application: a desktop run of the
// main entry (no scripted movie, so the web host serves resources/ui/MainUI) whose recent
// list holds the renderer's test project. Each case opens the printed page address (its
// fragment holds the run's token) with test=<script> added to the fragment; the script
// clicks the page's real controls and reports what the page showed. While the page runs,
// every process's command line and environment is searched for the token. A case ends
// through the close protocol, or after the run's limit with a quit. Each page test program
// (one per panel) includes this fixture once.
#pragma once

#include "shell/QVTNMainEntry.h"

#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/model/preferences/QVTNPrefSaver.h"

#include "ChromiumRun.h"
#include "ImageBytes.h"
#include "MediaProbe.h"
#include "RendererTestProject.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "XvfbDisplay.h"

#include "QVAnimationTesting.h"
#include "QVAudioController.h"
#include "QVDShowDevices.h"
#include "QVProcessUtil.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kProjectName = "A&B<c>";
constexpr int kRecordingMS = 4000;
// The built-in microphone as the application lists it.
constexpr const char* kSyntheticMicrophone = "a synthetic microphone (built-in test signal)";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether `text` holds `part`.
inline bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The value of the first attribute `name` in the XML `text`, its entities restored; "?"
// when there is none.
inline std::string XmlAttribute(const std::string& text, const std::string& name) {
  const std::string opening = " " + name + "=\"";
  const size_t start = text.find(opening);
  if (start == std::string::npos) return "?";
  const size_t from = start + opening.size();
  std::string value = text.substr(from, text.find('"', from) - from);
  for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (size_t at = value.find(entity); at != std::string::npos;
         at = value.find(entity, at + 1)) {
      value.replace(at, entity.size(), character);
    }
  }
  return value;
}

// The /proc files (command lines, environments) of every process readable here that hold
// `secret`: what another user of the machine could read while the application runs.
std::vector<std::string> ProcessFilesHolding(const std::string& secret) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const char* part : {"cmdline", "environ"}) {
      const fs::path file = entry.path() / part;
      if (ReadText(file).find(secret) != std::string::npos) {
        found.push_back(file.string() + ": " + ReadText(entry.path() / "comm"));
      }
    }
  }
  return found;
}

class MainUIApplicationTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    browser = qvtest::FindProgramOnPath("chromium");
    ASSERT_FALSE(browser.empty()) << "chromium is missing: run scripts/install-deps.sh";
    fs::create_directories(ResourcesDir() / "ui");
    // Every page of the interface with the module the pages share.
    fs::copy(fs::path(QV_MAINUI_DIR).parent_path(), ResourcesDir() / "ui",
             fs::copy_options::recursive);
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
    AdjustProject(options);
    project = std::make_unique<qvtest::RendererTestProject>(DocumentsDir(), AssetsDir(), options);
    // The application lists what the preferences hold. Published videos go to a folder of
    // their own, so a video written into the project folder is not taken for one.
    project->Context().UpdateRecentProjectsList();
    fs::create_directories(PublishBase());
    project->Context().GetApplicationPreferences().m_publishBasePath =
        QVString(PublishBase().string());
    QVTNPrefSaver(project->Context()).Save();
  }

  // A derived fixture's changes to the test project before it is written.
  virtual void AdjustProject(qvtest::RendererProjectOptions&) {}

  // The built-in synthetic camera and microphone, the only devices listed.
  static void UseSyntheticDevices() {
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory,
                                         {QVDShowDevices::SyntheticCamera()});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone()});
  }

  // The preferences the next run starts with, changed by `change`.
  void ChangePreferences(const std::function<void(QVTNApplicationPreferences&)>& change) {
    change(project->Context().GetApplicationPreferences());
    QVTNPrefSaver(project->Context()).Save();
  }

  // The MP4 files published under the publishing folder.
  std::vector<fs::path> PublishedUnderBase() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(PublishBase())) {
      if (entry.path().extension() == ".mp4") files.push_back(entry.path());
    }
    return files;
  }

  void TearDown() override {
    chromium.Stop();
    unsetenv("TENAREC_UI_BROWSER");
    unsetenv("TENAREC_UI_TEST_SCRIPTS");
  }

  // Runs the application with the page driven by `script`. Once the script has reported,
  // a run that does not close by itself is asked to, as the system would (WM_CLOSE).
  // With `betweenReports`, the script reports twice: the action runs on the application's
  // loop once the first report is in, and what both reported is seen.
  QVErrorCodeEnum RunApplication(const std::string& script, bool askToClose,
                                 std::function<void()> betweenReports = {}) {
    m_script = script;
    m_askToClose = askToClose;
    m_betweenReports = std::move(betweenReports);
    m_reportsWanted = (m_betweenReports ? 2 : 1) + (dialogScript.empty() ? 0 : dialogReports);
    // A test may run the application more than once (a restart): each run starts afresh, and
    // the host keeps the reports of earlier runs in this process, so only this run's count.
    m_browserStarted = false;
    m_timedOut = false;
    m_scanned = false;
    m_tokenSeenIn.clear();
    m_reports.clear();
    m_dialogPage.clear();
    m_reportsRead = QVAnimationTestReportsForTesting().size();
    // A failure guard, not a timing: a run on a busy machine may take minutes; only one that
    // hangs meets this bound, ended shortly before the case's own watchdog would end the test.
    m_deadline = std::chrono::steady_clock::now() +
                 std::max(qvtest::CaseTimeout() - std::chrono::seconds(20), std::chrono::seconds(20));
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
    // A check that failed during the run printed its message into the file.
    if (HasFailure()) std::cout << "printed during the run:\n" << ReadText(m_printed) << std::flush;
    chromium.Stop();
    EXPECT_FALSE(m_timedOut) << "the run did not end within its limit";
    EXPECT_TRUE(m_browserStarted) << "no page address was printed";
    // A run the page closes itself may end before the page's report is read.
    EXPECT_TRUE(m_scanned || !m_askToClose) << "the processes were never searched for the token";
    for (const std::string& file : m_tokenSeenIn) {
      ADD_FAILURE() << "the token is readable in " << file;
    }
    // A run the page closes itself may end before its report is read.
    if (m_reports.empty() && m_askToClose) {
      ADD_FAILURE() << "no report from " << script << "; printed: " << ReadText(m_printed);
    } else {
      for (const std::string& text : m_reports) {
        for (const auto& [key, value] : qvtest::ParseReport(text)) seen[key] = value;
      }
    }
    return result;
  }

  // Runs `script`, opening the page in a second tab that runs `secondScript` once the first
  // has reported (the first script reports again at its end); the tab must open.
  QVErrorCodeEnum RunWithSecondTab(const std::string& script, const std::string& secondScript) {
    std::string error;
    bool opened = false;
    const QVErrorCodeEnum result = RunApplication(script, true, [&] {
      opened = chromium.OpenTab(PrintedPageAddress() + "&test=" + secondScript, &error);
    });
    EXPECT_TRUE(opened) << error;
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
            printed.substr(start, end - start) + "&test=" + test->m_script);
      }
    }
    if (test->m_browserStarted && !test->dialogScript.empty() && test->m_dialogPage.empty()) {
      // A modal movie's page (a dialog), printed after the main page's address: opened in a
      // second tab of the same browser, as a person's browser opens it.
      const std::string printed = ReadText(test->m_printed);
      const size_t first = printed.find("http://127.0.0.1:");
      const size_t start = printed.find("http://127.0.0.1:", first + 1);
      const size_t end = printed.find('\n', start);
      if (start != std::string::npos && end != std::string::npos) {
        const std::string address = printed.substr(start, end - start);
        test->m_dialogPage = address.substr(0, address.find('#'));
        std::string error;
        EXPECT_TRUE(test->chromium.OpenTab(address + "&test=" + test->dialogScript, &error)) << error;
      }
    }
    if (test->m_reports.size() < test->m_reportsWanted) {
      test->TakeReports();
      if (!test->m_reports.empty() && test->m_betweenReports) {
        std::function<void()> action = std::move(test->m_betweenReports);
        test->m_betweenReports = {};
        action();
      }
      const bool complete = test->m_reports.size() >= test->m_reportsWanted;
      if (complete && !test->m_finalScreenshot.empty()) {
        test->SaveScreenshot(test->m_finalScreenshot);
      }
      // The page is up: the browser and its helpers run beside the application.
      const std::string token = QVAnimationWebAddressForTesting().token;
      if (complete && !token.empty()) {
        test->m_tokenSeenIn = ProcessFilesHolding(token);
        test->m_scanned = true;
      }
      if (complete && test->m_askToClose) {
        PostMessageW(FindWindowW(u"QVTNUIWindowClass", nullptr), WM_CLOSE, 0, 0);
      }
    }
    if (!test->m_timedOut && std::chrono::steady_clock::now() > test->m_deadline) {
      test->m_timedOut = true;
      // What the page showed when the run overstayed names where it stopped.
      test->SaveScreenshot(test->m_script + "-at-limit");
      if (!test->m_dialogPage.empty()) test->SaveDialogScreenshot(test->m_script + "-dialog-at-limit");
      test->chromium.Stop();
      PostQuitMessage(1);
    }
  }

  fs::path PublishBase() const { return Home() / "Published videos"; }

  // The main page's address as the application printed it (the token in its fragment).
  std::string PrintedPageAddress() const {
    const std::string printed = ReadText(m_printed);
    const size_t start = printed.find("http://127.0.0.1:");
    const size_t end = printed.find('\n', start);
    return start == std::string::npos ? std::string() : printed.substr(start, end - start);
  }

  // The script's new reports. A report that holds only "screenshot=<name>" (harness.js's
  // screenshot) is a step of the script: the page is saved under that name and the report
  // counts for nothing else; so is one that holds only "doubleClick=<x>,<y>" (harness.js's
  // doubleClick): the mouse double-clicks there on the page. Both run on the application's
  // loop, which takes none of the page's calls meanwhile: the clicks go before any answer.
  void TakeReports() {
    const std::vector<std::string> all = QVAnimationTestReportsForTesting();
    const size_t before = m_reports.size();
    for (; m_reportsRead < all.size(); ++m_reportsRead) {
      const std::map<std::string, std::string> fields = qvtest::ParseReport(all[m_reportsRead]);
      if (fields.size() == 1 && fields.count("screenshot")) {
        SaveScreenshot(fields.at("screenshot"));
      } else if (fields.size() == 1 && fields.count("doubleClick")) {
        const std::string& at = fields.at("doubleClick");
        std::string error;
        EXPECT_TRUE(chromium.DoubleClick(std::stod(at), std::stod(at.substr(at.find(',') + 1)),
                                         &error, "/ui/MainUI/"))
            << error;
      } else {
        m_reports.push_back(all[m_reportsRead]);
      }
    }
    if (m_reports.size() > before && onReports) onReports(m_reports.size());
  }

  // What the page shows, kept beside the build as an artefact of the run.
  void SaveScreenshot(const std::string& name) {
    std::string error;
    EXPECT_TRUE(chromium.Screenshot(fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png"), &error,
                                    "/ui/MainUI/"))
        << error;
  }

  // The same for the dialog's page (its tab in the same browser).
  void SaveDialogScreenshot(const std::string& name) {
    std::string error;
    EXPECT_TRUE(chromium.Screenshot(fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png"), &error,
                                    m_dialogPage))
        << error;
  }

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
  // The screenshot taken when the script's last report is in; none when empty.
  std::string m_finalScreenshot;
  // A dialog's page: the script its tab runs (none when empty; the run then waits for its
  // report too), and what runs on the application's loop whenever more reports are in
  // (given their count).
  std::string dialogScript;
  std::function<void(size_t)> onReports;
  // How many reports the dialog's script makes (a step it reports before going on counts).
  size_t dialogReports = 1;

 private:
  static inline MainUIApplicationTest* s_running = nullptr;
  // The dialog's page address without its fragment, once its tab is opened.
  std::string m_dialogPage;
  std::string m_script;
  bool m_askToClose = false;
  std::chrono::steady_clock::time_point m_deadline;
  fs::path m_printed;
  bool m_browserStarted = false;
  bool m_timedOut = false;
  std::vector<std::string> m_reports;
  size_t m_reportsRead = 0;
  size_t m_reportsWanted = 1;
  std::function<void()> m_betweenReports;
  bool m_scanned = false;
  std::vector<std::string> m_tokenSeenIn;
};

}  // namespace
