// The main entry: its command line (mode errors, dictionary generation, TCLAP's own exits in
// a process of their own), the single-instance check, the failures that must reach the
// caller as 1, and whole headless publish runs through a console front end of the test's.
#include "shell/QVTNMainEntry.h"

#include "shell/IQVTNCmdUIBase.h"
#include "bridge/QVTNEIFormatter.h"
#include "shell/QVTNUICoreStrings.h"
#include "shell/WQVTNUICore.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "RendererTestProject.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVAudioController.h"
#include "QVDShowDevices.h"
#include "QVFile.h"
#include "QVGQFunctionArgumentList.h"
#include "QVProcessUtil.h"
#include "QVRegistryUtils.h"
#include "QVStringDictionary.h"
#include "QVWin32Testing.h"
#include "windows.h"
#include "winreg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kExecutable = "/opt/tenarec/TenarecConsole";
const std::string kBanner =
    "\n\n-----------------------------------\n## Orvane Dolvera Reelmaker ##\n"
    "-----------------------------------\n";

// Plays the console front end: opens the project named on the command line, publishes it
// "Local" once it is ready, closes project and application when the publish ends; records
// what the core told it.
class TestConsole : public IQVTNCmdUIBase {
 public:
  // Only notes the first step. The project is opened from the next timer tick, once the core has
  // finished initializing the console.
  void OnInitialized(IQVTNCmdUICore& core) override {
    m_core = &core;
    m_pending = Action::kOpen;
  }
  // Sends nothing to the core from inside the core's own call: it records the arguments and leaves
  // the next step in m_pending for OnTimerTick.
  void OnCallUI(QVGQFunctionArgumentList& call) override {
    const std::string name = call.GetFunctionName().GetUTF8String();
    if (name == "setMediaPlayerState") {
      states.push_back({call.GetNumberArg(0), call.GetNumberArg(1)});
      // The pair {1, 0} is the signal that the opened project is ready. Other states are recorded
      // but start nothing.
      if (states.back() == std::pair<int, int>{1, 0}) m_pending = Action::kPublish;
    } else if (name == "setPublishProgress") {
      progress.push_back(call.GetNumberArg(0));
    } else if (name == "setPublishFinished") {
      finished.push_back(call.GetNumberArg(0));
      // Read now, while the project is still open; the tick that follows closes it.
      output = m_core->GetContext().GetDefaultPublishContentFile().GetPathString().GetUTF8String();
      m_pending = Action::kClose;
    }
  }
  void OnTimerTick() override {
    // The action is taken and cleared before it is carried out. A call sent below can lead back
    // into OnCallUI, which sets the next action; clearing afterwards would lose that action and
    // the run would never end.
    const Action action = m_pending;
    m_pending = Action::kNone;
    // Null only before OnInitialized, when the pending action is still kNone, so no case below
    // uses it then.
    QVTNEIFormatter* caller = m_core != nullptr ? &m_core->GetCoreCaller() : nullptr;
    switch (action) {
      case Action::kOpen:
        caller->SendFunctionCall("OnOpenProject", m_core->GetContext().GetCmdOptions().m_projectPath);
        break;
      case Action::kPublish:
        // The mode goes first, as the publish that follows is to run as "Local".
        caller->SendFunctionCall("OnSetPublishMode", QVString("Local"));
        caller->SendFunctionCall("OnPublish");
        break;
      case Action::kClose:
        // The project is closed before the application, both in the same tick.
        caller->SendFunctionCall("OnCloseProject", 0);
        caller->SendFunctionCall("OnClose", 0);
        break;
      case Action::kNone:
        break;
    }
  }

  std::vector<std::pair<int, int>> states;
  std::vector<int> progress;
  std::vector<int> finished;
  // Path of the published file, empty until setPublishFinished arrives.
  std::string output;

 private:
  enum class Action { kNone, kOpen, kPublish, kClose };
  IQVTNCmdUICore* m_core = nullptr;
  Action m_pending = Action::kNone;
};

struct RunResult {
  QVErrorCodeEnum result;
  std::string out;
  std::string err;
};

class MainEntryTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // Any free space passes.
    qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
  }

  // Runs the entry inside the test process and returns its result with all it printed. The program
  // name is put in front because the entry expects it as the first element, like argv[0]. A null
  // console stands for a build without a headless front end.
  static RunResult Run(std::vector<std::string> arguments, IQVTNCmdUIBase* console = nullptr) {
    arguments.insert(arguments.begin(), "TenarecConsole");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const QVErrorCodeEnum result = QVTNMainEntry(kExecutable, arguments, console);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {result, out, err};
  }

  // Builds the "title: text" line as the entry prints it. A finished run may have left no
  // dictionary, so one is created when needed, and the English texts are registered before the
  // lookup.
  static std::string ErrorLine(const char* key) {
    if (QVStringDictionary::GetStringDictionary() == nullptr) {
      QVStringDictionary::CreateStringDictionary();
    }
    QVTNRegisterAllApplicationStrings();
    return QVTNUtils::GetDictErr("kQVTNErrorTitle").GetUTF8String() + ": " +
           QVTNUtils::GetDictErr(key).GetUTF8String();
  }
};

// ---- Command line --------------------------------------------------------------------------

struct ModeErrorCase {
  const char* name;
  std::vector<std::string> arguments;
  // Standard output expected after the banner: the options as they were understood.
  const char* echo;
  // The whole of standard error, compared exactly.
  const char* error;
};
QV_PRINT_CASE_NAME(ModeErrorCase)

const ModeErrorCase kModeErrorCases[] = {
    {"publish_without_project", {"--publish"}, "Publish Requested.\n",
     "CMD ERROR: Publishing requires project.\n"},
    {"stt_without_project", {"--STT", "--language", "de_DE"}, "language: de_DE\nSTT Requested.\n",
     "CMD ERROR: STT requires project.\n"},
};

class MainEntryModeErrorTest : public MainEntryTest,
                               public ::testing::WithParamInterface<ModeErrorCase> {};

// The options are echoed before they are checked, so even a refused command line shows on standard
// output what was asked for, while the error goes to standard error alone.
TEST_P(MainEntryModeErrorTest, PrintsTheBannerThenTheErrorAndFails) {
  const RunResult run = Run(GetParam().arguments);
  EXPECT_EQ(run.result, kQVErrFailed);
  EXPECT_EQ(run.out, kBanner + GetParam().echo);
  EXPECT_EQ(run.err, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainEntryModeErrorTest, ::testing::ValuesIn(kModeErrorCases),
                         qvtest::CaseName());

TEST_F(MainEntryTest, DictionaryGenerationWritesOnceAndStartsNothing) {
  const fs::path text = TempDir() / "strings.txt";
  const fs::path binary = TempDir() / "strings.zdct";
  // With both, only the binary form is written; the mode switches are not looked at.
  RunResult run = Run({"--gsd", binary.string(), "--gsdt", text.string(), "--publish"});
  EXPECT_EQ(run.result, kQVErrSuccess);
  EXPECT_EQ(run.out, kBanner + "Gsd: " + binary.string() + "\nGsdt: " + text.string() +
                         "\nDictionary Generation...\n");
  EXPECT_TRUE(fs::exists(binary));
  EXPECT_FALSE(fs::exists(text));

  // A file already there is refused, and the caller learns it.
  run = Run({"--gsd", binary.string()});
  EXPECT_EQ(run.result, kQVErrFailed);
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  // Searched for anywhere in the child's standard error; an empty expression matches whatever was
  // printed.
  const char* standardError;  // a regular expression
};
QV_PRINT_CASE_NAME(ExitCase)

const ExitCase kExitCases[] = {
    {"value_missing", {"--project"}, 1, "PARSE ERROR"},
    {"second_positional_value", {"/diag", "extra"}, 1, "PARSE ERROR"},
    // Not taken for the positional value, which would start the desktop.
    {"unknown_switch", {"--bogus"}, 1, "PARSE ERROR.*--bogus.*USAGE"},
    {"unknown_switch_after_the_positional_value", {"/diag", "--bogus"}, 1, "--bogus"},
    {"help", {"--help"}, 0, ""},
    {"version", {"--version"}, 0, ""},
};

class MainEntryExitTest : public MainEntryTest,
                          public ::testing::WithParamInterface<ExitCase> {};

TEST_P(MainEntryExitTest, TCLAPEndsTheProcess) {
  // The entry calls exit here, so EXPECT_EXIT runs it in a child process. The threadsafe style
  // starts the test program afresh for that child instead of carrying on from a bare fork, which
  // matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.begin(), "TenarecConsole");
  EXPECT_EXIT(QVTNMainEntry(kExecutable, arguments, nullptr),
              ::testing::ExitedWithCode(GetParam().status), GetParam().standardError);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainEntryExitTest, ::testing::ValuesIn(kExitCases),
                         qvtest::CaseName());

// ---- Start-up failures -----------------------------------------------------------------------

TEST_F(MainEntryTest, ASecondInstanceHandsOverToTheFirstWindowOrFails) {
  // Another run of this user holds the lock.
  const QVInstanceLock another(QVString("TenarecConsole"));
  ASSERT_FALSE(another.IsHeldByAnotherRun());
  RunResult run = Run({});
  EXPECT_EQ(run.result, kQVErrFailed);
  // Only the start of the logged call, up to the message text. The search below accepts any line
  // beginning with it, so the remaining arguments are not compared.
  const std::string expected =
      "MessageBoxW(" + QVTNUtils::GetDictErr("kQVTNErrorTitle").GetUTF8String() + ", " +
      QVTNUtils::GetDictErr("kQVTNApplicationAlreadyRunning").GetUTF8String();
  const std::vector<std::string> log = QVWin32CallLogForTesting();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
    return line.rfind(expected, 0) == 0;
  })) << expected;

  // Now there is a first window to hand over to, so the run succeeds. It has no console, which
  // would make --interactive fail by itself; success therefore shows that the instance check comes
  // before that one.
  const HWND first = qvtest::CreateMovieParentWindow();
  QVProcessUtil::SetAnotherMeWindowForTesting(first);
  run = Run({"--interactive"});
  EXPECT_EQ(run.result, kQVErrSuccess);
  EXPECT_EQ(GetForegroundWindow(), first);
}

TEST_F(MainEntryTest, HeadlessFailuresBeforeTheLoopAreShownOnStandardErrorAndFail) {
  // No console to run the headless mode with.
  RunResult run = Run({"--interactive"});
  EXPECT_EQ(run.result, kQVErrFailed);
  EXPECT_EQ(run.err, ErrorLine("kQVErrorInternal") + "\n\n");

  // The UI core could not be allocated.
  TestConsole console;
  // Armed right before the run it is meant for. The console passed this time gets the run past the
  // failure checked above; both failures print the same internal error, so only the set-up tells
  // them apart.
  QVTNUICoreFailNextCreateForTesting();
  run = Run({"--interactive"}, &console);
  EXPECT_EQ(run.result, kQVErrFailed);
  EXPECT_EQ(run.err, ErrorLine("kQVErrorInternal") + "\n\n");
}

// ---- Whole headless runs ---------------------------------------------------------------------

class MainEntryPublishTest : public MainEntryTest {
 protected:
  void SetUp() override {
    MainEntryTest::SetUp();
    // Empty device lists and the silent sink make the runs independent of the cameras, microphones
    // and sound output of the machine.
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
    QVAudioController::ForceSilentSinkForTesting(true);
    qvtest::RendererProjectOptions options;
    // One second of recording keeps each whole publish short.
    options.recordingMS = 1000;
    m_project = std::make_unique<qvtest::RendererTestProject>(TempDir(), AssetsDir(), options);
  }
  std::unique_ptr<qvtest::RendererTestProject> m_project;
};

TEST_F(MainEntryPublishTest, PublishesTheProjectToAnMP4AndCanRunAgain) {
  // Both runs share one process, so anything the first leaves behind in class-wide or global state
  // would upset the second.
  for (int runNumber = 1; runNumber <= 2; ++runNumber) {
    SCOPED_TRACE("run " + std::to_string(runNumber));
    TestConsole console;
    const RunResult run =
        Run({"--publish", "--project", m_project->Folder().string()}, &console);
    ASSERT_EQ(run.result, kQVErrSuccess) << run.err;
    // A search from the end limited to position 0 matches only at the start, so the output must
    // begin with this text and may go on with more.
    EXPECT_EQ(run.out.rfind(kBanner + "Project: " + m_project->Folder().string() +
                                "\nPublish Requested.\n",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(console.states.front(), (std::pair<int, int>{1, 0}));
    ASSERT_FALSE(console.progress.empty());
    EXPECT_EQ(console.progress.back(), 100);
    // Exactly one finish was reported, with the value 1; a second report would make the vector
    // longer and fail the comparison.
    EXPECT_EQ(console.finished, std::vector<int>{1});

    const fs::path output = console.output;
    EXPECT_EQ(qvtest::StreamTypes(output), (std::vector<std::string>{"video", "audio"}));
    auto video = qvtest::ProbeStream(output, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "180");
    EXPECT_EQ(qvtest::ProbeStream(output, "a:0")["codec_name"], "aac");
    // Without this the second run could pass its checks on the file the first one wrote.
    fs::remove(output);
  }
}

TEST_F(MainEntryPublishTest, AMissingProjectFolderShowsItsErrorAndFails) {
  TestConsole console;
  const RunResult run =
      Run({"--publish", "--project", (TempDir() / "NoSuchProject").string()}, &console);
  EXPECT_EQ(run.result, kQVErrFailed);
  EXPECT_THAT(run.err, ::testing::HasSubstr(ErrorLine("kQVTNExceptionProjectNotFound")));
  // The open fails, so the state that triggers the publish never comes and no finish is reported.
  EXPECT_TRUE(console.finished.empty());
}

// The installation's language picks the language pack; variants without a pack of their own
// take their family's, and an installation without a language takes English.
struct LanguageCase {
  const char* name;
  const char* installed;  // nullptr: no value in the registry
  const char* pack;       // the folder whose pack must be used
};
QV_PRINT_CASE_NAME(LanguageCase)

const LanguageCase kLanguageCases[] = {
    {"latin_american_spanish", "es_LA", "es_ES"},
    {"mexican_spanish", "es_MX", "es_ES"},
    {"canadian_french", "fr_CA", "fr_FR"},
    {"none", nullptr, "en_US"},
    {"german", "de_DE", "de_DE"},
};

class MainEntryLanguageTest : public MainEntryPublishTest,
                              public ::testing::WithParamInterface<LanguageCase> {};

// Makes the choice of pack visible through an error message: a pack with a text of its own for the
// missing project is placed in the expected folder, then a run is made to fail with that error.
// For es_MX the pack lies in es_ES, so its text appears only if the variant was mapped to that
// family.
TEST_P(MainEntryLanguageTest, TheInstallationsLanguageChoosesThePack) {
  // Must be in the registry before the run starts. In the "none" row nothing is written, which
  // tests the fallback to en_US.
  if (GetParam().installed != nullptr) {
    HKEY key = QVRegistryUtils::CreateKey(
        HKEY_LOCAL_MACHINE, QVString("SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\") +
                                QVTNUtils::GetTwoDigitAppVersionNumber());
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(QVRegistryUtils::WriteString(key, "InstallLanguage", GetParam().installed));
    QVRegistryUtils::CloseKey(key);
  }
  QVStringDictionary pack;
  pack.RegisterKeyValue("kQVTNExceptionProjectNotFound", "Pack text of the missing project");
  // No other language folder gets a pack here, so a wrong choice cannot print this text by chance.
  fs::create_directories(ResourcesDir() / GetParam().pack);
  ASSERT_TRUE(pack.WriteToFile(QVPath((ResourcesDir() / GetParam().pack / "ambrel.zdct").c_str()),
                               true));

  TestConsole console;
  const RunResult run =
      Run({"--publish", "--project", (TempDir() / "NoSuchProject").string()}, &console);
  EXPECT_EQ(run.result, kQVErrFailed);
  EXPECT_THAT(run.err, ::testing::HasSubstr("Pack text of the missing project"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MainEntryLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         qvtest::CaseName());

}  // namespace
