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

// The cues of a SubRip file as python3-srt reads them, "start-end|text" each (times in ms,
// the text's lines joined by spaces); a file it cannot parse fails the test.
std::vector<std::string> CuesReadBySrt(const fs::path& file) {
  static const char* kRead =
      "import srt, sys\n"
      "for cue in srt.parse(open(sys.argv[1], encoding='utf-8').read()):\n"
      "    ms = lambda t: round(t.total_seconds() * 1000)\n"
      "    print('%d-%d|%s' % (ms(cue.start), ms(cue.end), cue.content.replace('\\n', ' ')))\n";
  std::istringstream out(qvtest::RunTool("/usr/bin/python3 -c " + qvtest::ShellQuoted(kRead) + " " +
                                         qvtest::ShellQuoted(file)));
  std::vector<std::string> cues;
  for (std::string line; std::getline(out, line);) cues.push_back(line);
  return cues;
}

// The texts of the captions a page listed (listedCaptions: "start|length|text" joined by
// " ; "), in order.
std::vector<std::string> ListedTexts(const std::string& listed) {
  std::vector<std::string> texts;
  if (listed.empty()) return texts;
  for (size_t from = 0;;) {
    const size_t to = listed.find(" ; ", from);
    const std::string entry = listed.substr(from, to == std::string::npos ? to : to - from);
    texts.push_back(entry.substr(entry.find('|', entry.find('|') + 1) + 1));
    if (to == std::string::npos) return texts;
    from = to + 3;
  }
}

// The texts of a caption file's lines ("start<TAB>end<TAB>text<TAB>recording"), in order.
std::vector<std::string> CaptionFileTexts(const fs::path& file) {
  std::vector<std::string> texts;
  std::istringstream in(ReadText(file));
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    const size_t last = line.rfind('\t');
    if (first == std::string::npos || second == std::string::npos || last <= second) continue;
    texts.push_back(line.substr(second + 1, last - second - 1));
  }
  return texts;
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

  // The recording's sound becomes silence, as long as the recording.
  void SilenceTheRecording() {
    qvtest::RunTool("ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t " +
                    std::to_string(kRecordingMS / 1000.0) + " -c:a pcm_s16le " +
                    qvtest::ShellQuoted(Recording() / "SubAudioData.wav"));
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
  SilenceTheRecording();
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
  // Without the script the engine hears one caption's words; the silence after them is no
  // caption.
  EXPECT_GE(std::stoi(seen["countBefore"]), 1) << seen["listedBefore"];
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

// The question asked before speech to text when the project has captions, and the captions
// that then remain, listed on the page, stored in the caption file, read back after a restart
// and saved as SubRip: a caption typed by hand used to be dropped from the caption file while
// the page still listed it.
TEST_F(CaptionsPageTest, ATypedCaptionKeptThroughSpeechToTextStaysAfterARestart) {
  SpeakTheTalkIntoTheRecording();
  EXPECT_EQ(RunApplication("captions_keep", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["buttons"], "Keep my captions | Replace them");
  EXPECT_EQ(seen["ended"], "Captions made from the speech.");
  const std::vector<std::string> listed = ListedTexts(seen["listed"]);
  EXPECT_EQ(CaptionFileTexts(project->Folder() / "ClosedCaption.txt"), listed)
      << "the page lists what the project stores";
  ASSERT_GE(listed.size(), 2u) << "a recognised caption joins: " << seen["listed"];
  EXPECT_EQ(listed.back(), "MY OWN CAPTION");
  EXPECT_EQ(seen["saved"], "SubRip file saved: " + SubRipFile().string());
  std::vector<std::string> cueTexts;
  for (const std::string& cue : CuesReadBySrt(SubRipFile())) {
    cueTexts.push_back(cue.substr(cue.find('|') + 1));
  }
  EXPECT_EQ(cueTexts, listed) << "every listed caption is in the SubRip file";

  const std::string listedBefore = seen["listed"];
  EXPECT_EQ(RunApplication("captions_listed", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["listed"], listedBefore) << "after a restart";
  EXPECT_EQ(seen["errors"], "");
}

TEST_F(CaptionsPageTest, ReplaceThemPutsTheCaptionsFromTheSpeechInPlaceOfTheTypedOnes) {
  SpeakTheTalkIntoTheRecording();
  EXPECT_EQ(RunApplication("captions_replace", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["buttons"], "Keep my captions | Replace them");
  EXPECT_EQ(seen["ended"], "Captions made from the speech.");
  const std::vector<std::string> stored = CaptionFileTexts(project->Folder() / "ClosedCaption.txt");
  EXPECT_EQ(ListedTexts(seen["listed"]), stored) << "the page lists what the project stores";
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "MY OWN CAPTION"), 0) << seen["listed"];
  EXPECT_NE(Lower(seen["listed"]).find("listening"), std::string::npos) << seen["listed"];
}

// The issue's road on a talk without speech: speech to text with the typed caption kept
// leaves it stored, and the SubRip file saved after holds it; with no caption the
// application says there is none to save and writes no file.
TEST_F(CaptionsPageTest, OnATalkWithoutSpeechTheKeptCaptionReachesTheSubRipFile) {
  SilenceTheRecording();
  EXPECT_EQ(RunApplication("captions_keep_silent", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["noneSaid"], "There are no captions to save.");
  EXPECT_EQ(seen["buttons"], "Keep my captions | Replace them");
  EXPECT_EQ(seen["ended"], "No speech was heard in the recordings, so no captions were made.");
  EXPECT_EQ(seen["listed"], "0.200|1.000|MY OWN CAPTION");
  EXPECT_EQ(ReadText(project->Folder() / "ClosedCaption.txt"), "200\t1200\tMY OWN CAPTION\t1\n");
  EXPECT_EQ(seen["saved"], "SubRip file saved: " + SubRipFile().string());
  EXPECT_EQ(CuesReadBySrt(SubRipFile()), std::vector<std::string>{"200-1200|MY OWN CAPTION"});
  EXPECT_EQ(seen["errors"], "");
}

// Every caption deleted on the page is gone from the caption file, from the project opened
// again after a restart and, once the SubRip file is saved, from the publish folder: the
// caption file used to keep the last one, which came back at the next open.
TEST_F(CaptionsPageTest, DeletedCaptionsStayGoneAfterARestartAndLeaveNoSubRipFile) {
  const fs::path captions = project->Folder() / "ClosedCaption.txt";
  qvtest::WriteFileBytes(captions, "1000\t2000\tFIRST\t1\n3000\t4000\tLAST\t1\n");
  // The SubRip file saved while the project had both.
  fs::create_directories(SubRipFile().parent_path());
  qvtest::WriteFileBytes(SubRipFile(), "1\n00:00:01,000 --> 00:00:02,000\nFIRST\n\n"
                                       "2\n00:00:03,000 --> 00:00:04,000\nLAST\n\n");

  EXPECT_EQ(RunApplication("captions_delete_all", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["listedBefore"], "1.000|1.000|FIRST ; 3.000|1.000|LAST");
  EXPECT_EQ(seen["deleted"], "Caption deleted. | Caption deleted.");
  EXPECT_EQ(seen["listed"], "");
  EXPECT_EQ(seen["saved"], "There are no captions to save. The older SubRip file " +
                               SubRipFile().string() +
                               ", with captions the project no longer has, was removed.");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_FALSE(fs::exists(SubRipFile()));
  EXPECT_EQ(ReadText(captions), "") << "the caption file holds no caption";

  EXPECT_EQ(RunApplication("captions_reopened", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["listed"], "") << "after a restart";
  EXPECT_EQ(seen["saved"], "There are no captions to save.");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_FALSE(fs::exists(SubRipFile()));
  EXPECT_EQ(ReadText(captions), "");
}

// A project of 56 captions: "Add caption" can be pressed only once they are all listed, so
// a caption typed at once is checked against them. The page used to enable it seconds before
// it had added the caption file's lines one call at a time, and a caption typed then at a
// listed start was announced as added and gone after a reopen.
TEST_F(CaptionsPageTest, AddCaptionWaitsForTheProjectsCaptionsToBeListed) {
  std::string file;
  for (int i = 0; i < 56; ++i) {
    file += std::to_string(i * 70) + "\t" + std::to_string(i * 70 + 50) + "\tCAPTION " +
            std::to_string(i) + "\t1\n";
  }
  const fs::path captions = project->Folder() / "ClosedCaption.txt";
  qvtest::WriteFileBytes(captions, file);
  EXPECT_EQ(RunApplication("captions_listed_first", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["listedWhenEnabled"], "56");
  EXPECT_EQ(seen["said"], "Another caption starts at that time; choose another start.");
  EXPECT_EQ(seen["listed"], "56");
  EXPECT_EQ(seen["errors"], "");
  EXPECT_EQ(ReadText(captions), file) << "the caption file as it was";
}

// A three-minute talk, so that speech to text works for minutes.
class LongTalkCaptionsPageTest : public CaptionsPageTest {
 protected:
  static constexpr int kLongRecordingMS = 180000;
  void AdjustProject(qvtest::RendererProjectOptions& options) override {
    options.recordingMS = kLongRecordingMS;
  }

  // The talk spoken again and again for the whole recording, a second's pause after each.
  void SpeakTheTalkForTheWholeRecording() {
    const fs::path spoken = Home() / "talk.wav";
    const fs::path paused = Home() / "talk and pause.wav";
    qvtest::RunTool("espeak-ng -v en-us -s 140 -w " + qvtest::ShellQuoted(spoken) + " '" +
                    kTalk + "'");
    qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(spoken) +
                    " -af apad=pad_dur=1 " + qvtest::ShellQuoted(paused));
    qvtest::RunTool("ffmpeg -v error -y -stream_loop -1 -i " + qvtest::ShellQuoted(paused) +
                    " -ar 44100 -ac 2 -t " + std::to_string(kLongRecordingMS / 1000) +
                    " -c:a pcm_s16le " + qvtest::ShellQuoted(Recording() / "SubAudioData.wav"));
  }
};

// Speech to text runs beside the interface: while it works on a three-minute talk, another
// call is answered before the run ends and a caption edit is refused in words; the bar shows
// the share done, and Cancel ends the run with the project's caption file byte for byte as
// before, though the run was to replace its caption. It used to run on the interface's
// thread: every call waited, answered 503, until the run's end, and nothing could stop it.
TEST_F(LongTalkCaptionsPageTest, ARunKeepsThePageInUseShowsItsShareAndCancelsWithoutAChange) {
  SpeakTheTalkForTheWholeRecording();
  const fs::path captions = project->Folder() / "ClosedCaption.txt";
  qvtest::WriteFileBytes(captions, "120000\t121000\tMY OWN CAPTION\t1\n");
  const std::string before = qvtest::ReadFileBytes(captions);
  m_finalScreenshot = "captions-stt-cancelled";
  EXPECT_EQ(RunApplication("captions_stt_cancel", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  ASSERT_EQ(seen["answered"], "true") << seen["errors"];
  // How fast it is answered is measured by bench/stt_invoke, not bounded here.
  ASSERT_EQ(seen["answeredWhileRunning"], "true") << "the call waited for the run's end";
  EXPECT_EQ(seen["editAnswered"], "false");
  EXPECT_TRUE(Holds(seen["errors"], "Speech to text is in progress.")) << seen["errors"];
  EXPECT_GT(std::stod(seen["share"]), 0.0);
  EXPECT_LT(std::stod(seen["share"]), 1.0);
  EXPECT_TRUE(Holds(seen["stateDuringRun"], "Recognising the speech")) << seen["stateDuringRun"];
  EXPECT_EQ(seen["cancelShown"], "true");
  EXPECT_EQ(seen["ended"], "Speech to text cancelled; the captions are as they were.");
  EXPECT_EQ(seen["listedAfter"], seen["listedBefore"]);
  EXPECT_EQ(seen["progressShown"], "false");
  EXPECT_EQ(qvtest::ReadFileBytes(captions), before);
  EXPECT_FALSE(fs::exists(Recording() / "S2Toutput.txt")) << "the cancelled recording is redone";
}

// While speech to text runs the page offers nothing the application refuses then:
// publishing, renaming, closing or deleting the project, a new recording, opening another
// project. Close asks first, saying that the run would be cancelled. A reloaded page says
// the run's seconds on from where they were and holds the same controls back. The seconds
// used to start again from 0 after a reload, and Close ended the run without a question.
TEST_F(LongTalkCaptionsPageTest, DuringARunThePageHoldsBackWhatItWouldEndAndCountsOnAfterAReload) {
  SpeakTheTalkForTheWholeRecording();
  m_finalScreenshot = "captions-stt-held";
  EXPECT_EQ(RunApplication("stt_holds", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["offeredDuring"], "");
  EXPECT_EQ(seen["asked"],
            "Speech to text is running. Closing the application cancels it, and the captions "
            "stay as they were.");
  EXPECT_EQ(seen["runsAfterQuestion"], "true");
  ASSERT_FALSE(seen["secondsAfter"].empty());
  EXPECT_GE(std::stoi(seen["secondsAfter"]), std::stoi(seen["secondsBefore"]))
      << "the seconds went on from where they were";
  EXPECT_GE(std::stoi(seen["secondsBefore"]), 3);
  EXPECT_EQ(seen["offeredAfterReload"], "none");
  EXPECT_EQ(seen["errors"], "");
}

}  // namespace
