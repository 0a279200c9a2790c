// Titles and lower thirds from the page: a person types them in, changes one, publishes, and
// the published video shows each text at its times and places and nowhere else (read from
// its frames with tesseract); what the page or the application refuses reaches the page as a sentence.
#include "MainUIApplication.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Titles are shown while the beginning video is on: the project has the theme's, 8 s long, then a
// recording long enough to hold a lower third with its 2-second fade and moments with
// neither text; and it is large enough for its texts to be read back.
constexpr int kTextsBrandingMS = 8000;
constexpr int kTextsRecordingMS = 10000;

class TextsPageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    qvtest::RendererProjectOptions options;
    options.projectSize = QVUINTSize(640, 360);
    options.beginBrandingMS = kTextsBrandingMS;
    options.recordingMS = recordingMS;
    options.switchOvers = {{1, 0}};
    options.folderName = kProjectName;
    project.reset();
    project = std::make_unique<qvtest::RendererTestProject>(DocumentsDir(), AssetsDir(), options);
    project->Context().UpdateRecentProjectsList();
    ChangePreferences([this](QVTNApplicationPreferences& prefs) {
      prefs.m_publishBasePath = QVString(PublishBase().string());
    });
  }

  int recordingMS = kTextsRecordingMS;
};

// The words tesseract reads in the video's frame at `seconds`, in capitals. The frame is
// kept as the artefact `name`, and the picture read beside it: made large, the light text
// turned black on white (the texts are white over darker boxes and pictures).
std::string WordsAt(const fs::path& video, double seconds, const std::string& name) {
  const fs::path frame = fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png");
  const fs::path read = fs::path(QV_UI_ARTEFACTS_DIR) / (name + "-read.png");
  fs::create_directories(frame.parent_path());
  qvtest::RunTool("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " +
                  qvtest::ShellQuoted(video) + " -frames:v 1 " + qvtest::ShellQuoted(frame));
  qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(frame) +
                  " -vf \"scale=iw*3:ih*3:flags=lanczos,format=gray,"
                  "lutyuv=y='if(gt(val,150),0,255)'\" " + qvtest::ShellQuoted(read));
  std::string words = qvtest::ReadTextInPicture(read, "stdout --psm 11 2>/dev/null");
  for (char& c : words) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return words;
}

// Where tesseract finds `word` in the picture WordsAt kept as `name`: the centre of its box
// as fractions of the picture's width and height; {-1, -1} when it is not found.
std::pair<double, double> WordCentre(const std::string& name, const std::string& word) {
  const fs::path read = fs::path(QV_UI_ARTEFACTS_DIR) / (name + "-read.png");
  std::map<std::string, std::string> picture = qvtest::ProbeStream(read, "v:0");
  const double width = std::stod(picture["width"]);
  const double height = std::stod(picture["height"]);
  // One word a row: level, page, block, paragraph, line, word, left, top, width, height,
  // confidence, text.
  std::istringstream rows(qvtest::ReadTextInPicture(read, "stdout --psm 11 tsv 2>/dev/null"));
  std::string row;
  while (std::getline(rows, row)) {
    std::vector<std::string> cells;
    std::istringstream line(row);
    for (std::string cell; std::getline(line, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 12) continue;
    std::string text = cells[11];
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (text.find(word) == std::string::npos) continue;
    return {(std::stod(cells[6]) + std::stod(cells[8]) / 2) / width,
            (std::stod(cells[7]) + std::stod(cells[9]) / 2) / height};
  }
  return {-1, -1};
}

TEST_F(TextsPageTest, TypedTitleAndLowerThirdShowInThePublishedVideoAtTheirTimesOnly) {
  ASSERT_FALSE(qvtest::FindProgramOnPath("tesseract").empty())
      << "tesseract is missing: run scripts/install-deps.sh";
  m_finalScreenshot = "texts-2-published";
  EXPECT_EQ(RunApplication("texts_publish", true,
                           [this] { SaveScreenshot("texts-1-title-and-lower-third"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["finalErrors"], "");
  EXPECT_EQ(seen["leaked"], "");
  EXPECT_EQ(seen["finalLeaked"], "");

  // Added at the playhead for 3 s, then changed in the inspector.
  EXPECT_EQ(seen["inspectorAfterAdd"], "0.5-3.5");
  EXPECT_EQ(seen["added"], "0:00.500 – 0:03.500  HELLO");
  EXPECT_EQ(seen["changed"], "0:00.500 – 0:02.500  PLANET");
  // A lower third added at 12 s is seen from there to the project's end, 18 s, and kept
  // between its 2-second fades.
  EXPECT_EQ(seen["lowerThirds"], "0:12.000 – 0:18.000  WORLD, SPEAKER");
  // The timeline's entries as the application sent them.
  EXPECT_EQ(seen["titles"], R"([{"startMS":500,"durationMS":2000,"text":"PLANET","position":3}])");
  EXPECT_EQ(seen["lowerThirdEntries"],
            R"([{"startMS":14000,"durationMS":2000,"text":"WORLD","subTitle":"SPEAKER"}])");
  EXPECT_NE(seen["entriesChanged"], "0");
  EXPECT_EQ(seen["editsDisabled"], "true");
  EXPECT_EQ(seen["publishState"], "Published.");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const fs::path& video = published[0];
  // The title is on over the beginning video from 0.5 s to 2.5 s with no fade; the lower
  // third, over the recording, fully from 14 s to 16 s after fading in from 12 s.
  const std::string beforeBoth = WordsAt(video, 0.25, "texts-frame-0.25s");
  const std::string title = WordsAt(video, 1.5, "texts-frame-1.5s");
  const std::string afterTitle = WordsAt(video, 3.0, "texts-frame-3.0s");
  const std::string between = WordsAt(video, 9.5, "texts-frame-9.5s");
  const std::string lowerThird = WordsAt(video, 15.0, "texts-frame-15.0s");
  EXPECT_TRUE(Holds(title, "PLANET")) << title;
  // Placed at the bottom left, as chosen on the page.
  const auto [x, y] = WordCentre("texts-frame-1.5s", "PLANET");
  EXPECT_GT(x, 0.0);
  EXPECT_LT(x, 0.5) << "left";
  EXPECT_GT(y, 0.5) << "bottom";
  EXPECT_FALSE(Holds(title, "HELLO")) << title;
  EXPECT_FALSE(Holds(title, "WORLD")) << title;
  EXPECT_TRUE(Holds(lowerThird, "WORLD")) << lowerThird;
  EXPECT_TRUE(Holds(lowerThird, "SPEAKER")) << lowerThird;
  EXPECT_FALSE(Holds(lowerThird, "PLANET")) << lowerThird;
  for (const std::string& words : {beforeBoth, afterTitle, between}) {
    for (const char* word : {"PLANET", "HELLO", "WORLD", "SPEAKER"}) {
      EXPECT_FALSE(Holds(words, word)) << words;
    }
  }
}

TEST_F(TextsPageTest, RefusedTitlesAndLowerThirdsAreShownAsSentencesAndChangeNothing) {
  m_finalScreenshot = "texts-3-refusals";
  EXPECT_EQ(RunApplication("texts_refusals", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["empty"], "Type the title's text first: a title cannot be empty.");
  EXPECT_EQ(seen["pastTheEnd"],
            "A title must lie within the project, between 0:00.000 and 0:18.000.");
  EXPECT_EQ(seen["afterTheEnd"], seen["pastTheEnd"]);
  EXPECT_EQ(seen["overlap"],
            "A title cannot overlap another one: one is shown from 0:02.000 to 0:05.000.");
  EXPECT_EQ(seen["noName"],
            "Type the presenter's name first: a lower third cannot be empty.");
  // The application's own refusal: its reason in words, once, and no call name.
  EXPECT_EQ(seen["answered"], "false");
  EXPECT_TRUE(Holds(seen["coreRefusal"], "Another title starts at that time")) << seen["coreRefusal"];
  EXPECT_TRUE(Holds(seen["coreRefusal"], "A title already starts at 2.0 s.")) << seen["coreRefusal"];
  EXPECT_FALSE(Holds(seen["coreRefusal"], " | ")) << "one line: " << seen["coreRefusal"];
  EXPECT_EQ(seen["leaked"], "");
  EXPECT_EQ(seen["titlesAfterRefusals"],
            R"([{"startMS":2000,"durationMS":3000,"text":"HELLO","position":5}])");
  EXPECT_EQ(seen["titlesAfterDelete"], "[]");
  EXPECT_EQ(seen["changeDisabled"], "true");
}

// A text longer than a frame draws never reaches a frame: the page's fields stop at the
// longest text a frame draws (which the application gives), a title of that length is
// listed and drawn, and the publish with it finishes; a longer one is refused in words.
TEST_F(TextsPageTest, TextsStopAtTheLongestAFrameDrawsAndTheLongestIsPublished) {
  m_finalScreenshot = "texts-too-long";
  EXPECT_EQ(RunApplication("texts_too_long", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  // Each field stops at the limit; the title is listed whole and drawn without an error.
  const std::map<std::string, std::string> expected = {
      {"limit", "1000"},        {"titleTyped", "1000"},   {"nameTyped", "1000"},
      {"roleTyped", "1000"},    {"captionTyped", "1000"}, {"listedLength", "1000"},
      {"addedErrors", ""},      {"titleAfterRefusal", "1000"},
      {"publishState", "Published."}, {"finalErrors", ""}, {"leaked", ""},
      {"refusal",
       "This text holds 1001 characters, more than a frame can draw: a title, each line of a "
       "lower third and a caption hold at most 1000. Shorten it and try again."},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(seen[key], value) << key;
  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(Holds(WordsAt(published[0], 1.5, "texts-too-long-1.5s"), "LONG"));
}

// What a person types stays as typed: a title and a lower third with double quotes keep them
// on the page once added, after a reload of the page, after a rename of the project and after
// a restart, and in the project's file; a lower third stored with apostrophes (as double
// quotes once were stored) is listed with them throughout. The recording is long enough for
// two lower thirds with their fades.
class QuotedTextsPageTest : public TextsPageTest {
 protected:
  QuotedTextsPageTest() { recordingMS = 20000; }
};

TEST_F(QuotedTextsPageTest, TextsTypedWithDoubleQuotesKeepThemThroughReloadRenameAndReopen) {
  QVTNGenericTextEntry stored;
  stored.startTimeMS = 10000;
  stored.durationMS = 2000;
  stored.m_textStrings = {QVString("It's 'old'"), QVString("kept 'as is'")};
  auto entries = std::make_unique<QVTNGenericTextEntrySet>();
  entries->insert(stored);
  project->Context().GetLowerThirdsManager().SetEntries(std::move(entries));
  project->Save();

  m_finalScreenshot = "texts-quotes-renamed";
  EXPECT_EQ(RunApplication("texts_quotes", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const std::string titles = seen["addedTitles"];
  const std::string lowerThirds = seen["addedLowerThirds"];
  EXPECT_TRUE(Holds(titles, "  Say \"hi\"")) << titles;
  EXPECT_TRUE(Holds(lowerThirds, "  It's 'old', kept 'as is' | ")) << lowerThirds;
  EXPECT_TRUE(Holds(lowerThirds, "  Dr \"Q\", The \"best\" coder")) << lowerThirds;
  for (const char* phase : {"reloaded", "renamed"}) {
    EXPECT_EQ(seen[std::string(phase) + "Titles"], titles) << phase;
    EXPECT_EQ(seen[std::string(phase) + "LowerThirds"], lowerThirds) << phase;
  }
  const fs::path renamed = project->Folder().parent_path() / "Quoted texts";
  const std::string manifest = ReadText(renamed / "tnmanifest.xml");
  EXPECT_TRUE(Holds(manifest, "Say &quot;hi&quot;")) << manifest;

  seen.clear();
  m_finalScreenshot = "texts-quotes-reopened";
  EXPECT_EQ(RunApplication("texts_reopen", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["name"], "Quoted texts");
  EXPECT_EQ(seen["titles"], titles);
  EXPECT_EQ(seen["lowerThirds"], lowerThirds);
}

// A title's addition and change are undone and redone like the other edits: with the Undo
// button, which offers itself after the addition, and with Ctrl+Z.
TEST_F(TextsPageTest, AddingOrChangingATitleCanBeUndoneAndRedone) {
  m_finalScreenshot = "texts-undo";
  EXPECT_EQ(RunApplication("texts_undo", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["undoBefore"], "true");
  EXPECT_TRUE(Holds(seen["added"], "  HELLO")) << seen["added"];
  EXPECT_EQ(seen["undone"], " / Redo");
  EXPECT_EQ(seen["redone"], seen["added"] + " / Undo");
  EXPECT_TRUE(Holds(seen["changed"], "  PLANET")) << seen["changed"];
  EXPECT_EQ(seen["changeUndone"], seen["added"] + " / Redo");
  // The project's file holds what the page lists.
  const std::string manifest = ReadText(project->Folder() / "tnmanifest.xml");
  EXPECT_TRUE(Holds(manifest, "HELLO")) << manifest;
  EXPECT_FALSE(Holds(manifest, "PLANET")) << manifest;
}

// Texts the video does not show: lower thirds and captions are not drawn over the branding
// clips, titles not while the beginning video is off. A project of the theme's opening clip
// (8 s), a recording (8 s) and its closing clip (8 s), with a lower third kept at 1-2 s (its fades from 0 s to 4 s), a title, and captions
// at 1-2 s and 9-10 s of the recording (9-10 s and 17-18 s of the video).
class TextsBrandingPageTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.projectSize = QVUINTSize(160, 90);
    options.beginBrandingMS = 8000;
    options.recordingMS = 8000;
    options.endBrandingMS = 8000;
    options.switchOvers = {{6, 0}, {2, 8000}, {6, 16000}};
  }
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    QVTNContext& context = project->Context();
    context.GetLowerThirdsManager().Add(1000, 1000, {QVString("EARLY"), QVString("GUEST")});
    context.GetTitleTextsManager().Add(10000, 1000, {QVString("WELCOME")}, kQVTNTextPositionCenter);
    project->Save();
    qvtest::WriteFileBytes(project->Folder() / "ClosedCaption.txt",
                           "1000\t2000\tINSIDE\t1\n9000\t10000\tCLOSING\t1\n");
  }
};

TEST_F(TextsBrandingPageTest, TextsTheVideoCannotShowAreMarkedOrRefusedInWords) {
  m_finalScreenshot = "texts-branding";
  EXPECT_EQ(RunApplication("texts_branding", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["leaked"], "");
  // Kept texts the video does not show say so where they are listed.
  EXPECT_EQ(seen["storedLowerThird"],
            "0:00.000 – 0:04.000  EARLY, GUEST (not shown: over the opening or closing clip)");
  EXPECT_EQ(seen["storedTitle"], "0:10.000 – 0:11.000  WELCOME");
  EXPECT_EQ(seen["storedCaptions"],
            "0:09.000 – 0:10.000 | "
            "0:17.000 – 0:18.000 (not shown: over the opening or closing clip)");
  // New ones the video would not show, or would draw over another, are refused in words.
  EXPECT_EQ(seen["inOpeningClip"],
            "Lower thirds are not shown over the opening or closing clip: place it, with its "
            "fades, between 0:08.000 and 0:16.000.");
  EXPECT_EQ(seen["tooShort"],
            "A lower third fades in over 2 s and out over 2 s: make it longer than 4 s.");
  EXPECT_EQ(seen["inClosingClip"],
            "Captions are not shown over the closing clip: end the caption by 0:16.000.");
  EXPECT_EQ(seen["overlapping"],
            "Captions cannot overlap: one is shown from 0:09.000 to 0:10.000; choose other times.");
  EXPECT_EQ(seen["captionsAfter"], seen["storedCaptions"]);
  // One that fits is seen from the playhead to the closing clip, kept between its fades.
  EXPECT_EQ(seen["lowerThirds"],
            "0:00.000 – 0:04.000  EARLY, GUEST (not shown: over the opening or closing clip) | "
            "0:10.000 – 0:16.000  ADA, SPEAKER");
  EXPECT_EQ(seen["lowerThirdEntries"], "[[1000,1000],[12000,2000]]");
  // Titles are drawn only while the beginning video is on.
  EXPECT_NE(seen["titleWithoutClips"].find(
                "WELCOME (not shown: titles show only while the beginning video is on)"),
            std::string::npos)
      << seen["titleWithoutClips"];
}

// The branding switch ticked off and on again: an opening clip (8 s), a recording (10 s) and
// a closing clip (8 s), with a title over the recording at 10-12 s, a lower third kept at
// 13-14 s and a caption at 6-7 s of the recording (14-15 s of the video).
class TextsBrandingSwitchPageTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.projectSize = QVUINTSize(640, 360);
    options.beginBrandingMS = 8000;
    options.recordingMS = 10000;
    options.endBrandingMS = 8000;
    options.switchOvers = {{6, 0}, {1, 8000}, {6, 18000}};
  }
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    QVTNContext& context = project->Context();
    context.GetTitleTextsManager().Add(10000, 2000, {QVString("WELCOME")}, kQVTNTextPositionCenter);
    context.GetLowerThirdsManager().Add(13000, 1000, {QVString("ADA"), QVString("SPEAKER")});
    project->Save();
    qvtest::WriteFileBytes(project->Folder() / "ClosedCaption.txt", kCaptions);
    ChangePreferences([this](QVTNApplicationPreferences& prefs) {
      prefs.m_publishBasePath = QVString(PublishBase().string());
    });
  }
  static constexpr const char* kCaptions = "6000\t7000\tCAPTION\t1\n";
};

// Every text is back where it was once the clips are on again: in the page's lists, in the
// project's files and in the published video. While they are off the lower third and the
// caption keep their places on the recording and the title is marked as not shown.
TEST_F(TextsBrandingSwitchPageTest, SwitchingTheClipsOffAndOnLeavesEveryTextWhereItWas) {
  ASSERT_FALSE(qvtest::FindProgramOnPath("tesseract").empty())
      << "tesseract is missing: run scripts/install-deps.sh";
  m_finalScreenshot = "texts-branding-switch";
  EXPECT_EQ(RunApplication("texts_branding_switch", true,
                           [this] { SaveScreenshot("texts-branding-switch-on-again"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["clipsOn"], "true");
  EXPECT_EQ(seen["beforeTitles"], "0:10.000 – 0:12.000  WELCOME");
  EXPECT_EQ(seen["beforeLowerThirds"], "0:11.000 – 0:16.000  ADA, SPEAKER");
  EXPECT_EQ(seen["beforeCaptions"], "0:14.000 – 0:15.000");
  EXPECT_EQ(seen["beforeEntries"], "[[[10000,2000]],[[13000,1000]],[[6000,1000]]]");
  // Off: the lower third and the caption at the same moments of the recording, 8 s earlier
  // in the video; the title kept, and marked.
  EXPECT_EQ(seen["offTitles"],
            "0:10.000 – 0:12.000  WELCOME (not shown: titles show only while the beginning "
            "video is on)");
  EXPECT_EQ(seen["offLowerThirds"], "0:03.000 – 0:08.000  ADA, SPEAKER");
  EXPECT_EQ(seen["offCaptions"], "0:06.000 – 0:07.000");
  for (const char* what : {"Titles", "LowerThirds", "Captions", "Entries"}) {
    EXPECT_EQ(seen[std::string("on") + what], seen[std::string("before") + what]) << what;
  }

  const std::string manifest = ReadText(project->Folder() / "tnmanifest.xml");
  EXPECT_TRUE(Holds(manifest, R"(startTimeMS="10000")")) << manifest;
  EXPECT_TRUE(Holds(manifest, R"(startTimeMS="13000")")) << manifest;
  EXPECT_EQ(ReadText(project->Folder() / "ClosedCaption.txt"), kCaptions);

  EXPECT_EQ(seen["publishState"], "Published.");
  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  // Over the recording at 10-12 s, not 8 s earlier over the opening clip.
  const std::string title = WordsAt(published[0], 11.0, "texts-switch-frame-11s");
  const std::string early = WordsAt(published[0], 3.0, "texts-switch-frame-3s");
  EXPECT_TRUE(Holds(title, "WELCOME")) << title;
  EXPECT_FALSE(Holds(early, "WELCOME")) << early;
}

// The times a person sees are those of the edited video: the theme's 8-second clip, then a
// recording of which 3 s (10 s to 13 s of the timeline, 2 s into the recording) are cut out.
class TextsTimesPageTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.projectSize = QVUINTSize(640, 360);
    options.beginBrandingMS = 8000;
    options.recordingMS = 20000;
    options.trims = {{10000, 3000}};
  }
};

// A title, a lower third and a caption added at the playhead after the cut are listed at the
// playhead's time (and move with the cut when it goes), and the published video shows each
// from the time the page listed to the end it listed, within a frame (a lower third fully
// once faded in, and nothing of it outside the listed span); each is gone a frame before and
// after. What reaches the application is its own time: the timeline with the cut counted,
// for captions less the opening clip.
TEST_F(TextsTimesPageTest, EachTextIsInThePublishedVideoAtTheTimesThePageLists) {
  ASSERT_FALSE(qvtest::FindProgramOnPath("tesseract").empty())
      << "tesseract is missing: run scripts/install-deps.sh";
  m_finalScreenshot = "texts-times-2-published";
  EXPECT_EQ(RunApplication("texts_times", true,
                           [this] { SaveScreenshot("texts-times-1-entries"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["finalErrors"], "");
  EXPECT_EQ(seen["leaked"], "");
  EXPECT_EQ(seen["duration"], "0:25.000");

  // Listed, in the fields and on the lanes at the playhead's time of the edited video.
  EXPECT_EQ(seen["title"], "0:10.000 – 0:13.000  PLANET");
  EXPECT_EQ(seen["titleFields"], "10-13");
  // A lower third is listed, and given, as seen: from the start of its fade-in, 2 s, to
  // the end of its fade-out; added at the playhead, it stays 3 s between them.
  EXPECT_EQ(seen["lowerThird"], "0:15.000 – 0:22.000  WORLD, SPEAKER");
  EXPECT_EQ(seen["lowerThirdFields"], "15+7");
  EXPECT_EQ(seen["inOpeningClip"],
            "Captions are not shown over the opening clip: start the caption at 0:08.000 or later.");
  EXPECT_EQ(seen["prefilled"], "20.500");
  EXPECT_EQ(seen["captionAdded"], "Caption added at 0:20.500.");
  EXPECT_EQ(seen["caption"], "0:20.500 – 0:22.500");
  EXPECT_EQ(seen["captionFields"], "20.500|2.000|HELLO CAPTIONS");
  EXPECT_EQ(seen["lanes"],
            "PLANET (0:10.000 – 0:13.000) / WORLD (0:15.000 – 0:22.000) / "
            "HELLO CAPTIONS (0:20.500 – 0:22.500)");
  // Each list follows the cuts: without it the same entries come 3 s later.
  EXPECT_EQ(seen["withoutCut"], "13000-16000 18000-25000 23500-25500");
  EXPECT_EQ(seen["cutBack"], "10000-13000 15000-22000 20500-22500");
  // The application's times: after the cut on the timeline; a caption's from the recording.
  EXPECT_EQ(seen["titleEntries"], "[[13000,3000]]");
  EXPECT_EQ(seen["lowerThirdEntries"], "[[20000,3000]]");
  EXPECT_EQ(seen["captionEntries"], "[[15500,2000]]");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const fs::path& video = published[0];
  const std::vector<double> times = qvtest::FrameTimes(video);
  ASSERT_GE(times.size(), 2u);
  const double frame = times[1] - times[0];
  // The words of the frame nearest `seconds`: ffmpeg starts at the first frame at or after
  // the time it is given, half a frame before that frame's own.
  const auto wordsNear = [&](double seconds, const std::string& name) {
    return WordsAt(video, times[qvtest::NearestFrame(times, seconds)] - frame / 2, name);
  };
  struct Listed {
    const char* span;  // "from-to" in ms, as the page listed it
    std::vector<std::string> words;
    double fadeSeconds;  // at the start and the end of the span, in which it is faint
  };
  for (const Listed& text : {Listed{"titleSpan", {"PLANET"}, 0.0},
                             Listed{"lowerThirdSpan", {"WORLD", "SPEAKER"}, 2.0},
                             Listed{"captionSpan", {"HELLO", "CAPTIONS"}, 0.0}}) {
    const std::string span = seen[text.span];
    const size_t dash = span.find('-');
    ASSERT_NE(dash, std::string::npos) << text.span << ": " << span;
    const double from = std::stod(span.substr(0, dash)) / 1000.0;
    const double to = std::stod(span.substr(dash + 1)) / 1000.0;
    const std::string name = std::string("texts-times-") + text.span;
    const std::string first = wordsNear(from + text.fadeSeconds + frame, name + "-first");
    const std::string last = wordsNear(to - text.fadeSeconds - frame, name + "-last");
    for (const std::string& word : text.words) {
      EXPECT_TRUE(Holds(first, word)) << word << " a frame after " << from << " s and its fade: "
                                      << first;
      EXPECT_TRUE(Holds(last, word)) << word << " a frame before " << to << " s and its fade: "
                                     << last;
    }
    // Nothing of it, not even the faint start of a fade, outside the listed span.
    const std::string before = wordsNear(from - frame, name + "-before");
    const std::string after = wordsNear(to + frame, name + "-after");
    EXPECT_FALSE(Holds(before, text.words[0])) << "a frame before " << from << " s: " << before;
    EXPECT_FALSE(Holds(after, text.words[0])) << "a frame after " << to << " s: " << after;
  }
}

// The installation's look of the texts: its settings file and the theme's white beginning,
// on an HD project (the texts at their HD sizes, large enough to be read back), 8 s of theme
// then 12 s of a slide.
class TextsLookPageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    qvtest::WriteFileBytes(ResourcesDir() / "qvtn.ini", qvtest::ReadFileBytes(QV_SETTINGS_FILE));
    qvtest::RendererProjectOptions options;
    options.projectSize = QVUINTSize(1280, 720);
    options.beginBrandingMS = kTextsBrandingMS;
    options.recordingMS = 12000;
    // The slide fills the picture.
    options.sourceWidth = 1280;
    options.sourceHeight = 720;
    options.presenter = false;
    options.switchOvers = {{1, 0}};
    options.folderName = kProjectName;
    project.reset();
    project = std::make_unique<qvtest::RendererTestProject>(DocumentsDir(), AssetsDir(), options);
    // The theme's own white beginning in place of the test bench's flat clip.
    const fs::path begin = AssetsDir() / "branding" / "videos" / "hd_ws" / "plain-begin.mp4";
    fs::copy_file(fs::path(QV_BUILD_ASSETS_DIR) / "branding" / "videos" / "hd_ws" /
                      "inkdrop-white-begin.mp4",
                  begin, fs::copy_options::overwrite_existing);
    project->Context().UpdateRecentProjectsList();
    ChangePreferences([this](QVTNApplicationPreferences& prefs) {
      prefs.m_publishBasePath = QVString(PublishBase().string());
    });
  }
};

// The mean red, green and blue of a part of the video's frame at `seconds`: the part from
// `top` to `bottom` (fractions of the height from the top) across the whole width.
std::vector<int> MeanColour(const fs::path& video, double seconds, double top, double bottom) {
  const std::string raw = qvtest::RunTool(
      "ffmpeg -v error -ss " + std::to_string(seconds) + " -i " + qvtest::ShellQuoted(video) +
      " -frames:v 1 -vf \"crop=iw:ih*" + std::to_string(bottom - top) + ":0:ih*" +
      std::to_string(top) + ",scale=1:1:flags=area\" -f rawvideo -pix_fmt rgb24 -");
  if (raw.size() < 3) return {};
  return {static_cast<unsigned char>(raw[0]), static_cast<unsigned char>(raw[1]),
          static_cast<unsigned char>(raw[2])};
}

// The part of the video's frame at `seconds` from `top` to `bottom` (fractions of the
// height), kept as the artefact `name`, and what tesseract reads in it, in `language`, made
// larger in a few ways (a reading is seldom perfect, and the texts' black-bordered letters
// read best at different scales). Reading takes most of the test's time, so the part is read
// one way at a time, as long as the reader asks for another.
class PartReading {
 public:
  PartReading(const fs::path& video, double seconds, double top, double bottom,
              const std::string& name)
      : m_frame(fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png")),
        m_read(fs::path(QV_UI_ARTEFACTS_DIR) / (name + "-read.png")) {
    fs::create_directories(m_frame.parent_path());
    qvtest::RunTool("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " +
                    qvtest::ShellQuoted(video) + " -frames:v 1 -vf \"crop=iw:ih*" +
                    std::to_string(bottom - top) + ":0:ih*" + std::to_string(top) + "\" " +
                    qvtest::ShellQuoted(m_frame));
  }

  // The readings in `language` so far, one a line; the first is made when none is.
  const std::string& Readings(const std::string& language) {
    if (m_languages[language].ways == 0) ReadAnotherWay(language);
    return m_languages[language].readings;
  }

  // Adds a reading in `language` made another way; false once every way has been tried.
  bool ReadAnotherWay(const std::string& language) {
    static const char* const kFilters[] = {
        "scale=iw*2:ih*2:flags=lanczos,format=gray", "scale=iw*3:ih*3:flags=lanczos,format=gray",
        "scale=iw*3:ih*3:flags=lanczos,format=gray,gblur=sigma=1.5"};
    Language& read = m_languages[language];
    if (read.ways == std::size(kFilters)) return false;
    qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(m_frame) + " -vf \"" +
                    kFilters[read.ways] + "\" " + qvtest::ShellQuoted(m_read));
    read.readings += qvtest::ReadTextInPicture(
        m_read, "stdout -l " + language + " --psm 6 2>/dev/null") + "\n";
    ++read.ways;
    return true;
  }

 private:
  struct Language {
    size_t ways = 0;  // how many ways the part has been read in the language
    std::string readings;
  };
  fs::path m_frame;
  fs::path m_read;
  std::map<std::string, Language> m_languages;
};

// The code points of UTF-8 text (tesseract writes valid UTF-8).
std::u32string CodePoints(const std::string& text) {
  std::u32string points;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Whether the reading holds `word`, or a word of it that is `word` with at most `edits`
// letters read wrong, added or left out. Japanese and Korean may be read with spaces between
// their characters.
bool ReadsAs(const std::string& reading, const std::string& word, size_t edits) {
  if (Holds(reading, word)) return true;
  std::string joined;
  for (char c : reading) {
    if (c != ' ') joined += c;
  }
  if (Holds(joined, word)) return true;
  // Also any run of as many characters with at most `edits` of them read wrong.
  const std::u32string points = CodePoints(joined);
  const std::u32string wanted = CodePoints(word);
  for (size_t at = 0; at + wanted.size() <= points.size(); ++at) {
    size_t wrong = 0;
    for (size_t k = 0; k < wanted.size(); ++k) wrong += points[at + k] != wanted[k] ? 1 : 0;
    if (wrong <= edits) return true;
  }
  std::istringstream tokens(reading);
  for (std::string token; tokens >> token;) {
    if (EditDistance(CodePoints(token), CodePoints(word)) <= edits) return true;
  }
  return false;
}

// The words of `words` (each read in its own language: Polish, Greek, Russian, Japanese or
// Korean) that no reading of the part finds, each with at most `edits` letters read wrong.
std::string MissingWords(const fs::path& video, double seconds, double top, double bottom,
                         const std::vector<std::string>& words, const std::string& name,
                         size_t edits = 0) {
  const std::map<std::string, std::string> languageOf = {
      {"Łukasz", "pol"}, {"Żółć", "pol"}, {"Ελληνικά", "ell"}, {"Кириллица", "rus"},
      {"日本語", "jpn"}, {"한국어", "kor"}};
  PartReading part(video, seconds, top, bottom, name);
  std::string missing;
  for (const std::string& word : words) {
    const std::string& language = languageOf.at(word);
    // The thin strokes of Japanese and Korean at 26 pixels now and then read as a
    // neighbouring character (日 as 目): one of theirs may be read wrong.
    const bool eastAsian = language == "jpn" || language == "kor";
    const size_t allowed = eastAsian ? std::max<size_t>(edits, 1) : edits;
    bool found = false;
    do {
      found = ReadsAs(part.Readings(language), word, allowed);
    } while (!found && part.ReadAnotherWay(language));
    if (!found) missing += word + " (read as '" + part.Readings(language) + "') ";
  }
  return missing;
}

TEST_F(TextsLookPageTest, EveryTextIsReadableAndLeavesThePictureAroundItAlone) {
  ASSERT_FALSE(qvtest::FindProgramOnPath("tesseract").empty())
      << "tesseract is missing: run scripts/install-deps.sh";
  for (const char* language : {"pol", "ell", "rus", "jpn", "kor"}) {
    ASSERT_TRUE(Holds(qvtest::RunTool("tesseract --list-langs 2>&1"), language))
        << "tesseract's " << language << " data is missing: run scripts/install-deps.sh";
  }
  m_finalScreenshot = "texts-look-published";
  EXPECT_EQ(RunApplication("texts_look", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["leaked"], "");
  // The installation's settings file does not make a cloud client of an installation that
  // names no cloud service.
  EXPECT_EQ(seen["cloudService"],
            "No cloud service is set up for this installation: captions are made on this "
            "computer (“Make captions from the speech” above).");
  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const fs::path& video = published[0];
  fs::copy_file(video, fs::path(QV_UI_ARTEFACTS_DIR) / "texts-look.mp4",
                fs::copy_options::overwrite_existing);

  // The titles: over the theme's white from 1 s to 4 s and over the slide from 8.5 s to
  // 11.5 s, at the top centre. Over white only the border shows where a letter ends, which
  // OCR reads less surely than filled letters (now and then a letter doubled or dropped):
  // the words of three scripts must be found there with at most two letters off (white on
  // white, nothing at all is read), the whole text over the slide exactly. Japanese and
  // Korean, which the Latin fonts' pages lack, are drawn from outlines with a border around
  // every stroke.
  const std::vector<std::string> all = {"Łukasz", "Żółć", "Ελληνικά", "Кириллица", "日本語",
                                        "한국어"};
  EXPECT_EQ(MissingWords(video, 2.5, 0.05, 0.28, {"Łukasz", "Ελληνικά", "Кириллица"},
                         "texts-look-title-over-white", 2),
            "");
  EXPECT_EQ(MissingWords(video, 10.0, 0.05, 0.28, all, "texts-look-title-over-slide"), "");
  // The caption from 12 s to 13 s (4 s into the recording) on its band at the bottom; the
  // lower third fully from 15 s to 18 s on its band (below 78 % of the height), and the
  // caption shown with it from 16 s to 17 s above it: each readable.
  EXPECT_EQ(MissingWords(video, 12.5, 0.75, 0.92, all, "texts-look-caption"), "");
  EXPECT_EQ(MissingWords(video, 16.5, 0.785, 0.95, all, "texts-look-lower-third"), "");
  EXPECT_EQ(MissingWords(video, 16.5, 0.6, 0.78, {"Ελληνικά", "한국어"},
                         "texts-look-caption-over-lower-third"),
            "");

  // Above the bands the slide keeps its colours: as at 13.5 s, when no text is shown.
  const std::vector<int> plain = MeanColour(video, 13.5, 0.05, 0.7);
  ASSERT_EQ(plain.size(), 3u);
  for (double seconds : {12.5, 17.5}) {
    const std::vector<int> withText = MeanColour(video, seconds, 0.05, 0.7);
    ASSERT_EQ(withText.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(withText[c], plain[c], 6) << "colour " << c << " at " << seconds << " s";
    }
  }
}

}  // namespace
