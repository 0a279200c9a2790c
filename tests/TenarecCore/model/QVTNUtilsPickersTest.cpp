/*
 * Exercises the folder and file pickers of QVTNUtils at three levels: with an answer set
 * beforehand instead of a dialog, with the events handler driven by a recording dialog, and with a
 * presented dialog worked from a second thread. At the first level an answer has to be set before
 * the Browse call that takes it, and that call uses it up. Refusals are observed through the Win32
 * call log, the assertion recorder or the dialog snapshot, since the pickers themselves return
 * just an empty string. The last test leaves pickers aside and checks which program is launched
 * for the sound settings.
 */
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/utils/FileDialogEventsHandler.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVStringDictionary.h"

#include "QVWin32FileDialog.h"
#include "QVWin32Launcher.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pending answer and the record of picker calls live in QVTNUtils, not in the fixture. Without
// a reset, an answer one test left unused would be returned by a Browse call in another.
QV_TEST_STATE_RESET([] { QVTNUtils::ResetPickersForTesting(); });

class PickerTest : public qvtest::TestHome {
 protected:
  // Registers the two texts that MessageBoxShown later looks for word for word, so a change to
  // either text has to be made in both places.
  void SetUp() override {
    IQVStringDictionary& dictionary = *QVStringDictionary::GetStringDictionary();
    dictionary.RegisterKeyValue("kQVTNWrongProject", "Not a project folder");
    dictionary.RegisterKeyValue("kQVTNErrorTitle", "Error");
  }

  // What makes a folder a project for the pickers is the presence of tnmanifest.xml; the stub
  // content is enough here. The name may hold a slash, as in "Holiday/Talk", because missing
  // parents are created too, and a folder that already exists is accepted.
  std::filesystem::path MakeFolder(const std::string& name, bool project) {
    const std::filesystem::path folder = DocumentsDir() / name;
    std::filesystem::create_directories(folder);
    if (project) {
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before a picker looks for it.
      std::ofstream(folder / "tnmanifest.xml") << "<project/>";
    }
    return folder;
  }

  // Searches the whole call log, not just the latest call. Once a box has been shown the result
  // stays true for that log, so a test has to check for no box before it provokes one.
  static bool MessageBoxShown() {
    const std::vector<std::string> log = QVWin32CallLogForTesting();
    return std::any_of(log.begin(), log.end(), [](const std::string& line) {
      // Searching backwards from position 0 can match only at the start of the line, so whatever
      // the log adds after the flags is ignored.
      return line.rfind("MessageBoxW(Error, Not a project folder, 0x00000010)", 0) == 0;
    });
  }
};

TEST_F(PickerTest, WithoutAnAnswerThePickersAreCancelled) {
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "/home/ada", "Open", "{x}"), QVString());
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "/home/ada", "Logo", QVTNResourceTypeImage),
            QVString());
  // A cancelled picker is still recorded. The arguments are joined with bars, and a file picker
  // records the filter text derived from the resource type, not the type itself.
  EXPECT_EQ(QVTNUtils::PickerCallsForTesting(),
            (std::vector<std::string>{
                "BrowseForFolder(/home/ada|Open|{x})",
                "BrowseForFile(/home/ada|Logo|Images (*.bmp;*.gif;*.jpeg;*.jpg;*.png))"}));
}

// No save dialog is offered: the assertion, the empty text, and no picker opened.
TEST_F(PickerTest, BrowseForSaveReportsItIsNotImplementedAndReturnsNothing) {
  qvtest::AssertRecorder asserts;
  // With an answer waiting, the empty result below cannot be mistaken for a picker that was
  // cancelled for lack of one.
  QVTNUtils::SetPickerAnswerForTesting(QVString("/media/logs.zip"));
  EXPECT_EQ(QVTNUtils::BrowseForSave(nullptr, "/home/ada", "Save", "logs.zip"), QVString());
  EXPECT_TRUE(asserts.Saw("BrowseForSave - Not implemented"));
  EXPECT_TRUE(QVTNUtils::PickerCallsForTesting().empty());
}

TEST_F(PickerTest, AnAnswerIsGivenOnceAndEachTypeListsItsFiles) {
  QVTNUtils::SetPickerAnswerForTesting(QVString("/media/intro.mp4"));
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Intro", QVTNResourceTypeVideo),
            QVString("/media/intro.mp4"));
  // The same call again comes back empty, because the answer was consumed by the first one.
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Intro", QVTNResourceTypeVideo), QVString());
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Script", QVTNResourceTypeText), QVString());
  EXPECT_EQ(QVTNUtils::PickerCallsForTesting().back(),
            "BrowseForFile(|Script|Text Files (*.txt))");

  qvtest::AssertRecorder asserts;
  QVTNUtils::SetPickerAnswerForTesting(QVString("/media/notes.txt"));
  // The value 3 is cast in to reach the branch for unlisted types. It asserts and leaves the
  // filter empty, yet the picker still runs and returns its answer.
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Any", static_cast<QVTNResourceType>(3)),
            QVString("/media/notes.txt"));
  EXPECT_TRUE(asserts.Saw("Unknown resource type"));
  EXPECT_EQ(QVTNUtils::PickerCallsForTesting().back(), "BrowseForFile(|Any|)");
}

TEST_F(PickerTest, OpenProjectPickerTakesOnlyAProjectFolder) {
  const std::filesystem::path project = MakeFolder("Talk", true);
  const std::filesystem::path plain = MakeFolder("Holiday", false);

  QVTNUtils::SetPickerAnswerForTesting(QVString(project.string()));
  // This identifier is what turns on the project check; the last call of the test passes another
  // one and gets the plain folder back.
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Open", QVTNUtils::kOpenProjectDialogGuid),
            QVString(project.string()));
  // Has to come before the refusal below, whose box would stay in the log.
  EXPECT_FALSE(MessageBoxShown());

  QVTNUtils::SetPickerAnswerForTesting(QVString(plain.string()));
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Open", QVTNUtils::kOpenProjectDialogGuid),
            QVString());
  EXPECT_TRUE(MessageBoxShown());

  // Any other picker of folders takes any folder.
  QVTNUtils::SetPickerAnswerForTesting(QVString(plain.string()));
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Save to",
                                       "{0b3c0d7e-0000-0000-0000-000000000001}"),
            QVString(plain.string()));
}

// The dialog as the handler sees it: what it was told to do, in order.
class RecordingDialog final : public IQVFileDialog {
 public:
  explicit RecordingDialog(std::string start) : folder(std::move(start)) {}
  HWND GetWindow() const override { return nullptr; }
  std::string GetFolder() const override { return folder; }
  // With nothing selected the open folder itself counts as the selection, so OK pressed inside a
  // folder is judged on that folder.
  std::string GetCurrentSelection() const override { return selection.empty() ? folder : selection; }
  // Moving drops the selection, so a caller that wants an item selected in the new folder has to
  // select it after the move.
  void SetFolder(const std::string& to) override {
    folder = to;
    selection.clear();
    steps.push_back("SetFolder " + to);
  }
  void SelectItem(const std::string& path) override {
    selection = path;
    steps.push_back("SelectItem " + path);
  }
  // Only notes the request. It does not call OnFileOk, so the tests do that themselves where they
  // need the verdict.
  void PostOk() override { steps.push_back("PostOk"); }

  // Tests assign this directly to act as the person moving about; unlike SetFolder, that adds no
  // step and keeps the selection.
  std::string folder;
  std::string selection;
  std::vector<std::string> steps;
};

TEST_F(PickerTest, HandlerOpenedInsideAProjectMovesToItsParentWithTheProjectSelected) {
  const std::filesystem::path project = MakeFolder("Talk", true);
  FileDialogEventsHandler handler;
  RecordingDialog dialog(project.string());
  EXPECT_EQ(handler.OnFolderChange(dialog), S_OK);
  // Stands for the notification that the handler's own SetFolder would cause. If the handler
  // reacted to it, more steps would follow the two expected below.
  EXPECT_EQ(handler.OnFolderChange(dialog), S_OK);  // the move to the parent
  EXPECT_EQ(dialog.steps, (std::vector<std::string>{"SetFolder " + DocumentsDir().string(),
                                                    "SelectItem " + project.string()}));
  // OK now takes the selected project; going on elsewhere accepts nothing by itself.
  EXPECT_EQ(handler.OnFileOk(dialog), S_OK);
  // The person moves on to a plain folder, which must leave the count of steps at two.
  dialog.folder = MakeFolder("Holiday", false).string();
  EXPECT_EQ(handler.OnFolderChange(dialog), S_OK);
  EXPECT_EQ(dialog.steps.size(), 2u);
  EXPECT_FALSE(MessageBoxShown());
}

TEST_F(PickerTest, HandlerAcceptsAProjectThePersonGoesInto) {
  FileDialogEventsHandler handler;
  RecordingDialog dialog(DocumentsDir().string());
  // The first notification reports where the dialog opened. Here that is a plain folder, so the
  // handler has nothing to correct.
  EXPECT_EQ(handler.OnFolderChange(dialog), S_OK);
  EXPECT_TRUE(dialog.steps.empty());
  // Entering a project after opening is taken as choosing it, unlike opening inside one, which
  // moves to the parent. The umlauts, spaces and quotes check that the manifest is found under
  // such a name as well.
  dialog.folder = MakeFolder("Vortrag über Öl \"2024\"", true).string();
  EXPECT_EQ(handler.OnFolderChange(dialog), S_OK);
  EXPECT_EQ(dialog.steps, std::vector<std::string>{"PostOk"});
}

TEST_F(PickerTest, HandlerRefusesOkOnAFolderWithoutAProject) {
  FileDialogEventsHandler handler;
  RecordingDialog dialog(MakeFolder("Holiday", false).string());
  handler.OnFolderChange(dialog);
  // S_FALSE keeps the dialog open. Nothing is selected, so the verdict falls on the open folder,
  // Holiday.
  EXPECT_EQ(handler.OnFileOk(dialog), S_FALSE);
  EXPECT_TRUE(MessageBoxShown());
  // The dialog still stands in Holiday, so this acceptance shows that the selected item is judged
  // before the open folder.
  dialog.SelectItem(MakeFolder("Holiday/Talk", true).string());
  EXPECT_EQ(handler.OnFileOk(dialog), S_OK);
}

// A file whose name the application cannot name again is listed and can be selected: one
// that is not UTF-8 (the application names files by text), or one holding a character the
// project and preferences files cannot store (a control character, U+FFFF), which would be
// stored without it and so name another file. OK on it says why in words over the dialog,
// which stays open for another choice.
struct RefusedNameCase {
  const char* name;
  // The raw bytes of the name on disk, which need not be valid UTF-8.
  const char* file;
  const char* shown;  // the name as the dialog lists it
  const char* key;
};
QV_PRINT_CASE_NAME(RefusedNameCase)

const RefusedNameCase kRefusedNameCases[] = {
    {"not_utf8", "logo\xff.png", "logo\uFFFD.png", "kQVTNPickerNameNotText"},
    {"control_character", "logo\x01x.png", "logo\x01x.png", "kQVTNPathNotStorable"},
    {"noncharacter_ffff", "logo\xef\xbf\xbfx.png", "logo\uFFFFx.png", "kQVTNPathNotStorable"},
};

class PickerRefusedNameTest : public PickerTest,
                              public ::testing::WithParamInterface<RefusedNameCase> {};

// BrowseForFile holds the test thread until the dialog is answered, so a second thread plays the
// person: it picks the refused file, notes the state of the dialog, then picks logo.png to let the
// call return.
TEST_P(PickerRefusedNameTest, IsRefusedInWordsOverTheDialog) {
  const RefusedNameCase& row = GetParam();
  IQVStringDictionary& dictionary = *QVStringDictionary::GetStringDictionary();
  dictionary.RegisterKeyValue(row.key, "Rename it");
  const std::filesystem::path folder = MakeFolder("Logos", false);
  std::ofstream(folder / row.file) << "x";
  std::ofstream(folder / "logo.png") << "x";
  QVWin32SetFileDialogPresenter(true);
  QVFileDialogSnapshot refused;
  std::thread person([&] {
    QVFileDialogSnapshot dialog = QVWin32FileDialogSnapshot();
    // Waits until the dialog is open and lists both files. Passing the version of the last
    // snapshot makes each wait look for something newer, and the one-second limit just leads to
    // another check.
    while (!dialog.open || dialog.entries.size() != 2) {
      dialog = QVWin32WaitForFileDialog(dialog.version, std::chrono::seconds(1));
    }
    const auto step = [](QVFileDialogStep kind, const std::string& path) {
      EXPECT_TRUE(QVWin32FileDialogStep(kind, path, qvtest::CaseTimeout()));
    };
    // Found by exclusion, because the listed name may differ from the bytes on disk. The entry's
    // own path is then used for the selection.
    const auto other = std::find_if(dialog.entries.begin(), dialog.entries.end(),
                                    [](const QVFileDialogEntry& e) { return e.name != "logo.png"; });
    step(QVFileDialogStep::kSelect, other->path);
    step(QVFileDialogStep::kOk, "");
    // Has to be taken between the two OKs, since the next selection replaces the one being
    // checked.
    refused = QVWin32FileDialogSnapshot();
    step(QVFileDialogStep::kSelect, (folder / "logo.png").string());
    step(QVFileDialogStep::kOk, "");
  });
  const QVString chosen =
      QVTNUtils::BrowseForFile(nullptr, QVString(folder.string()), "Logo", QVTNResourceTypeImage);
  // Joining first makes it valid to read the snapshot that the other thread wrote.
  person.join();
  QVWin32SetFileDialogPresenter(false);
  EXPECT_EQ(chosen, QVString((folder / "logo.png").string()));
  EXPECT_TRUE(refused.open);
  EXPECT_EQ(refused.selection, (folder / row.shown).string());
  EXPECT_EQ(refused.message, "Rename it");
}

INSTANTIATE_TEST_SUITE_P(Names, PickerRefusedNameTest, ::testing::ValuesIn(kRefusedNameCases),
                         qvtest::CaseName());

TEST_F(PickerTest, DevicePropertiesStartTheDesktopsSoundSettingsWhenThereAreAny) {
  const std::filesystem::path absent = TempDir() / "absent";
  // Both known programs are pointed at a path that does not exist, so no launch may appear in the
  // log.
  QVWin32SetLauncherForTesting("pavucontrol", absent.string());
  QVWin32SetLauncherForTesting("gnome-control-center", absent.string());
  QVTNUtils::OpenDeviceProperties(nullptr, nullptr);
  const std::vector<std::string> log = QVWin32CallLogForTesting();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("launch ", 0) == 0;
  }));

  // The panel's program gets the sound page, as separate arguments.
  const std::filesystem::path seen = TempDir() / "seen";
  const std::filesystem::path panel = TempDir() / "panel";
  // The script writes a bar after each argument, so "sound|" proves that there was exactly one.
  // Two arguments a and b would give "a|b|".
  std::ofstream(panel) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << seen.string() << "'\n";
  std::filesystem::permissions(panel, std::filesystem::perms::owner_all);
  QVWin32SetLauncherForTesting("gnome-control-center", panel.string());
  QVTNUtils::OpenDeviceProperties(nullptr, nullptr);
  // The program runs on its own, so its output file may be absent or incomplete until it has
  // ended.
  QVWin32WaitForLaunchersForTesting();
  std::ifstream written(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "sound|");
}

}  // namespace
