// The web movie: the installed interface (<resources>/ui/<movie>/) served to the desktop's
// browser by one web host per process on 127.0.0.1 and an ephemeral port. Each loaded web
// movie is a page with an id; the page speaks the invoke protocol over HTTP:
//   POST /invoke?page=<id>        a call of the page; runs on the user-interface thread and
//                                 answers the receiver's reply
//   GET  /events?page=<id>        the application's calls, as Server-Sent Events in order
//   GET  /host/<name>?page=<id>&a=<JSON value>...   a host function; JSON answer, a byte array
//                                 raw, 204 for undefined
//   GET  /stage/frame?after=<n>   the next picture presented in a stage while the request
//                                 waits, as JPEG, once there is one newer than n
//                                 (X-Frame-Number); 204 after 1 s
// Without `page` the oldest page is meant. Every request needs this run's token (header
// X-Tenarec-Token, query `token` or the cookie set when the page is opened) and the server's
// own Host and, when sent, Origin; anything else is 403 and runs nothing. A body over 1 MiB
// is 413. A page that stops reading its events (10,000 waiting) loses its connection.
// With TENAREC_UI_BROWSER=none the page's address is printed instead of opened. Only when
// TENAREC_UI_TEST_SCRIPTS names a folder (page tests) does the host also serve
//   GET  /test/script/<name>.js   that folder's <name>.js, which drives the page
//   POST /test/report             what the script saw, kept for the test
#include "detail/QVSWFWebHost.h"

#include "MiniDOM.h"
#include "QVAnimationTesting.h"
#include "QVSWFMovie.h"
#include "QVSWFPlayer.h"
#include "detail/QVAnimationState.h"

#include "QVFileUtil.h"
#include "QVImageExporter.h"
#include "QVLogger.h"

#include "QVWGLPresentation.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "shellapi.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMaxBodyBytes = 1 << 20;
constexpr size_t kMaxWaitingEvents = 10000;
constexpr auto kFrameWait = std::chrono::seconds(1);
constexpr auto kUIThreadWait = std::chrono::seconds(30);
constexpr const char* kTokenHeader = "X-Tenarec-Token";
constexpr const char* kTokenCookie = "tenarec_token";

// One loaded web movie. `player` is touched on the user-interface thread only.
struct Page {
  int id = 0;
  std::string movie;
  HWND stage = nullptr;
  QVSWFPlayer* player = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> events;
  uint64_t reader = 0;  // the connection that reads the events; a new one takes over
  bool closed = false;
};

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

std::string JSONString(const std::string& text) {
  std::string json = "\"";
  for (const unsigned char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          json += escaped;
        } else {
          json += static_cast<char>(c);
        }
    }
  }
  return json + "\"";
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

// One JSON scalar of a host function's arguments: a number (int when whole), true, false,
// null or a string. Anything else is undefined.
MiniDOM::Atom AtomFromJSON(const std::string& json) {
  if (json == "true" || json == "false") {
    return MiniDOM::Object::bool2atom(json == "true");
  }
  if (json == "null") {
    return MiniDOM::Object::null();
  }
  if (json.size() >= 2 && json.front() == '"' && json.back() == '"') {
    std::string text;
    for (size_t i = 1; i + 1 < json.size(); ++i) {
      if (json[i] != '\\' || i + 2 >= json.size()) {
        text += json[i];
        continue;
      }
      const char escaped = json[++i];
      switch (escaped) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        default: text += escaped;  // \" \\ \/
      }
    }
    return MiniDOM::Object::string2atom(text.c_str());
  }
  char* end = nullptr;
  const double number = QVParseCLocaleDouble(json.c_str(), &end);
  if (json.empty() || end != json.c_str() + json.size()) {
    return MiniDOM::Object::undefined();
  }
  if (number == static_cast<double>(static_cast<int32_t>(number))) {
    return MiniDOM::Object::int2atom(static_cast<int32_t>(number));
  }
  return MiniDOM::Object::double2atom(number);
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

// One Server-Sent Event: each line of the text on a "data:" line, so that the page reads
// the text back with its line feeds. A carriage return would end a line as well, so it
// travels as the character reference the page's XML parser restores (it only ever stands
// inside a string value).
std::string EventOf(const std::string& text) {
  std::string event = "data: ";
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

class WebHost {
 public:
  WebHost() : m_token(RandomToken()) {}

  bool Start() {
    const std::string uiFolder = QVFileUtil::GetResourcesFolderPath().GetUTF8Path() + "/ui";
    m_server.set_payload_max_length(kMaxBodyBytes);
    m_server.set_mount_point("/ui", uiFolder);
    m_server.set_pre_routing_handler([this](const httplib::Request& request,
                                            httplib::Response& response) {
      if (Allowed(request)) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      QV_LOG("web movie: refused %s %s", request.method.c_str(), request.path.c_str());
      response.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    });
    // The page is opened with the token in its address; the cookie carries it to the
    // page's own files (scripts, style sheets), whose addresses hold no token.
    m_server.set_post_routing_handler([this](const httplib::Request& request,
                                             httplib::Response& response) {
      if (request.get_param_value("token") == m_token) {
        response.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + m_token +
                                              "; Path=/; HttpOnly; SameSite=Strict");
      }
    });
    m_server.Post("/invoke", [this](const httplib::Request& request, httplib::Response& response) {
      Invoke(request, response);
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
    const char* testScripts = std::getenv("TENAREC_UI_TEST_SCRIPTS");
    if (testScripts && *testScripts) {
      AddTestRoutes(testScripts);
    }
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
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
  }

  int Port() const { return m_port; }
  const std::string& Token() const { return m_token; }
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

  void RemovePage(const std::shared_ptr<Page>& page) {
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    ClosePage(*page);
    m_pages.erase(page->id);
  }

  std::string PageAddress(const Page& page) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/ui/" + page.movie +
           "/index.html?page=" + std::to_string(page.id) + "&token=" + m_token;
  }

 private:
  static void ClosePage(Page& page) {
    std::lock_guard<std::mutex> lock(page.mutex);
    page.closed = true;
    page.changed.notify_all();
  }

  bool Allowed(const httplib::Request& request) const {
    const std::string own = "127.0.0.1:" + std::to_string(m_port);
    if (request.get_header_value("Host") != own) {
      return false;
    }
    if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + own) {
      return false;
    }
    if (request.get_header_value(kTokenHeader) == m_token ||
        request.get_param_value("token") == m_token) {
      return true;
    }
    const std::string cookie = request.get_header_value("Cookie");
    return cookie.find(std::string(kTokenCookie) + "=" + m_token) != std::string::npos;
  }

  void AddTestRoutes(const std::string& folder) {
    QV_LOG("web movie: serving page test scripts from '%s'", folder.c_str());
    m_server.Get(R"(/test/script/([A-Za-z0-9_-]+)\.js)",
                 [folder](const httplib::Request& request, httplib::Response& response) {
                   std::ifstream file(folder + "/" + request.matches[1].str() + ".js",
                                      std::ios::binary);
                   if (!file) {
                     response.status = 404;
                     return;
                   }
                   const std::string script((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(script, "text/javascript; charset=utf-8");
                 });
    m_server.Post("/test/report", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard<std::mutex> lock(m_reportsMutex);
      m_reports.push_back(request.body);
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

  // Runs `work` with the page's player on the user-interface thread and waits for it; false
  // when the page has no player (any more) or the thread does not answer in time.
  bool OnUIThread(const std::shared_ptr<Page>& page, std::function<void(QVSWFPlayer&)> work) {
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    const BOOL posted = QVWin32PostClosure(page->stage, [page, work, done] {
      if (!page->player) {
        done->set_value(false);
        return;
      }
      work(*page->player);
      done->set_value(true);
    });
    return posted && result.wait_for(kUIThreadWait) == std::future_status::ready && result.get();
  }

  void Invoke(const httplib::Request& request, httplib::Response& response) {
    const auto page = FindPage(request);
    if (!page) {
      response.status = 404;
      return;
    }
    QVString reply;
    const QVString text(request.body);
    if (!OnUIThread(page, [&](QVSWFPlayer& player) { reply = player.CallCoreText(text); })) {
      response.status = 503;
      return;
    }
    response.set_content(reply.GetUTF8String(), "application/xml; charset=utf-8");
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
      page->changed.notify_all();
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream", [page, reader](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> lock(page->mutex);
          // Wakes now and then so that a stopping server is noticed.
          page->changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return page->closed || page->reader != reader || !page->events.empty();
          });
          if (page->closed || page->reader != reader) {
            sink.done();
            return false;
          }
          std::string batch;
          while (!page->events.empty()) {
            batch += EventOf(page->events.front());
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
    std::vector<MiniDOM::Atom> args;
    for (const std::string& value : QueryValues(request.target, "a")) {
      args.push_back(AtomFromJSON(value));
    }
    MiniDOM::Atom result;
    if (!OnUIThread(page, [&](QVSWFPlayer& player) { result = player.CallHostFunction(name, args); })) {
      response.status = 503;
      return;
    }
    AnswerAtom(result, response);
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
    QVImageDescription description;
    description.m_width = static_cast<uint32_t>(image.width);
    description.m_height = static_cast<uint32_t>(image.height);
    description.m_rowBytes = description.m_width * 4;
    description.m_byteSize = image.pixels.size();
    description.m_rowOrder = 1;  // bottom row first
    std::vector<unsigned char> jpeg;
    if (!QVImageEncodeToMemory(IQVImageExporterFactory::kJPEG, description,
                               QVMemoryDataProvider(image.pixels.data(), image.pixels.size()),
                               &jpeg)) {
      response.status = 500;
      return;
    }
    response.set_header("X-Frame-Number", std::to_string(number));
    response.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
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

  httplib::Server m_server;
  std::thread m_thread;
  std::atomic<bool> m_listenEnded{false};
  int m_port = 0;
  const std::string m_token;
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
    // The token is set as a cookie by the first request, so the page's own requests
    // (scripts, EventSource) carry it without putting it in every address.
    const std::string address = m_host.PageAddress(*m_page);
    const char* browser = std::getenv("TENAREC_UI_BROWSER");
    if (browser && std::strcmp(browser, "none") == 0) {
      // For a browser of the user's (or a test's) choosing: the address alone on its line.
      QV_LOG("web movie '%s': page %d not opened (TENAREC_UI_BROWSER=none)",
             m_page->movie.c_str(), m_page->id);
      std::printf("%s\n", address.c_str());
      std::fflush(stdout);
      return;
    }
    QV_LOG("web movie '%s': opening page %d", m_page->movie.c_str(), m_page->id);
    ShellExecuteW(nullptr, u"open", QVString(address).GetUTF16String().c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }

  QVString OnCall(QVSWFPlayer&, const QVString& invokeText) override {
    std::lock_guard<std::mutex> lock(m_page->mutex);
    if (m_page->events.size() >= kMaxWaitingEvents) {
      QV_LOG("web movie '%s': page %d stopped reading; dropped with %zu waiting calls",
             m_page->movie.c_str(), m_page->id, m_page->events.size());
      m_page->events.clear();
      ++m_page->reader;
    }
    m_page->events.push_back(invokeText.GetUTF8String());
    m_page->changed.notify_all();
    // The application never reads a reply.
    return QVString();
  }

 private:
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

QVAnimationWebAddress QVAnimationWebAddressForTesting() {
  QVAnimationWebAddress address;
  if (Host()) {
    address.port = Host()->Port();
    address.token = Host()->Token();
  }
  return address;
}

std::vector<std::string> QVAnimationTestReportsForTesting() {
  return Host() ? Host()->Reports() : std::vector<std::string>();
}
