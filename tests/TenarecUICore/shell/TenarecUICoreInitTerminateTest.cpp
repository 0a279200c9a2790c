// Library start-up and shut-down (the order of the outside libraries' calls, the count) and
// the language: the installation's choice in the registry, its pack and the English texts.
#include "shell/TenarecUICoreInitTerminate.h"

#include "shell/QVTNUICoreStrings.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "IQVStringDictionary.h"
#include "QVBindle.h"
#include "QVStringDictionary.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Initialize and Terminate are static and keep their count between calls, so a test that ended
// with a start still open would change the next one; the reset is registered to prevent that.
QV_TEST_STATE_RESET([] { TenarecUICoreInitTerminate::ResetForTesting(); });

// The calls of the outside libraries' stand-ins, without the window calls of the timer
// service the recording core starts.
std::vector<std::string> OutsideCalls() {
  std::vector<std::string> calls;
  for (const std::string& line : QVWin32CallLogForTesting()) {
    // Lines are dropped by plain, case-sensitive substrings: "CreateWindowExW(...)" goes because
    // of "Window". An outside library whose log line held one of these four words would vanish
    // from the comparison without notice.
    if (line.find("Window") == std::string::npos && line.find("Class") == std::string::npos &&
        line.find("Timer") == std::string::npos && line.find("Quit") == std::string::npos) {
      calls.push_back(line);
    }
  }
  return calls;
}

// The binding library starts before the libraries that are handed its lookup. OleInitialize comes
// after CoInitialize and therefore answers 1, which is S_FALSE.
const std::vector<std::string> kStartCalls = {
    "GdiplusStartup(version 1) -> token 1",
    "CoInitialize -> 0",
    "BindleStartup(alloc, free, notify) -> lookup",
    "HuekitStart(lookup, 0)",
    "VexgrafStart(lookup, 268802, 0, 0)",
    "BindleUtilsStart(lookup)",
    "InitializeQVXMLParser(lookup)",
    "InitializeQVXMLWriter",
    "InitializeQVPixmend(lookup)",
    "OleInitialize -> 1",
    "curl_global_init(3) -> 0",
};

// Not an exact mirror of the start. The libraries that use the lookup stop before BindleShutdown
// and OLE ends before COM as expected, but CoUninitialize comes after GdiplusShutdown although
// CoInitialize also came after GdiplusStartup.
const std::vector<std::string> kStopCalls = {
    "curl_global_cleanup",
    "OleUninitialize",
    "TerminateQVPixmend",
    "TerminateQVXMLWriter",
    "TerminateQVXMLParser",
    "BindleUtilsStop",
    "VexgrafStop",
    "HuekitStop",
    "BindleShutdown",
    "GdiplusShutdown(token 1)",
    "CoUninitialize",
};

// The first list is taken by value and extended, so the constant lists passed in stay unchanged.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class InitTerminateTest : public qvtest::TestHome {};

TEST_F(InitTerminateTest, StartsAndStopsTheLibrariesInOrder) {
  qvtest::AssertRecorder asserts;
  TenarecUICoreInitStruct init;
  // A fresh structure carries no window and no token, and the start must work from these defaults.
  EXPECT_EQ(init.uiWindow, nullptr);
  EXPECT_EQ(init.gdiplusToken, 0u);
  ASSERT_TRUE(TenarecUICoreInitTerminate::Initialize(init));
  EXPECT_EQ(OutsideCalls(), kStartCalls);
  EXPECT_NE(GetQVBindleAddressProc(), nullptr);
  // COM was started by the GDI step, so OLE answers S_FALSE: a normal start, nothing to report.
  EXPECT_EQ(asserts.Count(), 0u);

  ASSERT_TRUE(TenarecUICoreInitTerminate::Terminate());
  // The call log keeps growing through the test, so after the stop it is compared with the start
  // and stop lists joined.
  EXPECT_EQ(OutsideCalls(), Joined(kStartCalls, kStopCalls));
  EXPECT_EQ(asserts.Count(), 0u);
}

// A thread whose COM is set up for another model refuses OLE: that is reported, and the start
// goes on without it.
TEST_F(InitTerminateTest, OLERefusedByTheThreadIsReportedAndTheStartGoesOn) {
  qvtest::AssertRecorder asserts;
  // The refusal is in force for the start alone and lifted again before the stop.
  QVWin32RefuseComForTesting(true);
  EXPECT_TRUE(TenarecUICoreInitTerminate::Initialize(TenarecUICoreInitStruct()));
  QVWin32RefuseComForTesting(false);
  // Exactly one report, and it names OLE; a set lookup together with the true result shows that
  // the remaining start was not given up.
  EXPECT_EQ(asserts.Count(), 1u);
  EXPECT_TRUE(asserts.Saw("OleInitialize"));
  EXPECT_NE(GetQVBindleAddressProc(), nullptr);
  EXPECT_TRUE(TenarecUICoreInitTerminate::Terminate());
}

TEST_F(InitTerminateTest, OnlyTheFirstStartCountsAndASurplusStopIsRefused) {
  qvtest::AssertRecorder asserts;
  ASSERT_TRUE(TenarecUICoreInitTerminate::Initialize(TenarecUICoreInitStruct()));
  ASSERT_TRUE(TenarecUICoreInitTerminate::Initialize(TenarecUICoreInitStruct()));
  EXPECT_EQ(OutsideCalls(), kStartCalls) << "the second start starts nothing";
  // The count is taken just before the stop, so that the difference of one belongs to the refused
  // Terminate and not to the second start.
  const size_t before = asserts.Count();
  // With two starts open the first stop returns false, asserts and leaves the libraries running,
  // yet it uses up one start. The next stop is the last one, returns true and shuts everything
  // down.
  EXPECT_FALSE(TenarecUICoreInitTerminate::Terminate());
  EXPECT_EQ(asserts.Count(), before + 1);
  EXPECT_EQ(OutsideCalls(), kStartCalls) << "everything stays started";
  EXPECT_TRUE(TenarecUICoreInitTerminate::Terminate());
  EXPECT_EQ(OutsideCalls(), Joined(kStartCalls, kStopCalls));
}

TEST_F(InitTerminateTest, WithoutTheBindingLibraryTheCoreTechnologyStaysUnstartedButIsStopped) {
  qvtest::AssertRecorder asserts;
  // Set before the start, since the lookup is fetched once during Initialize.
  QVWin32SetBindleMissingForTesting(true);
  ASSERT_TRUE(TenarecUICoreInitTerminate::Initialize(TenarecUICoreInitStruct()));
  EXPECT_EQ(GetQVBindleAddressProc(), nullptr);
  ASSERT_TRUE(TenarecUICoreInitTerminate::Terminate());
  // The start list lacks the libraries that need the lookup, but the stop list is the complete
  // one: Terminate calls every stop function, also for libraries that never started. Initialize
  // still reports success.
  const std::vector<std::string> expected = Joined(
      {"GdiplusStartup(version 1) -> token 1", "CoInitialize -> 0",
       "BindleStartup(alloc, free, notify) -> null", "OleInitialize -> 1",
       "curl_global_init(3) -> 0"},
      kStopCalls);
  EXPECT_EQ(OutsideCalls(), expected);
}

TEST_F(InitTerminateTest, TheModuleInstanceIsSetAtLoad) {
  // No Initialize has run in this test, so the handle must come from the loading of the library.
  EXPECT_NE(GetUICoreModuleInstance(), nullptr);
}

class LanguageTest : public qvtest::TestHome {
 protected:
  void WriteMachineRegistry(const std::string& text) {
    fs::create_directories(SystemRoot() / "registry");
    // Opening the stream replaces the old content, so a second call leaves none of the earlier
    // keys. The temporary stream is closed at the end of the statement, and the file is complete
    // when the next line reads it.
    std::ofstream(SystemRoot() / "registry" / "machine.reg") << text;
  }
  // A pack holding only the application's name, written by the dictionary itself.
  void WritePack(const std::string& language, const std::string& appName) {
    // The layout is the one the language loader looks for: a folder named after the language
    // inside the resources folder, with ambrel.zdct in it. The name is not checked here, which
    // lets a test place a pack outside that folder.
    fs::create_directories(ResourcesDir() / language);
    QVStringDictionary pack;
    pack.RegisterKeyValue("kQVTNDvAppName", QVString(appName));
    // A failed assertion leaves only this helper; the calling test goes on and fails later at its
    // own checks.
    ASSERT_TRUE(pack.WriteToFile(QVPath((ResourcesDir() / language / "ambrel.zdct").string()),
                                 true));
  }
  // Reads the shared dictionary that the language loader fills, not the pack object written above.
  static QVString Text(const char* key) {
    return QVStringDictionary::GetStringDictionary()->GetKeyValue(key);
  }
};

TEST_F(LanguageTest, TheInstallationLanguageComesFromTheMachineRegistry) {
  // An empty string stands for no language found; a missing file is not an error.
  EXPECT_EQ(TenarecUICoreInitTerminate::FetchLanguageID().GetUTF8String(), "")
      << "no registry file";
  WriteMachineRegistry("[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0]\n"
                       "\"InstallLanguage\"=\"ja_JP\"\n");
  EXPECT_EQ(TenarecUICoreInitTerminate::FetchLanguageID().GetUTF8String(), "ja_JP");
  WriteMachineRegistry("[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\8.0]\n"
                       "\"InstallLanguage\"=\"ja_JP\"\n");
  EXPECT_EQ(TenarecUICoreInitTerminate::FetchLanguageID().GetUTF8String(), "")
      << "another version's key";
}

TEST_F(LanguageTest, APackKeepsItsTextsAndEnglishFillsTheRest) {
  WritePack("de_DE", "Reelmaker auf Deutsch");
  EXPECT_EQ(TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack("de_DE"),
            kQVErrSuccess);
  // This key is in the pack and also has an English text, so the German value shows that the
  // English fill does not overwrite what the pack supplied. The two keys below are absent from the
  // pack and come out in English.
  EXPECT_EQ(Text("kQVTNDvAppName").GetUTF8String(), "Reelmaker auf Deutsch");
  EXPECT_EQ(Text("kQVTNSaveFileError").GetUTF8String(), "Unable to save the file");
  EXPECT_EQ(Text("kQVTNEndRecording").GetUTF8String(), "End Recording") << "the core's table";
}

TEST_F(LanguageTest, WithoutAReadablePackTheTextsAreEnglish) {
  // A language without a pack is no failure: the call succeeds and the English texts serve.
  EXPECT_EQ(TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack("fr_FR"),
            kQVErrSuccess);
  EXPECT_EQ(Text("kQVTNDvAppName").GetUTF8String(), "Orvane Dolvera Reelmaker");

  // The dictionary is shared and already holds the English texts from the first half. Without this
  // reset the last check would pass even if the damaged pack had stopped the loading.
  QVStringDictionary::ResetForTesting();
  fs::create_directories(ResourcesDir() / "it_IT");
  std::ofstream(ResourcesDir() / "it_IT" / "ambrel.zdct") << "not a dictionary";
  EXPECT_EQ(TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack("it_IT"),
            kQVErrSuccess);
  EXPECT_EQ(Text("kQVTNDvAppName").GetUTF8String(), "Orvane Dolvera Reelmaker");
}

TEST_F(LanguageTest, ALanguageThatIsNotOneFolderNameIsRefused) {
  // A pack outside the resources folder that a climbing name would reach.
  WritePack("../outside", "Outside");
  // The names cover an empty one, one that climbs to the pack written above, the bare parent
  // folder, a climb hidden behind a proper language name, a backslash and an absolute path.
  for (const char* language : {"", "../outside", "..", "de_DE/../../outside", "a\\b", "/tmp"}) {
    QV_EXPECT_KEY(TenarecUICoreInitTerminate::PopulateStringDictionaryFromLanguagePack(language),
                  "kQVErrorInternal")
        << language;
  }
  // After a refusal not even the English texts are loaded, so the missing key shows that neither
  // the outside pack nor the fallback was used.
  EXPECT_FALSE(QVStringDictionary::GetStringDictionary()->HasKey("kQVTNDvAppName"));
}

TEST_F(LanguageTest, TheDictionaryFileIsWrittenOnlyWhereNoneIs) {
  const fs::path file = TempDir() / "strings.zdct";
  EXPECT_EQ(TenarecUICoreInitTerminate::GenerateStringDataBaseOnly(true, file.string()),
            kQVErrSuccess);
  ASSERT_TRUE(fs::exists(file));
  // A separate dictionary is loaded from the file, so the texts checked below come from the disk
  // and not from the shared dictionary.
  QVStringDictionary written;
  ASSERT_TRUE(written.LoadFromFile(QVPath(file.string())));
  EXPECT_EQ(written.GetKeyValue("kAnnotationTrigger").GetUTF8String(), "Annotation");
  EXPECT_EQ(written.GetKeyValue("kQVTNEndRecording").GetUTF8String(), "End Recording");

  const fs::path existing = TempDir() / "existing.txt";
  std::ofstream(existing) << "keep me";
  // An existing file makes the call fail, whatever the file holds.
  EXPECT_EQ(TenarecUICoreInitTerminate::GenerateStringDataBaseOnly(false, existing.string()),
            kQVErrFailed);
  // The result alone would not show a file that had been opened for writing and emptied before the
  // refusal, so its content is read back.
  std::ifstream in(existing);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "keep me");
}

}  // namespace
