// The editor on the page against the real application: the timeline's cuts and layout
// changes, undo, the keyboard, and the project's rename and save, checked in the MP4 the
// application publishes afterwards.
#include "MainUIApplication.h"

#include "tenareccore/project/QVTNProjectLoader.h"

#include <cstdio>

namespace {

// The time shown as "m:ss.mmm", in ms.
double ShownMS(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return -1;
  return std::stod(text.substr(0, colon)) * 60000.0 + std::stod(text.substr(colon + 1)) * 1000.0;
}

// The centre pixel of the published frame nearest `seconds`.
qvtest::TrackColour CentreAt(const fs::path& video, double seconds) {
  const std::map<std::string, std::string> stream = qvtest::ProbeStream(video, "v:0");
  const int width = std::stoi(stream.at("width"));
  const int height = std::stoi(stream.at("height"));
  const std::vector<uint8_t> rgb = qvtest::DecodeFrameNearestRGB(video, seconds);
  const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 3;
  if (rgb.size() < at + 3) return {0, 0, 0};
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

void ExpectColour(const qvtest::TrackColour& seen, const qvtest::TrackColour& wanted,
                  const char* what) {
  EXPECT_NEAR(seen.red, wanted.red, 20) << what;
  EXPECT_NEAR(seen.green, wanted.green, 20) << what;
  EXPECT_NEAR(seen.blue, wanted.blue, 20) << what;
}

// The project starts on the presentation. A cut near the end is made with the trim buttons
// and its ends dragged outwards on the timeline; an earlier cut is made and deleted. The
// presenter is chosen from 1 s and the presentation from 2 s, which Ctrl+Z undoes; a
// picture-in-picture from 2 s is mirrored, then deleted from the list. Renamed, saved and published, the
// video is as long as the page's edited length and shows the presenter after 2 s.
TEST_F(MainUIApplicationTest, CutsLayoutsUndoAndRenameReachThePublishedVideo) {
  EXPECT_EQ(RunApplication("editor_edit", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(seen["protocolShown"], "") << "call names or message keys shown to the person";
  EXPECT_EQ(seen["messagesShown"], "false") << "the raw messages are for the diagnostic mode";

  EXPECT_EQ(seen["opening"], "Opening the project…");
  EXPECT_EQ(seen["openingAfter"], "true");
  EXPECT_EQ(seen["durationBefore"], "0:04.000");
  EXPECT_NE(seen["trimAlone"].find("“Trim from here”"), std::string::npos) << seen["trimAlone"];

  EXPECT_EQ(seen["durationWithFirstCut"], "0:03.500");
  EXPECT_EQ(seen["readoutAfterDelete"], "0:00.700 / 0:04.000");
  EXPECT_EQ(seen["durationWithCut"], "0:03.500");
  // Each end dragged 50 ms outwards, to the pixel.
  EXPECT_NEAR(ShownMS(seen["durationEndDragged"]), 3450, 15);
  EXPECT_NEAR(ShownMS(seen["durationStartDragged"]), 3400, 25);
  EXPECT_EQ(seen["readoutAtEnd"], seen["durationStartDragged"] + " / " +
                                      seen["durationStartDragged"]);

  EXPECT_EQ(seen["layoutsBeforeUndo"],
            "0:00.000 Presentation Delete | 0:01.000 Presenter Delete | "
            "0:02.000 Presentation Delete");
  EXPECT_EQ(seen["undoEnabled"], "true");
  EXPECT_EQ(seen["layoutsAfterUndo"], "0:00.000 Presentation Delete | 0:01.000 Presenter Delete");
  EXPECT_EQ(seen["undoLabel"], "Redo");
  EXPECT_EQ(seen["mirrored"], "0:02.000 Picture in picture, right Delete");
  EXPECT_EQ(seen["layoutsAfterDelete"], seen["layoutsAfterUndo"]);
  EXPECT_NEAR(std::stod(seen["scrubbedTo"]), 1500, 30) << "the playhead dragged on the axis";
  EXPECT_EQ(seen["stepped"], "0:02.000");
  EXPECT_EQ(seen["stopped"], "true");
  EXPECT_EQ(seen["playingWhileTyping"], "false");

  EXPECT_EQ(seen["renamed"], "Renamed to “Edited talk”.");
  EXPECT_EQ(seen["cutsAfterRename"], seen["cuts"]);
  EXPECT_EQ(seen["layoutsAfterRename"], seen["layoutsAfterUndo"]);
  EXPECT_TRUE(fs::exists(DocumentsDir() / "Edited talk" / "tnmanifest.xml"));
  EXPECT_FALSE(fs::exists(project->Folder()));

  const std::vector<fs::path> published = PublishedUnderBase();
  ASSERT_EQ(published.size(), 1u);
  const std::map<std::string, std::string> video = qvtest::ProbeStream(published[0], "v:0");
  ASSERT_TRUE(video.count("duration")) << published[0];
  const std::vector<double> times = qvtest::FrameTimes(published[0]);
  ASSERT_GE(times.size(), 2u);
  const double frameMS = (times.back() - times.front()) / (times.size() - 1) * 1000.0;
  EXPECT_NEAR(std::stod(video.at("duration")) * 1000.0, ShownMS(seen["duration"]), frameMS)
      << "the page's edited length";
  // After the undone change (2 s, its transition over by 3 s): the presenter chosen at 1 s.
  ExpectColour(CentreAt(published[0], 2.9), qvtest::kPresenterColour, "at 2.9 s");
}

// A project long enough for two cuts apart.
class LongProjectEditorTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.recordingMS = 10000;
  }
};

// A cut made right after another lands where the person saw the playhead: the page used to
// turn the second cut's seeks into recording time before the first cut reached it, and the
// second cut landed as much too early as the first was long.
TEST_F(LongProjectEditorTest, ACutMadeRightAfterAnotherLandsWhereThePlayheadWasShown) {
  EXPECT_EQ(RunApplication("cut_after_cut", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["cuts"],
            "cut at 0:01.000 (recording 0:01.000 – 0:04.000) Delete | "
            "cut at 0:06.000 (recording 0:09.000 – 0:09.500) Delete");
  EXPECT_EQ(seen["time"], "0:06.000") << "the playhead at the second cut";
}

// The theme's clips around an 8-second recording: an opening clip (8 s) and a closing clip
// (8 s).
class ThemeClipsEditorTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.beginBrandingMS = 8000;
    options.recordingMS = 8000;
    options.endBrandingMS = 8000;
    options.switchOvers = {{6, 0}, {1, 8000}, {6, 16000}};
  }
};

// The clips cannot be cut: a cut marked into one is made up to the recording, one marked
// within one is not made, and the page says which, with the times, where the cut was marked.
TEST_F(ThemeClipsEditorTest, ACutMarkedInAThemeClipIsClippedOrDroppedInWords) {
  EXPECT_EQ(RunApplication("cut_in_theme_clip", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  const std::string firstCut = "cut at 0:08.000 (recording 0:08.000 – 0:11.000) Delete";
  EXPECT_EQ(seen["intoOpening"],
            R"({"notice":"The theme's clips cannot be cut: the cut marked from 0:06.000 to )"
            R"(0:11.000 is made from 0:08.000 to 0:11.000, its part within the recording.",)"
            R"("cuts":")" + firstCut + R"("})");
  EXPECT_EQ(seen["withinOpening"],
            R"({"notice":"Nothing was cut: 0:02.000 – 0:06.000 lies within the opening clip, )"
            R"(which cannot be cut. Cuts go in the recording, from 0:08.000 on.",)"
            R"("cuts":")" + firstCut + R"("})");
  EXPECT_EQ(seen["intoClosing"],
            R"({"notice":"The theme's clips cannot be cut: the cut marked from 0:12.000 to )"
            R"(0:15.000 is made from 0:12.000 to 0:13.000, its part within the recording.",)"
            R"("cuts":")" + firstCut + R"(cut at 0:12.000 (recording 0:15.000 – 0:16.000) Delete"})");
}

// A driver without multisampling: a side-by-side layout brings the application's warning,
// which reads as words in small print with its "Learn more." link (a web address that opens
// in a tab of its own), never as its tags.
TEST_F(MainUIApplicationTest, TheGraphicsWarningReadsAsWordsWithAWorkingLink) {
  // A settings file must name the screen's frame rate.
  qvtest::WriteFileBytes(ResourcesDir() / "qvtn.ini", "PRESENTATION_FPS=10\nOPENGL_MSAA=off\n");
  EXPECT_EQ(RunApplication("gpu_warning", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["read"],
            "The video quality in this layout can be improved by upgrading to a better graphics "
            "card. Learn more.");
  EXPECT_EQ(seen["elements"], "small a");
  EXPECT_EQ(seen["linkText"], "Learn more.");
  EXPECT_EQ(seen["linkAddress"],
            "https://help.tenarec.invalid/en/dolvera/using/record-video-presentations.html"
            "#presentation_has_a_jagged_appearance_in_side_by_side_layout");
  EXPECT_EQ(seen["linkTarget"], "_blank");
  EXPECT_EQ(seen["linkRel"], "noopener noreferrer");
  EXPECT_EQ(seen["protocolShown"], "");
}

// A project with two of each thing a button edits, listed apart: captions (in its caption
// file), titles, lower thirds, cuts, layout changes; 20 s long.
class DoubleClickEditorTest : public MainUIApplicationTest {
 protected:
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.recordingMS = 20000;
    options.switchOvers = {{1, 0}, {0, 5000}, {4, 10000}};
    options.trims = {{15500, 600}, {18500, 600}};
  }
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    struct Text {
      int start;
      int length;
      std::vector<const char*> lines;
    };
    const auto texts = [](const std::vector<Text>& rows) {
      auto entries = std::make_unique<QVTNGenericTextEntrySet>();
      for (const Text& row : rows) {
        QVTNGenericTextEntry entry;
        entry.startTimeMS = row.start;
        entry.durationMS = row.length;
        for (const char* line : row.lines) entry.m_textStrings.push_back(QVString(line));
        entries->insert(entry);
      }
      return entries;
    };
    project->Context().GetTitleTextsManager().SetEntries(
        texts({{1000, 2000, {"FIRST"}}, {4000, 2000, {"SECOND"}}}));
    project->Context().GetLowerThirdsManager().SetEntries(
        texts({{3000, 1000, {"ONE", "SPEAKER"}}, {10000, 1000, {"TWO", "SPEAKER"}}}));
    project->Save();
    qvtest::WriteFileBytes(project->Folder() / "ClosedCaption.txt",
                           "1000\t2000\tALPHA\t1\n3000\t4000\tBRAVO\t1\n5000\t6000\tCHARLIE\t1\n");
  }
};

// What the project folder holds, in the page script's forms: "start+length text;" for the
// timed texts, "start+length;" for cuts, "time:type;" for layouts, "time:x,y,zoom;" for the
// presentation's pan-zoom keys.
std::string TextsOnDisk(const QVTNGenericTextEntrySet& entries) {
  std::string text;
  for (const auto& entry : entries) {
    text += std::to_string(entry.startTimeMS) + "+" + std::to_string(entry.durationMS);
    for (const QVString& line : entry.m_textStrings) text += " " + line.GetUTF8String();
    text += ";";
  }
  return text;
}

std::map<std::string, std::string> ProjectOnDisk(QVTNContext& context, const fs::path& folder) {
  QVTNProjectLoader loader(context);
  loader.Load();
  std::map<std::string, std::string> onDisk;
  QVTNGenericTextEntrySet titles;
  loader.ReadTitleTexts(titles);
  onDisk["titles"] = TextsOnDisk(titles);
  QVTNGenericTextEntrySet lowerThirds;
  loader.ReadLowerThirds(lowerThirds);
  onDisk["lowerThirds"] = TextsOnDisk(lowerThirds);
  QVTNTrimEntrySet trims;
  loader.ReadTrims(trims);
  for (const auto& trim : trims) {
    onDisk["cuts"] += std::to_string(trim.startTimeMS) + "+" + std::to_string(trim.durationMS) + ";";
  }
  QVTNSwitchOverEntrySet layouts;
  loader.ReadSwitchOvers(layouts);
  for (const auto& layout : layouts) {
    onDisk["layouts"] += std::to_string(layout.m_timeMs) + ":" + std::to_string(layout.m_type) + ";";
  }
  QVTNPanZoomEntrySet keys;
  loader.ReadPanZooms(QVString("prtn_pan_zooms"), keys);
  for (const auto& key : keys) {
    char text[96];
    std::snprintf(text, sizeof(text), "%d:%.2f,%.2f,%.2f;", key.time, static_cast<double>(key.x),
                  static_cast<double>(key.y), static_cast<double>(key.zoom));
    onDisk["keys"] += text;
  }
  // The caption file: start, end, text and recording apart by tabs.
  std::istringstream lines(ReadText(folder / "ClosedCaption.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 3) continue;
    onDisk["captions"] += fields[0] + "+" + std::to_string(std::stoi(fields[1]) - std::stoi(fields[0])) +
                          " " + fields[2] + ";";
  }
  return onDisk;
}

// A double click on each button that sends an edit (both clicks reach the page before the
// application answers the first) does what one click does: the page used to send both, so
// a caption added twice was listed twice, two captions, titles or lower thirds went where
// one Delete was meant (the second sent the place the next one had moved into), or the
// second failed as an internal error. Afterwards the project folder, the page's lists and
// the person's intent agree, and no entry the person did not touch is gone.
TEST_F(DoubleClickEditorTest, ADoubleClickOnAnEditButtonDoesWhatOneClickDoes) {
  m_finalScreenshot = "double-click-end";
  EXPECT_EQ(RunApplication("double_clicks", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["errorsShown"], "");
  std::map<std::string, std::string> onDisk = ProjectOnDisk(project->Context(), project->Folder());
  struct Row {
    const char* what;
    const char* intended;
    bool listed;  // whether the page's list reads the same
  };
  const Row rows[] = {
      // ALPHA deleted, DELTA added once.
      {"captions", "3000+1000 BRAVO;5000+1000 CHARLIE;8000+1000 DELTA;", true},
      // FIRST deleted, ADDED added once at the playhead (8 s) for 3 s.
      {"titles", "4000+2000 SECOND;8000+3000 ADDED;", true},
      {"lowerThirds", "10000+1000 TWO SPEAKER;", true},
      {"cuts", "18500+600;", true},
      // The presenter from 15 s; the change at 5 s deleted.
      {"layouts", "0:1;10000:4;15000:0;", true},
      // The whole picture at 2 s, where the picture is whole already: no key, none twice.
      {"keys", "", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(onDisk[row.what], row.intended) << row.what << " on disk";
    if (row.listed) {
      EXPECT_EQ(seen[row.what], row.intended) << row.what << " on the page";
    }
  }
  EXPECT_EQ(seen["captionsShown"], "BRAVO CHARLIE DELTA");
}

// Closing leaves the editor empty; deleting asks first, and only "Delete" removes the
// project's folder (a project of this desktop, which the cloud list does not hold).
TEST_F(MainUIApplicationTest, CloseEmptiesTheEditorAndDeleteAsksBeforeTheFolderGoes) {
  EXPECT_EQ(RunApplication("editor_project", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["protocolShown"], "");
  EXPECT_EQ(seen["closed"], "The project is closed.");
  EXPECT_EQ(seen["nameAfterClose"], "");
  EXPECT_EQ(seen["timelineHidden"], "true");
  EXPECT_EQ(seen["deleteDisabled"], "true");
  EXPECT_EQ(seen["asked"], "true");
  EXPECT_EQ(seen["question"], "Delete the project “" + std::string(kProjectName) +
                                  "” and everything in its folder? This cannot be undone.");
  EXPECT_EQ(seen["keptOpen"], "true");
  EXPECT_EQ(seen["deleted"], "The project is deleted.");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_FALSE(fs::exists(project->Folder()));
}

}  // namespace
