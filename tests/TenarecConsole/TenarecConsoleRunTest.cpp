// The console program run as a user runs it, on fixture projects written by the project's
// own writers, each in a home of its own: what it prints, its exit status and the files it
// leaves, read back with FFmpeg's tools. Only one instance may run at a time, so CTest runs
// these cases one after the other.
#include "QVTNUICoreStrings.h"

#include "tenareccore/QVTNUtils.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "ProgramRun.h"
#include "RendererTestProject.h"
#include "TempFiles.h"

#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>

namespace {

namespace fs = std::filesystem;

const char kPublishBaseName[] = "My Orvane Dolvera Video Projects Published";
const char kTalk[] = "Welcome to the talk. Thank you for listening.";

using ConsoleRun = qvtest::ProgramRun;

class ConsoleRunTest : public qvtest::RendererTest {
 protected:
  // Runs the program in the test's home. `onLine` sees each line of standard output as it
  // comes, with the program's process id. A run that does not end is killed before the
  // test's own 60 s watchdog ends the test: a console left running would make every later
  // one refuse to start as a second instance.
  ConsoleRun Run(const std::vector<std::string>& arguments,
                 const std::function<void(pid_t, const std::string&)>& onLine = nullptr,
                 const std::string& program = TENAREC_CONSOLE_PROGRAM) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return qvtest::RunProgram(argv, qvtest::ProgramEnvironment(TempDir()),
                              TempDir() / "console-errors.txt", std::chrono::seconds(50),
                              onLine);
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

TEST_F(ConsoleRunTest, SpeechToTextLeavesTheCaptionsAndASubRipFile) {
  qvtest::RendererProjectOptions o;
  o.recordingMS = 5000;
  const fs::path project = MakeNamedProject("Talk", o);
  // The recorded sound becomes the talk as espeak-ng speaks it, in the recording's format.
  const fs::path speech = TempDir() / "talk.wav";
  const fs::path sound = project / "mt" / "presentation_video1" / "SubAudioData.wav";
  qvtest::RunTool("espeak-ng -v en-us -s 140 -w " + qvtest::ShellQuoted(speech) + " '" + kTalk +
                  "'");
  qvtest::RunTool("ffmpeg -v error -y -i " + qvtest::ShellQuoted(speech) +
                  " -ar 44100 -ac 2 -c:a pcm_s16le " + qvtest::ShellQuoted(sound));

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

// ---- Failures: exit status 1 and no file under the MP4's name --------------------------------

TEST_F(ConsoleRunTest, PublishingWithoutAProjectIsACommandLineError) {
  const ConsoleRun run = Run({"--publish"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("CMD ERROR: Publishing requires project."), std::string::npos)
      << run.errors;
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
