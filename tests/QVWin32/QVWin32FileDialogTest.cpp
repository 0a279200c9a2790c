// The file dialog model as its presenter sees it: a person's steps arrive from another thread
// while the dialog's own loop runs on the test's thread.
#include "QVWin32Dialogs.h"
#include "QVWin32FileDialog.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// A message handled inside the dialog's loop throws (an application timer that fails): the
// exception reaches the dialog's caller, the dialog is closed on the page, a step sent then
// reaches no dialog, and the next dialog opens and answers as usual.
TEST_F(FileDialogTest, AnExceptionInsideTheLoopClosesTheDialogAndTheNextOneWorks) {
  const fs::path file = Touch(root / "talk.txt");
  QVFileDialogOptions options;
  options.defaultFolder = root.string();
  const DWORD dialogThread = GetCurrentThreadId();
  std::thread timer([&] {
    WaitFor([](const auto& d) { return d.open; });
    QVWin32PostThreadClosure(dialogThread, [] { throw std::runtime_error("timer failed"); });
  });
  EXPECT_THROW(QVWin32ShowFileDialog(nullptr, options), std::runtime_error);
  timer.join();
  EXPECT_FALSE(QVWin32FileDialogSnapshot().open);
  // A step sent now finds no dialog; were one posted, this thread's next messages would run
  // it on the dialog that is gone.
  EXPECT_FALSE(QVWin32FileDialogStep(QVFileDialogStep::kOk, "", 0ms));
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  std::thread person([&] {
    WaitFor([](const auto& d) { return d.open; });
    Step(QVFileDialogStep::kSelect, file.string());
    Step(QVFileDialogStep::kOk);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), file.string());
  person.join();
}

// Only regular files are listed and chosen (through links): a pipe or a socket would block
// the thread that opens it. A file that becomes a pipe after it was listed is no answer.
TEST_F(FileDialogTest, ListsAndAnswersOnlyRegularFiles) {
  const fs::path plain = Touch(root / "b plain.txt");
  ASSERT_EQ(mkfifo((root / "a pipe.txt").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root / "c socket.txt").string();
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  fs::create_symlink(plain, root / "d link.txt");
  fs::create_symlink(root / "a pipe.txt", root / "e link to pipe.txt");
  const fs::path turned = Touch(root / "f turns into a pipe.txt");
  QVFileDialogOptions options;
  options.defaultFolder = root.string();
  options.filters = {{"Text Files (*.txt)", "*.txt"}};

  std::vector<std::string> listed;
  bool openAfterOk = false;
  std::thread person([&] {
    listed = Names(WaitFor([](const auto& d) { return d.open; }));
    Step(QVFileDialogStep::kSelect, turned.string());
    fs::remove(turned);
    ASSERT_EQ(mkfifo(turned.c_str(), 0600), 0);
    Step(QVFileDialogStep::kOk);
    openAfterOk = QVWin32FileDialogSnapshot().open;
    Step(QVFileDialogStep::kSelect, (root / "d link.txt").string());
    Step(QVFileDialogStep::kOk);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), (root / "d link.txt").string());
  person.join();
  close(listener);
  EXPECT_EQ(listed, (std::vector<std::string>{"b plain.txt", "d link.txt",
                                              "f turns into a pipe.txt"}));
  EXPECT_TRUE(openAfterOk) << "a pipe is no answer";
}

// OK answers only an entry of the folder shown that passes the dialog's filter and kind:
// every other path the page may send as a selection is refused and the dialog stays open.
TEST_F(FileDialogTest, OkTakesOnlyAnEntryOfTheFolderShownThatPassesTheFilterAndKind) {
  const fs::path inside = root / "shown";
  const fs::path picture = Touch(inside / "logo.png");
  Touch(inside / "notes.txt");
  Touch(inside / ".hidden.png");
  const fs::path outside = Touch(root / "elsewhere.png");
  const fs::path nested = Touch(inside / "sub" / "deep.png");
  struct Refused {
    const char* name;
    std::string path;
  };
  const std::vector<Refused> refused = {
      {"outside the folder shown", outside.string()},
      {"below a folder of it", nested.string()},
      {"outside the filter", (inside / "notes.txt").string()},
      {"hidden", (inside / ".hidden.png").string()},
      {"missing", (inside / "missing.png").string()},
      {"relative", "logo.png"},
      {"the folder's own parent", root.string()},
      {"dotted back into it", (inside / "sub" / ".." / "logo.png").string()},
  };
  QVFileDialogOptions options;
  options.defaultFolder = inside.string();
  options.filters = {{"Images", "*.png"}};

  std::vector<std::string> wronglyAccepted;
  std::thread person([&] {
    WaitFor([](const auto& d) { return d.open; });
    for (const Refused& row : refused) {
      Step(QVFileDialogStep::kSelect, row.path);
      const std::string selection = QVWin32FileDialogSnapshot().selection;
      Step(QVFileDialogStep::kOk);
      const QVFileDialogSnapshot after = QVWin32FileDialogSnapshot();
      if (!selection.empty() || !after.open || after.folder != inside.string()) {
        wronglyAccepted.push_back(row.name);
      }
      if (!after.open) return;
    }
    Step(QVFileDialogStep::kSelect, picture.string());
    Step(QVFileDialogStep::kOk);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), picture.string());
  person.join();
  EXPECT_EQ(wronglyAccepted, std::vector<std::string>{});

  // A folder dialog selects a folder of the listing (OK without one answers the folder
  // shown), never a file.
  options.pickFolders = true;
  options.filters.clear();
  std::string fileSelection = "not seen";
  std::thread chooser([&] {
    WaitFor([](const auto& d) { return d.open; });
    Step(QVFileDialogStep::kSelect, picture.string());
    fileSelection = QVWin32FileDialogSnapshot().selection;
    Step(QVFileDialogStep::kSelect, (inside / "sub").string());
    Step(QVFileDialogStep::kOk);
  });
  EXPECT_EQ(QVWin32ShowFileDialog(nullptr, options), (inside / "sub").string());
  chooser.join();
  EXPECT_EQ(fileSelection, "");
}

// A name that is not UTF-8 shows its bad bytes as U+FFFD, numbered when two look alike; the
// page names it by the path the listing gave it and the answer is the file's real path.
TEST_F(FileDialogTest, NamesThatAreNotUTF8ShowAsTextAndCanBeChosen) {
  const fs::path first = Touch(root / "bad\xff.png");
  const fs::path second = Touch(root / "bad\xfe.png");
  Touch(root / "good.png");
  QVFileDialogOptions options;
  options.defaultFolder = root.string();
  options.filters = {{"Images", "*.png"}};

  QVFileDialogSnapshot shown;
  std::string selection;
  std::thread person([&] {
    shown = WaitFor([](const auto& d) { return d.open; });
    ASSERT_EQ(shown.entries.size(), 3u);
    Step(QVFileDialogStep::kSelect, shown.entries[1].path);
    selection = QVWin32FileDialogSnapshot().selection;
    Step(QVFileDialogStep::kOk);
  });
  const std::optional<std::string> chosen = QVWin32ShowFileDialog(nullptr, options);
  person.join();
  ASSERT_EQ(shown.entries.size(), 3u);
  // In the order of their bytes: \xfe, then \xff (numbered, as it looks the same), "good".
  EXPECT_EQ(Names(shown), (std::vector<std::string>{"bad\uFFFD.png", "bad\uFFFD.png (2)",
                                                    "good.png"}));
  EXPECT_EQ(shown.entries[0].path, (root / "bad\uFFFD.png").string());
  EXPECT_EQ(shown.entries[1].path, (root / "bad\uFFFD.png (2)").string());
  EXPECT_EQ(selection, shown.entries[1].path);
  EXPECT_EQ(chosen, first.string());
  EXPECT_NE(chosen, second.string());
}

}  // namespace
