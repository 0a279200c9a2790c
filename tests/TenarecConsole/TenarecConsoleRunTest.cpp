// The console program run as a user runs it, on fixture projects written by the project's
// own writers, each in a home of its own: what it prints, its exit status and the files it
// leaves, read back with FFmpeg's tools. One run per user may go at a time: every case has a
// runtime folder of its own (XDG_RUNTIME_DIR, see TestEnvironment.h), so no run elsewhere on
// the machine is seen.
#include "CaptionFileLines.h"
#include "ConsoleRun.h"
#include "shell/QVTNUICoreStrings.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "RendererTestProject.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "WavBytes.h"

#include "QVProcessUtil.h"
#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using qvtest::ConsoleRun;

using qvtest::kPublishBaseName;
const char kTalk[] = "Welcome to the talk. Thank you for listening.";

class ConsoleRunTest : public qvtest::RendererTest {
 protected:
  ConsoleRun Run(const std::vector<std::string>& arguments,
                 const std::function<void(pid_t, const std::string&)>& onLine = nullptr,
                 const std::string& program = TENAREC_CONSOLE_PROGRAM) {
    return qvtest::RunConsole(TempDir(), arguments, onLine, program);
  }

  fs::path PublishFolder(const std::string& projectName) const {
    return DocumentsDir() / kPublishBaseName / projectName;
  }

  // The fixture project under the name `name`.
  fs::path MakeNamedProject(const std::string& name, const qvtest::RendererProjectOptions& o) {
    const fs::path written = MakeProject(o).Folder();
    const fs::path folder = written.parent_path() / name;
    if (folder != written) fs::rename(written, folder);
    return folder;
  }

  fs::path MakeSpokenTalk();
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Every line, each run of progress lines folded into one "<progress>".
std::vector<std::string> ProgressFolded(const std::vector<std::string>& lines) {
  std::vector<std::string> folded;
  for (const std::string& line : lines) {
    const bool progress = line.rfind("Publish Progress:", 0) == 0;
    if (progress && !folded.empty() && folded.back() == "<progress>") continue;
    folded.push_back(progress ? "<progress>" : line);
  }
  return folded;
}

// The lines from "Project Opened" on, each progress line folded into one "<progress>".
std::vector<std::string> Steps(const std::vector<std::string>& lines) {
  const auto opened = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Project Opened", 0) == 0;
  });
  return ProgressFolded(std::vector<std::string>(opened, lines.end()));
}

// A 320x180 project of 3 s with a trim of 0.5 s.
qvtest::RendererProjectOptions PublishOptions() {
  qvtest::RendererProjectOptions o;
  o.recordingMS = 3000;
  o.trims = {{1000, 500}};
  return o;
}

struct FolderCase {
  const char* name;
  const char* folderName;
};
QV_PRINT_CASE_NAME(FolderCase)

const FolderCase kFolderCases[] = {
    {"plain_name", "Talk"},
    // The path travels inside an invoke message.
    {"name_with_markup_characters", "Q&A <1>"},
};

class ConsolePublishTest : public ConsoleRunTest,
                           public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ConsolePublishTest, PublishesTheProjectToAnMP4InThePublishFolder) {
  const std::string name = GetParam().folderName;
  const fs::path project = MakeNamedProject(name, PublishOptions());
  const ConsoleRun run = Run({"--publish", "--project", project.string()});
  ASSERT_EQ(run.status, 0) << Joined(run.lines) << run.errors;
  EXPECT_EQ(Steps(run.lines),
            (std::vector<std::string>{"Project Opened; Duration:3000 ms", "<progress>",
                                      "Publish Finished.", "Closing Project...",
                                      "Closing App..."}))
      << Joined(run.lines);

  const fs::path mp4 = PublishFolder(name) / (name + ".mp4");
  ASSERT_TRUE(fs::exists(mp4)) << mp4;
  EXPECT_EQ(qvtest::StreamTypes(mp4), (std::vector<std::string>{"video", "audio"}));
  const auto video = qvtest::ProbeStream(mp4, "v:0");
  EXPECT_EQ(video.at("codec_name"), "h264");
  EXPECT_EQ(video.at("width"), "320");
  EXPECT_EQ(video.at("height"), "180");
  EXPECT_EQ(video.at("r_frame_rate"), "15/1");
  EXPECT_EQ(qvtest::ProbeStream(mp4, "a:0").at("codec_name"), "aac");
  // The printed duration less the trim, within one frame.
  EXPECT_NEAR(std::stod(video.at("duration")), 2.5, 1.0 / 15);
}

INSTANTIATE_TEST_SUITE_P(Folders, ConsolePublishTest, ::testing::ValuesIn(kFolderCases),
                         qvtest::CaseName());

// The console as a person runs it from a build, without the resources variable: it sits
// beside the desktop program and finds the build's resources as that one does, and
// publishes. Built in its source folder's build folder, it found none and ended with the
// bare internal error.
TEST_F(ConsoleRunTest, FromTheBuildWithoutAResourcesVariableItFindsItsResourcesAndPublishes) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  std::vector<std::string> argv{TENAREC_CONSOLE_PROGRAM, "--publish", "--project",
                                project.string()};
  const ConsoleRun run = qvtest::RunProgram(
      argv, qvtest::ProgramEnvironment(TempDir(), {}, {"TENAREC_RESOURCES_DIR"}),
      TempDir() / "console-errors.txt", qvtest::ConsoleRunLimit());
  EXPECT_EQ(run.errors.find("resources folder was not found"), std::string::npos) << run.errors;
  ASSERT_EQ(run.status, 0) << Joined(run.lines) << run.errors;
  EXPECT_NE(Joined(run.lines).find("Publish Finished."), std::string::npos) << Joined(run.lines);
  EXPECT_TRUE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
}

// The 32-bit and the 64-bit console publish the same project alike: the same lines (the
// progress values apart) and an MP4 that ffprobe finds the same. Run by make test32 with
// QV_OTHER_CONSOLE naming the other tree's console.
TEST_F(ConsoleRunTest, PublishesAsTheOtherTreesConsoleDoes) {
  const char* other = std::getenv("QV_OTHER_CONSOLE");
  if (other == nullptr || *other == '\0') {
    GTEST_SKIP() << "QV_OTHER_CONSOLE names no other console";
  }
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path mp4 = PublishFolder("Talk") / "Talk.mp4";
  struct Published {
    std::vector<std::string> lines;
    fs::path mp4;
  };
  std::vector<Published> published;
  for (const std::string& program : {std::string(TENAREC_CONSOLE_PROGRAM), std::string(other)}) {
    const ConsoleRun run = Run({"--publish", "--project", project.string()}, nullptr, program);
    ASSERT_EQ(run.status, 0) << program << "\n" << Joined(run.lines) << run.errors;
    ASSERT_TRUE(fs::exists(mp4)) << program;
    const fs::path kept = TempDir() / ("published-" + std::to_string(published.size()) + ".mp4");
    fs::rename(mp4, kept);
    published.push_back({ProgressFolded(run.lines), kept});
  }
  EXPECT_EQ(published[0].lines, published[1].lines);
  const fs::path& own = published[0].mp4;
  const fs::path& theirs = published[1].mp4;
  EXPECT_EQ(qvtest::StreamTypes(own), qvtest::StreamTypes(theirs));
  for (const char* stream : {"v:0", "a:0"}) {
    const auto ours = qvtest::ProbeStream(own, stream);
    const auto others = qvtest::ProbeStream(theirs, stream);
    ASSERT_FALSE(ours.empty()) << stream;
    for (const char* field : {"codec_name", "width", "height", "r_frame_rate", "sample_rate",
                              "channels", "nb_frames", "duration"}) {
      const auto a = ours.find(field);
      const auto b = others.find(field);
      EXPECT_EQ(a == ours.end() ? "-" : a->second, b == others.end() ? "-" : b->second)
          << stream << " " << field;
    }
  }
}

// A 5 s project "Talk" whose recorded sound is the talk as espeak-ng speaks it (about 3 s),
// in the recording's format.
fs::path ConsoleRunTest::MakeSpokenTalk() {
  qvtest::RendererProjectOptions o;
  o.recordingMS = 5000;
  const fs::path project = MakeNamedProject("Talk", o);
  const fs::path speech = TempDir() / "talk.wav";
  const fs::path sound = project / "mt" / "presentation_video1" / "SubAudioData.wav";
  qvtest::RunTool("espeak-ng -v en-us -s 140 -w " + qvtest::ShellQuoted(speech) + " '" + kTalk +
                  "'");
  qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(speech) +
                  " -ar 44100 -ac 2 -c:a pcm_s16le " + qvtest::ShellQuoted(sound));
  return project;
}

TEST_F(ConsoleRunTest, SpeechToTextLeavesTheCaptionsAndASubRipFile) {
  const fs::path project = MakeSpokenTalk();

  const ConsoleRun run = Run({"--STT", "--project", project.string()});
  ASSERT_EQ(run.status, 0) << Joined(run.lines) << run.errors;
  EXPECT_EQ(Steps(run.lines),
            (std::vector<std::string>{"Project Opened; Duration:5000 ms", "STT Finished.",
                                      "Closing Project...", "Closing App..."}))
      << Joined(run.lines);
  EXPECT_TRUE(fs::exists(project / "ClosedCaption.txt"));

  const fs::path subRip = PublishFolder("Talk") / "Talk.srt";
  ASSERT_TRUE(fs::exists(subRip));
  const std::string text = qvtest::ReadFileBytes(subRip);
  EXPECT_EQ(text.rfind("1\n", 0), 0u) << "cues are numbered from 1:\n" << text;
  const std::vector<qvtest::SubtitleCue> cues = qvtest::SubtitleCues(subRip);
  ASSERT_FALSE(cues.empty()) << text;
  for (const qvtest::SubtitleCue& cue : cues) {
    EXPECT_GE(cue.startMS, 0);
    EXPECT_LE(cue.startMS, cue.endMS);
    EXPECT_LE(cue.endMS, 5000) << "inside the project";
    EXPECT_EQ(cue.text.find('<'), std::string::npos) << "no recogniser marks: " << cue.text;
  }
}

// The project's own caption, typed where nobody speaks, stays through speech to text run
// from the command line (nobody is there to be asked whether it goes): the recognised
// captions join it in the caption file and the SubRip file. The command line used to delete
// the caption file and make it again from the speech alone.
TEST_F(ConsoleRunTest, SpeechToTextKeepsTheProjectsOwnCaptions) {
  const fs::path project = MakeSpokenTalk();
  qvtest::WriteFileBytes(project / "ClosedCaption.txt", "4200\t4900\tMY OWN CAPTION\t1\n");
  const ConsoleRun run = Run({"--STT", "--project", project.string()});
  ASSERT_EQ(run.status, 0) << Joined(run.lines) << run.errors;
  const std::string captions = qvtest::ReadFileBytes(project / "ClosedCaption.txt");
  EXPECT_NE(captions.find("4200\t4900\tMY OWN CAPTION\t1\n"), std::string::npos) << captions;
  EXPECT_NE(captions.find("listening"), std::string::npos) << captions;
  std::vector<std::string> texts;
  for (const qvtest::SubtitleCue& cue : qvtest::SubtitleCues(PublishFolder("Talk") / "Talk.srt")) {
    texts.push_back(cue.text);
  }
  ASSERT_GE(texts.size(), 2u) << captions;
  EXPECT_EQ(texts.back(), "MY OWN CAPTION");
}

// Lines of the project's caption file that give no caption, before speech to text from the
// command line: the run goes through with the other captions and the recognised ones, names
// each line it left out, and leaves every line of the file on disk as it was (a byte-order
// mark too); no line left out gives a SubRip cue. Two captions of the same start and length
// ended the run with the bare internal error, a negative time killed it, a caption ending at
// 2^31-1 ms was kept, a line that is no caption went without a word; then each line left out
// was gone from the file after the run, and a caption at the 100 hours' edge with them.
struct CaptionLinesCase {
  const char* name;
  std::string file;                // the caption file the run finds
  std::vector<std::string> named;  // each in what the run printed
  std::vector<std::string> noCue;  // texts no SubRip cue holds
};
QV_PRINT_CASE_NAME(CaptionLinesCase)
const CaptionLinesCase kCaptionLinesCases[] = {
    {"times_and_layout",
     "\xEF\xBB\xBF" "4200\t4900\tMY OWN\t1\n4200\t4900\tSECOND\t1\n-2147483648 5000\tNEGATIVE\t1\n"
     "\n4950\t2147483647\tENDLESS\t1\nNOT-A-CAPTION\nfour two hundred\tTEXT\t1\n"
     "359999000\t360000000\tAT THE EDGE\t1\n",
     {"line 2 starts where an earlier caption starts", "line 3 has a time that is not a whole",
      "line 5 has a time beyond 100 hours", "line 6 is not a caption",
      "line 7 has a time that is not a whole number"},
     {"SECOND", "NEGATIVE", "ENDLESS", "NOT-A-CAPTION", "TEXT"}},
    {"control_characters_fields_and_recordings",
     "4200\t4900\tMY OWN\t1\n3000\t3100\tESC \x1b[31mRED\t1\n3200\t3300\tBELL\x07\t1\n"
     "3400\t3500\tNUL" + std::string(1, '\0') + "X\t1\n3600\t3700\tLONE\rCR\t1\n"
     "4950\t4990\tFIVE\t1\t2\n100\t200\tZERO\t0\n300\t400\tMINUS\t-5\n"
     "500\t600\tHUGE\t99999999999999999999\n",
     {"line 2 holds a control character", "line 5 holds a control character",
      "line 6 has more than four fields",
      "line 9 has a recording number that is not one of the project's recordings"},
     {"RED", "BELL", "NUL", "LONE", "FIVE", "ZERO", "MINUS", "HUGE"}},
};

class ConsoleCaptionLinesTest : public ConsoleRunTest,
                                public ::testing::WithParamInterface<CaptionLinesCase> {};

TEST_P(ConsoleCaptionLinesTest, SpeechToTextLeavesThemOutNamesThemAndKeepsThemOnDisk) {
  const CaptionLinesCase& row = GetParam();
  const fs::path project = MakeSpokenTalk();
  qvtest::WriteFileBytes(project / "ClosedCaption.txt", row.file);
  const ConsoleRun run = Run({"--STT", "--project", project.string()});
  const std::string said = Joined(run.lines) + run.errors;
  ASSERT_EQ(run.status, 0) << said;
  EXPECT_NE(said.find("were left out; they stay in the file"), std::string::npos) << said;
  for (const std::string& named : row.named) {
    EXPECT_NE(said.find(named), std::string::npos) << named << " in:\n" << said;
  }
  const std::string captions = qvtest::ReadFileBytes(project / "ClosedCaption.txt");
  const std::vector<std::string> lines = qvtest::CaptionFileLines(captions);
  for (const std::string& line : qvtest::CaptionFileLines(row.file)) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << "gone: " << line << "\nfrom:\n" << captions;
  }
  EXPECT_EQ(captions.rfind("\xEF\xBB\xBF", 0) == 0, row.file.rfind("\xEF\xBB\xBF", 0) == 0);
  EXPECT_NE(captions.find("listening"), std::string::npos) << "recognised: " << captions;
  const std::string subRip = qvtest::ReadFileBytes(PublishFolder("Talk") / "Talk.srt");
  EXPECT_NE(subRip.find("MY OWN"), std::string::npos) << subRip;
  for (const std::string& text : row.noCue) {
    EXPECT_EQ(subRip.find(text), std::string::npos) << text << " in:\n" << subRip;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleCaptionLinesTest, ::testing::ValuesIn(kCaptionLinesCases),
                         qvtest::CaseName());

// A talk without speech: the run went through and heard nothing, which is no failure for a
// script that calls it; it says that no captions were made, and makes no SubRip file.
TEST_F(ConsoleRunTest, SpeechToTextOnATalkWithoutSpeechFinishesWithoutCaptions) {
  qvtest::RendererProjectOptions o;
  o.recordingMS = 2000;
  const fs::path project = MakeNamedProject("Talk", o);
  const ConsoleRun run = Run({"--STT", "--project", project.string()});
  EXPECT_EQ(run.status, 0) << Joined(run.lines) << run.errors;
  EXPECT_EQ(Steps(run.lines),
            (std::vector<std::string>{"Project Opened; Duration:2000 ms", "STT Finished.",
                                      "No speech was heard: no captions were made.",
                                      "Closing Project...", "Closing App..."}))
      << Joined(run.lines) << run.errors;
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.srt"));
}

// A caption file that cannot be read whole (a pipe in its place, past the 4 MB a caption
// file may have, or saved as UTF-16) is skipped in words by a publish, which does not need
// it; a cloud worker's publish of a project that shows its captions does, and fails in words.
// Speech to text, which would replace it, is refused in words before it starts, the file as
// it was: it used to replace the person's file with the recognised captions.
enum class CaptionFileKind { kPipe, kTooLarge, kUtf16 };
struct CaptionFileCase {
  const char* name;
  std::vector<std::string> options;  // besides the project
  CaptionFileKind kind;
  bool captionsShown;                // the project's caption state
  int status;
  const char* said;  // in what the run printed
};
QV_PRINT_CASE_NAME(CaptionFileCase)

const char kNotRegular[] = "(ClosedCaption.txt) is not a regular file";
const char kTooLarge[] = "(ClosedCaption.txt) is larger than 4 MB";
const char kNotReplaced[] = "(ClosedCaption.txt) was not read, so it was not replaced";
const CaptionFileCase kCaptionFileCases[] = {
    {"speech_to_text_beside_a_pipe", {"--STT"}, CaptionFileKind::kPipe, false, 1, kNotReplaced},
    {"speech_to_text_beside_a_file_too_large", {"--STT"}, CaptionFileKind::kTooLarge, true, 1,
     kNotReplaced},
    {"speech_to_text_beside_a_utf16_file", {"--STT"}, CaptionFileKind::kUtf16, true, 1,
     kNotReplaced},
    {"publish_beside_a_pipe", {"--publish"}, CaptionFileKind::kPipe, true, 0, kNotRegular},
    {"cloud_worker_publish_with_captions_hidden", {"--publish", "--cloudworker"},
     CaptionFileKind::kPipe, false, 0, kNotRegular},
    {"cloud_worker_publish_showing_captions", {"--publish", "--cloudworker"},
     CaptionFileKind::kTooLarge, true, 1, kTooLarge},
};

class ConsoleCaptionFileTest : public ConsoleRunTest,
                               public ::testing::WithParamInterface<CaptionFileCase> {};

TEST_P(ConsoleCaptionFileTest, IsSkippedInWordsUnlessTheRunNeedsIt) {
  const CaptionFileCase& row = GetParam();
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path captions = project / "ClosedCaption.txt";
  std::string file;
  if (row.kind == CaptionFileKind::kPipe) {
    ASSERT_EQ(mkfifo(captions.c_str(), 0600), 0);
  } else {
    file = row.kind == CaptionFileKind::kTooLarge
               ? "0\t1000\tHello\t1\n" + std::string(5 << 20, ' ')
               : std::string("\xFF\xFE" "0\0\t\0" "9\0\t\0" "H\0\t\0" "1\0\n\0", 18);
    qvtest::WriteFileBytes(captions, file);
  }
  const fs::path manifest = project / "tnmanifest.xml";
  std::string text = qvtest::ReadFileBytes(manifest);
  const std::string hidden = "ccstate=\"false\"";
  const size_t at = text.find(hidden);
  ASSERT_NE(at, std::string::npos) << text;
  if (row.captionsShown) text.replace(at, hidden.size(), "ccstate=\"true\"");
  qvtest::WriteFileBytes(manifest, text);

  std::vector<std::string> arguments = row.options;
  arguments.insert(arguments.end(), {"--project", project.string()});
  const ConsoleRun run = Run(arguments);
  const std::string said = Joined(run.lines) + run.errors;
  EXPECT_EQ(run.status, row.status) << said;
  EXPECT_NE(said.find(row.said), std::string::npos) << said;
  const std::vector<std::string> steps = Steps(run.lines);
  const bool speech = row.options[0] == "--STT";
  if (row.status == 0) {
    ASSERT_GE(steps.size(), 3u) << said;
    EXPECT_EQ(steps.end()[-3], speech ? "No speech was heard: no captions were made."
                                      : "Publish Finished.")
        << said;
  }
  if (!speech) {
    EXPECT_EQ(fs::exists(PublishFolder("Talk") / "Talk.mp4"), row.status == 0);
  } else if (row.kind == CaptionFileKind::kPipe) {
    EXPECT_TRUE(fs::is_fifo(captions));
  } else {
    EXPECT_TRUE(qvtest::ReadFileBytes(captions) == file) << "the file as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleCaptionFileTest, ::testing::ValuesIn(kCaptionFileCases),
                         qvtest::CaseName());

// ---- Failures: exit status 1 and no file under the MP4's name --------------------------------

TEST_F(ConsoleRunTest, PublishingWithoutAProjectIsACommandLineError) {
  const ConsoleRun run = Run({"--publish"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("CMD ERROR: Publishing requires project."), std::string::npos)
      << run.errors;
}

// Ctrl-C while the project still opens ends the run at once, saying it was cancelled, and
// writes nothing into the project. The open here never ends by itself: the manifest is a
// pipe nobody writes (a share that stopped answering), so only the stop ends the run.
struct OpeningStopRow {
  const char* name;
  const char* mode;
  const char* line;
};
QV_PRINT_CASE_NAME(OpeningStopRow)

class ConsoleOpeningStopRunTest : public ConsoleRunTest,
                                  public ::testing::WithParamInterface<OpeningStopRow> {};

TEST_P(ConsoleOpeningStopRunTest, CtrlCWhileTheProjectOpensEndsTheRunSayingItWasCancelled) {
  const OpeningStopRow& row = GetParam();
  const fs::path project = TempDir() / "Stalled";
  fs::create_directories(project);
  const fs::path manifest = project / "tnmanifest.xml";
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0) << std::strerror(errno);
  bool signalled = false;
  const ConsoleRun run = Run({row.mode, "--project", project.string()},
                             [&](pid_t pid, const std::string& line) {
                               if (line != "Opening Project..." || signalled) return;
                               signalled = true;
                               ::kill(pid, SIGINT);
                             });
  ASSERT_TRUE(signalled) << Joined(run.lines) << run.errors;
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  EXPECT_EQ(run.lines.back(), row.line) << Joined(run.lines);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(project)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"tnmanifest.xml"}) << "nothing written into it";
}

const OpeningStopRow kOpeningStopRows[] = {
    {"publish", "--publish", "Publish Cancelled."},
    {"speech_to_text", "--STT", "STT Cancelled."},
};
INSTANTIATE_TEST_SUITE_P(Stops, ConsoleOpeningStopRunTest, ::testing::ValuesIn(kOpeningStopRows),
                         qvtest::CaseName());

// A manifest whose duration runs an hour past its 3 s of media is damaged: nothing is
// published, and the person reads that the project is damaged, which file and why.
TEST_F(ConsoleRunTest, ADurationFarBeyondTheMediaIsRefusedAsACorruptManifest) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path manifest = project / "tnmanifest.xml";
  std::string text = qvtest::ReadFileBytes(manifest);
  const std::string recorded = " duration=\"3000\"";
  const size_t at = text.find(recorded);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, recorded.size(), " duration=\"3600000\"");
  qvtest::WriteFileBytes(manifest, text);

  const ConsoleRun run = Run({"--publish", "--project", project.string()});
  const std::string said = Joined(run.lines) + run.errors;
  EXPECT_NE(run.status, 0) << said;
  EXPECT_NE(said.find("This project is damaged"), std::string::npos) << said;
  EXPECT_NE(said.find("The damaged file: '" + manifest.string() + "'."), std::string::npos)
      << said;
  EXPECT_NE(said.find("3600000"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
}

// A clip span read from a media manifest answers to the media it plays: one that runs past
// its 3 s of media (to the end of the 32-bit range, which the editing audio would lay out
// as 379 GB of silence, or an hour) is a damaged manifest, named with its value, whichever
// track's manifest holds it.
struct ClipSpanCase {
  const char* name;
  const char* manifest;
  const char* end;
};
QV_PRINT_CASE_NAME(ClipSpanCase)

const ClipSpanCase kClipSpanCases[] = {
    {"screen_clip_to_the_end_of_the_range", "presentation_video.xml", "2147483647"},
    {"camera_clip_to_the_end_of_the_range", "presenter_video.xml", "2147483647"},
    {"screen_clip_of_an_hour", "presentation_video.xml", "3600000"},
};

class ConsoleClipSpanTest : public ConsoleRunTest,
                            public ::testing::WithParamInterface<ClipSpanCase> {};

TEST_P(ConsoleClipSpanTest, AClipPastItsMediaIsRefusedAsACorruptManifest) {
  const ClipSpanCase& row = GetParam();
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path manifest = project / row.manifest;
  std::string text = qvtest::ReadFileBytes(manifest);
  const std::string recorded = " videoTimeToMS=\"3000\"";
  const size_t at = text.find(recorded);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, recorded.size(), std::string(" videoTimeToMS=\"") + row.end + "\"");
  qvtest::WriteFileBytes(manifest, text);

  const ConsoleRun run = Run({"--publish", "--project", project.string()});
  const std::string said = Joined(run.lines) + run.errors;
  EXPECT_NE(run.status, 0) << said;
  EXPECT_NE(said.find("This project is damaged"), std::string::npos) << said;
  EXPECT_NE(said.find("The damaged file: '" + manifest.string() + "'."), std::string::npos)
      << said;
  EXPECT_NE(said.find(std::string("videoTimeToMS ") + row.end), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Spans, ConsoleClipSpanTest, ::testing::ValuesIn(kClipSpanCases),
                         qvtest::CaseName());

// Crafted project folders: numbers in the files (a container's header, a clip span, a file
// under a name the project does not use, the branding's switch) claim far more sound than the
// files hold. Each project opens and publishes or is refused in words; the program's memory
// follows the sound its files really hold (a clip of 2^31 - 1 ms laid out as samples would
// take 379 GB).
enum class CraftedEdit {
  kScreenHeader,
  kUnusedCameraName,
  kBrandingNotMedia,
  kBrandingMissing,
  kBrandingOff,
  // The recording's own files whose headers lie, and files planted or left beside its sound.
  kScreenHeaderAfterOpening,
  kSoundHeaderClaimsSlowMono,
  kNoiseReducedHeaderClaimsSlowMono,
  kNoiseReducedIsAPipe,
  kNoiseReducedOfOneSecond,
  kTemporariesOfKilledWrites,
  kSoundOfNoChannels,
  kSoundAt4GHz,
  kSoundOf64Channels,
  kSoundEmpty,
  kBrandingDamaged,
  kCameraUndecodable,
  // Headers that read well over media that plays as nothing or lies about where or what it
  // is.
  kBrandingUndecodable,
  kScreenChunksPastTheEnd,
  kScreenFramesUnreadable,
  kCameraSoundOfImpossibleChannels,
  // The camera's picture ends before its sound, as on a machine too busy to keep up with
  // the camera's last frames: in the installation's WMV and in an MP4.
  kCameraPictureEndsEarlyWMV,
  kCameraPictureEndsEarlyMP4,
  // Trims shorter than the editor makes, which no frame or only one falls in.
  kTrimOf10MSBetweenTwoFrames,
  kTrimsOf33MS,
  kTenTrimsOf1MSCloseTogether,
  // The screen's media manifest overwritten with a video's bytes; a project manifest whose
  // track names are damaged, so that it names no recording.
  kPresentationManifestIsAVideo,
  kNoTrackNamed,
  // A recording's camera file gone from the folder; a sound file with two format chunks.
  kCameraMissing,
  kSoundOfTwoFormats,
};

// The trims a row puts in the project file in place of the fixture's.
std::vector<std::pair<int, int>> ShortTrimsOf(CraftedEdit edit) {
  switch (edit) {
    case CraftedEdit::kTrimOf10MSBetweenTwoFrames:
      return {{310, 10}};
    case CraftedEdit::kTrimsOf33MS:
      // Frames lie at 333 and 367 ms, 2933 and 2967 ms: neither trim holds one.
      return {{334, 33}, {2934, 33}};
    case CraftedEdit::kTenTrimsOf1MSCloseTogether: {
      std::vector<std::pair<int, int>> trims;
      for (int i = 0; i < 10; ++i) trims.emplace_back(1010 + 3 * i, 1);
      return trims;
    }
    default:
      return {};
  }
}

struct CraftedCase {
  const char* name;
  CraftedEdit edit;
  const char* said;  // in what the run prints when it is refused; null: it publishes
  bool publishes = false;  // with `said`: it publishes all the same and says so
  bool speech = false;     // captioned by speech to text (--STT) rather than published
  double publishedS = 0;   // when not 0: the published picture's length, read back
};
QV_PRINT_CASE_NAME(CraftedCase)

const CraftedCase kCraftedCases[] = {
    {"screen_header_claims_the_longest_length", CraftedEdit::kScreenHeader,
     "videoTimeToMS 2147483647 ms, past its media (3000 ms)"},
    {"long_mp4_under_the_unused_camera_name", CraftedEdit::kUnusedCameraName,
     "videoTimeToMS 2147483647 ms, past its media"},
    {"branding_video_that_is_not_media", CraftedEdit::kBrandingNotMedia,
     "plain-begin.mp4, which cannot be read as a video"},
    {"branding_video_missing", CraftedEdit::kBrandingMissing,
     "plain-begin.mp4, which is missing, for 2147483647 ms"},
    {"branding_switched_off_with_its_clip_kept", CraftedEdit::kBrandingOff,
     "videoTimeToMS 2147483647 ms, past its media (1000 ms)"},
    // The screen measured by its samples, not by its movie header; the clip's end after an
    // opening clip is past the 32-bit range.
    {"screen_header_claims_the_longest_length_after_an_opening_clip",
     CraftedEdit::kScreenHeaderAfterOpening,
     "videoTimeToMS 2147483647 ms, past its media (3000 ms)"},
    {"branding_video_damaged_is_left_out", CraftedEdit::kBrandingDamaged,
     "plain-begin.mp4, which cannot be read as a video.", true},
    {"camera_file_no_decoder_reads", CraftedEdit::kCameraUndecodable,
     "presenter_video1.mp4, which cannot be read as a video"},
    // Left out as a missing one is: the video is the recording less its trim.
    {"branding_video_no_decoder_reads_is_left_out", CraftedEdit::kBrandingUndecodable,
     "plain-begin.mp4, which cannot be played as a video.", true, false, 2.5},
    {"screen_chunk_offsets_past_the_end", CraftedEdit::kScreenChunksPastTheEnd,
     "SubRecordingVideo.mp4': chunk 1 of a track lies at byte"},
    // The tables hold, the samples are zeros: the publish fails naming the recording rather
    // than drawing the branding background in its place.
    {"screen_frames_no_decoder_reads", CraftedEdit::kScreenFramesUnreadable,
     "s of the timeline cannot be read from"},
    {"camera_sound_of_60695_channels", CraftedEdit::kCameraSoundOfImpossibleChannels,
     "presenter_video1.mp4' states 60695 channels at 61052 Hz"},
    // The last frame is held to the clip's end; it used to fail the publish as a frame that
    // cannot be read.
    {"camera_picture_ends_before_its_sound_wmv", CraftedEdit::kCameraPictureEndsEarlyWMV,
     nullptr, false, false, 2.5},
    {"camera_picture_ends_before_its_sound_mp4", CraftedEdit::kCameraPictureEndsEarlyMP4,
     nullptr, false, false, 2.5},
    // Trims the editor would not make are made as it makes them (at least 500 ms, close ones
    // merged), and the sound is cut where the picture is: it used to stop at the first trim
    // that held no frame while the picture went on to the end.
    // The person is told which.
    {"trim_of_10_ms_between_two_frames", CraftedEdit::kTrimOf10MSBetweenTwoFrames,
     "The trim at 310 ms lasting 10 ms is made 500 ms long.", true},
    {"trims_of_33_ms_between_frames", CraftedEdit::kTrimsOf33MS,
     "The trim at 334 ms lasting 33 ms is made 500 ms long. The trim at 2934 ms lasting 33 ms "
     "is made 500 ms long.",
     true},
    {"ten_trims_of_1_ms_close_together", CraftedEdit::kTenTrimsOf1MSCloseTogether,
     "The trim at 1037 ms lasting 1 ms is made 500 ms long.", true},
    {"presentation_manifest_is_a_video", CraftedEdit::kPresentationManifestIsAVideo,
     "presentation_video.xml is damaged: "},
    // Shorter than the tolerance of a duration past its clips, it used to publish as 600 ms
    // of background, without a picture or a sound of the talk, and call that finished.
    {"project_manifest_of_600_ms_names_no_recording", CraftedEdit::kNoTrackNamed,
     "tnmanifest.xml'. The project lasts 600 ms but names no recording"},
    // Said as a missing file, not as values no project has.
    {"camera_file_missing", CraftedEdit::kCameraMissing,
     "A file this project plays is missing, so the project cannot be played or published."},
    {"sound_of_two_format_chunks", CraftedEdit::kSoundOfTwoFormats,
     "SubAudioData.wav cannot be used: it has a second format chunk"},
};

// The recording's sound files: a header that lies about their format, and files planted or
// left beside them. A table of its own, run in a process of its own: the noise reduction of
// a sound that claims half an hour takes a while in the sanitizer build.
const CraftedCase kSoundFileCases[] = {
    // 1.5 MB of sound read as 8-bit mono at 1000 Hz: 26 minutes, 277 MB in the clips' format.
    {"sound_header_claims_8_bit_mono_at_1000_hz", CraftedEdit::kSoundHeaderClaimsSlowMono,
     nullptr},
    {"noise_reduced_sound_claims_8_bit_mono_at_1000_hz",
     CraftedEdit::kNoiseReducedHeaderClaimsSlowMono, nullptr},
    {"noise_reduced_sound_is_a_pipe", CraftedEdit::kNoiseReducedIsAPipe, nullptr},
    {"noise_reduced_sound_of_one_second", CraftedEdit::kNoiseReducedOfOneSecond, nullptr},
    {"temporaries_of_killed_writes_beside_the_sound_and_the_captions",
     CraftedEdit::kTemporariesOfKilledWrites, nullptr},
    {"sound_of_no_channels", CraftedEdit::kSoundOfNoChannels,
     "SubAudioData.wav cannot be used: the format chunk gives rate 44100, 0 channels"},
    {"sound_at_4_ghz", CraftedEdit::kSoundAt4GHz,
     "SubAudioData.wav cannot be used: the format chunk gives rate 4294967295, outside"},
    {"sound_of_64_channels", CraftedEdit::kSoundOf64Channels,
     "SubAudioData.wav cannot be used: the format chunk gives 64 channels"},
    {"sound_file_empty", CraftedEdit::kSoundEmpty,
     "SubAudioData.wav cannot be used: it is not a WAVE file"},
};

// The same sound files captioned by speech to text, which reads the recording's sound a
// window at a time as a publish does: a header that claims 26 minutes of 8-bit mono at
// 1000 Hz once cost 3.4 GB there, laid out whole at 44.1 kHz stereo and again at 16 kHz.
const CraftedCase kSpeechSoundFileCases[] = {
    {"captions_of_sound_claiming_8_bit_mono_at_1000_hz",
     CraftedEdit::kSoundHeaderClaimsSlowMono, nullptr, false, true},
    {"captions_beside_noise_reduced_sound_claiming_8_bit_mono_at_1000_hz",
     CraftedEdit::kNoiseReducedHeaderClaimsSlowMono, nullptr, false, true},
    {"captions_beside_a_noise_reduced_pipe", CraftedEdit::kNoiseReducedIsAPipe, nullptr, false,
     true},
    {"captions_beside_noise_reduced_sound_of_one_second",
     CraftedEdit::kNoiseReducedOfOneSecond, nullptr, false, true},
    {"captions_beside_temporaries_of_killed_writes", CraftedEdit::kTemporariesOfKilledWrites,
     nullptr, false, true},
    {"captions_of_sound_of_no_channels", CraftedEdit::kSoundOfNoChannels,
     "SubAudioData.wav cannot be used: the format chunk gives rate 44100, 0 channels", false,
     true},
    {"captions_of_sound_at_4_ghz", CraftedEdit::kSoundAt4GHz,
     "SubAudioData.wav cannot be used: the format chunk gives rate 4294967295, outside", false,
     true},
    {"captions_of_sound_of_64_channels", CraftedEdit::kSoundOf64Channels,
     "SubAudioData.wav cannot be used: the format chunk gives 64 channels", false, true},
    {"captions_of_an_empty_sound_file", CraftedEdit::kSoundEmpty,
     "SubAudioData.wav cannot be used: it is not a WAVE file", false, true},
};

// Sets the movie header's duration of an MP4 file to 0xFFFFFFFF (a version 0 header).
void ClaimLongestMovie(const fs::path& mp4) {
  std::string bytes = qvtest::ReadFileBytes(mp4);
  const size_t type = bytes.find("mvhd");
  ASSERT_NE(type, std::string::npos) << mp4;
  ASSERT_EQ(bytes[type + 4], 0) << "a version 1 movie header";
  bytes.replace(type + 20, 4, std::string(4, '\xFF'));
  qvtest::WriteFileBytes(mp4, bytes);
}

// Replaces the first `from` after `after` in the file.
void ReplaceIn(const fs::path& file, const std::string& after, const std::string& from,
               const std::string& to) {
  std::string text = qvtest::ReadFileBytes(file);
  const size_t at = text.find(from, text.find(after));
  ASSERT_TRUE(text.find(after) != std::string::npos && at != std::string::npos) << text;
  text.replace(at, from.size(), to);
  qvtest::WriteFileBytes(file, text);
}

// A WAV file of `dataBytes` bytes of samples under a format chunk of its own.
std::string SoundFile(uint16_t channels, uint32_t rate, uint16_t bits, size_t dataBytes) {
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(channels, rate, bits)) +
                         qvtest::WavChunk("data", std::string(dataBytes, '\x90')));
}

// The largest sample of the decoded sound from `fromS` to `toS` seconds.
int PeakBetween(const std::vector<int16_t>& stereo, double fromS, double toS) {
  int peak = 0;
  const auto begin = static_cast<size_t>(fromS * 44100) * 2;
  const auto end = std::min(stereo.size(), static_cast<size_t>(toS * 44100) * 2);
  for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
  return peak;
}

// The share of the published frame nearest `seconds` that shows the presenter's green: at
// least twice as green as red or blue and not black, however far a fade has darkened it.
double PresenterShare(const fs::path& video, double seconds) {
  const std::vector<uint8_t> rgb = qvtest::DecodeFrameNearestRGB(video, seconds);
  size_t greenPixels = 0;
  for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
    const int red = rgb[at], green = rgb[at + 1], blue = rgb[at + 2];
    if (green >= 24 && green >= 2 * red && green >= 2 * blue) ++greenPixels;
  }
  return rgb.empty() ? 0.0 : static_cast<double>(greenPixels) / static_cast<double>(rgb.size() / 3);
}

class ConsoleCraftedProjectTest : public ConsoleRunTest,
                                  public ::testing::WithParamInterface<CraftedCase> {};

TEST_P(ConsoleCraftedProjectTest, OpensOrIsRefusedInWordsWithinAFewHundredMB) {
  const CraftedCase& row = GetParam();
  qvtest::RendererProjectOptions o = PublishOptions();
  const bool branding = row.edit == CraftedEdit::kBrandingNotMedia ||
                        row.edit == CraftedEdit::kBrandingMissing ||
                        row.edit == CraftedEdit::kBrandingOff ||
                        row.edit == CraftedEdit::kBrandingDamaged ||
                        row.edit == CraftedEdit::kBrandingUndecodable;
  if (branding || row.edit == CraftedEdit::kScreenHeaderAfterOpening) o.beginBrandingMS = 1000;
  if (auto trims = ShortTrimsOf(row.edit); !trims.empty()) o.trims = std::move(trims);
  const fs::path project = MakeNamedProject("Talk", o);
  const fs::path recording = project / "mt" / "presentation_video1";
  const fs::path screen = recording / "SubRecordingVideo.mp4";
  const fs::path sound = recording / "SubAudioData.wav";
  const fs::path reduced = recording / "NoiseReduced-SubAudioData.wav";
  const std::vector<fs::path> temporaries = {recording / ".NoiseReduced-SubAudioData.wav.tmp4711",
                                             project / ".ClosedCaption.txt.tmp4712"};
  const std::string longest = " videoTimeToMS=\"2147483647\"";
  switch (row.edit) {
    case CraftedEdit::kScreenHeader:
      ClaimLongestMovie(screen);
      ReplaceIn(project / "presentation_video.xml", "<clip", " videoTimeToMS=\"3000\"", longest);
      break;
    case CraftedEdit::kUnusedCameraName: {
      // The camera recorded as the installation captures it (WMV), and a small MP4 that
      // claims the longest length under the other format's name.
      const fs::path camera = project / "mt" / "presenter_video1";
      fs::rename(camera.string() + ".mp4", camera.string() + ".wmv");
      ReplaceIn(project / "presenter_video.xml", "<clip", "format=\"mp4\"", "format=\"wmv\"");
      fs::copy_file(screen, camera.string() + ".mp4");
      ClaimLongestMovie(camera.string() + ".mp4");
      ReplaceIn(project / "presenter_video.xml", "<clip", " videoTimeToMS=\"3000\"", longest);
      break;
    }
    case CraftedEdit::kBrandingNotMedia:
    case CraftedEdit::kBrandingMissing:
    case CraftedEdit::kBrandingDamaged:
      for (const auto& entry : fs::recursive_directory_iterator(AssetsDir())) {
        if (entry.path().filename() != "plain-begin.mp4") continue;
        if (row.edit == CraftedEdit::kBrandingMissing) {
          fs::remove(entry.path());
          break;
        }
        qvtest::WriteFileBytes(entry.path(), std::string(8192, 'x'));
      }
      if (row.edit == CraftedEdit::kBrandingDamaged) break;
      ReplaceIn(project / "presentation_video.xml", "<clip", " videoTimeToMS=\"1000\"", longest);
      break;
    case CraftedEdit::kBrandingOff:
      ReplaceIn(project / "tnmanifest.xml", "beginBrandVideoON", "\"true\"", "\"false\"");
      ReplaceIn(project / "presentation_video.xml", "<clip", " videoTimeToMS=\"1000\"", longest);
      break;
    case CraftedEdit::kScreenHeaderAfterOpening:
      ClaimLongestMovie(screen);
      ReplaceIn(project / "presentation_video.xml", "<clip", " videoTimeToMS=\"3000\"", longest);
      break;
    case CraftedEdit::kSoundHeaderClaimsSlowMono:
      qvtest::WriteFileBytes(sound, SoundFile(1, 1000, 8, 3 << 19));
      break;
    case CraftedEdit::kNoiseReducedHeaderClaimsSlowMono:
      qvtest::WriteFileBytes(reduced, SoundFile(1, 1000, 8, 3 << 19));
      break;
    case CraftedEdit::kNoiseReducedIsAPipe:
      ASSERT_EQ(mkfifo(reduced.c_str(), 0600), 0);
      break;
    case CraftedEdit::kNoiseReducedOfOneSecond:
      qvtest::WriteFileBytes(reduced, SoundFile(2, 44100, 16, 44100 * 4));
      break;
    case CraftedEdit::kTemporariesOfKilledWrites:
      for (const fs::path& temporary : temporaries) qvtest::WriteFileBytes(temporary, "partial");
      break;
    case CraftedEdit::kSoundOfNoChannels:
      qvtest::WriteFileBytes(sound, SoundFile(0, 44100, 16, 4000));
      break;
    case CraftedEdit::kSoundAt4GHz:
      qvtest::WriteFileBytes(sound, SoundFile(2, 0xFFFFFFFFu, 16, 4000));
      break;
    case CraftedEdit::kSoundOf64Channels:
      qvtest::WriteFileBytes(sound, SoundFile(64, 44100, 16, 64 * 2 * 1000));
      break;
    case CraftedEdit::kSoundEmpty:
      qvtest::WriteFileBytes(sound, "");
      break;
    case CraftedEdit::kCameraUndecodable:
      // The camera file's sample description names a codec no decoder knows; its header's
      // length still matches the recording's.
      ReplaceIn(project / "mt" / "presenter_video1.mp4", "stsd", "avc1", "qvxx");
      break;
    case CraftedEdit::kBrandingUndecodable:
      for (const auto& entry : fs::recursive_directory_iterator(AssetsDir())) {
        if (entry.path().filename() == "plain-begin.mp4") {
          ReplaceIn(entry.path(), "stsd", "avc1", "qvxx");
        }
      }
      break;
    case CraftedEdit::kScreenChunksPastTheEnd: {
      // Every chunk offset of the screen recording moved past the file's end.
      std::string bytes = qvtest::ReadFileBytes(screen);
      const size_t box = bytes.find("stco");
      ASSERT_NE(box, std::string::npos);
      const auto read32 = [&bytes](size_t at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
      };
      const uint32_t count = read32(box + 8);
      for (uint32_t i = 0; i < count; ++i) {
        const size_t at = box + 12 + 4 * size_t{i};
        const uint32_t moved = read32(at) + static_cast<uint32_t>(bytes.size());
        for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(moved >> (24 - 8 * b));
      }
      qvtest::WriteFileBytes(screen, bytes);
      break;
    }
    case CraftedEdit::kScreenFramesUnreadable:
      qvtest::ZeroSampleData(screen);
      break;
    case CraftedEdit::kCameraSoundOfImpossibleChannels:
      qvtest::WriteMP4WithImpossibleSoundEntry(project / "mt" / "presenter_video1.mp4", "160x90",
                                               3);
      break;
    case CraftedEdit::kCameraPictureEndsEarlyWMV:
    case CraftedEdit::kCameraPictureEndsEarlyMP4: {
      // The camera's first 2.4 s of 3 s; its clip and its sound keep their 3 s.
      const fs::path camera = project / "mt" / "presenter_video1";
      const fs::path shorter = project / "camera-2.4s.mp4";
      qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(camera.string() + ".mp4") +
                      " -t 2.4 -c copy " + qvtest::ShellQuoted(shorter));
      fs::remove(camera.string() + ".mp4");
      if (row.edit == CraftedEdit::kCameraPictureEndsEarlyWMV) {
        fs::rename(shorter, camera.string() + ".wmv");
        ReplaceIn(project / "presenter_video.xml", "<clip", "format=\"mp4\"", "format=\"wmv\"");
      } else {
        fs::rename(shorter, camera.string() + ".mp4");
      }
      break;
    }
    case CraftedEdit::kTrimOf10MSBetweenTwoFrames:
    case CraftedEdit::kTrimsOf33MS:
    case CraftedEdit::kTenTrimsOf1MSCloseTogether:
      break;  // the trims were written with the project
    case CraftedEdit::kPresentationManifestIsAVideo:
      qvtest::WriteFileBytes(project / "presentation_video.xml", qvtest::ReadFileBytes(screen));
      break;
    case CraftedEdit::kCameraMissing:
      fs::remove(project / "mt" / "presenter_video1.mp4");
      break;
    case CraftedEdit::kSoundOfTwoFormats: {
      const std::string format = qvtest::WavChunk("fmt ", qvtest::WavFormat(2, 44100, 16));
      qvtest::WriteFileBytes(sound, qvtest::WavFile(format + format +
                                                    qvtest::WavChunk("data", std::string(4000, '\x10'))));
      break;
    }
    case CraftedEdit::kNoTrackNamed:
      ReplaceIn(project / "tnmanifest.xml", "<lecture_data", "presentationVideoSource",
                "presentationVid\x9b\x93Source");
      ReplaceIn(project / "tnmanifest.xml", "<lecture_data", "presenterVideoSource",
                "presenterVid\x9b\x93Source");
      ReplaceIn(project / "tnmanifest.xml", "<lecture_data", " duration=\"3000\"",
                " duration=\"600\"");
      // The fixture's trim moved inside those 600 ms, so that it is not what is named.
      ReplaceIn(project / "tnmanifest.xml", "<trim_entry", "startTimeMS=\"1000\"",
                "startTimeMS=\"0\"");
      break;
  }
  if (HasFatalFailure()) return;

  const ConsoleRun run =
      Run({row.speech ? "--STT" : "--publish", "--project", project.string()});
  const std::string said = Joined(run.lines) + run.errors;
  // Never the bare "Application encountered an internal error." without its reason.
  EXPECT_EQ(said.find("internal error."), std::string::npos) << said;
  if (row.said != nullptr) {
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
  }
  if (row.said != nullptr && !row.publishes) {
    EXPECT_NE(run.status, 0) << said;
    EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
    EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.srt"));
  } else if (row.speech) {
    // The fixture's tone is no speech; the lying files' constant samples are none either.
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_NE(said.find("STT Finished."), std::string::npos) << said;
  } else {
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_NE(said.find("Publish Finished."), std::string::npos) << said;
    // The talk's sound is there to its end (the 2.5 s published, less the fade-out); a
    // planted noise-reduced file was made again from the 3 s recording.
    const fs::path mp4 = PublishFolder("Talk") / "Talk.mp4";
    ASSERT_TRUE(fs::exists(mp4)) << said;
    EXPECT_GT(PeakBetween(qvtest::DecodeAudioS16(mp4), 1.2, 1.8), 100) << said;
    if (row.publishedS > 0) {
      EXPECT_NEAR(std::stod(qvtest::ProbeStream(mp4, "v:0").at("duration")), row.publishedS, 0.15)
          << said;
    }
    // Sound and picture end together, within a frame and the sound's last packet.
    const auto picture = qvtest::ProbeStream(mp4, "v:0");
    const auto sound = qvtest::ProbeStream(mp4, "a:0");
    ASSERT_TRUE(picture.count("duration") && sound.count("duration") &&
                picture.count("r_frame_rate"))
        << said;
    const std::string rate = picture.at("r_frame_rate");  // "30/1"
    const double fps = std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(std::stod(sound.at("duration")), std::stod(picture.at("duration")),
                1.0 / fps + 1024.0 / 44100.0)
        << said;
    if (row.edit == CraftedEdit::kCameraPictureEndsEarlyWMV ||
        row.edit == CraftedEdit::kCameraPictureEndsEarlyMP4) {
      // The camera's last picture held to the end, not black: 0.4 s past it (2.3 s of the
      // video), its green still fills its side of the picture, darkening in the fade.
      EXPECT_GT(PresenterShare(mp4, 2.3), 0.03) << said;
    }
    if (row.edit == CraftedEdit::kNoiseReducedHeaderClaimsSlowMono ||
        row.edit == CraftedEdit::kNoiseReducedIsAPipe ||
        row.edit == CraftedEdit::kNoiseReducedOfOneSecond) {
      ASSERT_TRUE(fs::is_regular_file(reduced));
      EXPECT_EQ(qvtest::ReadFileBytes(reduced).size(), 44u + 3 * 44100 * 4);
    }
  }
  for (const fs::path& temporary : temporaries) EXPECT_FALSE(fs::exists(temporary)) << temporary;
  // A publish of the fixture peaks near 570 MiB in the sanitizer build (its shadow and
  // quarantine included), a refusal near 190 MiB; two hours of sound laid out as samples
  // would add 1.4 GiB.
  RecordProperty("peak_resident_kib", std::to_string(run.peakResidentKB));
  EXPECT_GT(run.peakResidentKB, 0);
  EXPECT_LT(run.peakResidentKB, 1024 * 1024) << said;
}

INSTANTIATE_TEST_SUITE_P(Edits, ConsoleCraftedProjectTest, ::testing::ValuesIn(kCraftedCases),
                         qvtest::CaseName());
INSTANTIATE_TEST_SUITE_P(SoundFiles, ConsoleCraftedProjectTest,
                         ::testing::ValuesIn(kSoundFileCases), qvtest::CaseName());
INSTANTIATE_TEST_SUITE_P(SpeechSoundFiles, ConsoleCraftedProjectTest,
                         ::testing::ValuesIn(kSpeechSoundFileCases), qvtest::CaseName());

// An option that is none of the program's: the usage, and no application started.
TEST_F(ConsoleRunTest, AnUnknownSwitchPrintsTheUsage) {
  const ConsoleRun run = Run({"--bogus"});
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  EXPECT_NE(run.errors.find("--bogus"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("USAGE"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("internal error"), std::string::npos) << run.errors;
  EXPECT_EQ(Joined(run.lines).find("Reelmaker"), std::string::npos)
      << "no start-up after the command line:\n" << Joined(run.lines);
}

struct SpeechFailureCase {
  const char* name;
  std::vector<std::string> options;
};
QV_PRINT_CASE_NAME(SpeechFailureCase)

const SpeechFailureCase kSpeechFailureCases[] = {
    {"missing_language_model", {"--languageModel", "/nonexistent/model"}},
    {"language_without_a_model", {"--language", "xx_XX"}},
};

class ConsoleSpeechFailureTest : public ConsoleRunTest,
                                 public ::testing::WithParamInterface<SpeechFailureCase> {};

TEST_P(ConsoleSpeechFailureTest, AFailedSpeechToTextRunEndsWithStatusOne) {
  qvtest::RendererProjectOptions o;
  o.recordingMS = 2000;
  const fs::path project = MakeNamedProject("Talk", o);
  std::vector<std::string> arguments{"--STT", "--project", project.string()};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const ConsoleRun run = Run(arguments);
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  const std::vector<std::string> steps = Steps(run.lines);
  ASSERT_FALSE(steps.empty()) << Joined(run.lines) << run.errors;
  EXPECT_EQ(steps.front(), "Project Opened; Duration:2000 ms");
  EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
            (std::vector<std::string>{"STT Failed.", "Closing Project...", "Closing App..."}))
      << Joined(run.lines);
  EXPECT_NE(Joined(run.lines).find("Speech to text failed for recording 1"), std::string::npos)
      << Joined(run.lines);
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.srt"));
}

INSTANTIATE_TEST_SUITE_P(Speech, ConsoleSpeechFailureTest,
                         ::testing::ValuesIn(kSpeechFailureCases), qvtest::CaseName());

// A project manifest whose duration is impossible: refused with its words, never a video.
struct DurationCase {
  const char* name;
  const char* duration;
  const char* message;  // in the error shown
};
QV_PRINT_CASE_NAME(DurationCase)

const DurationCase kDurationCases[] = {
    // The fixture's trim (from 1 s, 0.5 s long) then lies past the project's end: the
    // project is refused naming it, before its length is weighed.
    {"no_time", "0", "The trim from 1000 ms lasting 500 ms ends past the project's end (0 ms)."},
    {"trim_past_the_end", "500",
     "The trim from 1000 ms lasting 500 ms ends past the project's end (500 ms)."},
    {"negative", "-5", "\"-5\" is not a whole number of milliseconds"},
};

class ConsoleDurationTest : public ConsoleRunTest,
                            public ::testing::WithParamInterface<DurationCase> {};

TEST_P(ConsoleDurationTest, AnImpossibleDurationFailsThePublishWithItsReason) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path manifest = project / "tnmanifest.xml";
  std::string text = qvtest::ReadFileBytes(manifest);
  const size_t root = text.find("<lecture_data");
  const std::string recorded = " duration=\"3000\"";
  const size_t at = text.find(recorded, root);
  ASSERT_TRUE(root != std::string::npos && at != std::string::npos) << text;
  text.replace(at, recorded.size(), std::string(" duration=\"") + GetParam().duration + "\"");
  qvtest::WriteFileBytes(manifest, text);

  const ConsoleRun run = Run({"--publish", "--project", project.string()});
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
  EXPECT_EQ(Joined(run.lines).find("Publish Finished."), std::string::npos) << Joined(run.lines);
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Durations, ConsoleDurationTest, ::testing::ValuesIn(kDurationCases),
                         qvtest::CaseName());

// Values of the project file at and past their edges, as anyone may write them: each
// project publishes as written or is refused in words naming the value, never the internal
// error nor a sanitizer's report, and a refusal changes no file of the project.
struct ManifestValueCase {
  const char* name;
  const char* after;  // in tnmanifest.xml, where the value is
  const char* from;
  const char* to;
  const char* said;         // in what the run prints; null: nothing asked
  bool publishes = false;   // otherwise refused
  double publishedS = 0;    // when publishing: the picture's length
};
QV_PRINT_CASE_NAME(ManifestValueCase)

// 1e300 as the writer writes reals: fixed point.
const std::string kZoom1e300Text = "zoom=\"1" + std::string(300, '0') + ".0000\"";
const char* const kZoom1e300 = kZoom1e300Text.c_str();

// The fixture's trim of 0.5 s at 1 s, a presenter pan-zoom key at 2 s, no title.
const char kPanZoomKey[] =
    "<prtr_pan_zooms><pan_zooms_entry time=\"2000\" x=\"0.2500\" y=\"0.2500\" zoom=\"1.5000\" "
    "speed=\"2\"/></prtr_pan_zooms>";

const ManifestValueCase kManifestValueCases[] = {
    // A speed names one of the zoom's lengths: one of 2^31 - 1 overflowed the publish's
    // arithmetic, one of 10 gave the zoom a negative length.
    {"pan_zoom_speed_at_the_largest_int", "<pan_zooms_entry", "speed=\"2\"",
     "speed=\"2147483647\"", "speed \"2147483647\" is not a whole number from 0 to 5"},
    {"pan_zoom_speed_10", "<pan_zooms_entry", "speed=\"2\"", "speed=\"10\"",
     "speed \"10\" is not a whole number from 0 to 5"},
    {"pan_zoom_speed_minus_one", "<pan_zooms_entry", "speed=\"2\"", "speed=\"-1\"",
     "speed \"-1\" is not a whole number from 0 to 5"},
    {"pan_zoom_speed_5_at_its_edge", "<pan_zooms_entry", "speed=\"2\"", "speed=\"5\"", nullptr,
     true, 2.5},
    {"pan_zoom_speed_0_at_its_edge", "<pan_zooms_entry", "speed=\"2\"", "speed=\"0\"", nullptr,
     true, 2.5},
    // Trim times in forms the writer never writes were read as other numbers, and the talk
    // published shorter without a word.
    {"trim_start_with_a_leading_space", "<trim_entry", "startTimeMS=\"1000\"",
     "startTimeMS=\" 1000\"", "startTimeMS \" 1000\" is not a whole number"},
    {"trim_start_in_hex", "<trim_entry", "startTimeMS=\"1000\"", "startTimeMS=\"0x3e8\"",
     "startTimeMS \"0x3e8\" is not a whole number"},
    {"trim_start_with_an_exponent", "<trim_entry", "startTimeMS=\"1000\"",
     "startTimeMS=\"1e3\"", "startTimeMS \"1e3\" is not a whole number"},
    {"trim_start_with_a_plus_sign", "<trim_entry", "startTimeMS=\"1000\"",
     "startTimeMS=\"+1000\"", "startTimeMS \"+1000\" is not a whole number"},
    {"trim_length_with_trailing_text", "<trim_entry", "durationMS=\"500\"",
     "durationMS=\"1500abc\"", "durationMS \"1500abc\" is not a whole number"},
    {"trim_length_as_a_real_with_an_exponent", "<trim_entry", "durationMS=\"500\"",
     "durationMS=\"1500e0\"", "durationMS \"1500e0\" is not a whole number"},
    // A trim past the end would make the length after the trims negative.
    {"trim_past_the_end", "<trim_entry", "durationMS=\"500\"", "durationMS=\"22000\"",
     "The trim from 1000 ms lasting 22000 ms ends past the project's end (3000 ms)."},
    {"trim_to_the_end", "<trim_entry", "durationMS=\"500\"", "durationMS=\"2000\"", nullptr,
     true, 1.0},
    // A title nobody could see or reach.
    {"title_just_before_100_hours", "<title_texts", "<title_texts/>",
     "<title_texts><title_text_entry startTimeMS=\"359999000\" durationMS=\"1000\" "
     "title_text=\"LATE\" position=\"2\"/></title_texts>",
     "The title at 359999000 ms starts past the project's end (3000 ms)."},
    {"lower_third_just_before_100_hours", "<lower_thirds", "<lower_thirds/>",
     "<lower_thirds><lower_third_entry startTimeMS=\"359999000\" durationMS=\"1000\" "
     "title_text=\"A\" sub_title_text=\"B\"/></lower_thirds>",
     "The lower third at 359999000 ms starts past the project's end (3000 ms)."},
    {"playhead_past_the_int_range", "<lecture_data", "playhead=\"0\"", "playhead=\"2147483648\"",
     "playhead \"2147483648\" is not a whole number from 0 to 360000000."},
    // A zoom names a window inside the picture: from the whole picture (1, or 0 for "not
    // zoomed") to a twentieth of it; a pan point is a place in the picture.
    {"pan_zoom_zoom_1e300", "<pan_zooms_entry", "zoom=\"1.5000\"", kZoom1e300,
     "is not 0, or a number from 1 to 20"},
    {"pan_zoom_zoom_25", "<pan_zooms_entry", "zoom=\"1.5000\"", "zoom=\"25.0000\"",
     "zoom \"25.0000\" is not 0, or a number from 1 to 20"},
    {"pan_zoom_zoom_half", "<pan_zooms_entry", "zoom=\"1.5000\"", "zoom=\"0.5000\"",
     "zoom \"0.5000\" is not 0, or a number from 1 to 20"},
    {"pan_zoom_zoom_20_at_its_edge", "<pan_zooms_entry", "zoom=\"1.5000\"", "zoom=\"20.0000\"",
     nullptr, true, 2.5},
    {"pan_zoom_x_minus_one", "<pan_zooms_entry", "x=\"0.2500\"", "x=\"-1.0000\"",
     "x \"-1.0000\" is not a number from 0 to 1"},
    {"pan_zoom_y_past_the_picture", "<pan_zooms_entry", "y=\"0.2500\"", "y=\"1.5000\"",
     "y \"1.5000\" is not a number from 0 to 1"},
    {"pan_zoom_x_1_at_its_edge", "<pan_zooms_entry", "x=\"0.2500\"", "x=\"1.0000\"", nullptr,
     true, 2.5},
};

class ConsoleManifestValueTest : public ConsoleRunTest,
                                 public ::testing::WithParamInterface<ManifestValueCase> {};

TEST_P(ConsoleManifestValueTest, PublishesAsWrittenOrIsRefusedNamingTheValue) {
  const ManifestValueCase& row = GetParam();
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path manifest = project / "tnmanifest.xml";
  std::string text = qvtest::ReadFileBytes(manifest);
  for (const char* empty : {"<prtr_pan_zooms/>", "<prtr_pan_zooms />"}) {
    const size_t at = text.find(empty);
    if (at != std::string::npos) text.replace(at, std::strlen(empty), kPanZoomKey);
  }
  for (const char* empty : {"title_texts", "lower_thirds"}) {
    const std::string spaced = std::string("<") + empty + " />";
    const size_t at = text.find(spaced);
    if (at != std::string::npos) text.replace(at, spaced.size(), std::string("<") + empty + "/>");
  }
  ASSERT_NE(text.find(kPanZoomKey), std::string::npos) << text;
  qvtest::WriteFileBytes(manifest, text);
  ReplaceIn(manifest, row.after, row.from, row.to);
  if (HasFatalFailure()) return;
  std::map<fs::path, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(project)) {
    if (entry.is_regular_file()) before[entry.path()] = qvtest::ReadFileBytes(entry.path());
  }

  // QV_CONSOLE_UNDER_TEST names another build's console (the release build's, where
  // undefined behaviour is silent) to run the same rows against.
  const char* other = std::getenv("QV_CONSOLE_UNDER_TEST");
  const std::string program = other != nullptr && *other != '\0' ? other : TENAREC_CONSOLE_PROGRAM;
  const ConsoleRun run = Run({"--publish", "--project", project.string()}, nullptr, program);
  const std::string said = Joined(run.lines) + run.errors;
  EXPECT_EQ(said.find("internal error"), std::string::npos) << said;
  EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
  EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  if (row.said != nullptr) {
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
  }
  const fs::path mp4 = PublishFolder("Talk") / "Talk.mp4";
  if (!row.publishes) {
    EXPECT_EQ(run.status, 1) << said;
    EXPECT_NE(said.find("This project is damaged"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(mp4));
    for (const auto& [file, bytes] : before) {
      EXPECT_EQ(qvtest::ReadFileBytes(file), bytes) << file;
    }
    return;
  }
  EXPECT_EQ(run.status, 0) << said;
  ASSERT_TRUE(fs::exists(mp4)) << said;
  EXPECT_NEAR(std::stod(qvtest::ProbeStream(mp4, "v:0").at("duration")), row.publishedS, 0.15)
      << said;
}

INSTANTIATE_TEST_SUITE_P(Values, ConsoleManifestValueTest,
                         ::testing::ValuesIn(kManifestValueCases), qvtest::CaseName());

// Without its resources folder the program says where it looked, on the desktop path and the
// headless one; a desktop start that fails later (no interface among the resources) also
// ends with everything freed: the sanitizer build's leak check would change the status.
TEST_F(ConsoleRunTest, WithoutItsResourcesTheErrorNamesTheFolderAndNothingLeaks) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path missing = TempDir() / "no-resources";
  setenv("TENAREC_RESOURCES_DIR", missing.c_str(), 1);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--publish", "--project", project.string()}}) {
    const ConsoleRun run = Run(arguments);
    SCOPED_TRACE(arguments.empty() ? "desktop" : "publish");
    EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
    EXPECT_NE(run.errors.find("'" + missing.string() + "'"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
  }
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));

  setenv("TENAREC_RESOURCES_DIR", (TempDir() / "empty-resources").c_str(), 1);
  fs::create_directories(TempDir() / "empty-resources");
  const ConsoleRun desktop = Run({});
  EXPECT_EQ(desktop.status, 1) << Joined(desktop.lines) << desktop.errors;
  EXPECT_EQ(desktop.errors.find("LeakSanitizer"), std::string::npos) << desktop.errors;
}

TEST_F(ConsoleRunTest, AFolderWithoutAProjectManifestShowsItsError) {
  const fs::path folder = TempDir() / "NotAProject";
  fs::create_directories(folder);
  const ConsoleRun run = Run({"--publish", "--project", folder.string()});
  EXPECT_EQ(run.status, 1) << Joined(run.lines);
  if (QVStringDictionary::GetStringDictionary() == nullptr) {
    QVStringDictionary::CreateStringDictionary();
  }
  QVTNRegisterAllApplicationStrings();
  const std::string text = QVTNUtils::GetDictErr("kQVTNWrongProject").GetUTF8String();
  EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(PublishFolder("NotAProject") / "NotAProject.mp4"));
}

// One run per user: another run of the same user refuses the start, whatever else runs
// under the program's name (another user's run, any program so named) does not.
TEST_F(ConsoleRunTest, OnlyAnotherRunOfTheSameUserRefusesTheStart) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  const fs::path sleep = qvtest::FindProgramOnPath("sleep");
  ASSERT_FALSE(sleep.empty()) << "sleep is not on PATH";
  const fs::path namesake = TempDir() / "TenarecConsole";
  fs::copy_file(sleep, namesake);
  fs::permissions(namesake, fs::perms::owner_all);
  pid_t other = 0;
  std::string argv0 = "TenarecConsole", seconds = "60";
  char* argv[] = {argv0.data(), seconds.data(), nullptr};
  ASSERT_EQ(posix_spawn(&other, namesake.c_str(), nullptr, nullptr, argv, environ), 0);
  const ConsoleRun beside = Run({"--publish", "--project", project.string()});
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_EQ(beside.status, 0) << Joined(beside.lines) << beside.errors;

  const QVInstanceLock running(QVString("TenarecConsole"));
  ASSERT_FALSE(running.IsHeldByAnotherRun());
  const ConsoleRun refused = Run({"--publish", "--project", project.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("Application is already running"), std::string::npos)
      << refused.errors;
}

TEST_F(ConsoleRunTest, AnUnwritablePublishFolderFailsThePublish) {
  const fs::path project = MakeNamedProject("Talk", PublishOptions());
  // A file where the publish folder should be: nothing can be written into it, not even
  // by the superuser.
  fs::create_directories(PublishFolder("Talk").parent_path());
  qvtest::WriteFileBytes(PublishFolder("Talk"), "not a folder");
  const ConsoleRun run = Run({"--publish", "--project", project.string()});
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  EXPECT_NE(Joined(run.lines).find("Publish Failed.\n"), std::string::npos)
      << Joined(run.lines) << run.errors;
  EXPECT_EQ(qvtest::ReadFileBytes(PublishFolder("Talk")), "not a folder");
}

TEST_F(ConsoleRunTest, SigtermDuringAPublishCancelsItAndLeavesNoMP4) {
  qvtest::RendererProjectOptions o = PublishOptions();
  o.recordingMS = 20000;
  const fs::path project = MakeNamedProject("Talk", o);
  bool sent = false;
  const ConsoleRun run =
      Run({"--publish", "--project", project.string()}, [&](pid_t pid, const std::string& line) {
        if (!sent && line.rfind("Publish Progress:", 0) == 0) {
          sent = true;
          kill(pid, SIGTERM);
        }
      });
  ASSERT_TRUE(sent) << Joined(run.lines) << run.errors;
  EXPECT_EQ(run.status, 1) << Joined(run.lines) << run.errors;
  EXPECT_NE(Joined(run.lines).find("Publish Cancelled.\nClosing Project...\n"),
            std::string::npos)
      << Joined(run.lines);
  EXPECT_FALSE(fs::exists(PublishFolder("Talk") / "Talk.mp4"));
}

}  // namespace
