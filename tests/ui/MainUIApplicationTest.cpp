// The interface page in headless Chromium against the real application: a desktop run of the
// main entry (no scripted movie, so the web host serves resources/ui/MainUI) whose recent
// list holds the renderer's test project. Each case opens the printed page address (its
// fragment holds the run's token) with test=<script> added to the fragment; the script
// clicks the page's real controls and reports what the page showed. While the page runs,
// every process's command line and environment is searched for the token. A case ends
// through the close protocol, or after the run's limit with a quit.
#include "shell/QVTNMainEntry.h"

#include "tenareccore/model/QVTNApplicationPreferences.h"
#include "tenareccore/model/QVTNPrefSaver.h"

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

// The value of the first attribute `name` in the XML `text`, its entities restored; "?"
// when there is none.
std::string XmlAttribute(const std::string& text, const std::string& name) {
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
    m_reportsWanted = m_betweenReports ? 2 : 1;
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
    if (test->m_reports.size() < test->m_reportsWanted) {
      test->m_reports = QVAnimationTestReportsForTesting();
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
      test->chromium.Stop();
      PostQuitMessage(1);
    }
  }

  fs::path PublishBase() const { return Home() / "Published videos"; }

  // What the page shows, kept beside the build as an artefact of the run.
  void SaveScreenshot(const std::string& name) {
    std::string error;
    EXPECT_TRUE(chromium.Screenshot(fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png"), &error))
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

 private:
  static inline MainUIApplicationTest* s_running = nullptr;
  std::string m_script;
  bool m_askToClose = false;
  std::chrono::steady_clock::time_point m_deadline;
  fs::path m_printed;
  bool m_browserStarted = false;
  bool m_timedOut = false;
  std::vector<std::string> m_reports;
  size_t m_reportsWanted = 1;
  std::function<void()> m_betweenReports;
  bool m_scanned = false;
  std::vector<std::string> m_tokenSeenIn;
};

TEST_F(MainUIApplicationTest, OpensTheRecentProjectAndShowsItsNameAsText) {
  EXPECT_EQ(RunApplication("open_recent", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["recentName"], kProjectName);
  EXPECT_EQ(seen["projectName"], kProjectName) << "shown as text, never as HTML";
}

// "Browse…" shows the application's open-project dialog on the page: a folder without a
// project is refused with the application's message and the dialog stays; a project the
// person goes into, inside a folder whose name has non-ASCII letters, quotes and spaces,
// opens at once.
TEST_F(MainUIApplicationTest, BrowseOpensAProjectInsideAUnicodeFolderAndRefusesOtherFolders) {
  fs::create_directories(DocumentsDir() / "Holiday");
  const fs::path unicode = DocumentsDir() / "Vorträge „2025“ \"Öl\" 's'";
  fs::create_directories(unicode);
  fs::copy(project->Folder(), unicode / "Talk", fs::copy_options::recursive);
  EXPECT_EQ(RunApplication("browse_project", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["title"], "Open a project");
  EXPECT_EQ(seen["okLabel"], "Open");
  EXPECT_EQ(seen["message"],
            "Error Unable to open project. This is not a valid Orvane Dolvera Video project folder");
  EXPECT_EQ(seen["openAfterRefusal"], "true");
  EXPECT_EQ(seen["openPath"], fs::weakly_canonical(unicode / "Talk").string());
  EXPECT_EQ(seen["projectName"], "Talk");
}

// The publish folder chosen in the folder dialog reaches the core: the next publish goes there.
TEST_F(MainUIApplicationTest, APublishFolderChosenInTheDialogTakesTheNextPublish) {
  const fs::path target = Home() / "Ziel „Videos“ 2";
  fs::create_directories(target);
  EXPECT_EQ(RunApplication("publish_folder", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["title"], "Publish videos to");
  EXPECT_EQ(seen["folder"], fs::weakly_canonical(target).string());
  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(fs::weakly_canonical(published[0]),
            fs::weakly_canonical(target) / kProjectName / (std::string(kProjectName) + ".mp4"));
}

// The branding icon chosen in the file dialog reaches the core: it becomes the left icon,
// switched on, in the preferences the application keeps; the right one stays off.
TEST_F(MainUIApplicationTest, ABrandingIconChosenInTheDialogReachesTheCore) {
  const fs::path icon = Home() / "Marken & „Logos“" / "Logo 1.png";
  fs::create_directories(icon.parent_path());
  qvtest::WriteFileBytes(icon, qvtest::Png32(2, {{{255, 0, 0, 255}}, {{0, 0, 255, 128}}}));
  EXPECT_EQ(RunApplication("branding_icon", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["title"], "Choose the branding icon");
  EXPECT_EQ(seen["tooltip"], "Choose the branding icon");
  EXPECT_EQ(seen["filter"], "Images (*.bmp;*.gif;*.jpeg;*.jpg;*.png)");
  EXPECT_EQ(seen["shown"], "Logo 1.png");
  // The run has ended, and with it the string dictionary a preferences load needs: the
  // saved file is read as text.
  const std::string saved =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  EXPECT_EQ(XmlAttribute(saved, "leftBrandIconON"), "true") << saved;
  EXPECT_EQ(fs::weakly_canonical(fs::path(XmlAttribute(saved, "leftBrandIcon"))),
            fs::weakly_canonical(icon));
  EXPECT_EQ(XmlAttribute(saved, "rightBrandIconON"), "false");
  EXPECT_EQ(XmlAttribute(saved, "rightBrandIcon"), "");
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

// A failed open used to free the controller under the open project's player: Play and
// Publish then read freed memory. The page shows why the folder did not open, and the
// project that was open plays and publishes.
TEST_F(MainUIApplicationTest, AFailedOpenShowsItsReasonAndTheOpenProjectStillPublishes) {
  EXPECT_EQ(RunApplication("failed_open", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_NE(seen["reason"].find("Unable to open this project. Check the path and try again."),
            std::string::npos)
      << seen["reason"];
  EXPECT_EQ(seen["projectName"], kProjectName);
  EXPECT_EQ(seen["publishState"], "Published.");
  EXPECT_EQ(PublishedFiles().size(), 1u);
}

// A trim during a publish used to free the audio the publishing thread was reading: the
// application crashed and the page stayed at its last percentage. Edits are refused with
// the reason while the publish runs, and the publish ends with the timeline it began with.
TEST_F(MainUIApplicationTest, EditsDuringAPublishAreRefusedWithTheReasonAndThePublishEnds) {
  EXPECT_EQ(RunApplication("publish_edit", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["answer"], "<string>success</string>");
  EXPECT_EQ(seen["editsDisabled"], "true") << "the page marks the refused edits";
  EXPECT_NE(seen["reasons"].find("Publish is in progress. The project cannot be changed"),
            std::string::npos)
      << seen["reasons"];
  EXPECT_EQ(seen["publishState"], "Published.");
  EXPECT_EQ(seen["duration"], seen["durationBefore"]);
  EXPECT_EQ(seen["trims"], "");
  EXPECT_EQ(seen["switchOvers"].find("presenter"), std::string::npos) << seen["switchOvers"];
  EXPECT_EQ(PublishedFiles().size(), 1u);
}

// Every other run closes through "requestAppCloseConditional"; here nothing but the page's
// close button can end the run before its limit.
TEST_F(MainUIApplicationTest, CloseButtonEndsTheRunWithZero) {
  EXPECT_EQ(RunApplication("close_button", false), kQVErrSuccess);
}

// A recording from the page alone: the refusal of a pause before 3 s shows its reason, the
// bar shows the recorded time advancing, the microphone's level and live pictures that
// change; pause, continue and end from the page make a project that plays and publishes
// an MP4 as long as what the bar showed recorded.
TEST_F(MainUIApplicationTest, RecordsPausesContinuesAndEndsFromThePageAndThePublishedLengthMatches) {
  UseSyntheticDevices();
  m_finalScreenshot = "recorded-and-published";
  EXPECT_EQ(RunApplication("record", true, [this] { SaveScreenshot("recording-bar"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["editingBefore"], "true");
  EXPECT_EQ(seen["countdown"], "3");
  EXPECT_EQ(seen["countdownText"],
            "Open the application you want to record. Recording will begin after the countdown. "
            "Shift+End or Ctrl+Alt+X to end recording; Pause or Ctrl+Alt+P to pause recording.");
  EXPECT_EQ(seen["barButtons"], "Pause Recording|End Recording") << "the tray menu's entries";
  EXPECT_EQ(seen["settingsDuringRecording"], "true");
  EXPECT_NE(seen["tooShort"].find("too short to pause"), std::string::npos) << seen["tooShort"];
  EXPECT_EQ(seen["stillRunning"], "true");
  EXPECT_LT(std::stoi(seen["timerAt"]), std::stoi(seen["timerLater"]));
  EXPECT_GT(std::stod(seen["level"]), 0.1) << "the synthetic tone's peak is about a quarter";
  EXPECT_GE(std::stoi(seen["cameraFrames"]), 1);
  EXPECT_GE(std::stoi(seen["screenFrames"]), 1);
  EXPECT_NE(seen["pausedText"].find("Recording paused at"), std::string::npos);
  EXPECT_EQ(seen["barHiddenWhenPaused"], "true");
  EXPECT_EQ(seen["barHiddenAfterEnd"], "true");
  EXPECT_EQ(seen["playing"], "true,true") << "Play pressed and disabled while playing";
  EXPECT_EQ(seen["paused"], "true,true") << "Pause pressed and disabled once paused";
  EXPECT_EQ(seen["publishState"], "Published.");

  // The choice is kept for the next start.
  const std::string preferences = ReadText(project->Context().GetPrefFile().GetPath().GetUTF8Path());
  EXPECT_NE(preferences.find("SelectedCamera=\"a synthetic camera\""), std::string::npos);
  EXPECT_NE(preferences.find("SelectedMicrophone=\"" + std::string(kSyntheticMicrophone) + "\""),
            std::string::npos);

  const std::vector<fs::path> published = PublishedUnderBase();
  ASSERT_EQ(published.size(), 1u);
  const std::map<std::string, std::string> video = qvtest::ProbeStream(published[0], "v:0");
  ASSERT_TRUE(video.count("duration")) << published[0];
  EXPECT_NEAR(std::stod(video.at("duration")) * 1000.0, std::stod(seen["recordedMS"]), 1000.0)
      << "project duration shown: " << seen["duration"];
}

// The devices chosen last are shown at the next start although the lists come after the
// preferences; a saved device that is gone is reported and not replaced by another.
TEST_F(MainUIApplicationTest, SavedDevicesAreShownAtTheNextStartAndAGoneOneIsReported) {
  UseSyntheticDevices();
  ChangePreferences([](QVTNApplicationPreferences& p) {
    p.m_selectedCamera = QVString("a camera unplugged since");
    p.m_selectedMicrophone = QVString(kSyntheticMicrophone);
  });
  m_finalScreenshot = "gone-device-reported";
  EXPECT_EQ(RunApplication("devices", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["microphone"], kSyntheticMicrophone);
  EXPECT_EQ(seen["camera"], "") << "not silently replaced";
  EXPECT_EQ(seen["notice"],
            "The camera chosen last time (a camera unplugged since) is not connected; choose "
            "another one.");
  EXPECT_EQ(seen["cameraOptions"], "None|a synthetic camera");
}

// The recording hot keys grabbed on the X display end a recording started on the page: the
// key is pressed from outside the application, with xdotool, and the page follows.
TEST_F(MainUIApplicationTest, AHotKeyPressedOnTheXDisplayEndsARecordingStartedOnThePage) {
  ASSERT_FALSE(qvtest::FindProgramOnPath("xdotool").empty())
      << "xdotool is missing: run scripts/install-deps.sh";
  qvtest::XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.Start(&error, "1280x800x24")) << error;
  qvtest::ScopedDisplayVariable variable(display.Name().c_str());
  UseSyntheticDevices();
  int pressed = -1;
  EXPECT_EQ(RunApplication("record_hotkey", true, [&pressed] {
              char program[] = "xdotool";
              char key[] = "key";
              char combination[] = "shift+End";
              char* argv[] = {program, key, combination, nullptr};
              pid_t pid = 0;
              if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) == 0) {
                waitpid(pid, &pressed, 0);
              }
            }),
            kQVErrSuccess);
  EXPECT_EQ(pressed, 0) << "xdotool key shift+End";
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["running"], "yes");
  EXPECT_EQ(seen["recordState"], "Not recording.");
  EXPECT_EQ(seen["barHidden"], "true");
  EXPECT_NE(seen["projectName"], "");
}

}  // namespace
