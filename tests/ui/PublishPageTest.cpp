// Publishing from the page against the real application: the options (quality, folder), the
// bar, the published video where the page says it is, the folder's button where nothing
// opens folders, the slide deck read by LibreOffice, and a cancel that empties the bar.
#include "MainUIApplication.h"

#include "QVWin32Testing.h"

#include <sys/stat.h>

#include <regex>

namespace {

// Whether `text` holds `part`.
class PublishPageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    // The desktop's opener finds no program for folders, as on a machine without a file
    // manager: it says so on its error output and ends with a failure.
    const fs::path opener = Home() / "xdg-open";
    qvtest::WriteFileBytes(opener, "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    chmod(opener.c_str(), 0755);
    QVWin32SetLauncherForTesting("xdg-open", opener.string());
  }
  void TearDown() override {
    QVWin32SetLauncherForTesting("xdg-open", "xdg-open");
    MainUIApplicationTest::TearDown();
  }
};

TEST_F(PublishPageTest, PublishesAtLowQualityWhereThePageSaysSaysTheFolderDidNotOpenAndMakesADeck) {
  fs::create_directories(Home() / "Elsewhere");
  m_finalScreenshot = "publish-deck";
  EXPECT_EQ(RunApplication("publish_options", true, [this] { SaveScreenshot("publish-published"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["leaksPublished"], "");
  EXPECT_EQ(seen["leaksDeck"], "");

  // The options: the application's own words, a tooltip, and the change taken.
  EXPECT_EQ(seen["lowLabel"], "Low");
  EXPECT_FALSE(seen["qualityTitle"].empty());
  EXPECT_NE(seen["qualityBefore"], "0") << "the project did not start at Low";
  EXPECT_EQ(seen["qualityReply"], "<string>success</string>");

  // The video is where the page said: the chosen folder, the project's folder in it.
  const fs::path video = Home() / "Elsewhere" / kProjectName / (std::string(kProjectName) + ".mp4");
  EXPECT_EQ(seen["file"], video.string());
  ASSERT_TRUE(fs::exists(video));
  EXPECT_EQ(PublishedUnderBase().size(), 0u) << "nothing went to the old folder";
  std::map<std::string, std::string> stream = qvtest::ProbeStream(video, "v:0");
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["width"], "320");
  // Low is the encoder's quality 25: the constant rate factor 28, as the encoder notes in the
  // stream (High would be 20).
  EXPECT_TRUE(Holds(qvtest::ReadFileBytes(video), "crf=28.0")) << "not published at Low";
  EXPECT_EQ(seen["percent"], "100 %");
  // How the bar moves between the application's reports is the long publish's case: this one
  // may end before a second report.
  EXPECT_EQ(seen["snapshotShown"], "320x180") << "the snapshot beside the path";

  // Nothing opens folders here: said in the application's words and the page's, path kept.
  EXPECT_TRUE(Holds(seen["errors"], "The publish folder could not be opened")) << seen["errors"];
  EXPECT_EQ(seen["openState"], "The folder did not open here: the video is at the path above.");
  EXPECT_EQ(seen["fileStillShown"], video.string());

  // The deck: in Documents, with the video's slide, as LibreOffice reads it.
  const fs::path deck = seen["deck"];
  EXPECT_EQ(seen["deckState"], "The slide deck is at:");
  EXPECT_EQ(deck.parent_path(), DocumentsDir());
  EXPECT_EQ(deck.extension(), ".pptx");
  ASSERT_TRUE(fs::exists(deck)) << deck;
  const std::string listing = qvtest::RunTool("unzip -l " + qvtest::ShellQuoted(deck));
  EXPECT_TRUE(Holds(listing, "ppt/media/")) << listing;
  const std::string slide =
      qvtest::RunTool("unzip -p " + qvtest::ShellQuoted(deck) + " ppt/slides/slide1.xml");
  EXPECT_TRUE(Holds(slide, "videoFile")) << slide;
  const fs::path office = Home() / "office";
  qvtest::RunTool("soffice -env:UserInstallation=file://" + office.string() +
                  "/profile --headless --convert-to pdf --outdir " +
                  qvtest::ShellQuoted(office) + " " + qvtest::ShellQuoted(deck));
  const fs::path pdf = office / (deck.stem().string() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::string info = qvtest::RunTool("pdfinfo " + qvtest::ShellQuoted(pdf));
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
  // The video's slide shows its first picture.
  const std::string images = qvtest::RunTool("pdfimages -list " + qvtest::ShellQuoted(pdf));
  EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 3) << images;
}

// A second project beside the test project: its copy, under another name and without the
// first one's identity, so that it opens as a project of its own.
class OtherProjectPublishPageTest : public PublishPageTest {
 protected:
  void SetUp() override {
    PublishPageTest::SetUp();
    if (HasFatalFailure()) return;
    const fs::path second = project->Folder().parent_path() / "Second talk";
    fs::copy(project->Folder(), second, fs::copy_options::recursive);
    const fs::path manifest = second / "tnmanifest.xml";
    qvtest::WriteFileBytes(manifest, std::regex_replace(qvtest::ReadFileBytes(manifest),
                                                        std::regex(" guid=\"[^\"]*\""), ""));
  }
};

// The publish result and the recognised words of one project are not shown as another's:
// once another project is open, the publish part and the speech-to-text state are empty
// again. They used to stay, naming the first project's video under the second's name.
TEST_F(OtherProjectPublishPageTest, AnotherProjectOpenedShowsNoneOfTheFirstOnesResults) {
  m_finalScreenshot = "publish-other-project";
  EXPECT_EQ(RunApplication("publish_then_other_project", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_NE(seen["secondName"], seen["firstName"]);
  EXPECT_EQ(seen["firstResultShown"], "true");
  EXPECT_FALSE(seen["firstFile"].empty());
  EXPECT_EQ(seen["firstState"], "Published.");
  EXPECT_FALSE(seen["sttSaid"].empty()) << "speech to text said how it ended";
  EXPECT_EQ(seen["secondResultShown"], "false");
  EXPECT_EQ(seen["secondFile"], "");
  EXPECT_EQ(seen["secondState"], "");
  EXPECT_EQ(seen["secondPercent"], "0 %");
  EXPECT_EQ(seen["secondSttState"], "");
  EXPECT_EQ(seen["secondSttBarShown"], "false");
  EXPECT_EQ(seen["publishEnabled"], "true");
}

// The preview covers as much of its stage after a publish, and after a slide deck made from
// it, as after opening: the screen's drawing after a publish takes the window's present
// size, not the size the window had when the preview's renderer was made.
TEST_F(PublishPageTest, ThePreviewKeepsItsSizeThroughAPublishAndADeck) {
  EXPECT_EQ(RunApplication("preview_size", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const double opened = std::stod(seen["opened"]);
  EXPECT_GT(opened, 0.2) << "the picture fills the preview";
  for (const char* after : {"published", "deck"}) {
    EXPECT_NEAR(std::stod(seen[after]), opened, 0.05) << after;
  }
}

// A project long enough to cancel while it publishes, and to publish well past the ten
// seconds before the page says a time left: a fast machine published two minutes of it in ten.
class LongPublishPageTest : public PublishPageTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.recordingMS = 600000;
  }
};

// A page reloaded during a publish shows it under way with its progress and time left, and
// its Cancel stops it; the player works afterwards. The project's captions are listed again
// without a word: the reloaded page used to add each again, refused once per caption while
// the publish ran.
TEST_F(LongPublishPageTest, APageReloadedDuringAPublishFollowsAndCancelsIt) {
  qvtest::WriteFileBytes(project->Folder() / "ClosedCaption.txt",
                         "1000\t3000\tFirst\t1\n5000\t7000\tSecond\t1\n9000\t11000\tThird\t1\n");
  EXPECT_EQ(RunApplication("publish_reload", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_GE(std::stod(seen["percentAfter"]), std::stod(seen["percentBefore"]));
  EXPECT_TRUE(Holds(seen["timeLeft"], "left")) << seen["timeLeft"];
  EXPECT_EQ(seen["playWhilePublishing"], "disabled");
  EXPECT_EQ(seen["played"], "yes");
  EXPECT_EQ(seen["captions"], "3");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_TRUE(PublishedUnderBase().empty()) << "a cancelled publish leaves no video";
}

// The seconds a time left says ("about 40 s left", "about 2 min left"); -1 for no time.
int SecondsSaid(const std::string& said) {
  int value = 0;
  char unit[8] = {};
  if (std::sscanf(said.c_str(), "about %d %7s left", &value, unit) != 2) return -1;
  return std::string(unit) == "min" ? value * 60 : value;
}

// A tab opened during a publish counts the time left from the publish's own start, with the
// reports made so far: it says it at once, as the first tab says it then. It used to count
// from its own load, saying nothing at first and then a time of its own.
TEST_F(LongPublishPageTest, ASecondTabDuringAPublishSaysTheTimeLeftAsTheFirst) {
  EXPECT_EQ(RunWithSecondTab("publish_tab_first", "publish_tab_second"), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["secondError"], "");
  const int second = SecondsSaid(seen["secondTimeLeft"]);
  const int first = SecondsSaid(seen["firstTimeLeftThen"]);
  ASSERT_GE(second, 0) << "said at once: '" << seen["secondTimeLeft"] << "'";
  ASSERT_GE(first, 0) << seen["firstTimeLeftThen"];
  // Minutes are said rounded up: the two may then differ by one.
  const int allowed = std::max({10, first / 4, first >= 60 || second >= 60 ? 60 : 0});
  EXPECT_LE(std::abs(second - first), allowed)
      << "second tab: " << seen["secondTimeLeft"] << ", first: " << seen["firstTimeLeftThen"];
  EXPECT_TRUE(PublishedUnderBase().empty()) << "the second tab cancelled the publish";
}

// While a publish runs the page offers nothing the application refuses then: publishing
// again, renaming or closing the project, a new recording, opening another project. Close
// asks first, saying that the publish would be cancelled; kept running, it goes on. They
// used to be pressable (refused in words at the foot of the page), and Close ended the
// publish without a question.
TEST_F(LongPublishPageTest, DuringAPublishThePageHoldsBackWhatItWouldEndAndCloseAsks) {
  m_finalScreenshot = "publish-held-cancelled";
  EXPECT_EQ(RunApplication("publish_holds", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["offeredDuring"], "");
  EXPECT_EQ(seen["asked"],
            "A publish is running. Closing the application cancels it, and no video is written.");
  EXPECT_EQ(seen["answers"], "Cancel it and close | Keep it running");
  EXPECT_EQ(seen["stateAfterQuestion"], "Publishing…");
  EXPECT_EQ(seen["offeredAfter"],
            "publish-local project-rename project-close new-project open-project open-path "
            "browse-project recent");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_TRUE(PublishedUnderBase().empty()) << "a cancelled publish leaves no video";
}

TEST_F(LongPublishPageTest, ACancelledPublishEmptiesTheBar) {
  m_finalScreenshot = "publish-cancelled";
  EXPECT_EQ(RunApplication("publish_cancel", true, [this] { SaveScreenshot("publish-running"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_TRUE(Holds(seen["timeLeft"], "left")) << seen["timeLeft"];
  EXPECT_EQ(seen["movedBetweenReports"], "true") << "the bar moved only with the reports";
  EXPECT_GT(std::stoi(seen["barValues"]), 3) << seen["values"];
  EXPECT_EQ(seen["progressAfter"], "0");
  EXPECT_EQ(seen["percentAfter"], "0 %");
  EXPECT_EQ(seen["timeLeftAfter"], "");
  EXPECT_EQ(seen["resultHidden"], "true");
  EXPECT_EQ(seen["publishEnabled"], "true");
  EXPECT_EQ(seen["leaks"], "");
  EXPECT_TRUE(PublishedFiles().empty()) << "a cancelled publish leaves no video";
}

// A project long enough to publish while a second tab opens, short enough to publish whole.
class SecondTabPublishPageTest : public PublishPageTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.recordingMS = 60000;
  }
};

// A page asks the application to draw on the screen again whenever it learns that a publish
// ended; a tab that learns late of an earlier publish's end asks while the next one runs.
// That is refused in words, and the publish under way goes on to write its whole video: it
// used to end some 15 s later with a graphics error and no file.
TEST_F(SecondTabPublishPageTest, ALateEndOfAnEarlierPublishLeavesThePublishUnderWayWhole) {
  m_finalScreenshot = "publish-late-end";
  EXPECT_EQ(RunWithSecondTab("publish_late_first", "publish_late_second"), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["secondError"], "");
  EXPECT_EQ(seen["lateEndAnswered"], "false");
  EXPECT_EQ(seen["lateEndSaid"],
            "Publish is in progress. The project cannot be changed, closed or replaced until the "
            "publish ends or is cancelled.");
  EXPECT_EQ(seen["laterErrors"], seen["lateEndSaid"]) << "nothing more went wrong";
  const fs::path video = seen["publishedFile"];
  ASSERT_EQ(PublishedUnderBase(), std::vector<fs::path>{video});
  EXPECT_EQ(qvtest::ProbeStream(video, "v:0")["codec_name"], "h264");
  EXPECT_NEAR(std::stod(qvtest::ProbeStream(video, "v:0")["duration"]), 60.0, 0.5);
}

// A message loop that ends while a publish runs (a quit that skips the windows' destroy)
// takes the publish down before the controller it reads from goes: the run ends, nothing
// is read after it was freed.
TEST_F(LongPublishPageTest, ALoopEndedDuringAPublishEndsThePublishFirst) {
  RunApplication("publish_quit", false, [] { PostQuitMessage(0); });
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["publishing"], "true");
  EXPECT_TRUE(PublishedFiles().empty()) << "the publish did not end";
}

}  // namespace
