// The captions panel against the real application: captions made from a recorded talk's
// speech by the local speech-to-text engine, corrected on the page and saved as a SubRip
// file read back here; a caption added by hand, after the refusals a person meets, shows in
// the published video at its time, read from the frames with tesseract.
#include "MainUIApplication.h"

#include <regex>

namespace {

// The talk espeak-ng speaks into the project's recording; the engine knows these words.
constexpr const char* kTalk = "Welcome to the talk. Thank you for listening.";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One cue of a SubRip file: its number, its times in ms and its text lines joined by "\n".
struct Cue {
  int number = 0;
  long startMS = 0;
  long endMS = 0;
  std::string text;
};

// A strict reader of SubRip text: blocks apart by blank lines, each a number, a line
// "HH:MM:SS,mmm --> HH:MM:SS,mmm" and at least one line of text. A block of another shape
// fails the test.
std::vector<Cue> ParseSubRip(const std::string& bytes) {
  static const std::regex kTimes(
      R"(^(\d{2}):(\d{2}):(\d{2}),(\d{3}) --> (\d{2}):(\d{2}):(\d{2}),(\d{3})$)");
  std::vector<Cue> cues;
  std::istringstream in(bytes);
  std::vector<std::string> block;
  const auto flush = [&]() {
    if (block.empty()) return;
    Cue cue;
    std::smatch times;
    if (block.size() < 3 || block[0].find_first_not_of("0123456789") != std::string::npos ||
        !std::regex_match(block[1], times, kTimes)) {
      ADD_FAILURE() << "not a SubRip cue: " << block[0] << " / "
                    << (block.size() > 1 ? block[1] : "");
      block.clear();
      return;
    }
    cue.number = std::stoi(block[0]);
    const auto ms = [&](int first) {
      return ((std::stol(times[first]) * 60 + std::stol(times[first + 1])) * 60 +
              std::stol(times[first + 2])) * 1000 + std::stol(times[first + 3]);
    };
    cue.startMS = ms(1);
    cue.endMS = ms(5);
    for (size_t i = 2; i < block.size(); ++i) cue.text += (i > 2 ? "\n" : "") + block[i];
    cues.push_back(cue);
    block.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
    } else {
      block.push_back(line);
    }
  }
  flush();
  return cues;
}

class CaptionsPageTest : public MainUIApplicationTest {
 protected:
  // The recording's sound becomes the spoken talk, as long as the recording; its script
  // lies beside the project folder.
  void SpeakTheTalkIntoTheRecording() {
    std::ofstream(project->Folder().parent_path() / "talk script.txt") << kTalk << "\n";
    const fs::path spoken = Home() / "talk.wav";
    const std::string speak = "espeak-ng -v en-us -s 140 -w " + qvtest::ShellQuoted(spoken) +
                              " '" + kTalk + "'";
    ASSERT_EQ(0, std::system(speak.c_str())) << speak;
    qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(spoken) +
                    " -ar 44100 -ac 2 -af apad -t " + std::to_string(kRecordingMS / 1000.0) +
                    " -c:a pcm_s16le " + qvtest::ShellQuoted(Recording() / "SubAudioData.wav"));
  }

  fs::path Recording() const { return project->Folder() / "mt" / "presentation_video1"; }
  fs::path SubRipFile() const {
    return PublishBase() / kProjectName / (std::string(kProjectName) + ".srt");
  }

  // The text tesseract reads in the published video's frame at `seconds`, enlarged so the
  // caption's letters are big enough for it.
  std::string TextInFrameAt(const fs::path& video, double seconds, const std::string& name) {
    const fs::path picture = fs::path(QV_UI_ARTEFACTS_DIR) / (name + ".png");
    fs::create_directories(picture.parent_path());
    qvtest::RunTool("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " +
                    qvtest::ShellQuoted(video) + " -frames:v 1 -vf scale=iw*2:-1 " +
                    qvtest::ShellQuoted(picture));
    return qvtest::ReadTextInPicture(picture, "- 2>/dev/null");
  }
};

// A talk without speech: the run goes through and makes no caption, and the page says so
// instead of telling that captions were made.
TEST_F(CaptionsPageTest, SpeechToTextOnATalkWithoutSpeechSaysItMadeNoCaptions) {
  qvtest::RunTool("ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t " +
                  std::to_string(kRecordingMS / 1000.0) + " -c:a pcm_s16le " +
                  qvtest::ShellQuoted(Recording() / "SubAudioData.wav"));
  EXPECT_EQ(RunApplication("captions_silent", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["ended"], "No speech was heard in the recordings, so no captions were made.");
  EXPECT_EQ(seen["errors"], "");
}

// Speech to text shows its progress and makes captions of the talk's words; the first
// caption corrected on the page reaches the SubRip file in the publish folder, whose cues
// are numbered from 1 with times that increase.
TEST_F(CaptionsPageTest, CaptionsFromTheSpeechAreCorrectedAndSavedAsSubRip) {
  SpeakTheTalkIntoTheRecording();
  m_finalScreenshot = "captions-stt-saved";
  EXPECT_EQ(RunApplication("captions_stt", true,
                           [this]() { SaveScreenshot("captions-stt-recognised"); }),
            kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_NE(seen["progress"].find("Recognising the speech"), std::string::npos);
  EXPECT_EQ(seen["refusedDuringRun"], "true") << "captions stay unchanged while the run works";
  for (const char* word : {"welcome", "talk", "thank", "listening"}) {
    EXPECT_NE(Lower(seen["recognised"]).find(word), std::string::npos)
        << word << " in: " << seen["recognised"];
  }
  EXPECT_EQ(seen["scriptDialog"], "Choose the talk's script | Text Files (*.txt)");
  EXPECT_EQ(seen["scriptPath"], (project->Folder().parent_path() / "talk script.txt").string());
  EXPECT_EQ(ReadText(Recording() / "script" / "Script.txt"), std::string(kTalk) + "\n")
      << "the script reached the recording";
  EXPECT_NE(seen["corrected"].find("Welcome to our corrected talk"), std::string::npos);
  EXPECT_NE(seen["stateCaptions"].find("Welcome to our corrected talk"), std::string::npos)
      << "the timeline's copy of the entries follows: " << seen["stateCaptions"];
  EXPECT_NE(seen["entriesEvents"], "0");
  EXPECT_EQ(seen["leaked"], "");

  ASSERT_TRUE(fs::exists(SubRipFile())) << SubRipFile();
  const std::vector<Cue> cues = ParseSubRip(ReadText(SubRipFile()));
  ASSERT_FALSE(cues.empty());
  EXPECT_EQ(cues[0].text, "Welcome to our corrected talk");
  long previousEnd = -1;
  for (size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(cues[i].number, static_cast<int>(i) + 1);
    EXPECT_LT(cues[i].startMS, cues[i].endMS) << "cue " << i + 1;
    EXPECT_GE(cues[i].startMS, previousEnd) << "cue " << i + 1 << " starts before the last ends";
    EXPECT_LE(cues[i].endMS, kRecordingMS) << "cue " << i + 1;
    previousEnd = cues[i].endMS;
  }
  // The correction is the project's: its caption file holds it for the next run.
  EXPECT_NE(ReadText(project->Folder() / "ClosedCaption.txt").find("Welcome to our corrected talk"),
            std::string::npos);
}

// A page reloaded after speech to text lists the captions the application holds, each once,
// with no error: it used to add every caption of the caption file again, each refused as an
// internal error, and then listed none.
TEST_F(CaptionsPageTest, APageReloadedAfterSpeechToTextListsEveryCaptionOnce) {
  SpeakTheTalkIntoTheRecording();
  EXPECT_EQ(RunApplication("captions_reload", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_GE(std::stoi(seen["countBefore"]), 2) << seen["listedBefore"];
  EXPECT_EQ(seen["errorsBefore"], "");
  EXPECT_EQ(seen["errorsAfter"], "");
  EXPECT_EQ(seen["listedAfter"], seen["listedBefore"]);
  EXPECT_EQ(seen["countAfter"], seen["countBefore"]);
}

// A caption added by hand, after refusals the page explains, is in the published frames
// while it lasts and gone after it, with captions switched on from the page; another one
// deleted before it leaves it in the project's caption file.
TEST_F(CaptionsPageTest, AHandAddedCaptionIsInThePublishedVideoAtItsTime) {
  if (qvtest::FindProgramOnPath("tesseract").empty()) {
    GTEST_SKIP() << "tesseract is missing: run scripts/install-deps.sh";
  }
  m_finalScreenshot = "captions-added-published";
  EXPECT_EQ(RunApplication("captions_publish", true), kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["noText"], "A caption needs a text.");
  EXPECT_EQ(seen["noLength"], "The length must be more than 0 seconds.");
  EXPECT_EQ(seen["startTaken"], "Another caption starts at that time; choose another start.");
  EXPECT_EQ(seen["listed"], "1.000|2.000|HELLO CAPTIONS")
      << "neither the refused ones nor the deleted one are listed";
  EXPECT_EQ(seen["leaked"], "");
  EXPECT_EQ(ReadText(project->Folder() / "ClosedCaption.txt"), "1000\t3000\tHELLO CAPTIONS\t1\n");

  const std::vector<fs::path> published = PublishedFiles();
  ASSERT_EQ(published.size(), 1u);
  const std::string during = TextInFrameAt(published[0], 2.0, "captions-frame-during");
  EXPECT_NE(during.find("HELLO"), std::string::npos) << "read: " << during;
  EXPECT_NE(during.find("CAPTIONS"), std::string::npos) << "read: " << during;
  const std::string after = TextInFrameAt(published[0], 3.6, "captions-frame-after");
  EXPECT_EQ(after.find("CAPTIONS"), std::string::npos) << "read: " << after;
}

}  // namespace
