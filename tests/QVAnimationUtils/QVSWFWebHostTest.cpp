// The web movie with a real HTTP client on 127.0.0.1: calls of the page run on the
// user-interface thread, the application's calls arrive as events in order, host functions
// answer, the stage's pictures come as JPEG, and nothing runs for a request that is not the
// run's own page.
#include "QVSWFPlayer.h"

#include "QVAnimationTesting.h"
#include "QVGQInvokeText.h"

#include "LauncherRecorder.h"
#include "NamedCases.h"
#include "OpenGLTestSupport.h"
#include "ScriptedMovie.h"
#include "TestEnvironment.h"

#include "QVImage.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"
#include "wingdi.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class Receiver : public IQVExtInterfaceCallable {
 public:
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    threads.push_back(GetCurrentThreadId());
    QVVariant value;
    call.GetNthArgument(0, value);
    texts.push_back(value.GetAssocArray().count("0") ? value.GetAssocArray().at("0").GetString()
                                                     : QVString());
    reply = QVString("<string>success</string>");
    return true;
  }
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
  const auto response = WhileLooping([&] {
    auto client = Client();
    return client.Post("/invoke", Own(), body, "application/xml");
  });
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
  for (const QVString& call : calls) {
    expected += "data: " + call.GetUTF8String() + "\n\n";
  }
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
  const std::string expected = "data: " + last.GetUTF8String() + "\n\n";
  EXPECT_EQ(ReadEvents(expected.size()), expected);
}

struct RefusedCase {
  const char* name;
  const char* token;  // null: none; "own": the run's token
  const char* origin;  // null: none
};
QV_PRINT_CASE_NAME(RefusedCase)

const RefusedCase kRefusedCases[] = {
    {"no_token", nullptr, nullptr},
    {"wrong_token", "0123456789abcdef0123456789abcdef", nullptr},
    {"foreign_origin", "own", "http://evil.invalid"},
};

class QVSWFWebHostRefusedTest : public QVSWFWebHostTest,
                                public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(QVSWFWebHostRefusedTest, GetsForbiddenAndRunsNothing) {
  const RefusedCase& row = GetParam();
  httplib::Headers headers;
  if (row.token) {
    headers.emplace("X-Tenarec-Token",
                    std::string(row.token) == "own" ? address.token : std::string(row.token));
  }
  if (row.origin) {
    headers.emplace("Origin", row.origin);
  }
  const std::string body = QVGQWriteInvoke("OnPlay", {}).GetUTF8String();
  auto client = Client();
  const auto invoke = client.Post("/invoke", headers, body, "application/xml");
  const auto hostCall = client.Get("/host/getVal", headers);
  const auto page = client.Get("/ui/MainUI/index.html", headers);
  qvtest::PumpMessages();
  ASSERT_TRUE(invoke && hostCall && page);
  EXPECT_EQ(invoke->status, 403);
  EXPECT_EQ(hostCall->status, 403);
  EXPECT_EQ(page->status, 403);
  EXPECT_TRUE(receiver.threads.empty()) << "the receiver must never be called";
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         qvtest::CaseName());

TEST_F(QVSWFWebHostTest, OversizedBodyIsRefusedAndTheOwnPageIsServed) {
  auto client = Client();
  const auto big = client.Post("/invoke", Own(), std::string((1 << 20) + 1, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_TRUE(receiver.threads.empty());
  const auto page = client.Get(("/ui/MainUI/index.html?token=" + address.token).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("MainUI"), std::string::npos);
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

// The page's address holds the token; its own files (scripts, style sheets) are asked for
// without it and pass with the cookie the page's first answer set.
TEST_F(QVSWFWebHostTest, PageOpenedWithTheTokenSetsTheCookieForItsOwnFiles) {
  auto client = Client();
  const auto page = client.Get(("/ui/MainUI/index.html?token=" + address.token).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie.rfind("tenarec_token=" + address.token + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  const auto script =
      client.Get("/ui/MainUI/main.js", {{"Cookie", "tenarec_token=" + address.token}});
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_FALSE(script->has_header("Set-Cookie")) << "only an address with the token sets it";
}

struct StartCase {
  const char* name;
  const char* browser;      // TENAREC_UI_BROWSER; null: unset
  bool opensBrowser;        // the desktop's opener gets the page's address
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

TEST_P(QVSWFWebHostStartTest, OpensOrPrintsThePageAddress) {
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string expected = "http://127.0.0.1:" + std::to_string(address.port) +
                               "/ui/MainUI/index.html?page=1&token=" + address.token;
  EXPECT_EQ(printed, GetParam().printsAddress ? expected + "\n" : "");
  QVWin32WaitForLaunchersForTesting();
  ASSERT_EQ(std::filesystem::exists(opened), GetParam().opensBrowser);
  if (GetParam().opensBrowser) {
    EXPECT_EQ(qvtest::RecordedLauncherArguments(opened), std::vector<std::string>{expected});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFWebHostStartTest, ::testing::ValuesIn(kStartCases),
                         qvtest::CaseName());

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
  const auto refused = client.Get(("/test/script/" + std::string(row.script)).c_str());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403) << "the run's token is needed as everywhere";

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
