// The common item dialog as a model: one dialog open at a time, its state kept under a lock
// for the presenter's threads, its steps and events run on the thread that shows it.
#include "QVWin32FileDialog.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileDialog;

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool present = false;
  QVFileDialogSnapshot snapshot;
  DWORD thread = 0;
  // The dialog open on `thread`, and which one it is: a step posted for a dialog that has
  // ended finds another serial and is dropped.
  FileDialog* open = nullptr;
  uint64_t serial = 0;
  std::map<std::string, std::string> lastFolders;  // per client GUID
};

Shared& GetShared() {
  static Shared* shared = new Shared;
  return *shared;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "*.png;*.JPG": whether the name ends in one of the extensions ("*" or "*.*": any name).
bool Matches(const std::string& name, const std::string& patterns) {
  const std::string lower = Lower(name);
  size_t start = 0;
  while (start <= patterns.size()) {
    const size_t end = std::min(patterns.find(';', start), patterns.size());
    const std::string pattern = Lower(patterns.substr(start, end - start));
    if (pattern == "*" || pattern == "*.*") return true;
    if (pattern.size() > 1 && pattern[0] == '*') {
      const std::string tail = pattern.substr(1);
      if (lower.size() >= tail.size() &&
          lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0) {
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

// Any byte string is a Linux name, but the page reads and sends back JSON texts: a name that
// is not UTF-8 shows each bad byte as U+FFFD.
std::string ShownText(const std::string& bytes) {
  return qvwin32::ToUTF8(qvwin32::FromUTF8(bytes));
}

enum class Kind { kNone, kFolder, kFile };

// What the path names now, through links. Only a folder or a regular file counts: opening
// a pipe, socket or device could wait for ever, and its size says nothing.
Kind KindOf(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return Kind::kNone;
  if (fs::is_directory(status)) return Kind::kFolder;
  return fs::is_regular_file(status) ? Kind::kFile : Kind::kNone;
}

class FileDialog final : public IQVFileDialog {
 public:
  FileDialog(HWND owner, const QVFileDialogOptions& options) : m_owner(owner), m_options(options) {}

  HWND GetWindow() const override { return m_owner; }
  std::string GetFolder() const override { return m_folder; }
  std::string GetCurrentSelection() const override {
    return m_selection.empty() ? m_folder : m_selection;
  }

  void SetFolder(const std::string& folder) override {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::path(folder), error);
    if (error || !fs::is_directory(canonical, error)) return;
    m_folder = canonical.string();
    m_selection.clear();
    Publish();
    // The folder-change event comes after the move, from the loop, as on Windows.
    QVWin32PostThreadClosure(GetCurrentThreadId(), [this, alive = m_alive] {
      if (*alive && m_options.events) m_options.events->OnFolderChange(*this);
    });
  }

  // Only an entry of the listing shown is selected, named by its path or by the text the
  // listing gave it; anything else leaves the selection as it was.
  void SelectItem(const std::string& path) override {
    const std::string real = RealPathOf(path);
    if (m_entryPaths.count(real) != 0) m_selection = real;
    Publish();
  }

  void PostOk() override {
    QVWin32PostThreadClosure(GetCurrentThreadId(), [this, alive = m_alive] {
      if (*alive) Step(QVFileDialogStep::kOk, std::string());
    });
  }

  void Step(QVFileDialogStep step, const std::string& path) {
    if (m_ended) return;
    {
      std::lock_guard<std::mutex> lock(GetShared().mutex);
      GetShared().snapshot.message.clear();
      GetShared().snapshot.messageCaption.clear();
    }
    switch (step) {
      case QVFileDialogStep::kOpenFolder:
        SetFolder(RealPathOf(path));
        return;
      case QVFileDialogStep::kSelect:
        SelectItem(path);
        return;
      case QVFileDialogStep::kCancel:
        End(std::nullopt);
        return;
      case QVFileDialogStep::kOk:
        break;
    }
    // The answer is what the folder holds now: an entry that went or became something else
    // since it was listed (a pipe in place of a file) is no answer.
    const std::string chosen = GetCurrentSelection();
    const Kind kind = KindOf(chosen);
    if (kind == Kind::kFolder && !m_options.pickFolders) {
      SetFolder(chosen);  // a folder chosen in a file dialog is opened
      return;
    }
    const bool fits = m_options.pickFolders
                          ? kind == Kind::kFolder
                          : kind == Kind::kFile && m_entryPaths.count(chosen) != 0 &&
                                Passes(fs::path(chosen).filename().string());
    if (!fits) {
      if (m_entryPaths.count(chosen) != 0) m_selection.clear();
      Publish();
      return;
    }
    if (m_options.events && m_options.events->OnFileOk(*this) != S_OK) {
      Publish();
      return;
    }
    End(chosen);
  }

  std::optional<std::string> Run() {
    std::string start = m_options.defaultFolder;
    {
      std::lock_guard<std::mutex> lock(GetShared().mutex);
      const auto last = GetShared().lastFolders.find(m_options.clientGuid);
      if (!m_options.clientGuid.empty() && last != GetShared().lastFolders.end()) {
        start = last->second;
      }
    }
    // The thread's queue exists before the dialog shows: a step its presenter posts the
    // moment it sees the dialog must find it (a thread gets its queue on first use).
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // A message handled inside the loop may throw (a timer of the application): the
    // exception goes on to the application, and the dialog ends with it, cancelled, rather
    // than stay open on the page with no loop to answer it.
    struct Closing {
      FileDialog& dialog;
      ~Closing() {
        if (!dialog.m_ended) dialog.End(std::nullopt);
        *dialog.m_alive = false;
      }
    } closing{*this};
    std::error_code error;
    if (start.empty() || !fs::is_directory(start, error)) start = HomeFolder();
    SetFolder(start);
    if (m_folder.empty()) SetFolder("/");
    while (!m_ended) {
      if (GetMessageW(&msg, nullptr, 0, 0) == 0) {
        // The quit belongs to the application's own loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        End(std::nullopt);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return m_result;
  }

 private:
  void End(std::optional<std::string> result) {
    m_ended = true;
    m_result = std::move(result);
    Shared& shared = GetShared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!m_options.clientGuid.empty()) shared.lastFolders[m_options.clientGuid] = m_folder;
    QVFileDialogSnapshot closed;
    closed.version = shared.snapshot.version + 1;
    shared.snapshot = std::move(closed);
    shared.changed.notify_all();
  }

  bool Passes(const std::string& name) const {
    return m_options.filters.empty() || Matches(name, m_options.filters[0].patterns);
  }

  // The real path a step names: the text the listing shows for it, else the path itself.
  std::string RealPathOf(const std::string& path) const {
    const auto listed = m_listed.find(path);
    return listed != m_listed.end() ? listed->second : path;
  }

  // Gives each listed path (entries and places) a text in m_listed that the page can send
  // back: its own when it is UTF-8; else its shown form, numbered when another listed path
  // already shows as that. Returns the texts in the order of `paths`.
  std::vector<std::string> NameListed(const std::vector<std::pair<std::string, std::string>>& paths) {
    std::vector<std::string> texts(paths.size());
    for (size_t pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < paths.size(); ++i) {
        const auto& [shown, real] = paths[i];
        if ((shown == real) != (pass == 0)) continue;
        std::string text = shown;
        for (int n = 2;; ++n) {
          const auto [it, added] = m_listed.emplace(text, real);
          if (added || it->second == real) break;
          text = shown + " (" + std::to_string(n) + ")";
        }
        texts[i] = text;
      }
    }
    return texts;
  }

  // Folders first, then the regular files that pass the filter; by name.
  std::vector<QVFileDialogEntry> List() const {
    std::vector<QVFileDialogEntry> folders;
    std::vector<QVFileDialogEntry> files;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, fs::directory_options::skip_permission_denied,
                                   error), end;
         !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const Kind kind = KindOf(it->path().string());
      if (kind == Kind::kFolder) {
        folders.push_back({name, it->path().string(), true});
      } else if (kind == Kind::kFile && !m_options.pickFolders && Passes(name)) {
        files.push_back({name, it->path().string(), false});
      }
    }
    const auto byName = [](const QVFileDialogEntry& a, const QVFileDialogEntry& b) {
      return a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
  }

  std::vector<QVFileDialogEntry> Places() const {
    std::vector<QVFileDialogEntry> places;
    const fs::path folder(m_folder);
    if (folder.has_parent_path() && folder.parent_path() != folder) {
      places.push_back({"..", folder.parent_path().string(), true});
    }
    const std::string home = HomeFolder();
    places.push_back({"Home", home, true});
    for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"}) {
      std::error_code error;
      if (fs::is_directory(fs::path(home) / name, error)) {
        places.push_back({name, (fs::path(home) / name).string(), true});
      }
    }
    places.push_back({"/", "/", true});
    return places;
  }

  void Publish() {
    QVFileDialogSnapshot next;
    next.open = true;
    next.pickFolders = m_options.pickFolders;
    next.title = m_options.title;
    next.okLabel = m_options.okLabel;
    next.folder = ShownText(m_folder);
    next.filter = m_options.filters.empty() ? std::string() : m_options.filters[0].name;
    next.places = Places();
    next.entries = List();
    // The snapshot is JSON for the page: every path in it is a text the page can send back.
    m_listed.clear();
    m_entryPaths.clear();
    const std::string prefix = next.folder == "/" ? next.folder : next.folder + "/";
    std::vector<std::pair<std::string, std::string>> paths;
    for (const QVFileDialogEntry& entry : next.entries) {
      paths.emplace_back(prefix + ShownText(entry.name), entry.path);
      m_entryPaths.insert(entry.path);
    }
    for (const QVFileDialogEntry& place : next.places) {
      paths.emplace_back(ShownText(place.path), place.path);
    }
    const std::vector<std::string> texts = NameListed(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      QVFileDialogEntry& shown = i < next.entries.size() ? next.entries[i]
                                                         : next.places[i - next.entries.size()];
      if (i < next.entries.size()) {
        if (shown.path == m_selection) next.selection = texts[i];
        shown.name = texts[i].substr(prefix.size());
      } else {
        shown.name = ShownText(shown.name);
      }
      shown.path = texts[i];
    }
    if (m_entryPaths.count(m_selection) == 0) m_selection.clear();
    Shared& shared = GetShared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    next.version = shared.snapshot.version + 1;
    next.message = shared.snapshot.message;
    next.messageCaption = shared.snapshot.messageCaption;
    shared.snapshot = std::move(next);
    shared.changed.notify_all();
  }

  HWND m_owner;
  QVFileDialogOptions m_options;
  std::string m_folder;
  std::string m_selection;                    // a real path of m_entryPaths, or ""
  std::set<std::string> m_entryPaths;         // the real paths of the entries shown
  std::map<std::string, std::string> m_listed;  // the texts of the paths shown -> real paths
  bool m_ended = false;
  std::optional<std::string> m_result;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace

namespace qvwin32 {

// A message box shown while a dialog is open on this thread appears over the dialog.
void ShowOverFileDialog(const std::string& caption, const std::string& text) {
  Shared& shared = GetShared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (!shared.snapshot.open || shared.thread != GetCurrentThreadId()) return;
  shared.snapshot.message = text;
  shared.snapshot.messageCaption = caption;
  ++shared.snapshot.version;
  shared.changed.notify_all();
}

}  // namespace qvwin32

std::optional<std::string> QVWin32ShowFileDialog(HWND owner, const QVFileDialogOptions& options) {
  Shared& shared = GetShared();
  FileDialog dialog(owner, options);
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    qvwin32::LogCall("ShowFileDialog(" + options.title + ")" +
                     (shared.present && !shared.open ? "" : " -> cancelled"));
    if (!shared.present || shared.open) return std::nullopt;
    shared.thread = GetCurrentThreadId();
    shared.open = &dialog;
    ++shared.serial;
  }
  // The dialog is forgotten however its loop ends, a thrown exception included: a step that
  // comes later must not reach a dialog whose frame is gone.
  struct Forget {
    ~Forget() {
      std::lock_guard<std::mutex> lock(GetShared().mutex);
      GetShared().open = nullptr;
    }
  } forget;
  return dialog.Run();
}

void QVWin32SetFileDialogPresenter(bool present) {
  std::lock_guard<std::mutex> lock(GetShared().mutex);
  GetShared().present = present;
}

QVFileDialogSnapshot QVWin32FileDialogSnapshot() {
  std::lock_guard<std::mutex> lock(GetShared().mutex);
  return GetShared().snapshot;
}

QVFileDialogSnapshot QVWin32WaitForFileDialog(uint64_t after, std::chrono::milliseconds wait) {
  Shared& shared = GetShared();
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.changed.wait_for(lock, wait, [&] { return shared.snapshot.version > after; });
  return shared.snapshot;
}

bool QVWin32FileDialogStep(QVFileDialogStep step, const std::string& path,
                           std::chrono::milliseconds wait) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
  };
  auto outcome = std::make_shared<Outcome>();
  DWORD thread = 0;
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(GetShared().mutex);
    if (!GetShared().snapshot.open || !GetShared().open) return false;
    thread = GetShared().thread;
    serial = GetShared().serial;
  }
  const BOOL posted = QVWin32PostThreadClosure(thread, [step, path, outcome, serial] {
    // Answered also when the step throws, so its sender need not wait out its time.
    struct Answer {
      Outcome& outcome;
      ~Answer() {
        std::lock_guard<std::mutex> lock(outcome.mutex);
        outcome.ran = true;
        outcome.done.notify_all();
      }
    } answer{*outcome};
    FileDialog* dialog = nullptr;
    {
      std::lock_guard<std::mutex> lock(GetShared().mutex);
      if (GetShared().serial == serial) dialog = GetShared().open;
    }
    if (dialog) dialog->Step(step, path);
  });
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(outcome->mutex);
  return outcome->done.wait_for(lock, wait, [&] { return outcome->ran; });
}
