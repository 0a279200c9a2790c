// The web movie with a real HTTP client on 127.0.0.1: calls of the page run on the
// user-interface thread, the application's calls arrive as events in order, host functions
// answer, the stage's pictures come as JPEG, and nothing runs for a request that is not the
// run's own page. The token reaches the browser through a launcher page only; bodies that
// are too large or nest too deeply, a stalled user-interface thread and slow connections
// leave the host serving.
#include "QVSWFPlayer.h"

#include "QVAnimationTesting.h"
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"

#include "LauncherRecorder.h"
#include "NamedCases.h"
#include "OpenGLTestSupport.h"
#include "ScriptedMovie.h"
#include "TestEnvironment.h"

#include "QVImage.h"
#include "QVKnownFolders.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "wingdi.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

// A call answered 503 leaves its closure to run later; it must never write into the
// finished request's stack frame, which AddressSanitizer reports only with this on.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

namespace {

// A connection to the host on 127.0.0.1, or -1. `receiveBuffer` (bytes) makes the host's
// writes wait once that little is unread.
int ConnectLoopback(int port, int receiveBuffer = 0) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  // Bounds the connect too: a host that stopped accepting fails it within the time.
  const timeval bound{5, 0};
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
  if (receiveBuffer > 0) {
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  }
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
    close(socket);
    return -1;
  }
  return socket;
}

class Receiver : public IQVExtInterfaceCallable {
 public:
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    threads.push_back(GetCurrentThreadId());
    QVVariant value;
    call.GetNthArgument(0, value);
    texts.push_back(value.GetAssocArray().count("0") ? value.GetAssocArray().at("0").GetString()
                                                     : QVString());
    reply = QVString("<string>success</string>");
    if (during) during();
    return true;
  }
  // What the application does while it runs a call (its own calls to the page).
  std::function<void()> during;
  std::vector<DWORD> threads;
  std::vector<QVString> texts;
};

class QVSWFWebHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto folder = qvtest::CurrentTestFolders().resources / "ui" / "MainUI";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "index.html") << "<!doctype html><title>MainUI</title>";
    std::ofstream(folder / "main.js") << "// the page's own script";
    QVWin32SetLauncherForTesting("xdg-open", "/bin/true");
    BeforeLoad();
    parent = qvtest::CreateMovieParentWindow();
    player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 320, 180), parent, 0, 1, true);
    player->CreateAndOpenHostObjectConnection(host);
    ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
    ASSERT_EQ(player->RegisterForEICall(&receiver), 1);
    qvtest::PumpMessages();
    address = QVAnimationWebAddressForTesting();
    ASSERT_GT(address.port, 0);
    ASSERT_EQ(address.token.size(), 32u) << "128 bits in hex";
  }
  void TearDown() override {
    player.reset();
    QVSWFPlayer::Terminate();
    unsetenv("TENAREC_UI_BROWSER");
    unsetenv("TENAREC_UI_TEST_SCRIPTS");
  }

  // Runs before the movie loads (and the web host starts).
  virtual void BeforeLoad() {}

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", address.port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    return client;
  }
  httplib::Headers Own() const { return {{"X-Tenarec-Token", address.token}}; }

  // The event stream's first `size` bytes.
  std::string ReadEvents(size_t size) const {
    std::string received;
    auto client = Client();
    client.Get("/events", Own(), [&](const char* data, size_t length) {
      received.append(data, length);
      return received.size() < size;
    });
    return received;
  }

  // Runs the client's request on a thread of its own while this (the user-interface)
  // thread dispatches its messages, as the application's loop would.
  template <class Request>
  auto WhileLooping(Request request) {
    auto result = std::async(std::launch::async, std::move(request));
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      qvtest::PumpMessages();
    }
    return result.get();
  }

  // How long the page's call takes, from asking to its answer, while this thread runs the
  // application's loop; whether it was answered as asked.
  std::pair<double, bool> TimedPageCall() {
    const auto start = std::chrono::steady_clock::now();
    const auto answered = WhileLooping([&] { return Client().Get("/host/getVal", Own()); });
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            answered && answered->status == 200};
  }
  // The slowest of the page's calls with nothing beside them, on this machine as busy as it
  // is now: the reference a call beside a load is measured against.
  double SlowestCallAlone() {
    double slowest = 0.0;
    for (int i = 0; i < 20; ++i) {
      const auto [seconds, answered] = TimedPageCall();
      EXPECT_TRUE(answered);
      slowest = std::max(slowest, seconds);
    }
    return slowest;
  }
  // A call held behind connections that do not finish their requests waits for one of the
  // host's time-outs (5 s for a header, a read, a write); one answered within half of that
  // beyond the same call alone was not held, however busy the machine. (How fast the calls
  // are is a figure of the benchmarks, not a bound here.)
  static constexpr double kHeldCallSeconds = 2.5;

  // The page's call `body`, posted while this thread runs the application's loop.
  httplib::Result PostCall(const std::string& body) {
    return WhileLooping([&] {
      auto client = Client();
      return client.Post("/invoke", Own(), body, "application/xml");
    });
  }

  HWND parent = nullptr;
  qvtest::TestHostObjects host;
  Receiver receiver;
  std::unique_ptr<QVSWFPlayer> player;
  QVAnimationWebAddress address;
};

TEST_F(QVSWFWebHostTest, InvokeRunsOnTheUserInterfaceThreadAndItsReplyReturns) {
  const QVString tricky("a&b<c>\"d");
  const std::string body =
      QVGQWriteInvoke("OnSetProjectName", {QVVariant(QVVariant::AssocArray{{"0", tricky}})})
          .GetUTF8String();
  const auto response = PostCall(body);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "<string>success</string>");
  ASSERT_EQ(receiver.threads.size(), 1u);
  EXPECT_EQ(receiver.threads[0], GetCurrentThreadId());
  EXPECT_EQ(receiver.texts[0], tricky);
}

TEST_F(QVSWFWebHostTest, CoreCallsArriveOnEventsInOrderByteForByte) {
  const std::vector<QVString> calls = {
      QVGQWriteInvoke("setPlayhead", {QVVariant(12345)}),
      QVGQWriteInvoke("setProjectName", {QVVariant("a&b<c>\"d")}),
      QVGQWriteInvoke("setPlaybackFinished", {})};
  for (const QVString& call : calls) {
    EXPECT_EQ(player->CallGlintscriptFunction(call), "") << "the page's reply is never read";
  }
  std::string expected;
  int number = 0;
  for (const QVString& call : calls) {
    expected += "id: " + std::to_string(++number) + "\ndata: " + call.GetUTF8String() + "\n\n";
  }
  EXPECT_EQ(ReadEvents(expected.size()), expected);
}

// A call's answer names how many of the application's calls the page had been sent by then,
// those the call itself made included: the page takes the answer once it has handled them,
// whichever of the two connections delivers first.
TEST_F(QVSWFWebHostTest, ACallsAnswerCountsTheApplicationsCallsItMade) {
  const QVString before = QVGQWriteInvoke("setPlayhead", {QVVariant(1)});
  player->CallGlintscriptFunction(before);
  const QVString made = QVGQWriteInvoke("setProjectTrimEntries", {});
  receiver.during = [&] {
    player->CallGlintscriptFunction(made);
    player->CallGlintscriptFunction(made);
  };
  const std::string body =
      QVGQWriteInvoke("OnTrimEndMarker", {QVVariant(QVVariant::AssocArray{{"0", QVVariant(900)}})})
          .GetUTF8String();
  const auto response = PostCall(body);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("X-Events-Sent"), "3");
  const std::string expected = "id: 1\ndata: " + before.GetUTF8String() + "\n\nid: 2\ndata: " +
                               made.GetUTF8String() + "\n\nid: 3\ndata: " +
                               made.GetUTF8String() + "\n\n";
  EXPECT_EQ(ReadEvents(expected.size()), expected);
}

// A page that stops reading is dropped with what waits for it; later calls wait for the
// next page.
TEST_F(QVSWFWebHostTest, PageThatStopsReadingIsDroppedAtTenThousandWaitingCalls) {
  const QVString waiting = QVGQWriteInvoke("setPlayhead", {QVVariant(1)});
  for (int i = 0; i < 10000; ++i) {
    player->CallGlintscriptFunction(waiting);
  }
  const QVString last = QVGQWriteInvoke("setPlaybackFinished", {});
  player->CallGlintscriptFunction(last);
  const std::string expected = "id: 10001\ndata: " + last.GetUTF8String() + "\n\n";
  EXPECT_EQ(ReadEvents(expected.size()), expected);
}

// Each row's headers on every route: the routes that act or tell the application's state
// refuse them all; the interface's files (no secret in them) are served as `fileStatus` says.
struct RefusedCase {
  const char* name;
  const char* token;   // X-Tenarec-Token; null: none; "own": the run's token
  std::vector<std::pair<const char*, const char*>> headers;  // "own" in a value: the token
  const char* query;   // appended to every address
  int fileStatus;
};
QV_PRINT_CASE_NAME(RefusedCase)

const RefusedCase kRefusedCases[] = {
    {"no_token", nullptr, {}, "", 200},
    {"wrong_token", "0123456789abcdef0123456789abcdef", {}, "", 200},
    {"token_in_the_query", nullptr, {}, "token=own", 200},
    {"token_in_a_cookie", nullptr, {{"Cookie", "tenarec_token=own"}}, "", 200},
    {"foreign_origin", "own", {{"Origin", "http://evil.invalid"}}, "", 403},
    {"origin_of_another_port", "own", {{"Origin", "http://127.0.0.1:1"}}, "", 403},
    {"foreign_host", "own", {{"Host", "evil.invalid"}}, "", 403},
    {"cross_site", "own", {{"Sec-Fetch-Site", "cross-site"}}, "", 403},
    {"same_site", "own", {{"Sec-Fetch-Site", "same-site"}}, "", 403},
    {"typed_address", "own", {{"Sec-Fetch-Site", "none"}}, "", 200},
    {"cross_site_frame", "own",
     {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}},
     "", 403},
};

class QVSWFWebHostRefusedTest : public QVSWFWebHostTest,
                                public ::testing::WithParamInterface<RefusedCase> {
 protected:
  void BeforeLoad() override {
    const auto scripts = qvtest::CurrentTestFolders().temp / "scripts";
    std::filesystem::create_directories(scripts);
    std::ofstream(scripts / "open_recent.js") << "// clicks";
    setenv("TENAREC_UI_TEST_SCRIPTS", scripts.c_str(), 1);
  }
};

TEST_P(QVSWFWebHostRefusedTest, ActingRoutesAreForbiddenAndRunNothing) {
  const RefusedCase& row = GetParam();
  const auto own = [&](std::string text) {
    const size_t at = text.find("own");
    return at == std::string::npos ? text : text.replace(at, 3, address.token);
  };
  httplib::Headers headers;
  if (row.token) {
    headers.emplace("X-Tenarec-Token", own(row.token));
  }
  for (const auto& [name, value] : row.headers) {
    headers.emplace(name, own(value));
  }
  const std::string query = std::string(*row.query ? "?" : "") + own(row.query);
  QVAnimationRecordCallsForTesting(true);
  const std::string body = QVGQWriteInvoke("OnPlay", {}).GetUTF8String();
  auto client = Client();
  for (const char* path : {"/invoke", "/test/report", "/picker/step"}) {
    const auto response = client.Post((path + query).c_str(), headers, body, "application/xml");
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 403) << path;
  }
  for (const char* path : {"/events", "/host/getVal", "/stage/frame", "/picker/state"}) {
    const auto response = client.Get((path + query).c_str(), headers);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 403) << path;
  }
  // The page's files, also under the run's files root, which opens nothing more.
  for (const std::string& path :
       {std::string("/ui/MainUI/index.html"), std::string("/test/script/open_recent.js"),
        address.filesRoot + "/ui/MainUI/index.html",
        address.filesRoot + "/test/script/open_recent.js"}) {
    const auto response = client.Get((path + query).c_str(), headers);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, row.fileStatus) << path;
    EXPECT_FALSE(response->has_header("Set-Cookie")) << path;
  }
  std::string otherRoot = address.filesRoot;
  otherRoot.back() = otherRoot.back() == '0' ? '1' : '0';
  for (const std::string& path :
       {otherRoot + "/ui/MainUI/index.html", address.filesRoot + "/host/getVal"}) {
    const auto response = client.Get((path + query).c_str(), headers);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 403) << path;
  }
  qvtest::PumpMessages();
  EXPECT_TRUE(receiver.threads.empty()) << "the receiver must never be called";
  EXPECT_TRUE(QVAnimationCallLogForTesting().empty()) << "no host function runs";
  EXPECT_TRUE(QVAnimationTestReportsForTesting().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         qvtest::CaseName());

// The launcher page is a file:// page, so the browser calls its step on to the interface a
// cross-site navigation: the interface's document is served to it, and then nothing but
// the page's own same-origin requests with the header act.
TEST_F(QVSWFWebHostTest, TopLevelNavigationFromAnywhereGetsOnlyTheInterfaceFiles) {
  const httplib::Headers navigation = {{"Sec-Fetch-Site", "cross-site"},
                                       {"Sec-Fetch-Mode", "navigate"},
                                       {"Sec-Fetch-Dest", "document"}};
  auto client = Client();
  const auto page = client.Get("/ui/MainUI/index.html?page=1", navigation);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  const auto hostCall = client.Get("/host/getVal", navigation);
  ASSERT_TRUE(hostCall);
  EXPECT_EQ(hostCall->status, 403);
  const auto ownCall = WhileLooping([&] {
    return Client().Get("/host/getVal", {{"X-Tenarec-Token", address.token},
                                         {"Sec-Fetch-Site", "same-origin"},
                                         {"Origin", "http://127.0.0.1:" + std::to_string(address.port)}});
  });
  ASSERT_TRUE(ownCall);
  EXPECT_EQ(ownCall->status, 200);
}

// A call whose values nest `levels` deep: arrays in arrays around one null.
std::string NestedOnPlayCall(int levels) {
  std::string body = "<invoke name=\"OnPlay\" returntype=\"xml\"><arguments>";
  for (int i = 0; i < levels; ++i) body += "<array><property id=\"0\">";
  body += "<null/>";
  for (int i = 0; i < levels; ++i) body += "</property></array>";
  return body + "</arguments></invoke>";
}

struct BodyCase {
  const char* name;
  std::string body;
  bool chunked;
  int status;
};
QV_PRINT_CASE_NAME(BodyCase)

const BodyCase kBodyCases[] = {
    {"over_one_mebibyte", std::string((1 << 20) + 1, 'x'), false, 413},
    {"over_one_mebibyte_in_chunks", std::string(1310720, 'x'), true, 413},
    {"twenty_thousand_levels_deep", NestedOnPlayCall(20000), false, 400},
    {"nested_deeper_than_the_limit", NestedOnPlayCall(kQVGQMaxValueNesting + 1), false, 400},
    {"nested_to_the_limit", NestedOnPlayCall(kQVGQMaxValueNesting), false, 200},
    {"nested_to_the_limit_in_chunks", NestedOnPlayCall(kQVGQMaxValueNesting), true, 200},
};

class QVSWFWebHostBodyTest : public QVSWFWebHostTest,
                             public ::testing::WithParamInterface<BodyCase> {};

TEST_P(QVSWFWebHostBodyTest, RefusedBodiesRunNothingAndTheHostKeepsServing) {
  const BodyCase& row = GetParam();
  if (row.status != 413) {
    ASSERT_LT(row.body.size(), 1u << 20) << "under the body limit";
  }
  const auto response = WhileLooping([&] {
    auto client = Client();
    if (!row.chunked) {
      return client.Post("/invoke", Own(), row.body, "application/xml");
    }
    size_t sent = 0;
    return client.Post(
        "/invoke", Own(),
        [&](size_t, httplib::DataSink& sink) {
          const size_t length = std::min<size_t>(64 * 1024, row.body.size() - sent);
          sink.write(row.body.data() + sent, length);
          sent += length;
          if (sent == row.body.size()) sink.done();
          return true;
        },
        "application/xml");
  });
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, row.status);
  EXPECT_EQ(receiver.threads.size(), row.status == 200 ? 1u : 0u);

  const std::string play = QVGQWriteInvoke("OnPlay", {}).GetUTF8String();
  const auto next = WhileLooping([&] { return Client().Post("/invoke", Own(), play, "application/xml"); });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << "the host still serves";
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostBodyTest, ::testing::ValuesIn(kBodyCases),
                         qvtest::CaseName());

// A call that waits longer than allowed for the user-interface thread is answered 503; its
// closure runs once the thread is back and only touches what it owns.
TEST_F(QVSWFWebHostTest, LateClosureAfterATimeOutRunsHarmlessly) {
  QVAnimationSetUIThreadWaitForTesting(std::chrono::milliseconds(50));
  const QVString text("sent while the thread was busy");
  const std::string body =
      QVGQWriteInvoke("OnSetProjectName", {QVVariant(QVVariant::AssocArray{{"0", text}})})
          .GetUTF8String();
  // This (the user-interface) thread does not dispatch while the requests wait.
  auto client = Client();
  const auto invoke = client.Post("/invoke", Own(), body, "application/xml");
  const auto hostCall = client.Get("/host/echo?a=%22late%22", Own());
  ASSERT_TRUE(invoke && hostCall);
  EXPECT_EQ(invoke->status, 503);
  EXPECT_EQ(hostCall->status, 503);
  // Both requests have finished; now their closures run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (receiver.threads.empty() && std::chrono::steady_clock::now() < limit) {
    qvtest::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(receiver.texts.size(), 1u);
  EXPECT_EQ(receiver.texts[0], text);
  QVAnimationSetUIThreadWaitForTesting(std::chrono::seconds(30));
  const auto answered = WhileLooping([&] { return Client().Get("/host/getVal", Own()); });
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

// Connections that send a request's head a byte at a time (each byte within the read
// time-out) hold a worker each; twice the old pool's eight must not keep the page's call
// from its answer.
TEST_F(QVSWFWebHostTest, SlowConnectionsDoNotStarveThePagesCalls) {
  std::vector<int> slow;
  for (int i = 0; i < 16; ++i) {
    const int socket = ConnectLoopback(address.port);
    ASSERT_GE(socket, 0);
    slow.push_back(socket);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string head = "GET /ui/MainUI/index.html HTTP/1.1\r\nX-Padding: ";
    for (size_t i = 0; !stop; ++i) {
      for (const int socket : slow) {
        const char byte = i < head.size() ? head[i] : 'x';
        (void)send(socket, &byte, 1, MSG_NOSIGNAL);
      }
      for (int wait = 0; wait < 50 && !stop; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  const auto answered = WhileLooping([&] { return Client().Get("/host/getVal", Own()); });
  stop = true;
  trickle.join();
  for (const int socket : slow) close(socket);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

// A bounded load on 127.0.0.1: 1000 connections that send one header line every 2 s and
// never the token, and 1000 that send nothing, each opened again when the host closes it.
// Once they are open (at most 30 s), every call of the page for 6 s is answered, none held
// behind them.
TEST_F(QVSWFWebHostTest, PagesCallsAreAnsweredUnheldBesideThousandsOfSlowConnections) {
  const double alone = SlowestCallAlone();
  constexpr int kSlow = 1000;
  constexpr int kIdle = 1000;
  constexpr int kMaxOpened = 12000;
  const auto Connect = [&] { return ConnectLoopback(address.port); };
  std::atomic<bool> stop{false};
  std::atomic<bool> allOpen{false};
  std::atomic<int> opened{0};
  std::thread load([&] {
    std::vector<int> sockets(kSlow + kIdle, -1);
    std::vector<size_t> linesSent(kSlow, 0);
    const auto openLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (size_t i = 0; i < sockets.size() && std::chrono::steady_clock::now() < openLimit; ++i) {
      sockets[i] = Connect();
      ++opened;
    }
    allOpen = true;
    while (!stop && opened < kMaxOpened) {
      for (size_t i = 0; i < sockets.size() && !stop; ++i) {
        if (sockets[i] < 0) {
          sockets[i] = Connect();
          ++opened;
          if (i < kSlow) linesSent[i] = 0;
        }
        // The host's close shows as a readable end.
        char byte;
        if (sockets[i] >= 0 && recv(sockets[i], &byte, 1, MSG_DONTWAIT) == 0) {
          close(sockets[i]);
          sockets[i] = -1;
        }
      }
      // One header line per slow connection, every 2 s.
      for (int i = 0; i < kSlow && !stop; ++i) {
        if (sockets[i] < 0) continue;
        const std::string line = linesSent[i] == 0 ? "GET /ui/MainUI/index.html HTTP/1.1\r\n"
                                                   : "X-Padding: slow\r\n";
        if (send(sockets[i], line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
          close(sockets[i]);
          sockets[i] = -1;
        }
        ++linesSent[i];
      }
      for (int wait = 0; wait < 200 && !stop; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    for (const int socket : sockets) {
      if (socket >= 0) close(socket);
    }
  });
  while (!allOpen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The page's calls, one after another.
  std::vector<double> seconds;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (std::chrono::steady_clock::now() < end) {
    const auto [took, answered] = TimedPageCall();
    seconds.push_back(took);
    EXPECT_TRUE(answered);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  load.join();
  EXPECT_GE(opened.load(), kSlow + kIdle);
  ASSERT_FALSE(seconds.empty());
  const double slowest = *std::max_element(seconds.begin(), seconds.end());
  RecordProperty("slowest_call_ms", static_cast<int>(1000 * slowest));
  RecordProperty("slowest_call_alone_ms", static_cast<int>(1000 * alone));
  EXPECT_LE(slowest, alone + kHeldCallSeconds)
      << seconds.size() << " calls beside " << opened.load() << " connections opened; alone "
      << alone << " s";
}

// An interface file of `bytes` bytes (each a letter of its offset), written into the
// served folder as `name`.
std::string WriteInterfaceFile(const std::string& name, size_t bytes) {
  std::string content(bytes, ' ');
  for (size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream(qvtest::CurrentTestFolders().resources / "ui" / "MainUI" / name,
                std::ios::binary)
      << content;
  return content;
}

// `count` ranges that each ask for the whole file: 8 KB of request for the file 2,700 times.
std::string WholeFileRanges(int count) {
  std::string ranges = "bytes=0-";
  for (int i = 1; i < count; ++i) ranges += ",0-";
  return ranges;
}

constexpr size_t kRangedFileBytes = 4096;

// A range request of an interface file is answered with the file's bytes once at most: one
// range as asked, several ranges with the whole file.
struct RangeCase {
  const char* name;
  std::string range;
  int status;
  size_t first;   // the file's first byte answered
  size_t length;  // how many of its bytes
};
QV_PRINT_CASE_NAME(RangeCase)

const RangeCase kRangeCases[] = {
    {"one_range", "bytes=10-19", 206, 10, 10},
    {"one_range_to_the_end", "bytes=4000-", 206, 4000, kRangedFileBytes - 4000},
    {"two_ranges", "bytes=0-9,20-29", 200, 0, kRangedFileBytes},
    {"thousands_of_whole_file_ranges", WholeFileRanges(2700), 200, 0, kRangedFileBytes},
    {"one_range_past_the_end", "bytes=5000-", 416, 0, 0},
};

class QVSWFWebHostRangeTest : public QVSWFWebHostTest,
                              public ::testing::WithParamInterface<RangeCase> {};

TEST_P(QVSWFWebHostRangeTest, AnInterfaceFileIsAnsweredOnceAtMost) {
  const RangeCase& row = GetParam();
  const std::string file = WriteInterfaceFile("ranged.bin", kRangedFileBytes);
  const auto answered = Client().Get("/ui/MainUI/ranged.bin", {{"Range", row.range}});
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, row.status);
  // Sizes first: a wrong answer may be megabytes.
  ASSERT_EQ(answered->body.size(), row.length);
  EXPECT_TRUE(answered->body == file.substr(row.first, row.length));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostRangeTest, ::testing::ValuesIn(kRangeCases),
                         qvtest::CaseName());

// A bounded load on 127.0.0.1: 200 connections each ask for an interface file in 2,700
// ranges of the whole file and read nothing until all have asked; then each answer holds
// the file once (the host never builds the file thousands of times over for one of them).
TEST_F(QVSWFWebHostTest, ManyRangeRequestsLeftUnreadEachGetTheFileOnce) {
  constexpr int kConnections = 200;
  WriteInterfaceFile("ranged.bin", kRangedFileBytes);
  const std::string request = "GET /ui/MainUI/ranged.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(address.port) +
                              "\r\nConnection: close\r\nRange: " + WholeFileRanges(2700) +
                              "\r\n\r\n";
  std::vector<int> sockets;
  for (int i = 0; i < kConnections; ++i) {
    const int socket = ConnectLoopback(address.port, 4096);
    ASSERT_GE(socket, 0);
    sockets.push_back(socket);
    ASSERT_EQ(send(socket, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  // Each answer is read to its end, or until it is larger than the file and its head.
  constexpr size_t kMostExpected = kRangedFileBytes + 4096;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t largest = 0;
  int whole = 0;
  for (const int socket : sockets) {
    std::string answer;
    while (answer.size() <= kMostExpected && std::chrono::steady_clock::now() < limit) {
      pollfd ready{socket, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      char chunk[16384];
      const ssize_t got = recv(socket, chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      answer.append(chunk, static_cast<size_t>(got));
    }
    largest = std::max(largest, answer.size());
    whole += answer.rfind("HTTP/1.1 200 ", 0) == 0 ? 1 : 0;
    close(socket);
  }
  EXPECT_LE(largest, kMostExpected);
  EXPECT_EQ(whole, kConnections);
}

// The descriptors this process holds open: as many as it may when it cannot open one more.
size_t OpenDescriptors() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/self/fd", error);
  rlimit files{};
  if (error && getrlimit(RLIMIT_NOFILE, &files) == 0) return files.rlim_cur;
  size_t count = 0;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    ++count;
  }
  return count;
}

// Processes of another user's, one for each of `floods`: it opens up to `connections`
// connections to the host (for at most 30 s), sends each `request` (an empty one: nothing)
// and never reads, holds them until the test ends them (or a minute passes), and counts
// them in memory shared with the test. A child of this (threaded) process only makes
// system calls; it first closes the host's descriptors it inherited, which would keep the
// host's connections open.
class FloodProcesses {
 public:
  struct Counts {
    std::atomic<size_t> opened{0};
    std::atomic<size_t> finished{0};  // processes that opened all they could
  };

  struct Flood {
    std::string request;
    size_t connections;
  };

  FloodProcesses(int port, const std::vector<Flood>& floods) {
    void* shared = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED || pipe(m_stop) != 0) return;
    m_counts = new (shared) Counts;
    size_t most = 0;
    for (const Flood& flood : floods) most = std::max(most, flood.connections);
    std::vector<int> sockets(most, -1);  // each child's own copy
    for (const Flood& flood : floods) {
      const pid_t pid = fork();
      if (pid == 0) Run(port, flood, sockets);
      if (pid > 0) m_children.push_back(pid);
    }
    close(m_stop[0]);
  }

  ~FloodProcesses() {
    close(m_stop[1]);
    for (const pid_t pid : m_children) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (m_counts) munmap(m_counts, sizeof(Counts));
  }

  size_t Processes() const { return m_children.size(); }
  size_t Opened() const { return m_counts ? m_counts->opened.load() : 0; }
  bool Finished() const { return m_counts && m_counts->finished == m_children.size(); }

 private:
  [[noreturn]] void Run(int port, const Flood& flood, std::vector<int>& sockets) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    for (int fd = 3; fd < static_cast<int>(files.rlim_cur); ++fd) {
      if (fd != m_stop[0]) close(fd);
    }
    size_t held = 0;
    int failed = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held < flood.connections && failed < 100 && std::chrono::steady_clock::now() < limit) {
      const int socket = ConnectLoopback(port, 4096);
      if (socket < 0) {
        ++failed;
        continue;
      }
      if (!flood.request.empty()) {
        (void)send(socket, flood.request.data(), flood.request.size(), MSG_NOSIGNAL);
      }
      sockets[held++] = socket;
      ++m_counts->opened;
    }
    ++m_counts->finished;
    pollfd stop{m_stop[0], POLLIN, 0};
    (void)poll(&stop, 1, 60000);
    for (size_t i = 0; i < held; ++i) close(sockets[i]);
    _exit(0);
  }

  int m_stop[2] = {-1, -1};  // the test's end closes: the children close theirs and end
  Counts* m_counts = nullptr;
  std::vector<pid_t> m_children;
};

// Another user's connections without the token, a descriptor each while they wait: 16,000
// send a whole request for a large interface file and never read (each one served holds a
// worker until the write time-out, the others wait for a worker), 6,000 send nothing. The
// host keeps only a bounded number of them (closing those that waited longest), so it
// never runs out of descriptors and the page's calls are answered beside them, none held
// behind them.
class QVSWFWebHostFloodTest : public QVSWFWebHostTest {
 protected:
  static constexpr size_t kFiles = 20000;  // the application's descriptor limit
  static constexpr size_t kWhole = 8000;   // for each of two processes
  static constexpr size_t kIdle = 6000;
  // What the host holds at most: 4096 connections waiting for a header and as many
  // accepted before its gate's next turn, 256 whole headers waiting for a worker and 32
  // served; with room for the process's own files.
  static constexpr size_t kHostBound = 2 * 4096 + 256 + 32 + 256;

  // The host runs with the descriptor limit the application had: fewer than the flood.
  // Each flooding process holds its share within its own limit.
  void BeforeLoad() override {
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &m_saved), 0);
    const rlimit limit{std::min<rlim_t>(kFiles, m_saved.rlim_max), m_saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    m_whole = std::min<size_t>(kWhole, limit.rlim_cur - 64);
    m_idle = std::min<size_t>(kIdle, limit.rlim_cur - 64);
    WriteInterfaceFile("large.bin", 8 << 20);
  }
  void TearDown() override {
    QVSWFWebHostTest::TearDown();
    setrlimit(RLIMIT_NOFILE, &m_saved);
  }

  rlimit m_saved{};
  size_t m_whole = 0;
  size_t m_idle = 0;
};

TEST_F(QVSWFWebHostFloodTest, PagesCallsAreAnsweredUnheldBesideThousandsWithoutTheToken) {
  const double alone = SlowestCallAlone();
  const size_t baseline = OpenDescriptors();
  const std::string large = "GET /ui/MainUI/large.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(address.port) + "\r\n\r\n";
  const std::vector<FloodProcesses::Flood> floods = {
      {large, m_whole}, {large, m_whole}, {"", m_idle}};
  FloodProcesses flood(address.port, floods);
  ASSERT_EQ(flood.Processes(), floods.size());
  // The page's calls, one after another, while the flood opens and for 5 s once it is open;
  // and the most descriptors the host held meanwhile. While two processes connect as fast
  // as they can, a call's own connection waits in the system's listen queue behind
  // thousands of theirs (which nothing tells apart before they are accepted; one it drops
  // tries again a second later): those calls need only be answered.
  std::vector<double> opening;
  std::vector<double> seconds;
  size_t hostHeld = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  auto end = limit;
  while (std::chrono::steady_clock::now() < end) {
    const bool open = flood.Finished();
    if (open && end == limit) {
      end = std::min(limit, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    const auto answered = WhileLooping([&] { return Client().Get("/host/getVal", Own()); });
    (open ? seconds : opening)
        .push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_TRUE(answered && answered->status == 200)
        << (answered ? std::to_string(answered->status) : httplib::to_string(answered.error()));
    const size_t held = OpenDescriptors();
    hostHeld = std::max(hostHeld, held - std::min(baseline, held));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const size_t opened = flood.Opened();
  RecordProperty("flood_connections", static_cast<int>(opened));
  RecordProperty("host_descriptors", static_cast<int>(hostHeld));
  ASSERT_FALSE(seconds.empty());
  if (!opening.empty()) {
    RecordProperty("slowest_call_while_opening_ms",
                   static_cast<int>(1000 * *std::max_element(opening.begin(), opening.end())));
  }
  RecordProperty("slowest_call_ms",
                 static_cast<int>(1000 * *std::max_element(seconds.begin(), seconds.end())));
  // A slow machine may open fewer within the time, yet enough that a host without the
  // bounds would hold far more than they allow.
  EXPECT_GE(opened, 2 * kHostBound);
  EXPECT_LE(hostHeld, kHostBound) << "beside " << opened << " connections";
  RecordProperty("slowest_call_alone_ms", static_cast<int>(1000 * alone));
  EXPECT_LE(*std::max_element(seconds.begin(), seconds.end()), alone + kHeldCallSeconds)
      << seconds.size() << " calls beside " << opened << " connections; alone " << alone << " s";
}

TEST_F(QVSWFWebHostTest, HostFunctionsAnswerJSON) {
  const auto getVal = WhileLooping([&] { return Client().Get("/host/getVal", Own()); });
  ASSERT_TRUE(getVal);
  EXPECT_EQ(getVal->status, 200);
  EXPECT_EQ(getVal->body, "1");
  const auto echo = WhileLooping([&] {
    return Client().Get("/host/echo?a=%22a%26b%3Cc%3E%5C%22d%22", Own());
  });
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->body, "\"a&b<c>\\\"d\"");
  // Equal arguments stay apart (a place at x 0, y 0).
  const auto count = WhileLooping([&] {
    return Client().Get("/host/count?a=true&a=0&a=0&a=640&a=0", Own());
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(count->body, "5");
  const auto undefined = WhileLooping([&] { return Client().Get("/host/noSuchFunction", Own()); });
  ASSERT_TRUE(undefined);
  EXPECT_EQ(undefined->status, 204);
}

// A number a host function cannot take (it would be converted to int or float out of
// range) is refused before any function runs; numbers within int's range pass.
TEST_F(QVSWFWebHostTest, HostFunctionArgumentsOutOfRangeAreRefused) {
  struct Row {
    const char* query;  // URL-encoded
    int status;
    const char* body;
  };
  const Row rows[] = {
      {"a=1e300", 400, nullptr},          {"a=-1e300", 400, nullptr},
      {"a=1e999", 400, nullptr},          {"a=inf", 400, nullptr},
      {"a=-Infinity", 400, nullptr},      {"a=NaN", 400, nullptr},
      {"a=2147483648", 400, nullptr},     {"a=0&a=1e300", 400, nullptr},
      {"a=-2147483648", 200, "-2147483648"}, {"a=2147483647", 200, "2147483647"},
      {"a=2.5", 200, "2.5"},              {"a=%22inf%22", 200, "\"inf\""},
      {"a=undefined", 204, ""},
  };
  for (const Row& row : rows) {
    const bool counted = std::string(row.query).find('&') != std::string::npos;
    const std::string path = std::string(counted ? "/host/count?" : "/host/echo?") + row.query;
    const auto answer = WhileLooping([&] { return Client().Get(path, Own()); });
    ASSERT_TRUE(answer) << row.query;
    EXPECT_EQ(answer->status, row.status) << row.query;
    if (row.body) {
      EXPECT_EQ(answer->body, row.body) << row.query;
    }
  }
}

TEST_F(QVSWFWebHostTest, StageFrameIsAJPEGOfThePresentedPicture) {
  // A graphics window inside the stage presents one orange picture.
  const HWND window = CreateWindowExW(0, u"QVSWFPlayerStage", u"", WS_CHILD, 0, 0, 64, 48,
                                      player->GetStage(), nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HDC dc = GetDC(window);
  ASSERT_TRUE(SetPixelFormat(dc, qvtest::DoubleBufferedWindowFormat(dc), nullptr));
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  // Presented once, before any page asks: a stopped preview presents only on a seek or an
  // edit, and the page's next request still gets that picture.
  qvtest::ClearTo(1.0f, 0.5f, 0.0f, 1.0f);
  ASSERT_TRUE(SwapBuffers(dc));
  auto client = Client();
  const auto frame = client.Get("/stage/frame?after=0", Own());
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);

  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->status, 200);
  EXPECT_EQ(frame->get_header_value("Content-Type"), "image/jpeg");
  const std::string number = frame->get_header_value("X-Frame-Number");
  const auto file = qvtest::CurrentTestFolders().temp / "frame.jpg";
  std::ofstream(file, std::ios::binary) << frame->body;
  QVImage image{QVPath(file), QVImageDecodeOptions{}};
  image.ConvertToDrawBuffer();
  ASSERT_EQ(image.GetWidth(), 64);
  ASSERT_EQ(image.GetHeight(), 48);
  const unsigned char* centre = image.GetBuffer() + (24 * 64 + 32) * 4;
  EXPECT_NEAR(centre[2], 255, 8);  // red
  EXPECT_NEAR(centre[1], 128, 8);  // green
  EXPECT_NEAR(centre[0], 0, 8);    // blue

  const auto none = client.Get(("/stage/frame?after=" + number).c_str(), Own());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 204) << "nothing newer within the wait";
}

struct StartCase {
  const char* name;
  const char* browser;      // TENAREC_UI_BROWSER; null: unset
  bool opensBrowser;        // the desktop's opener gets the launcher page's path
  bool printsAddress;       // the address alone on a line of standard output
};
QV_PRINT_CASE_NAME(StartCase)

const StartCase kStartCases[] = {
    {"default_opens_the_desktop_browser", nullptr, true, false},
    {"none_prints_the_address", "none", false, true},
};

class QVSWFWebHostStartTest : public QVSWFWebHostTest,
                              public ::testing::WithParamInterface<StartCase> {
 protected:
  void BeforeLoad() override {
    if (GetParam().browser) {
      setenv("TENAREC_UI_BROWSER", GetParam().browser, 1);
    }
    opened = qvtest::InstallLauncherRecorder("xdg-open", qvtest::CurrentTestFolders().temp);
    testing::internal::CaptureStdout();
  }
  std::filesystem::path opened;
};

// The token travels in the address's fragment, and only inside the launcher page (readable
// by the user alone) or on the process's own output; the opener's command line holds the
// launcher's path. The launcher goes when the host stops.
TEST_P(QVSWFWebHostStartTest, OpensTheLauncherPageOrPrintsTheAddress) {
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string expected = "http://127.0.0.1:" + std::to_string(address.port) +
                               address.filesRoot + "/ui/MainUI/index.html?page=1#token=" +
                               address.token;
  EXPECT_EQ(printed, GetParam().printsAddress ? expected + "\n" : "");
  QVWin32WaitForLaunchersForTesting();
  ASSERT_EQ(std::filesystem::exists(opened), GetParam().opensBrowser);
  const std::filesystem::path folder = QVAnimationLauncherFolderForTesting();
  if (GetParam().opensBrowser) {
    const std::vector<std::string> arguments = qvtest::RecordedLauncherArguments(opened);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0], (folder / "page-1.html").string());
    EXPECT_EQ(arguments[0].find(address.token), std::string::npos);
    struct stat file {}, directory {};
    ASSERT_EQ(stat(arguments[0].c_str(), &file), 0);
    ASSERT_EQ(stat(folder.c_str(), &directory), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    std::ifstream launcher(arguments[0]);
    const std::string html((std::istreambuf_iterator<char>(launcher)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("location.replace(\"" + expected + "\")"), std::string::npos) << html;
  }
  player.reset();
  QVSWFPlayer::Terminate();
  EXPECT_FALSE(std::filesystem::exists(folder)) << "removed when the host stops";
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostStartTest, ::testing::ValuesIn(kStartCases),
                         qvtest::CaseName());

// Launcher folders that runs of this user left behind when they were killed (their run
// lock free) are removed when the next host starts; a running one's stays.
class QVSWFWebHostStaleLauncherTest : public QVSWFWebHostTest {
 protected:
  void BeforeLoad() override {
    runtime = QVGetKnownFolderPath(QVKnownFolder::kUserRuntime).GetUTF8Path();
    for (const char* name : {"tenarec-ui-stale", "tenarec-ui-live"}) {
      std::filesystem::create_directories(runtime / name);
      std::filesystem::permissions(runtime / name, std::filesystem::perms::owner_all);
      std::ofstream(runtime / name / "page-1.html") << "#token=0123";
      std::ofstream(runtime / name / "run.lock");
    }
    liveLock = open((runtime / "tenarec-ui-live" / "run.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(liveLock, LOCK_EX), 0);
  }
  void TearDown() override {
    close(liveLock);
    QVSWFWebHostTest::TearDown();
  }
  std::filesystem::path runtime;
  int liveLock = -1;
};

TEST_F(QVSWFWebHostStaleLauncherTest, LauncherPagesOfEndedRunsGoAtStart) {
  EXPECT_FALSE(std::filesystem::exists(runtime / "tenarec-ui-stale"));
  EXPECT_TRUE(std::filesystem::exists(runtime / "tenarec-ui-live" / "page-1.html"));
  EXPECT_EQ(std::filesystem::path(QVAnimationLauncherFolderForTesting()).parent_path(), runtime);
}

struct TestRoutesCase {
  const char* name;
  bool scriptsFolder;  // TENAREC_UI_TEST_SCRIPTS names a folder
  const char* script;  // asked for at /test/script/<script>
  int scriptStatus;
  int reportStatus;
};
QV_PRINT_CASE_NAME(TestRoutesCase)

const TestRoutesCase kTestRoutesCases[] = {
    {"served_for_page_tests", true, "open_recent.js", 200, 200},
    {"missing_script", true, "absent.js", 404, 200},
    {"no_folder_path_outside_it", true, "..%2Fsecret.js", 404, 200},
    {"never_without_the_folder", false, "open_recent.js", 404, 404},
};

class QVSWFWebHostTestRoutesTest : public QVSWFWebHostTest,
                                   public ::testing::WithParamInterface<TestRoutesCase> {
 protected:
  void BeforeLoad() override {
    const auto root = qvtest::CurrentTestFolders().temp;
    std::filesystem::create_directories(root / "scripts");
    std::ofstream(root / "scripts" / "open_recent.js") << "// clicks";
    std::ofstream(root / "secret.js") << "// not a test script";
    if (GetParam().scriptsFolder) {
      setenv("TENAREC_UI_TEST_SCRIPTS", (root / "scripts").c_str(), 1);
    }
  }
};

TEST_P(QVSWFWebHostTestRoutesTest, ServesScriptsAndKeepsReportsOnlyForPageTests) {
  const TestRoutesCase& row = GetParam();
  auto client = Client();
  const auto script = client.Get(("/test/script/" + std::string(row.script)).c_str(), Own());
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, row.scriptStatus);
  if (row.scriptStatus == 200) {
    EXPECT_EQ(script->body, "// clicks");
  }
  const auto report = client.Post("/test/report", Own(), "seen=A&B<c>\n", "text/plain");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, row.reportStatus);
  EXPECT_EQ(QVAnimationTestReportsForTesting(),
            row.reportStatus == 200 ? std::vector<std::string>{"seen=A&B<c>\n"}
                                    : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostTestRoutesTest,
                         ::testing::ValuesIn(kTestRoutesCases), qvtest::CaseName());

}  // namespace
