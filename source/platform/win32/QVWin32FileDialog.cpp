// The common item dialog as a model: one dialog open at a time, its state kept under a lock
// for the presenter's threads, its steps and events run on the thread that shows it.
#include "QVWin32FileDialog.h"

#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include "detail/QVWin32State.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool present = false;
  QVFileDialogSnapshot snapshot;
  DWORD thread = 0;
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

  void SelectItem(const std::string& path) override {
    m_selection = path;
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
        SetFolder(path);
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
    std::error_code error;
    const std::string chosen = GetCurrentSelection();
    if (m_options.pickFolders != fs::is_directory(chosen, error)) {
      // A folder selected in a file dialog is opened; a file in a folder dialog is no answer.
      if (!m_options.pickFolders) SetFolder(chosen);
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
    *m_alive = false;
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

  std::vector<QVFileDialogEntry> List() const {
    std::vector<QVFileDialogEntry> folders;
    std::vector<QVFileDialogEntry> files;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, fs::directory_options::skip_permission_denied,
                                   error), end;
         !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code kind;
      if (it->is_directory(kind)) {
        folders.push_back({name, it->path().string(), true});
      } else if (!m_options.pickFolders &&
                 (m_options.filters.empty() || Matches(name, m_options.filters[0].patterns))) {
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
    next.folder = m_folder;
    next.selection = m_selection;
    next.filter = m_options.filters.empty() ? std::string() : m_options.filters[0].name;
    next.places = Places();
    next.entries = List();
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
  std::string m_selection;
  bool m_ended = false;
  std::optional<std::string> m_result;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

FileDialog* gOpenDialog = nullptr;  // the dialog thread's own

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
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    qvwin32::LogCall("ShowFileDialog(" + options.title + ")" +
                     (shared.present && !gOpenDialog ? "" : " -> cancelled"));
    if (!shared.present || gOpenDialog) return std::nullopt;
    shared.thread = GetCurrentThreadId();
  }
  FileDialog dialog(owner, options);
  gOpenDialog = &dialog;
  std::optional<std::string> result = dialog.Run();
  gOpenDialog = nullptr;
  return result;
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
  {
    std::lock_guard<std::mutex> lock(GetShared().mutex);
    if (!GetShared().snapshot.open) return false;
    thread = GetShared().thread;
  }
  const BOOL posted = QVWin32PostThreadClosure(thread, [step, path, outcome] {
    if (gOpenDialog) gOpenDialog->Step(step, path);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->ran = true;
    outcome->done.notify_all();
  });
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(outcome->mutex);
  return outcome->done.wait_for(lock, wait, [&] { return outcome->ran; });
}
