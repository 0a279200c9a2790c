// The file dialog model as its presenter sees it: a person's steps arrive from another thread
// while the dialog's own loop runs on the test's thread.
#include "QVWin32Dialogs.h"
#include "QVWin32FileDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "filedialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    QVWin32SetFileDialogPresenter(true);
  }
  void TearDown() override {
    QVWin32SetFileDialogPresenter(false);
    fs::remove_all(root);
  }

  fs::path Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }

  // The dialog once `ready` holds for it; the bound only names a hang.
  static QVFileDialogSnapshot WaitFor(const std::function<bool(const QVFileDialogSnapshot&)>& ready) {
    QVFileDialogSnapshot dialog = QVWin32FileDialogSnapshot();
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!ready(dialog) && std::chrono::steady_clock::now() < limit) {
      dialog = QVWin32WaitForFileDialog(dialog.version, 1s);
    }
    return dialog;
  }

  static void Step(QVFileDialogStep step, const std::string& path = "") {
    EXPECT_TRUE(QVWin32FileDialogStep(step, path, 120s));
  }

  static std::vector<std::string> Names(const QVFileDialogSnapshot& dialog) {
    std::vector<std::string> names;
    for (const QVFileDialogEntry& entry : dialog.entries) names.push_back(entry.name);
    return names;
  }

  fs::path root;
};

TEST_F(FileDialogTest, ListsNamesAsTheyAreAndReturnsTheChosenFile) {
  const fs::path unicode = root / "Vorträge „2025“ \"Öl\" 's'";
  const fs::path logo = Touch(unicode / "logo $(x).PNG");
  Touch(unicode / "notes.txt");
  Touch(unicode / "zz" / "inner.png");
  Touch(root / ".hidden" / "x.png");
  QVFileDialogOptions options;
  options.defaultFolder = root.string();
  options.title = "Logo";
  options.clientGuid = "{00000000-0000-0000-0000-0000000000aa}";
  options.filters = {{"Images", "*.png;*.jpg"}};

  std::vector<std::string> seen;
  std::thread person([&] {
    QVFileDialogSnapshot dialog = WaitFor([](const auto& d) { return d.open; });
    EXPECT_EQ(dialog.title, "Logo");
    EXPECT_EQ(dialog.filter, "Images");
    EXPECT_EQ(Names(dialog), std::vector<std::string>{unicode.filename().string()});
    EXPECT_EQ(dialog.places.front().path, root.parent_path().string()) << "the parent comes first";
    // OK on a folder in a file dialog goes into it.
    Step(QVFileDialogStep::kSelect, unicode.string());
    Step(QVFileDialogStep::kOk);
    dialog = WaitFor([&](const auto& d) { return d.folder == unicode.string(); });
    seen = Names(dialog);
    Step(QVFileDialogStep::kSelect, logo.string());
    Step(QVFileDialogStep::kOk);
  });
  const std::optional<std::string> chosen = QVWin32ShowFileDialog(nullptr, options);
  person.join();
  EXPECT_EQ(chosen, logo.string());
  EXPECT_EQ(seen, (std::vector<std::string>{"zz", "logo $(x).PNG"}));
  EXPECT_FALSE(QVWin32FileDialogSnapshot().open);

  // The client's next dialog starts where the last one ended; a cancel answers nothing.
  std::string startedIn;
  std::thread again([&] {
    startedIn = WaitFor([](const auto& d) { return d.open; }).folder;
    Step(QVFileDialogStep::kCancel);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), std::nullopt);
  again.join();
  EXPECT_EQ(startedIn, unicode.string());
}

// Refuses OK on every folder but one named "Project", as the open-project sink refuses
// folders without a project.
class OnlyProjects final : public IQVFileDialogEvents {
 public:
  HRESULT OnFileOk(IQVFileDialog& dialog) override {
    if (fs::path(dialog.GetCurrentSelection()).filename() == "Project") return S_OK;
    MessageBoxW(dialog.GetWindow(), u"Not a project", u"Error", 0x10);
    return S_FALSE;
  }
  HRESULT OnFolderChange(IQVFileDialog&) override { return S_OK; }
};

TEST_F(FileDialogTest, ARefusedOkKeepsTheDialogOpenWithTheMessageOverIt) {
  fs::create_directories(root / "Plain");
  fs::create_directories(root / "Project");
  OnlyProjects sink;
  QVFileDialogOptions options;
  options.pickFolders = true;
  options.defaultFolder = root.string();
  options.okLabel = "Open";
  options.events = &sink;
  Touch(root / "file.png");  // a folder dialog lists no files

  QVFileDialogSnapshot refused;
  std::thread person([&] {
    const QVFileDialogSnapshot dialog = WaitFor([](const auto& d) { return d.open; });
    EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Plain", "Project"}));
    EXPECT_EQ(dialog.okLabel, "Open");
    Step(QVFileDialogStep::kSelect, (root / "Plain").string());
    Step(QVFileDialogStep::kOk);
    refused = QVWin32FileDialogSnapshot();
    Step(QVFileDialogStep::kSelect, (root / "Project").string());
    EXPECT_EQ(QVWin32FileDialogSnapshot().message, "") << "the next step takes the message away";
    Step(QVFileDialogStep::kOk);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), (root / "Project").string());
  person.join();
  EXPECT_TRUE(refused.open);
  EXPECT_EQ(refused.messageCaption, "Error");
  EXPECT_EQ(refused.message, "Not a project");
}

TEST_F(FileDialogTest, WithoutAPresenterTheDialogIsCancelledAtOnce) {
  QVWin32SetFileDialogPresenter(false);
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, QVFileDialogOptions()), std::nullopt);
  EXPECT_FALSE(QVWin32FileDialogStep(QVFileDialogStep::kOk, "", 1s));
}

}  // namespace
