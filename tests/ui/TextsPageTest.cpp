// Titles and lower thirds from the page: a person types them in, changes one, publishes, and
// the published video shows each text at its times and places and nowhere else (read from
// its frames with tesseract); what the page or the application refuses reaches the page as a sentence.
#include "MainUIApplication.h"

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
    options.recordingMS = kTextsRecordingMS;
    options.switchOvers = {{1, 0}};
    options.folderName = kProjectName;
    project.reset();
    project = std::make_unique<qvtest::RendererTestProject>(DocumentsDir(), AssetsDir(), options);
    project->Context().UpdateRecentProjectsList();
    ChangePreferences([this](QVTNApplicationPreferences& prefs) {
      prefs.m_publishBasePath = QVString(PublishBase().string());
    });
  }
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
  std::string words = qvtest::RunTool("tesseract " + qvtest::ShellQuoted(read) +
                                      " stdout --psm 11 2>/dev/null");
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
  std::istringstream rows(qvtest::RunTool("tesseract " + qvtest::ShellQuoted(read) +
                                          " stdout --psm 11 tsv 2>/dev/null"));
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
  EXPECT_EQ(seen["lowerThirds"], "0:12.000 – 0:15.000  WORLD, SPEAKER");
  // The timeline's entries as the application sent them.
  EXPECT_EQ(seen["titles"], R"([{"startMS":500,"durationMS":2000,"text":"PLANET","position":3}])");
  EXPECT_EQ(seen["lowerThirdEntries"],
            R"([{"startMS":12000,"durationMS":3000,"text":"WORLD","subTitle":"SPEAKER"}])");
  EXPECT_NE(seen["entriesChanged"], "0");
  EXPECT_EQ(seen["editsDisabled"], "true");
  EXPECT_EQ(seen["publishState"], "Published.");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const fs::path& video = published[0];
  // The title is on over the beginning video from 0.5 s to 2.5 s with no fade; the lower
  // third, over the recording, from 12 s to 15 s, fading in over the 2 s before.
  const std::string beforeBoth = WordsAt(video, 0.25, "texts-frame-0.25s");
  const std::string title = WordsAt(video, 1.5, "texts-frame-1.5s");
  const std::string afterTitle = WordsAt(video, 3.0, "texts-frame-3.0s");
  const std::string between = WordsAt(video, 9.5, "texts-frame-9.5s");
  const std::string lowerThird = WordsAt(video, 13.5, "texts-frame-13.5s");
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
  // The application's own refusal: its reason, once, and no call name.
  EXPECT_EQ(seen["answered"], "false");
  EXPECT_TRUE(Holds(seen["coreRefusal"], "internal error")) << seen["coreRefusal"];
  EXPECT_FALSE(Holds(seen["coreRefusal"], " | ")) << "one line: " << seen["coreRefusal"];
  EXPECT_EQ(seen["leaked"], "");
  EXPECT_EQ(seen["titlesAfterRefusals"],
            R"([{"startMS":2000,"durationMS":3000,"text":"HELLO","position":5}])");
  EXPECT_EQ(seen["titlesAfterDelete"], "[]");
  EXPECT_EQ(seen["changeDisabled"], "true");
}

}  // namespace
