// The web movie: the installed interface (<resources>/ui/<movie>/) served to the desktop's
// browser by one web host per process on 127.0.0.1 and an ephemeral port. Each loaded web
// movie is a page with an id; the page speaks the invoke protocol over HTTP:
//   POST /invoke?page=<id>        a call of the page; runs on the user-interface thread and
//                                 answers the receiver's reply, with X-Events-Sent: how many
//                                 of the application's calls the page had been sent by then
//   GET  /events?page=<id>        the application's calls, as Server-Sent Events in order,
//                                 each with its number (id: 1, 2, ...);
//                                 a newer request of the page (a reload, another tab) takes
//                                 them over and the older stream ends with the call
//                                 "onPageOpenedElsewhere"
//   GET  /host/<name>?page=<id>&a=<JSON value>...   a host function; JSON answer, a byte array
//                                 raw, 204 for undefined, 400 for a number out of range
//   GET  /stage/frame?after=<n>   the next picture presented in a stage while the request
//                                 waits, as JPEG, once there is one newer than n
//                                 (X-Frame-Number); 204 after 1 s
//   GET  /picker/state?after=<n>  the open file dialog (QVWin32FileDialog.h) as JSON once its
//                                 version is past n, else after 1 s as it stands
//   POST /picker/step?do=<open|select|ok|cancel>&path=<path>
//                                 a person's step in the dialog; the dialog's state after it
//                                 (409 without an open dialog). File names travel as UTF-8
//                                 JSON text and never reach a shell.
//   GET  /capture/camera?after=<n>, /capture/screen?after=<n>   the same for the newest
//                                 picture of a running recording's camera or screen
//   GET  /publish/snapshot        the last publish's snapshot, the one file the
//                                 application named (QVSWFSetPublishedSnapshot); 404 without
// Without `page` the oldest page is meant. The page itself comes under the run's files root
// (/run/<random>/ui/<movie>/index.html), so its files do too; the root is taken off before
// routing.
//
// The run's token reaches the browser without passing any command line or another process's
// address: the host writes a launcher page (mode 0600, in a 0700 folder of the user's runtime
// folder) that sends the browser on to .../index.html?page=<id>#token=<T>, and opens the
// launcher's path. A fragment is never sent to a server; the page keeps the token in its
// session storage, removes it from its address and sends it as X-Tenarec-Token with every
// request. There is no cookie (cookies reach every port of 127.0.0.1) and no query token.
// Every request needs the server's own Host, and the server's own Origin when one is sent.
// The interface's files under /ui/ hold no secret and are served without the token, to the
// page itself (Sec-Fetch-Site same-origin) or to a top-level navigation from anywhere (the
// launcher's file:// page counts as cross-site); every other route needs the token header
// and, where the browser says where a request comes from, Sec-Fetch-Site same-origin.
// Anything else is 403 and runs nothing. A request of several ranges gets the whole file.
// A body over 1 MiB is 413, chunked or not; values
// nested too deeply are 400. A page that stops reading its events (10,000 waiting) loses its
// connection. Connections pass a gate (detail/QVSWFGatedServer.h) that reads each request's
// header whole, within its deadline, before a worker serves it, so connections that send
// slowly or nothing never hold the workers the page's calls need; requests that show the
// token or the files root are served first. With TENAREC_UI_BROWSER=none the page's
// address with the fragment is printed on standard output instead. Only when
// TENAREC_UI_TEST_SCRIPTS names a folder (page tests) does the host also serve
//   GET  /test/script/<name>.js   that folder's <name>.js, which drives the page (a file
//                                 like the interface's own: a module script sends no header)
//   POST /test/report             what the script saw, kept for the test
#include "detail/QVSWFWebHost.h"

#include "MiniDOM.h"
#include "QVLiveCapture.h"
#include "QVAnimationTesting.h"
#include "QVSWFMovie.h"
#include "QVSWFPlayer.h"
#include "detail/QVAnimationState.h"
#include "detail/QVSWFGatedServer.h"

#include "QVGQFunctionArgumentList.h"
#include "QVSWFHostArguments.h"

#include "QVFileUtil.h"
#include "QVKnownFolders.h"
#include "QVImageExporter.h"
#include "QVLogger.h"

#include "QVWGLPresentation.h"
#include "QVWin32FileDialog.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "shellapi.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxBodyBytes = 1 << 20;

// A file's bytes; none when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The snapshot the page may fetch, named by the application (any thread).
struct PublishedSnapshot {
  std::mutex mutex;
  std::string path;
};
PublishedSnapshot& GetPublishedSnapshot() {
  static PublishedSnapshot* snapshot = new PublishedSnapshot;
  return *snapshot;
}
// A body over the limit is still read, and dropped, up to this much: closing the
// connection with the rest unread makes the system reset it, and the sender then sees a
// broken connection instead of the 413.
constexpr size_t kMaxDrainedBytes = 8 * kMaxBodyBytes;
constexpr size_t kMaxWaitingEvents = 10000;
constexpr auto kFrameWait = std::chrono::seconds(1);
constexpr auto kUIThreadWait = std::chrono::seconds(30);
// How often a request waiting for the user-interface thread looks whether the host stops.
constexpr auto kStopCheck = std::chrono::milliseconds(200);
constexpr const char* kTokenHeader = "X-Tenarec-Token";
// Requests are served by a pool of their own size once their header is whole (the gate,
// detail/QVSWFGatedServer.h): the page holds a few long requests (events, frames, live
// pictures) and a few calls; requests without the token never take more than half the
// workers. A connection has 5 s for its first byte and then 5 s for its whole header; one
// connection serves at most 100 requests.
qvanimation::GatedServer::Limits ServerLimits() {
  qvanimation::GatedServer::Limits limits;
  limits.workers = 32;
  limits.tokenlessWorkers = 16;
  limits.idle = std::chrono::seconds(5);
  limits.headerDeadline = std::chrono::seconds(5);
  limits.readTimeout = std::chrono::seconds(5);
  limits.writeTimeout = std::chrono::seconds(5);
  limits.requestsPerConnection = 100;
  return limits;
}

std::atomic<int64_t>& UIThreadWaitMS() {
  static std::atomic<int64_t> wait{
      std::chrono::duration_cast<std::chrono::milliseconds>(kUIThreadWait).count()};
  return wait;
}

// What a test runs with each report (QVAnimationOnTestReportForTesting); a report copies it
// out under the lock and runs it without.
struct TestReportAction {
  std::mutex mutex;
  std::function<void(const std::string&)> action;
};
TestReportAction& ReportAction() {
  static TestReportAction shared;
  return shared;
}

// One loaded web movie. `player` is touched on the user-interface thread only.
struct Page {
  int id = 0;
  std::string movie;
  HWND stage = nullptr;
  QVSWFPlayer* player = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> events;
  // The application's calls queued so far: the last of `events` has this number.
  uint64_t eventsQueued = 0;
  uint64_t reader = 0;  // the connection that reads the events; a new one takes over
  int readerSocket = -1;  // that connection's socket while its stream lasts
  bool closed = false;
};

// While a page's event stream lasts, its connection is the page's: the page is seen as
// long as that connection is open at the browser's end.
struct ReaderMark {
  ReaderMark(std::shared_ptr<Page> page, uint64_t reader) : page(std::move(page)), reader(reader) {}
  ~ReaderMark() {
    {
      std::lock_guard<std::mutex> lock(page->mutex);
      if (page->reader == reader) page->readerSocket = -1;
    }
    QV_LOG("web movie '%s': page %d's event stream %llu ended", page->movie.c_str(), page->id,
           static_cast<unsigned long long>(reader));
  }
  std::shared_ptr<Page> page;
  uint64_t reader;
};

bool PageIsSeen(Page& page) {
  std::lock_guard<std::mutex> lock(page.mutex);
  if (page.readerSocket < 0) return false;
  pollfd connection{page.readerSocket, POLLRDHUP, 0};
  return poll(&connection, 1, 0) >= 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

// The newest picture presented in a stage. It is kept also while no page waits: a stopped
// preview presents once per seek or edit, and a picture presented between a page's two
// requests would otherwise never reach it.
struct Frames {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t number = 0;
  QVWGLPresentedImage image;
};

std::string RandomToken() {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    const uint32_t word = random();
    for (int shift = 28; shift >= 0; shift -= 4) {
      token += kHex[(word >> shift) & 0xF];
    }
  }
  return token;
}

std::string JSONString(const std::string& text) { return QVSWFJSONString(text); }

std::string JSONOfEntries(const std::vector<QVFileDialogEntry>& entries) {
  std::string json = "[";
  for (const QVFileDialogEntry& entry : entries) {
    json += (json.size() > 1 ? ",{\"name\":" : "{\"name\":") + JSONString(entry.name) +
            ",\"path\":" + JSONString(entry.path) +
            ",\"folder\":" + (entry.folder ? "true" : "false") + "}";
  }
  return json + "]";
}

std::string JSONOf(const QVFileDialogSnapshot& dialog) {
  return "{\"version\":" + std::to_string(dialog.version) +
         ",\"open\":" + (dialog.open ? "true" : "false") +
         ",\"pickFolders\":" + (dialog.pickFolders ? "true" : "false") +
         ",\"title\":" + JSONString(dialog.title) + ",\"okLabel\":" + JSONString(dialog.okLabel) +
         ",\"folder\":" + JSONString(dialog.folder) +
         ",\"selection\":" + JSONString(dialog.selection) +
         ",\"filter\":" + JSONString(dialog.filter) + ",\"message\":" + JSONString(dialog.message) +
         ",\"messageCaption\":" + JSONString(dialog.messageCaption) +
         ",\"places\":" + JSONOfEntries(dialog.places) +
         ",\"entries\":" + JSONOfEntries(dialog.entries) + "}";
}

// The values of one name in a request's raw query, in order, each decoded as a form value
// by httplib's own decoder. httplib's parsed parameters drop a repeated name=value pair, so
// a host function called with two equal arguments (x and y both 0) would lose one.
std::vector<std::string> QueryValues(const std::string& target, const std::string& name) {
  std::vector<std::string> values;
  const size_t question = target.find('?');
  if (question == std::string::npos) return values;
  httplib::detail::split(target.data() + question + 1, target.data() + target.size(), '&',
                         [&](const char* begin, const char* end) {
                           const std::string pair(begin, end);
                           const size_t equals = pair.find('=');
                           if (httplib::detail::decode_url(pair.substr(0, equals), true) != name) {
                             return;
                           }
                           values.push_back(equals == std::string::npos
                                                ? std::string()
                                                : httplib::detail::decode_url(
                                                      pair.substr(equals + 1), true));
                         });
  return values;
}

void AnswerAtom(const MiniDOM::Atom& atom, httplib::Response& response) {
  switch (atom.kind) {
    case MiniDOM::Atom::kInt:
      response.set_content(std::to_string(atom.intValue), "application/json");
      return;
    case MiniDOM::Atom::kDouble:
      response.set_content(QVVariant(atom.doubleValue).GetString().GetUTF8String(),
                           "application/json");
      return;
    case MiniDOM::Atom::kBool:
      response.set_content(atom.boolValue ? "true" : "false", "application/json");
      return;
    case MiniDOM::Atom::kString:
      response.set_content(JSONString(atom.text), "application/json");
      return;
    case MiniDOM::Atom::kNull:
      response.set_content("null", "application/json");
      return;
    case MiniDOM::Atom::kByteArray: {
      const auto& bytes = *atom.bytes;
      response.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
      return;
    }
    default:
      response.status = 204;
  }
}

// The last call a page's event stream carries when a newer connection of the same page
// took the events over.
const char* const kPageMovedCall =
    "<invoke name=\"onPageOpenedElsewhere\" returntype=\"xml\"></invoke>";

// One Server-Sent Event: each line of the text on a "data:" line, so that the page reads
// the text back with its line feeds. A carriage return would end a line as well, so it
// travels as the character reference the page's XML parser restores (it only ever stands
// inside a string value).
std::string EventOf(const std::string& text, uint64_t number = 0) {
  std::string event = number == 0 ? "data: " : "id: " + std::to_string(number) + "\ndata: ";
  for (const char c : text) {
    if (c == '\n') {
      event += "\ndata: ";
    } else if (c == '\r') {
      event += "&#13;";
    } else {
      event += c;
    }
  }
  return event + "\n\n";
}

// The folder of this run's launcher pages, kept apart from the host so that a process
// about to end at once (a second stop signal) can still remove them from another thread.
struct LauncherRecord {
  std::mutex mutex;
  std::string folder;
};
LauncherRecord& GetLauncherRecord() {
  static LauncherRecord* record = new LauncherRecord;
  return *record;
}

constexpr const char* kLauncherFolderPrefix = "tenarec-ui-";
constexpr const char* kLauncherRunLock = "run.lock";

// A launcher folder's pages, its lock and the folder itself.
void RemoveLauncherFolder(const std::string& folder) {
  if (DIR* entries = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(entries)) {
      const std::string name = entry->d_name;
      if (name.rfind("page-", 0) == 0 || name == kLauncherRunLock) {
        unlink((folder + "/" + name).c_str());
      }
    }
    closedir(entries);
  }
  rmdir(folder.c_str());
}

// The launcher folders that runs of this user left behind in `parent` when they ended
// without removing them (killed): a folder whose run lock nobody holds any more, or, made
// before folders had one, a folder without a lock older than a minute.
void RemoveStaleLauncherFolders(const std::string& parent) {
  DIR* entries = opendir(parent.c_str());
  if (!entries) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.rfind(kLauncherFolderPrefix, 0) != 0) continue;
    const std::string folder = parent + "/" + name;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
      continue;
    }
    const int lock = open((folder + "/" + kLauncherRunLock).c_str(),
                          O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0) {
      if (flock(lock, LOCK_EX | LOCK_NB) == 0) stale.push_back(folder);
      close(lock);
    } else if (errno == ENOENT && info.st_mtime + 60 < time(nullptr)) {
      stale.push_back(folder);
    }
  }
  closedir(entries);
  for (const std::string& folder : stale) {
    QV_LOG("web movie: removed the launcher pages of an ended run (%s)", folder.c_str());
    RemoveLauncherFolder(folder);
  }
}

// The launcher pages: one small HTML file per page, readable by the user alone, in a folder
// of this run (mode 0700) in the user's runtime folder, else in a private temporary folder.
// Each holds the page's address with the token in its fragment and sends the browser on.
// The run holds a lock on a file in the folder while it lives: a later run removes the
// folders whose lock nobody holds.
class LauncherPages {
 public:
  LauncherPages() = default;
  LauncherPages(const LauncherPages&) = delete;
  LauncherPages& operator=(const LauncherPages&) = delete;
  ~LauncherPages() { RemoveAll(); }

  bool Create() {
    const std::string runtime = QVGetKnownFolderPath(QVKnownFolder::kUserRuntime).GetUTF8Path();
    const char* temp = std::getenv("TMPDIR");
    for (const std::string& parent : {runtime, std::string(temp ? temp : ""), std::string("/tmp")}) {
      if (parent.empty() || parent[0] != '/') {
        continue;
      }
      RemoveStaleLauncherFolders(parent);
      std::string pattern = parent + "/" + kLauncherFolderPrefix + "XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) {
        continue;
      }
      const int lock = open((pattern + "/" + kLauncherRunLock).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0) close(lock);
        RemoveLauncherFolder(pattern);
        continue;
      }
      std::lock_guard<std::mutex> guard(m_mutex);
      m_folder = pattern;
      m_lock = lock;
      LauncherRecord& record = GetLauncherRecord();
      std::lock_guard<std::mutex> recordGuard(record.mutex);
      record.folder = pattern;
      return true;
    }
    return false;
  }

  std::string Folder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
  }

  std::string Write(int id, const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_folder.empty()) {
      return std::string();
    }
    const std::string path = m_folder + "/page-" + std::to_string(id) + ".html";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
      return std::string();
    }
    // The address holds only [0-9a-zA-Z:/.?=#_-]: safe inside a JavaScript string and HTML.
    const std::string page =
        "<!doctype html>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n<title>Tenarec</title>\n"
        "<script>location.replace(\"" + address + "\");</script>\n";
    const bool written = fchmod(file, 0600) == 0 &&
                         write(file, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    close(file);
    if (!written) {
      unlink(path.c_str());
      return std::string();
    }
    return path;
  }

  void Remove(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_folder.empty()) {
      unlink((m_folder + "/page-" + std::to_string(id) + ".html").c_str());
    }
  }

 private:
  void RemoveAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_folder.empty()) {
      return;
    }
    {
      LauncherRecord& record = GetLauncherRecord();
      std::lock_guard<std::mutex> recordGuard(record.mutex);
      record.folder.clear();
    }
    RemoveLauncherFolder(m_folder);
    close(m_lock);
    m_lock = -1;
    m_folder.clear();
  }

  mutable std::mutex m_mutex;
  std::string m_folder;
  int m_lock = -1;
};

class WebHost {
 public:
  WebHost()
      : m_token(RandomToken()),
        m_filesRoot("/run/" + RandomToken()),
        m_server(ServerLimits(), {m_token, m_filesRoot + "/"}) {}

  bool Start() {
    const std::string uiFolder = QVFileUtil::GetResourcesFolderPath().GetUTF8Path() + "/ui";
    if (!m_launchers.Create()) {
      QV_LOG("web movie: no private folder for the launcher pages");
      return false;
    }
    m_server.set_payload_max_length(kMaxBodyBytes);
    m_server.set_mount_point("/ui", uiFolder);
    m_server.set_pre_routing_handler([this](const httplib::Request& request,
                                            httplib::Response& response) {
      TakeFilesRoot(request);
      if (Allowed(request)) {
        ServeOneRangeAtMost(request);
        return httplib::Server::HandlerResponse::Unhandled;
      }
      QV_LOG("web movie: refused %s %s", request.method.c_str(), request.path.c_str());
      response.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    });
    // No other site may frame the page (its buttons act).
    m_server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
      response.set_header("X-Frame-Options", "DENY");
      response.set_header("Referrer-Policy", "no-referrer");
    });
    m_server.Post("/invoke", [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
      Invoke(request, response, reader);
    });
    m_server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
      Events(request, response);
    });
    m_server.Get(R"(/host/([A-Za-z0-9_]+))",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   Host(request, response);
                 });
    m_server.Get("/stage/frame", [this](const httplib::Request& request,
                                        httplib::Response& response) { Frame(request, response); });
    m_server.Get("/picker/state", [](const httplib::Request& request, httplib::Response& response) {
      const uint64_t after = std::strtoull(request.get_param_value("after").c_str(), nullptr, 10);
      response.set_header("Cache-Control", "no-store");
      response.set_content(JSONOf(QVWin32WaitForFileDialog(after, kFrameWait)), "application/json");
    });
    m_server.Post("/picker/step", [](const httplib::Request& request, httplib::Response& response) {
      static const std::map<std::string, QVFileDialogStep> kSteps = {
          {"open", QVFileDialogStep::kOpenFolder},
          {"select", QVFileDialogStep::kSelect},
          {"ok", QVFileDialogStep::kOk},
          {"cancel", QVFileDialogStep::kCancel}};
      const auto step = kSteps.find(request.get_param_value("do"));
      if (step == kSteps.end()) {
        response.status = 400;
        return;
      }
      const auto wait = std::chrono::milliseconds(UIThreadWaitMS().load());
      if (!QVWin32FileDialogStep(step->second, request.get_param_value("path"), wait)) {
        response.status = 409;
        return;
      }
      response.set_content(JSONOf(QVWin32FileDialogSnapshot()), "application/json");
    });
    QVWin32SetFileDialogPresenter(true);
    m_server.Get(R"(/capture/(camera|screen))",
                 [](const httplib::Request& request, httplib::Response& response) {
                   LivePicture(request, response);
                 });
    m_server.Get("/publish/snapshot", [](const httplib::Request&, httplib::Response& response) {
      std::string path;
      {
        PublishedSnapshot& snapshot = GetPublishedSnapshot();
        std::lock_guard<std::mutex> lock(snapshot.mutex);
        path = snapshot.path;
      }
      const std::optional<std::string> bytes =
          path.empty() ? std::nullopt : ReadWholeFile(path);
      if (!bytes) {
        response.status = 404;
        return;
      }
      response.set_header("Cache-Control", "no-store");
      response.set_content(*bytes, "image/bmp");
    });
    const char* testScripts = std::getenv("TENAREC_UI_TEST_SCRIPTS");
    if (testScripts && *testScripts) {
      AddTestRoutes(testScripts);
    }
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0 || !m_server.StartGate()) {
      QV_LOG("web movie: no port on 127.0.0.1");
      return false;
    }
    m_thread = std::thread([this] {
      m_server.listen_after_bind();
      m_listenEnded = true;
    });
    // The server's stop does nothing before it runs, and a host stopped right after it
    // started would then never end: wait until it runs (or has already given up).
    while (!m_server.is_running() && !m_listenEnded) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QVWGLSetPresentedImageListener(
        [this](HWND hwnd, const QVWGLPresentedImage& image) { OnPresented(hwnd, image); });
    return true;
  }

  ~WebHost() {
    m_stopping = true;
    QVWin32SetFileDialogPresenter(false);
    QVWGLSetPresentedImageListener({});
    {
      std::lock_guard<std::mutex> lock(m_pagesMutex);
      for (auto& entry : m_pages) {
        ClosePage(*entry.second);
      }
    }
    m_server.stop();
    if (m_thread.joinable()) {
      m_thread.join();
    }
    m_server.StopGate();
  }

  int Port() const { return m_port; }
  std::string LauncherFolder() const { return m_launchers.Folder(); }
  const std::string& Token() const { return m_token; }
  const std::string& FilesRoot() const { return m_filesRoot; }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(m_reportsMutex);
    return m_reports;
  }

  std::shared_ptr<Page> AddPage(const std::string& movie) {
    auto page = std::make_shared<Page>();
    page->movie = movie;
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    page->id = ++m_lastPage;
    m_pages[page->id] = page;
    return page;
  }

  // Whether a page newer than `id` is open: a movie shown while that page's call runs.
  bool HasPageAfter(int id) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    return !m_pages.empty() && m_pages.rbegin()->first > id;
  }

  void RemovePage(const std::shared_ptr<Page>& page) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    ClosePage(*page);
    m_pages.erase(page->id);
    m_launchers.Remove(page->id);
  }

  // The page's address with the token in its fragment: for the launcher page and for
  // standard output, never for a command line.
  std::string PageAddress(const Page& page) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + m_filesRoot + "/ui/" + page.movie +
           "/index.html?page=" + std::to_string(page.id) + "#token=" + m_token;
  }

  // The launcher page's path; empty when it could not be written.
  std::string WriteLauncher(const Page& page) { return m_launchers.Write(page.id, PageAddress(page)); }

 private:
  static void ClosePage(Page& page) {
    std::lock_guard<std::mutex> lock(page.mutex);
    page.closed = true;
    page.changed.notify_all();
  }

  // The interface's own files (and a page test's scripts): no secret in them, nothing runs.
  bool IsFile(const httplib::Request& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
      return false;
    }
    return request.path.rfind("/ui/", 0) == 0 ||
           (m_testRoutes && request.path.rfind("/test/script/", 0) == 0);
  }

  bool Allowed(const httplib::Request& request) const {
    const std::string own = "127.0.0.1:" + std::to_string(m_port);
    if (request.get_header_value("Host") != own) {
      return false;
    }
    if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + own) {
      return false;
    }
    // Browsers say where a request comes from; a request of the page itself is
    // same-origin. Without the header (other clients, older browsers) the token decides.
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if (IsFile(request)) {
      const bool topLevelNavigation = request.get_header_value("Sec-Fetch-Mode") == "navigate" &&
                                      request.get_header_value("Sec-Fetch-Dest") == "document";
      return site.empty() || site == "same-origin" || site == "none" || topLevelNavigation;
    }
    if (!site.empty() && site != "same-origin") {
      return false;
    }
    return SameText(request.get_header_value(kTokenHeader), m_token);
  }

  // The page's own files come under the run's files root (its address and every address
  // relative to it): the gate serves them first, so a flood of requests without a mark of
  // the run never drops one of a reload's files. The root is taken off here, and the
  // request is routed as the same path without it. Only the root's path is a mark: it
  // opens nothing that the plain path does not, so it may stand in the address bar, where
  // the token may not.
  void TakeFilesRoot(const httplib::Request& request) const {
    const std::string& path = request.path;
    const size_t end = m_filesRoot.size();
    if (path.size() <= end || path[end] != '/' ||
        !SameText(std::string_view(path).substr(0, end), m_filesRoot)) {
      return;
    }
    const_cast<httplib::Request&>(request).path = path.substr(end);
  }

  // cpp-httplib answers several ranges with one body that holds each of them, built in
  // memory: 2,700 ranges of the whole file in a request of 8 KB are the file 2,700 times.
  // A request of more than one range is answered as one without a range, with the whole
  // file (a server may ignore a range request); the file handler answers 206 whenever the
  // header is there. The request is the server's own object, not a constant one; its
  // handlers only see it as such.
  static void ServeOneRangeAtMost(const httplib::Request& request) {
    if (request.ranges.size() > 1) {
      auto& asked = const_cast<httplib::Request&>(request);
      asked.ranges.clear();
      asked.headers.erase("Range");
    }
  }

  // Compares without stopping at the first difference.
  static bool SameText(std::string_view given, std::string_view expected) {
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
      difference |= static_cast<unsigned char>(i < given.size() ? given[i] : 0) ^
                    static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
  }

  void AddTestRoutes(const std::string& folder) {
    QV_LOG("web movie: serving page test scripts from '%s'", folder.c_str());
    m_testRoutes = true;
    m_server.Get(R"(/test/script/([A-Za-z0-9_-]+)\.js)",
                 [folder](const httplib::Request& request, httplib::Response& response) {
                   const std::optional<std::string> script =
                       ReadWholeFile(folder + "/" + request.matches[1].str() + ".js");
                   if (!script) {
                     response.status = 404;
                     return;
                   }
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(*script, "text/javascript; charset=utf-8");
                 });
    m_server.Post("/test/report", [this](const httplib::Request& request, httplib::Response& response,
                                         const httplib::ContentReader& reader) {
      const std::optional<std::string> body = ReadBody(request, response, reader);
      if (!body) {
        return;
      }
      {
        std::lock_guard<std::mutex> lock(m_reportsMutex);
        m_reports.push_back(*body);
      }
      std::function<void(const std::string&)> action;
      {
        std::lock_guard<std::mutex> lock(ReportAction().mutex);
        action = ReportAction().action;
      }
      if (action) action(*body);
    });
  }

  std::shared_ptr<Page> FindPage(const httplib::Request& request) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    if (!request.has_param("page")) {
      return m_pages.empty() ? nullptr : m_pages.begin()->second;
    }
    const auto found = m_pages.find(std::atoi(request.get_param_value("page").c_str()));
    return found == m_pages.end() ? nullptr : found->second;
  }

  // A request's body, read up to the limit whether it comes with a length or in chunks;
  // none (and the answer set: 413 over the limit, else 400) when it cannot be read.
  static std::optional<std::string> ReadBody(const httplib::Request& request,
                                             httplib::Response& response,
                                             const httplib::ContentReader& reader) {
    std::string body;
    bool tooLarge = false;
    size_t dropped = 0;
    const bool read = reader([&](const char* data, size_t length) {
      if (!tooLarge && body.size() + length > kMaxBodyBytes) {
        tooLarge = true;
        body.clear();
        body.shrink_to_fit();
      }
      if (!tooLarge) {
        body.append(data, length);
        return true;
      }
      dropped += length;
      return dropped <= kMaxDrainedBytes;
    });
    if (read && !tooLarge) {
      return body;
    }
    QV_LOG("web movie: refused the body of %s %s (%s)", request.method.c_str(),
           request.path.c_str(), tooLarge || response.status == 413 ? "over 1 MiB" : "unreadable");
    response.status = tooLarge || response.status == 413 ? 413 : 400;
    return std::nullopt;
  }

  // Runs `work` with the page's player on the user-interface thread and waits for it; none
  // when the page has no player (any more) or the thread does not answer in time. The
  // closure owns everything it touches (the page, the work with its copied inputs, the
  // result record): after a time-out it still runs, later, and only writes into that record.
  template <class Result>
  std::optional<Result> OnUIThread(const std::shared_ptr<Page>& page,
                                   std::function<Result(QVSWFPlayer&)> work) {
    struct Outcome {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
      std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    const BOOL posted = QVWin32PostClosure(page->stage, [page, work = std::move(work), outcome] {
      std::optional<Result> result;
      if (page->player) {
        result = work(*page->player);
      }
      std::lock_guard<std::mutex> lock(outcome->mutex);
      outcome->result = std::move(result);
      outcome->finished = true;
      outcome->done.notify_all();
    });
    if (!posted) {
      return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(outcome->mutex);
    const auto wait = std::chrono::milliseconds(UIThreadWaitMS().load());
    auto deadline = std::chrono::steady_clock::now() + wait;
    // A file dialog, or a modal movie's page opened after this one (the share dialog),
    // keeps the thread in its own loop for as long as the person takes. The application
    // may close from inside that loop: its host, stopping, waits for this worker, so the
    // wait ends as soon as the host stops.
    while (!outcome->done.wait_for(lock, std::min<std::chrono::milliseconds>(wait, kStopCheck),
                                   [&] { return outcome->finished; })) {
      if (m_stopping) {
        return std::nullopt;
      }
      if (std::chrono::steady_clock::now() < deadline) {
        continue;
      }
      if (QVWin32FileDialogSnapshot().open || HasPageAfter(page->id)) {
        deadline = std::chrono::steady_clock::now() + wait;
        continue;
      }
      QV_LOG("web movie: the user-interface thread did not answer within %lld ms",
             static_cast<long long>(wait.count()));
      return std::nullopt;
    }
    return std::move(outcome->result);
  }

  void Invoke(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& reader) {
    const std::optional<std::string> body = ReadBody(request, response, reader);
    if (!body) {
      return;
    }
    const auto page = FindPage(request);
    if (!page) {
      response.status = 404;
      return;
    }
    if (QVGQInvokeNestsTooDeeply(*body)) {
      QV_LOG("web movie: refused a call nested deeper than %d values", kQVGQMaxValueNesting);
      response.status = 400;
      response.set_content("values nested too deeply", "text/plain; charset=utf-8");
      return;
    }
    const QVString text(*body);
    const std::optional<QVString> reply = OnUIThread<QVString>(
        page, [text](QVSWFPlayer& player) { return player.CallCoreText(text); });
    if (!reply) {
      response.status = 503;
      return;
    }
    // The application's calls this call made are queued by now: a page takes the answer once
    // it has handled them, whatever the order in which the two connections deliver.
    uint64_t queued = 0;
    {
      std::lock_guard<std::mutex> lock(page->mutex);
      queued = page->eventsQueued;
    }
    response.set_header("X-Events-Sent", std::to_string(queued));
    response.set_content(reply->GetUTF8String(), "application/xml; charset=utf-8");
  }

  void Events(const httplib::Request& request, httplib::Response& response) {
    const auto page = FindPage(request);
    if (!page) {
      response.status = 404;
      return;
    }
    uint64_t reader = 0;
    {
      std::lock_guard<std::mutex> lock(page->mutex);
      reader = ++page->reader;
      page->readerSocket = qvanimation::GatedServer::CurrentSocket();
      page->changed.notify_all();
    }
    auto mark = std::make_shared<ReaderMark>(page, reader);
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream", [page, reader, mark](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> lock(page->mutex);
          // Wakes now and then so that a stopping server, or a page gone (its tab
          // closed), is noticed.
          page->changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return page->closed || page->reader != reader || !page->events.empty();
          });
          if (page->closed || page->reader != reader) {
            // A newer connection (a reload, another tab) reads the events now: the page
            // left behind is told so, not that the application closed.
            if (!page->closed) {
              const std::string moved = EventOf(kPageMovedCall);
              sink.write(moved.data(), moved.size());
            }
            sink.done();
            return false;
          }
          if (page->events.empty()) {
            lock.unlock();
            return sink.is_writable();
          }
          std::string batch;
          uint64_t number = page->eventsQueued - page->events.size();
          while (!page->events.empty()) {
            batch += EventOf(page->events.front(), ++number);
            page->events.pop_front();
          }
          lock.unlock();
          return batch.empty() || sink.write(batch.data(), batch.size());
        });
  }

  void Host(const httplib::Request& request, httplib::Response& response) {
    const auto page = FindPage(request);
    if (!page) {
      response.status = 404;
      return;
    }
    const std::string name = request.matches[1];
    const std::optional<std::vector<MiniDOM::Atom>> parsed =
        QVSWFHostArguments(QueryValues(request.target, "a"));
    if (!parsed) {
      QV_LOG("web movie: refused host function %s: a number out of range", name.c_str());
      response.status = 400;
      response.set_content("a number out of range", "text/plain; charset=utf-8");
      return;
    }
    const std::vector<MiniDOM::Atom>& args = *parsed;
    const std::optional<MiniDOM::Atom> result = OnUIThread<MiniDOM::Atom>(
        page, [name, args](QVSWFPlayer& player) { return player.CallHostFunction(name, args); });
    if (!result) {
      response.status = 503;
      return;
    }
    AnswerAtom(*result, response);
  }

  void Frame(const httplib::Request& request, httplib::Response& response) {
    const uint64_t after = std::strtoull(request.get_param_value("after").c_str(), nullptr, 10);
    QVWGLPresentedImage image;
    uint64_t number = 0;
    {
      std::unique_lock<std::mutex> lock(m_frames.mutex);
      const bool presented =
          m_frames.changed.wait_for(lock, kFrameWait, [&] { return m_frames.number > after; });
      if (!presented) {
        response.status = 204;
        return;
      }
      image = m_frames.image;
      number = m_frames.number;
    }
    AnswerJPEG(image.width, image.height, true, image.pixels, number, response);
  }

  // 4-byte pixels as a JPEG answer numbered `number`.
  static void AnswerJPEG(int width, int height, bool bottomRowFirst,
                         const std::vector<unsigned char>& pixels, uint64_t number,
                         httplib::Response& response) {
    QVImageDescription description;
    description.m_width = static_cast<uint32_t>(width);
    description.m_height = static_cast<uint32_t>(height);
    description.m_rowBytes = description.m_width * 4;
    description.m_byteSize = pixels.size();
    description.m_rowOrder = bottomRowFirst ? 1 : 0;
    std::vector<unsigned char> jpeg;
    if (!QVImageEncodeToMemory(IQVImageExporterFactory::kJPEG, description,
                               QVMemoryDataProvider(pixels.data(), pixels.size()), &jpeg)) {
      response.status = 500;
      return;
    }
    response.set_header("X-Frame-Number", std::to_string(number));
    response.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
  }

  // The recording's live view: the newest picture of the camera or the screen.
  static void LivePicture(const httplib::Request& request, httplib::Response& response) {
    const uint64_t after = std::strtoull(request.get_param_value("after").c_str(), nullptr, 10);
    const QVLiveSource source =
        request.matches[1] == "screen" ? QVLiveSource::kScreen : QVLiveSource::kCamera;
    QVLivePicture picture;
    if (!QVLivePictureAfter(source, after, kFrameWait, &picture)) {
      response.status = 204;
      return;
    }
    if (!picture.jpeg.empty()) {
      response.set_header("X-Frame-Number", std::to_string(picture.number));
      response.set_content(picture.jpeg, "image/jpeg");
      return;
    }
    AnswerJPEG(picture.width, picture.height, picture.bottomRowFirst, picture.bgra,
               picture.number, response);
  }

  // Pictures of windows inside a page's stage (the graphics window is the stage's child).
  void OnPresented(HWND hwnd, const QVWGLPresentedImage& image) {
    bool inStage = false;
    {
      std::lock_guard<std::mutex> lock(m_pagesMutex);
      for (HWND window = hwnd; window && !inStage; window = GetParent(window)) {
        for (const auto& entry : m_pages) {
          inStage = inStage || (entry.second->stage == window);
        }
      }
    }
    if (!inStage || image.pixels.empty()) {
      return;
    }
    std::lock_guard<std::mutex> lock(m_frames.mutex);
    m_frames.image = image;
    ++m_frames.number;
    m_frames.changed.notify_all();
  }

  LauncherPages m_launchers;
  bool m_testRoutes = false;
  const std::string m_token;
  const std::string m_filesRoot;  // "/run/<random>": the path the page's files come under
  qvanimation::GatedServer m_server;
  std::thread m_thread;
  std::atomic<bool> m_listenEnded{false};
  std::atomic<bool> m_stopping{false};
  int m_port = 0;
  std::mutex m_pagesMutex;
  std::map<int, std::shared_ptr<Page>> m_pages;
  int m_lastPage = 0;
  Frames m_frames;
  std::mutex m_reportsMutex;
  std::vector<std::string> m_reports;
};

std::unique_ptr<WebHost>& Host() {
  static std::unique_ptr<WebHost> host;
  return host;
}

WebHost* RunningHost() {
  if (!Host()) {
    auto host = std::make_unique<WebHost>();
    if (qvanimation::ShouldFail("StartWebHost") || !host->Start()) {
      qvanimation::LogCall("StartWebHost -> failed");
      return nullptr;
    }
    qvanimation::LogCall("StartWebHost");
    Host() = std::move(host);
  }
  return Host().get();
}

class QVSWFWebMovie final : public QVSWFMovie {
 public:
  QVSWFWebMovie(WebHost& host, const std::string& movie) : m_host(host), m_page(host.AddPage(movie)) {}

  ~QVSWFWebMovie() override {
    m_page->player = nullptr;
    // The host may have been stopped (Terminate) while the movie still played.
    if (Host().get() == &m_host) {
      m_host.RemovePage(m_page);
    }
  }

  void Start(QVSWFPlayer& player) override {
    m_page->player = &player;
    m_page->stage = player.GetStage();
    Open();
  }

  void ShowAgain(QVSWFPlayer&) override {
    QV_LOG("web movie '%s': page %d asked for again", m_page->movie.c_str(), m_page->id);
    Open();
  }

  bool IsSeen() const override { return PageIsSeen(*m_page); }

  QVString OnCall(QVSWFPlayer&, const QVString& invokeText) override {
    std::lock_guard<std::mutex> lock(m_page->mutex);
    if (m_page->events.size() >= kMaxWaitingEvents) {
      QV_LOG("web movie '%s': page %d stopped reading; dropped with %zu waiting calls",
             m_page->movie.c_str(), m_page->id, m_page->events.size());
      m_page->events.clear();
      ++m_page->reader;
    }
    m_page->events.push_back(invokeText.GetUTF8String());
    ++m_page->eventsQueued;
    m_page->changed.notify_all();
    // The application never reads a reply.
    return QVString();
  }

 private:
  void Open() {
    const char* browser = std::getenv("TENAREC_UI_BROWSER");
    if (browser && std::strcmp(browser, "none") == 0) {
      // For a browser of the user's (or a test's) choosing: the address alone on its line,
      // on this process's own output.
      QV_LOG("web movie '%s': page %d not opened (TENAREC_UI_BROWSER=none)",
             m_page->movie.c_str(), m_page->id);
      std::printf("%s\n", m_host.PageAddress(*m_page).c_str());
      std::fflush(stdout);
      return;
    }
    // The opener and the browser see only the launcher's path on their command lines.
    const std::string launcher = m_host.WriteLauncher(*m_page);
    if (launcher.empty()) {
      QV_LOG("web movie '%s': page %d has no launcher page; not opened", m_page->movie.c_str(),
             m_page->id);
      return;
    }
    QV_LOG("web movie '%s': opening page %d", m_page->movie.c_str(), m_page->id);
    ShellExecuteW(nullptr, u"open", QVString(launcher).GetUTF16String().c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }

  WebHost& m_host;
  std::shared_ptr<Page> m_page;
};

std::string MovieName(const std::string& path) {
  size_t start = path.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  const size_t dot = path.find('.', start);
  return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

}  // namespace

namespace qvanimation {

std::unique_ptr<QVSWFMovie> MakeWebMovie(const std::string& path) {
  const std::string movie = MovieName(path);
  const std::string index =
      QVFileUtil::GetResourcesFolderPath().GetUTF8Path() + "/ui/" + movie + "/index.html";
  struct stat info {};
  if (movie.empty() || stat(index.c_str(), &info) != 0) {
    return nullptr;
  }
  WebHost* host = RunningHost();
  return host ? std::make_unique<QVSWFWebMovie>(*host, movie) : nullptr;
}

void StopWebHost() { Host().reset(); }

}  // namespace qvanimation

void QVSWFRemoveLauncherPages() {
  LauncherRecord& record = GetLauncherRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.folder.empty()) return;
  RemoveLauncherFolder(record.folder);
  record.folder.clear();
}

void QVSWFSetPublishedSnapshot(const QVString& path) {
  PublishedSnapshot& snapshot = GetPublishedSnapshot();
  std::lock_guard<std::mutex> lock(snapshot.mutex);
  snapshot.path = path.GetUTF8String();
}

QVAnimationWebAddress QVAnimationWebAddressForTesting() {
  QVAnimationWebAddress address;
  if (Host()) {
    address.port = Host()->Port();
    address.token = Host()->Token();
    address.filesRoot = Host()->FilesRoot();
  }
  return address;
}

std::string QVAnimationLauncherFolderForTesting() {
  return Host() ? Host()->LauncherFolder() : std::string();
}

void QVAnimationSetUIThreadWaitForTesting(std::chrono::milliseconds wait) {
  UIThreadWaitMS() = wait.count();
}

void QVAnimationOnTestReportForTesting(std::function<void(const std::string&)> action) {
  std::lock_guard<std::mutex> lock(ReportAction().mutex);
  ReportAction().action = std::move(action);
}

std::vector<std::string> QVAnimationTestReportsForTesting() {
  return Host() ? Host()->Reports() : std::vector<std::string>();
}
