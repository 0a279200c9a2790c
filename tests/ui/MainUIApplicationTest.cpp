// The application's page: opening projects, the pickers, the preview, trims, publishing,
// closing, recording and the devices.
#include "MainUIApplication.h"

#include "PipeWatchdog.h"
#include "ProgramRun.h"

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include <signal.h>

namespace {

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

// The project's caption file is read whole on the interface thread: a pipe in its place
// blocked the application for good. Now the page says why the captions are not shown and
// the project plays.
TEST_F(MainUIApplicationTest, ACaptionFileThatIsAPipeIsRefusedInWordsAndTheProjectPlays) {
  fs::remove(project->Folder() / "ClosedCaption.txt");
  qvtest::PipeWatchdog pipe(project->Folder() / "ClosedCaption.txt");
  ASSERT_TRUE(pipe.Made());
  EXPECT_EQ(RunApplication("caption_pipe", true), kQVErrSuccess);
  EXPECT_FALSE(pipe.Waited()) << "the application waited on the pipe";
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_NE(seen["reason"].find("The project's caption file (ClosedCaption.txt) is not a "
                                "regular file"),
            std::string::npos)
      << seen["reason"];
}

// A picture whose name is not UTF-8 made the dialog's state invalid JSON: the dialog never
// showed. It is listed with U+FFFD for its odd byte, and OK on it says why it cannot be used
// while the dialog stays for another choice.
TEST_F(MainUIApplicationTest, ADialogListsANameThatIsNotUTF8AndSaysWhyItCannotBeUsed) {
  const fs::path folder = Home() / "Marken";
  fs::create_directories(folder);
  const std::string png = qvtest::Png32(2, {{{255, 0, 0, 255}}, {{0, 0, 255, 128}}});
  qvtest::WriteFileBytes(folder / "Logo 1.png", png);
  qvtest::WriteFileBytes(folder / "bad\xff.png", png);
  EXPECT_EQ(RunApplication("branding_icon_names", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["listed"], "Logo 1.png|bad\uFFFD.png");
  EXPECT_NE(seen["refusal"].find("This name cannot be used: it is not valid UTF-8 text"),
            std::string::npos)
      << seen["refusal"];
  EXPECT_EQ(seen["shown"], "Logo 1.png");
}

// Paths keep their double quotes: a project renamed to a name with them, with a branding icon
// from a folder whose name has them, reopens from the recent list after a restart, with its
// icon, and stays there once (on the page and in the preferences).
TEST_F(MainUIApplicationTest, AProjectRenamedWithQuotesReopensFromTheRecentListOnceWithItsIcon) {
  const fs::path icon = Home() / "Logos \"quoted\"" / "Logo.png";
  fs::create_directories(icon.parent_path());
  qvtest::WriteFileBytes(icon, qvtest::Png32(2, {{{255, 0, 0, 255}}, {{0, 0, 255, 128}}}));
  EXPECT_EQ(RunApplication("quoted_rename", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["renamed"], "Renamed to “Talk \"2024\"”.");

  seen.clear();
  EXPECT_EQ(RunApplication("quoted_reopen", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["listed"], "Talk \"2024\"");
  EXPECT_EQ(seen["projectName"], "Talk \"2024\"");
  EXPECT_EQ(seen["listedAfterOpen"], "Talk \"2024\"") << "opening a listed project adds no copy";
  EXPECT_EQ(seen["icon"], "Logo.png");
  const std::string saved =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  size_t projects = 0;
  for (size_t at = saved.find("<Project "); at != std::string::npos;
       at = saved.find("<Project ", at + 1)) {
    ++projects;
  }
  EXPECT_EQ(projects, 1u) << saved;
  EXPECT_EQ(XmlAttribute(saved, "path"), (DocumentsDir() / "Talk \"2024\"").string());
  EXPECT_EQ(XmlAttribute(saved, "leftBrandIcon"), icon.string());
  const std::string manifest = ReadText(DocumentsDir() / "Talk \"2024\"" / "tnmanifest.xml");
  EXPECT_EQ(XmlAttribute(manifest, "leftBrandIcon"), icon.string());
}

// Every panel stands on its own in the page's main area, none inside another.
TEST_F(MainUIApplicationTest, ThePanelsStandSideBySide) {
  EXPECT_EQ(RunApplication("panels_siblings", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["nested"], "");
  EXPECT_EQ(seen["panels"],
            "start record editor texts picture project publish captions cloud settings share "
            "problems messages-panel");
}

// A refusal says its own reason, once, in the application's words: a name with a slash or a
// leading dot is refused as a name, a text file named like a picture is refused as no
// picture and kept nowhere, and a typed path with a control character is refused as a path.
TEST_F(MainUIApplicationTest, ARenameABrandingIconAndATypedPathAreRefusedInWordsOneLineEach) {
  const fs::path fake = Home() / "Logos" / "fake.png";
  fs::create_directories(fake.parent_path());
  qvtest::WriteFileBytes(fake, "this is text, not a picture\n");
  EXPECT_EQ(RunApplication("refusals_in_words", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["renamed"], "false");
  const char* const nameRefused =
      "A project name cannot be empty, cannot start with a dot (that would hide its folder) "
      "and cannot hold / or \\ or control characters. Choose another name.";
  EXPECT_EQ(seen["renameLines"], nameRefused);
  // A leading dot would make the project a hidden folder, gone from the person's view.
  EXPECT_EQ(seen["hiddenRenamed"], "false");
  EXPECT_EQ(seen["hiddenLines"], nameRefused);
  EXPECT_FALSE(fs::exists(project->Folder().parent_path() / ".hidden"));
  EXPECT_TRUE(fs::exists(project->Folder() / "tnmanifest.xml"));
  EXPECT_EQ(seen["projectName"], kProjectName);
  EXPECT_EQ(seen["iconTaken"], "false");
  EXPECT_EQ(seen["iconLines"],
            "The chosen file is not a picture the application can read. Choose a BMP, GIF, "
            "JPEG or PNG picture.");
  EXPECT_EQ(seen["iconShown"], "");
  // A typed path the project's files could not store as it is: refused in words, not kept
  // shortened to another file's.
  EXPECT_EQ(seen["pathTaken"], "false");
  EXPECT_EQ(seen["pathLines"],
            "This path cannot be used: it holds a control character or another character that "
            "the project and preferences files cannot store, so the application could not find "
            "the file or folder again. Rename the file or folder and try again.");
  const std::string saved =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  EXPECT_FALSE(Holds(saved, "fake.png")) << saved;
  EXPECT_FALSE(Holds(ReadText(project->Folder() / "tnmanifest.xml"), "fake.png"));
  EXPECT_FALSE(Holds(saved, "ctlx")) << saved;
}

// A refusal shows where the person looks: with the page scrolled to what was pressed, its
// words are in the window's view, not only in the error panel at the foot of the page; the
// newest refusal comes first, there and in the panel, and a dismissed notice leaves the
// panel whole. They used to be only the panel's last lines, below the fold.
TEST_F(MainUIApplicationTest, ARefusalShowsInViewNewestFirstUntilDismissed) {
  const fs::path fake = Home() / "Logos" / "fake.png";
  fs::create_directories(fake.parent_path());
  qvtest::WriteFileBytes(fake, "this is text, not a picture\n");
  m_finalScreenshot = "refusal-dismissed";
  EXPECT_EQ(RunApplication("refusal_in_view", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const std::string renameRefused =
      "A project name cannot be empty, cannot start with a dot (that would hide its folder) "
      "and cannot hold / or \\ or control characters. Choose another name.";
  const std::string iconRefused =
      "The chosen file is not a picture the application can read. Choose a BMP, GIF, JPEG or "
      "PNG picture.";
  EXPECT_EQ(seen["renameAnswer"], "false");
  EXPECT_EQ(seen["iconAnswer"], "false");
  EXPECT_NE(seen["scrolledTo"], "0") << "the page was scrolled to the controls";
  EXPECT_EQ(seen["renameInView"], "true");
  EXPECT_EQ(seen["iconInView"], "true");
  EXPECT_EQ(seen["notices"], iconRefused + " | " + renameRefused);
  EXPECT_EQ(seen["panel"], iconRefused + " | " + renameRefused);
  EXPECT_EQ(seen["noticesAfterDismiss"], renameRefused);
  EXPECT_EQ(seen["panelAfterDismiss"], iconRefused + " | " + renameRefused);
}

// A refused "New project" leaves the recording panel saying what holds, not "Preparing the
// recording…" as if one were on its way; it can be pressed again.
TEST_F(MainUIApplicationTest, ARefusedNewProjectSaysNothingIsBeingPrepared) {
  EXPECT_EQ(RunApplication("refused_new_project", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["ok"], "false");
  EXPECT_FALSE(seen["errors"].empty()) << "refused in words";
  EXPECT_EQ(seen["stateBefore"], "Not recording.");
  EXPECT_EQ(seen["stateAfter"], "Not recording.");
  EXPECT_EQ(seen["newProjectEnabled"], "true");
}

// Without the usage-statistics program, "Usage statistics…" says why nothing opens.
TEST_F(MainUIApplicationTest, UsageStatisticsWithoutItsProgramSayWhyNothingOpens) {
  EXPECT_EQ(RunApplication("usage_unavailable", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["answered"], "false");
  EXPECT_EQ(seen["errors"],
            "Usage statistics cannot be set here: the usage-statistics program is not installed.");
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

// A failed open left the path it was given behind as "the project": a rename then moved
// that path (a plain file, a folder that is no project, /etc/passwd through a relative
// path) and captions went into the program's working folder. With no project open, every
// call the page makes on a project is refused in words, so is every relative path, and
// nothing is moved or made; a failed open with a project open leaves that one to rename.
TEST_F(MainUIApplicationTest, WithNoProjectOpenProjectCallsAndRelativePathsAreRefusedInWords) {
  const fs::path documents = project->Folder().parent_path();
  qvtest::WriteFileBytes(documents / "dA", "a plain file\n");
  qvtest::WriteFileBytes(documents / "dB" / "notes.txt", "a folder's own file\n");
  const fs::path working = Home() / "working";
  fs::create_directories(working);
  const fs::path startedIn = fs::current_path();
  fs::current_path(working);
  const QVErrorCodeEnum result = RunApplication("no_project", true);
  fs::current_path(startedIn);
  EXPECT_EQ(result, kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];

  const std::string noProject =
      "false|No project is open, so there is nothing to change, save or publish. Open or "
      "record a project, then try again.";
  for (const char* tag : {"None", "A", "B"}) {
    for (const char* call : {"Rename", "Save", "Close", "CaptionAdd", "CaptionFile", "Title",
                             "LowerThird", "Trim", "Undo", "PublishMode", "SubRip", "Slides",
                             "AddRecording", "Branding"}) {
      EXPECT_EQ(seen[std::string(tag) + call], noProject) << tag << " " << call;
    }
  }
  // Each failed open said why.
  EXPECT_TRUE(Holds(seen["openA"], "false|Unable to open")) << seen["openA"];
  EXPECT_TRUE(Holds(seen["openB"], "false|Unable to open")) << seen["openB"];
  const std::string notAbsolute =
      "false|This path cannot be used: it does not start at the top of the file system (with "
      "/), so it would name a place inside the application's working folder. Choose the file "
      "or folder again with its full path.";
  for (const char* key : {"relativeOpen", "relativeUp", "relativePublish", "relativeProjects",
                          "relativeDiagnostics", "relativeIcon", "relativeScript",
                          "relativeBrandingVideo", "relativeBackground"}) {
    EXPECT_EQ(seen[key], notAbsolute) << key;
  }
  EXPECT_EQ(seen["projectShownBeforeOpen"], "");

  // Nothing was renamed, moved or made: not beside the failed paths, not in the working
  // folder, and the preferences keep their own folders.
  EXPECT_EQ(ReadText(documents / "dA"), "a plain file\n");
  EXPECT_EQ(ReadText(documents / "dB" / "notes.txt"), "a folder's own file\n");
  std::error_code gone;
  EXPECT_EQ(std::distance(fs::directory_iterator(documents / "dB", gone), fs::directory_iterator()),
            1);
  for (const char* name : {"renamedNone", "renamedA", "renamedB"}) {
    EXPECT_FALSE(fs::exists(documents / name)) << name;
  }
  std::string made;
  for (const auto& entry : fs::recursive_directory_iterator(working)) {
    made += entry.path().string() + " ";
  }
  EXPECT_EQ(made, "") << "made in the working folder";
  const std::string preferences =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  EXPECT_FALSE(Holds(preferences, "\"published\"")) << preferences;
  EXPECT_FALSE(Holds(preferences, "\"projects\"")) << preferences;

  // The project open before the failed open stayed open: the rename renamed it.
  EXPECT_EQ(seen["recentName"], kProjectName);
  EXPECT_TRUE(Holds(seen["openAWithProject"], "false|Unable to open")) << seen["openAWithProject"];
  EXPECT_EQ(seen["renameWithProject"], "true|");
  EXPECT_EQ(seen["projectName"], "Renamed talk");
  EXPECT_TRUE(fs::exists(documents / "Renamed talk" / "tnmanifest.xml"));
}

// After a name the application refuses, said in its words with nothing renamed, the page is
// as it was before the rename: every control takes input as before, the layout change made
// before it can still be undone, and the preview plays. The page used to take the player for
// gone as it sent the rename, and a refused one never brought it back: play, the seek bar,
// cuts, layouts, undo, texts, captions and publishing stayed greyed out until a reload.
TEST_F(MainUIApplicationTest, AfterARefusedRenameThePageIsAsBeforeAndPlays) {
  const fs::path documents = project->Folder().parent_path();
  fs::create_directories(documents / "Taken");
  m_finalScreenshot = "refused-rename-playing";
  EXPECT_EQ(RunApplication("refused_rename", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const std::string invalid =
      "false|A project name cannot be empty, cannot start with a dot (that would hide its "
      "folder) and cannot hold / or \\ or control characters. Choose another name.";
  EXPECT_EQ(seen["leadingDot"], invalid);
  EXPECT_EQ(seen["slash"], invalid);
  EXPECT_TRUE(Holds(seen["nonCharacter"], "false|This project name cannot be used"))
      << seen["nonCharacter"];
  EXPECT_EQ(seen["existing"],
            "false|Another folder with the specified name exists at the selected location. Try "
            "with a different name.");
  for (const char* key : {"nonCharacterChanged", "leadingDotChanged", "slashChanged",
                          "existingChanged"}) {
    EXPECT_EQ(seen[key], "") << key << ": what the page shows differently";
  }
  EXPECT_EQ(seen["projectName"], kProjectName);
  EXPECT_EQ(seen["undone"], "true");
  EXPECT_GT(std::stod(seen["lit"]), 0.2) << "the preview shows the picture";
  EXPECT_TRUE(fs::exists(project->Folder() / "tnmanifest.xml"));
  EXPECT_TRUE(fs::is_empty(documents / "Taken"));
}

// A project name the preferences and manifest cannot store (U+FFFE, U+FFFF) was taken: the
// folder was renamed, then every save failed writing the preferences and the project could
// not be opened again. It is refused in words before anything moves; the project saves,
// closes and opens again from the recent list under its own name.
TEST_F(MainUIApplicationTest, ANameTheProjectFilesCannotStoreIsRefusedAndTheProjectReopens) {
  const fs::path documents = project->Folder().parent_path();
  EXPECT_EQ(RunApplication("unstorable_name", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const std::string refused =
      "false|This project name cannot be used: it holds a character that the project and "
      "preferences files cannot store (such as U+FFFE or U+FFFF), so the project could not be "
      "opened again. Choose another name.";
  for (const char* key : {"nonCharacterFFFF", "nonCharacterFFFEAlone", "nonCharacterFFFE"}) {
    EXPECT_EQ(seen[key], refused) << key;
  }
  EXPECT_EQ(seen["saved"], "true");
  EXPECT_EQ(seen["closed"], "true");
  EXPECT_EQ(seen["laterErrors"], "");
  EXPECT_EQ(seen["reopenedName"], kProjectName);
  EXPECT_EQ(seen["projectName"], kProjectName);
  // The folder kept its name, none took a name holding U+FFFE or U+FFFF, and the
  // preferences still list the project.
  EXPECT_TRUE(fs::exists(project->Folder() / "tnmanifest.xml"));
  for (const auto& entry : fs::directory_iterator(documents)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(Holds(name, "\xEF\xBF\xBE") || Holds(name, "\xEF\xBF\xBF")) << name;
  }
  const std::string preferences =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  EXPECT_TRUE(Holds(preferences, "/Documents/A&amp;B&lt;c>\"")) << preferences;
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

// Closing the application while its file dialog is open used to hang the run for good: the
// host, stopping inside the dialog's loop, waited for the request that opened the dialog,
// which waited for the dialog. The run now ends.
TEST_F(MainUIApplicationTest, ClosingWhileTheFileDialogIsOpenEndsTheRun) {
  EXPECT_EQ(RunApplication("close_during_dialog", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"];
  EXPECT_EQ(seen["dialogOpen"], "true");
}

// A time the page shows ("m:ss.mmm") in ms; -1 for anything else.
int ShownMS(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return -1;
  return static_cast<int>(std::lround((std::stod(text.substr(0, colon)) * 60.0 +
                                       std::stod(text.substr(colon + 1))) * 1000.0));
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
  // The published video is as long as the project the page shows after the end, and holds
  // at least what the recording timer showed just before End was clicked (the recording runs
  // on until the click arrives, over a second on a busy 2-core machine).
  const double publishedMS = std::stod(video.at("duration")) * 1000.0;
  EXPECT_NEAR(publishedMS, ShownMS(seen["duration"]), 200.0)
      << "project duration shown: " << seen["duration"];
  EXPECT_GT(publishedMS, std::stod(seen["recordedMS"]) - 1000.0)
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

// ---- The page keeps the application's state ---------------------------------------------

// A new project begins and ends with the installed theme's clips (eight seconds each), which
// are no recorded time.
constexpr int kBrandingClipsMS = 16000;

// The recorded length a project's duration text shows (the theme's clips left out) is the
// clock's reading when End or Pause was pressed, and the little the take ran on until the
// application ended it.
void ExpectRecordedLength(const std::string& duration, int clockMS) {
  const int recorded = ShownMS(duration) - kBrandingClipsMS;
  EXPECT_GE(recorded, clockMS - 500) << "project duration shown: " << duration;
  EXPECT_LE(recorded, clockMS + 3000) << "project duration shown: " << duration;
}

class RecordingWithThemeTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    fs::copy(fs::path(QV_BUILD_ASSETS_DIR) / "branding", AssetsDir() / "branding",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    UseSyntheticDevices();
  }
};

// A reloaded page shows the project the application has open, with its length, and plays it.
TEST_F(MainUIApplicationTest, AReloadedPageShowsTheOpenProjectAndPlaysIt) {
  EXPECT_EQ(RunApplication("reload_editing", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["name"], kProjectName);
  EXPECT_EQ(seen["name"], seen["nameBefore"]);
  EXPECT_EQ(seen["duration"], seen["durationBefore"]);
  EXPECT_NE(seen["duration"], "0:00.000");
  EXPECT_EQ(seen["played"], "yes");
}

// A preview larger than the renderer draws at the page's pace (16384 x 16384 held the
// interface thread over 30 s) is refused in words as the page asks for it; the project
// still plays.
TEST_F(MainUIApplicationTest, APreviewLargerThanTheRendererDrawsIsRefusedInWords) {
  EXPECT_EQ(RunApplication("preview_too_large", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["refusals"], "3") << seen["errors"];
  EXPECT_EQ(seen["played"], "yes");
  std::cout << "each call answered in (ms): " << seen["tookMS"] << "\n";
}

// Another local user's flood of requests without any mark of the run (about 3,300 headers a
// second on fresh connections, beside 300 connections that ask for files and never read)
// made a reload lose some of the page's files (the gate closed the oldest of the unmarked
// requests waiting for a worker, the page's among them) and the page came up half-working.
// The page's files now come under the run's files root, which the gate serves first: each
// reload beside the flood gets every file, its styles, and the buttons of the first load.
TEST_F(MainUIApplicationTest, ReloadsBesideAFloodOfUnmarkedRequestsGetEveryFile) {
  std::promise<void> flooding;
  std::future<void> up = flooding.get_future();
  std::atomic<pid_t> flood{0};
  std::atomic<long> headersSent{-1};
  std::thread floodRun;
  EXPECT_EQ(RunApplication("reload_under_flood", true, [&] {
              const int port = QVAnimationWebAddressForTesting().port;
              floodRun = std::thread([&, port] {
                // Bounded in time and in headers, whatever the test does.
                qvtest::RunProgram(
                    {"/usr/bin/python3", QV_UI_TEST_SCRIPTS_DIR "/header_flood.py",
                     std::to_string(port), "240", "800000"},
                    qvtest::ProgramEnvironment(TempDir()), TempDir() / "flood-errors.txt",
                    std::chrono::seconds(300), [&](pid_t pid, const std::string& line) {
                      flood = pid;
                      if (line.rfind("flooding", 0) == 0) flooding.set_value();
                      if (line.rfind("sent ", 0) == 0) headersSent = std::atol(line.c_str() + 5);
                    });
              });
              // The page's next loads run beside it: the application answers them only after.
              EXPECT_EQ(up.wait_for(std::chrono::seconds(60)), std::future_status::ready)
                  << ReadText(TempDir() / "flood-errors.txt");
            }),
            kQVErrSuccess);
  if (flood != 0) kill(flood, SIGTERM);
  if (floodRun.joinable()) floodRun.join();
  std::cout << "the flood sent " << headersSent << " headers\n";
  EXPECT_GT(headersSent, 1000) << "the flood did not run";
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  // The first load, before the flood, has every file of the page and of the shared module.
  size_t files = 0;
  for (const fs::path& folder : {fs::path(QV_MAINUI_DIR), fs::path(QV_MAINUI_DIR) / "../shared"}) {
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  }
  const std::string first = seen["firstLoad"];
  ASSERT_NE(first.find("\"files\":" + std::to_string(files) + ","), std::string::npos)
      << files << " files: " << first;
  const std::string loads = seen["loads"];
  // Every load as the first: "[first,first,...]" with the first load's figures each time.
  std::string expected = "[" + first;
  for (int load = 1; load < 5; ++load) expected += "," + first;
  EXPECT_EQ(loads, expected + "]");
}

// A page reloaded while a recording runs shows the bar with the clock going on from where it
// was; its End makes a project of the recorded length (besides the theme's clips).
TEST_F(RecordingWithThemeTest, APageReloadedDuringARecordingShowsTheClockAndEndsIt) {
  EXPECT_EQ(RunApplication("reload_recording", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_GE(std::stoi(seen["after"]), std::stoi(seen["before"])) << "the clock went on";
  EXPECT_EQ(seen["recordState"], "Not recording.");
  EXPECT_EQ(seen["barHidden"], "true");
  ExpectRecordedLength(seen["duration"], std::stoi(seen["recorded"]));
}

// A tab opened during a new project's recording shows the project that records, with its
// length, as the first tab does: it used to show no name and no length.
TEST_F(RecordingWithThemeTest, ATabOpenedDuringARecordingShowsTheProjectAsTheFirst) {
  EXPECT_EQ(RunWithSecondTab("record_tab_first", "record_tab_second"), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["secondError"], "");
  EXPECT_NE(seen["secondName"], "");
  EXPECT_EQ(seen["secondName"], seen["firstName"]);
  EXPECT_EQ(seen["secondDuration"], seen["firstDuration"]);
  EXPECT_EQ(seen["secondName"], seen["endedName"]) << "the project that records is the one made";
}

// A second tab of the page during a recording shows the bar and the clock and ends the
// recording; the first tab says the interface is open elsewhere and acts no more.
TEST_F(RecordingWithThemeTest, ASecondTabDuringARecordingShowsTheBarAndEndsIt) {
  std::string error;
  bool opened = false;
  EXPECT_EQ(RunApplication("second_tab_first", true, [&] {
              opened = chromium.OpenTab(PrintedPageAddress() + "&test=second_tab", &error);
            }),
            kQVErrSuccess);
  ASSERT_TRUE(opened) << error;
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["secondError"], "");
  EXPECT_EQ(seen["firstRunning"], "yes");
  EXPECT_GT(std::stoi(seen["secondClockAt"]), 1000) << "the clock of the running recording";
  EXPECT_EQ(seen["secondThemes"], seen["firstThemes"]);
  EXPECT_EQ(seen["secondRecordState"], "Not recording.");
  EXPECT_EQ(seen["secondOffer"], "none") << "the running take is no interrupted recording";
  ExpectRecordedLength(seen["secondDuration"], std::stoi(seen["secondRecorded"]));
  EXPECT_EQ(seen["firstNotice"],
            "The interface is open in another tab or window, which now follows the "
            "application. Reload this page to use it here instead.");
  EXPECT_EQ(seen["firstEndDisabled"], "true");
}

// The folders under `root` whose names start with `prefix`.
std::vector<fs::path> FoldersNamed(const fs::path& root, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && entry.path().filename().string().rfind(prefix, 0) == 0) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A page reloaded during a new recording's countdown has lost the countdown that would
// start the recording: the recording is called off in words, the project open before stays
// open and plays, and the folder prepared for the new project is gone from the disk and
// from the recent list. It used to leave the application prepared, the page without a
// project and an empty folder listed that no longer opened.
TEST_F(MainUIApplicationTest, APageReloadedDuringTheCountdownCallsTheRecordingOffInWords) {
  UseSyntheticDevices();
  EXPECT_EQ(RunApplication("countdown_reload", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["said"],
            "The recording was called off: the page was reloaded or opened in another tab "
            "during its countdown. Start it again when you are ready.");
  EXPECT_EQ(seen["nameBefore"], kProjectName);
  EXPECT_EQ(seen["name"], kProjectName);
  EXPECT_EQ(seen["recent"], kProjectName);
  EXPECT_EQ(seen["countdownHidden"], "true");
  EXPECT_EQ(seen["newProjectEnabled"], "true");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["played"], "yes");
  EXPECT_EQ(FoldersNamed(Home(), "untitled"), std::vector<fs::path>{});
  const std::string saved =
      ReadText(project->Context().GetPrefFile().GetPathString().GetUTF8String());
  EXPECT_FALSE(Holds(saved, "untitled")) << saved;
}

// A second tab opened during the countdown has the recording called off the same way, and
// the first tab's countdown, ending late, starts nothing and shows no error on the second.
TEST_F(MainUIApplicationTest, ASecondTabDuringTheCountdownCallsTheRecordingOffAndALateStartIsIgnored) {
  UseSyntheticDevices();
  std::string error;
  bool opened = false;
  EXPECT_EQ(RunApplication("countdown_tab_first", true, [&] {
              opened = chromium.OpenTab(PrintedPageAddress() + "&test=countdown_tab_second",
                                        &error);
            }),
            kQVErrSuccess);
  ASSERT_TRUE(opened) << error;
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["secondError"], "");
  EXPECT_EQ(seen["secondSaid"],
            "The recording was called off: the page was reloaded or opened in another tab "
            "during its countdown. Start it again when you are ready.");
  EXPECT_EQ(seen["secondName"], kProjectName);
  EXPECT_EQ(seen["firstNotice"],
            "The interface is open in another tab or window, which now follows the "
            "application. Reload this page to use it here instead.");
  EXPECT_EQ(seen["secondErrors"], "") << "the late start: " << seen["lateStart"];
  EXPECT_EQ(seen["secondBarHidden"], "true") << "no recording runs";
  EXPECT_EQ(seen["secondNewProjectEnabled"], "true");
  EXPECT_EQ(FoldersNamed(Home(), "untitled"), std::vector<fs::path>{});
}

// The address the address bar shows (the page takes the token out of it), opened in another
// tab, is refused by the application: that tab says how to reach the interface, not that the
// application stopped, while the application's own page goes on working.
TEST_F(MainUIApplicationTest, APageWithoutTheTokenSaysHowToReachTheInterface) {
  std::string error;
  bool opened = false;
  onReports = [this](size_t count) {
    std::string failure;
    if (count == 2) {
      EXPECT_TRUE(chromium.Screenshot(fs::path(QV_UI_ARTEFACTS_DIR) / "page-without-token.png",
                                      &failure, "tab=copied"))
          << failure;
    }
  };
  EXPECT_EQ(RunApplication("page_without_token_first", true, [&] {
              const std::string address = PrintedPageAddress();
              opened = chromium.OpenTab(address.substr(0, address.find('#')) +
                                            "&tab=copied#test=page_without_token",
                                        &error);
            }),
            kQVErrSuccess);
  ASSERT_TRUE(opened) << error;
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["tokenlessError"], "");
  EXPECT_EQ(seen["tokenlessNotice"],
            "This page is not connected to the application: only the page the application "
            "opens itself may use it. To reach the interface, start Tenarec again; if it is "
            "running already, it shows its page.");
  EXPECT_EQ(seen["tokenlessTitle"], "Tenarec (not connected)");
  EXPECT_EQ(seen["tokenlessOpenDisabled"], "true");
  EXPECT_EQ(seen["firstOpened"], kProjectName);
  EXPECT_EQ(seen["firstNotice"], "");
}

// A closed project's lists and times leave the page with it.
TEST_F(MainUIApplicationTest, AClosedProjectLeavesNoListsOrTimesOnThePage) {
  EXPECT_EQ(RunApplication("close_project", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_GT(std::stoi(seen["layoutsBefore"]), 0);
  EXPECT_NE(seen["durationBefore"], "0:00.000");
  EXPECT_EQ(seen["closed"], "The project is closed.");
  EXPECT_EQ(seen["layouts"], "0");
  EXPECT_EQ(seen["cuts"], "0");
  EXPECT_EQ(seen["captions"], "0");
  EXPECT_EQ(seen["duration"], "0:00.000");
  EXPECT_EQ(seen["time"], "0:00.000");
  EXPECT_EQ(seen["name"], "");
}

// Publishing while the project plays stops the playback and publishes the whole project;
// the player works afterwards.
TEST_F(MainUIApplicationTest, PublishingWhilePlayingWritesTheWholeVideoAndPlayWorksAfter) {
  EXPECT_EQ(RunApplication("publish_while_playing", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["publishState"], "Published.");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["playedAfter"], "yes");
  const std::vector<fs::path> published = PublishedUnderBase();
  ASSERT_EQ(published.size(), 1u);
  const std::map<std::string, std::string> video = qvtest::ProbeStream(published[0], "v:0");
  ASSERT_TRUE(video.count("duration")) << published[0];
  EXPECT_NEAR(std::stod(video.at("duration")) * 1000.0, kRecordingMS, 200.0);
}

// The recording clock counts recorded time only: "paused at" names the take's length in the
// project (not the theme's opening clip), and after Continue the clock goes on from there.
TEST_F(RecordingWithThemeTest, PauseAndContinueShowTheRecordedTime) {
  EXPECT_EQ(RunApplication("pause_continue", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const int pausedAt = std::stoi(seen["pausedAtMS"]);
  EXPECT_NEAR(pausedAt, ShownMS(seen["durationWhenPaused"]) - kBrandingClipsMS, 500)
      << seen["pausedText"] << "; the first take's project: " << seen["durationWhenPaused"];
  // The clock counts time on the wall, the take the frames and sound it holds: a machine too
  // busy to keep up drops the last frames before the pause, so the take may end a little
  // before the clock's last reading, never by more than the near-check above allows.
  EXPECT_GE(pausedAt, std::stoi(seen["clockBeforePause"]) - 500);
  EXPECT_LT(pausedAt, std::stoi(seen["clockBeforePause"]) + 3000);
  std::vector<int> clocks;
  std::istringstream list(seen["clocksAfterContinue"]);
  for (std::string item; std::getline(list, item, '|');) clocks.push_back(ShownMS(item));
  ASSERT_GE(clocks.size(), 2u) << seen["clocksAfterContinue"];
  EXPECT_EQ(clocks[0], pausedAt) << "the bar starts where the pause was";
  EXPECT_GE(clocks[1], pausedAt);
  EXPECT_LT(clocks[1], pausedAt + 3000);
  ExpectRecordedLength(seen["duration"], std::stoi(seen["recorded"]));
}

}  // namespace
