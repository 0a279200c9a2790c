// The web-conferencing uploader against a local stand-in of the server's XML API over TLS:
// the whole request sequence, the reports of the poll timer, failures and the clean-up.
#include "IQVAssemblonUploadProgressListener.h"
#include "QVAssemblonUploader.h"

#include "tenareccore/IQVCustomExceptionHandler.h"

#include "CloudTestPeer.h"
#include "LogCapture.h"
#include "TestHome.h"

#include "QVTNException.h"
#include "QVTimerService.h"
#include "QVUITimer.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs whole uploads against a local server and checks both what the server received and what the
// uploader reported. StartUpload returns before the work is done; reports come from a timer on the
// thread that pumps messages, so a test starts an upload, calls RunUntilReported and then compares
// the listener's outcome with the recorded actions. The fixture answers requests by their action,
// and its two status codes decide which step is refused. A listener has to outlive the uploader
// that reports to it, so it is declared first.
struct Listener : IQVAssemblonUploadProgressListener {
  void OnUploadProgress(int percent) override {
    progress.push_back(percent);
    if (onProgress) onProgress();
  }
  // The reason is kept as its key, so one string comparison covers both the kind of outcome and
  // its cause.
  void OnUploadFailed(const QVTNException& e) override {
    outcome = "failed:" + e.GetReason().GetUTF8String();
  }
  void OnUploadFinished(const QVString& url, const QVString& path) override {
    outcome = "finished:" + url.GetUTF8String() + "|" + path.GetUTF8String();
  }
  void OnUploadCancelled() override { outcome = "cancelled"; }
  std::vector<int> progress;
  std::string outcome;
  // Runs inside a progress report, on the pumping thread, which lets a test act in the middle of
  // an upload.
  std::function<void()> onProgress;
};

// Does nothing: the failures these tests look for arrive through the listener.
struct Handler : IQVCustomExceptionHandler {
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

// Returns everything behind "action=" (7 characters), parameters included, so
// "sco-upload&file=filename&sco-id=300" comes back whole. A target without an action gives an
// empty string.
std::string Action(const qvtest::CloudTestRequest& request) {
  const size_t at = request.target.find("action=");
  return at == std::string::npos ? std::string() : request.target.substr(at + 7);
}

class AssemblonUploaderTest : public qvtest::TestHome {
 protected:
  // The timer service has to exist before an uploader starts its poll, and the certificate
  // variable has to be set before the first connection.
  void SetUp() override {
    ASSERT_TRUE(QVCreateTimerService());
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "peer");
    // The server's certificate comes from its own test authority, which the client accepts only
    // when pointed at it.
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
    m_video = (TempDir() / "Talk.mp4").string();
    std::ofstream out(m_video, std::ios::binary);
    // The values 0 to 250 repeat, with zeros and line-end bytes among them, so a transfer that
    // treated the file as text would change it.
    for (int i = 0; i < 3000; ++i) out.put(static_cast<char>(i % 251));
    m_peer->Respond([this](const qvtest::CloudTestRequest& request) {
      return Answer(Action(request));
    });
  }
  void TearDown() override {
    // A held request is answered through this fixture: the server ends before its members.
    m_peer.reset();
    QVStopTimerServiceForTesting();
  }

  // Plays the server's part, where one reply feeds the next request: the content folder is 100,
  // the new folder 200 and the new item 300. The empty folder list makes the uploader create its
  // folder, and the names Talk and Talk(1) already taken push the new item to Talk(2). Actions not
  // listed, such as permissions-update and sco-delete, get an empty result.
  std::optional<qvtest::CloudTestReply> Answer(const std::string& action) {
    qvtest::CloudTestReply reply;
    auto xml = [&](const std::string& body) { reply.body = "<results>" + body + "</results>"; };
    // Matched by its beginning because the credentials follow. The code is read when the request
    // arrives, so a test can change it between uploads.
    if (action.rfind("login", 0) == 0) xml("<status code=\"" + m_loginCode + "\"/>");
    else if (action == "sco-shortcuts")
      xml("<shortcuts><sco type=\"my-content\" sco-id=\"100\"><domain-name>https://lib.test"
          "</domain-name></sco></shortcuts>");
    else if (action.rfind("sco-contents&filter-type=folder", 0) == 0) xml("<scos/>");
    else if (action.rfind("sco-update&&icon=folder", 0) == 0) xml("<sco sco-id=\"200\"/>");
    else if (action == "sco-contents&sco-id=200")
      xml("<scos><sco><name>Talk</name></sco><sco><name>Talk(1)</name></sco></scos>");
    else if (action.rfind("sco-update&&icon=content", 0) == 0)
      xml("<sco sco-id=\"300\"><url-path>/p300/</url-path></sco>");
    else if (action.rfind("sco-upload", 0) == 0) xml("<status code=\"" + m_uploadCode + "\"/>");
    else xml("");
    return reply;
  }

  // Pumps the user-interface thread's messages until the listener has its outcome.
  void RunUntilReported(Listener& listener) {
    // GetMessageW sleeps until a message comes, and the outcome is set while DispatchMessageW
    // runs, so the loop ends right after the reporting tick. A quit message ends it as well, with
    // the outcome still empty.
    MSG msg;
    while (listener.outcome.empty() && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  }

  // Keeps the order of arrival and spans every upload made to this server within a test.
  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    for (const auto& request : m_peer->Requests()) actions.push_back(Action(request));
    return actions;
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  std::string m_video;
  std::string m_loginCode = "ok";
  std::string m_uploadCode = "ok";
  Listener m_listener;
  Handler m_handler;
  bool m_debug = false;
};

TEST_F(AssemblonUploaderTest, PublicUploadRunsEveryStepAndReportsOnce) {
  QVAssemblonUploader uploader(&m_listener, &m_handler, &m_debug);
  const std::string server = "https://127.0.0.1:" + std::to_string(m_peer->Port());
  // The 1 asks for a public item, which shows in the permissions-update that closes the sequence.
  // The password holds an ampersand and a space because both have to be escaped: a bare ampersand
  // would end the parameter early.
  uploader.StartUpload(server.c_str(), "dana@x.test", "p&ss word", 1, QVPath(m_video.c_str()));
  RunUntilReported(m_listener);
  EXPECT_EQ(m_listener.outcome,
            "finished:https://lib.test/p300/|My Content/OrvaneDolveraVideos/Talk(2)");
  const std::vector<std::string> expected = {
      "login&login=dana%40x.test&password=p%26ss%20word",
      "sco-shortcuts",
      "sco-contents&filter-type=folder&filter-name=OrvaneDolveraVideos&sco-id=100",
      "sco-update&&icon=folder&type=folder&name=OrvaneDolveraVideos&folder-id=100",
      "sco-contents&sco-id=200",
      "sco-update&&icon=content&type=content&name=Talk%282%29&folder-id=200",
      "sco-upload&file=filename&sco-id=300",
      "permissions-update&principal-id=public-access&permission-id=view&acl-id=300"};
  EXPECT_EQ(Actions(), expected);
  const auto requests = m_peer->Requests();
  // Stops here on a short list, since the lines below index request 6, the sco-upload.
  ASSERT_EQ(requests.size(), expected.size());
  std::ifstream in(m_video, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The form part carries the name announced by file=filename in the action; its pair holds the
  // file's name, then its content.
  const auto part = requests[6].formParts.find("filename");
  ASSERT_NE(part, requests[6].formParts.end());
  EXPECT_EQ(part->second.first, "Talk.mp4");
  EXPECT_EQ(part->second.second, bytes);
  for (const auto& request : requests) EXPECT_EQ(request.method, "POST");
}

TEST_F(AssemblonUploaderTest, RefusedLoginAndFailedUploadAreReported) {
  const std::string server = "https://127.0.0.1:" + std::to_string(m_peer->Port());
  {
    m_loginCode = "no-data";
    // A fresh listener starts with an empty outcome. One that had already reported would end
    // RunUntilReported at once.
    Listener listener;
    QVAssemblonUploader uploader(&listener, &m_handler, &m_debug);
    uploader.StartUpload(server.c_str(), "dana", "wrong", 0, QVPath(m_video.c_str()));
    RunUntilReported(listener);
    EXPECT_EQ(listener.outcome, "failed:kQVTNAssemblonLoginFailed");
  }
  {
    // Login has to pass again for the upload step to be reached.
    m_loginCode = "ok";
    m_uploadCode = "no-access";
    Listener listener;
    QVAssemblonUploader uploader(&listener, &m_handler, &m_debug);
    uploader.StartUpload(server.c_str(), "dana", "good", 0, QVPath(m_video.c_str()));
    RunUntilReported(listener);
    EXPECT_EQ(listener.outcome, "failed:kQVTNAssemblonUploadFailed");
    // By the time the upload is refused, item 300 exists on the server, so it is deleted again.
    // The list also holds the requests of the first upload, so only its end is compared.
    EXPECT_EQ(Actions().back(), "sco-delete&sco-id=300");
  }
}

TEST_F(AssemblonUploaderTest, ServerWithoutSchemeNeverFallsBackToPlainHTTP) {
  // The false makes this server speak plain HTTP, with the same answers as the TLS one.
  qvtest::CloudTestPeer plain(TempDir() / "plain", false);
  plain.Respond([this](const qvtest::CloudTestRequest& request) {
    return Answer(Action(request));
  });
  {
    QVAssemblonUploader uploader(&m_listener, &m_handler, &m_debug);
    const std::string bare = "127.0.0.1:" + std::to_string(plain.Port());
    uploader.StartUpload(bare.c_str(), "dana", "secret", 0, QVPath(m_video.c_str()));
    RunUntilReported(m_listener);
    EXPECT_EQ(m_listener.outcome, "failed:kQVTNAssemblonUploadFailed");
    // The login carries the password in its target, so a retry over plain HTTP would show up here.
    for (const auto& request : plain.Requests()) EXPECT_EQ(request.target.find("secret"), std::string::npos);
  }
  Listener listener;
  QVAssemblonUploader uploader(&listener, &m_handler, &m_debug);
  // With the scheme written out, the same server completes an upload. The failure above is thus
  // due to the missing scheme and not to the server.
  const std::string http = "http://127.0.0.1:" + std::to_string(plain.Port());
  uploader.StartUpload(http.c_str(), "dana", "secret", 0, QVPath(m_video.c_str()));
  RunUntilReported(listener);
  EXPECT_EQ(listener.outcome.rfind("finished:", 0), 0u) << listener.outcome;
}

TEST_F(AssemblonUploaderTest, CancelDuringTheTransferDeletesTheItem) {
  // The server keeps the upload request unanswered, which holds the transfer open for the cancel.
  m_peer->HoldTarget("sco-upload");
  QVAssemblonUploader uploader(&m_listener, &m_handler, &m_debug);
  bool cancelled = false;
  m_listener.onProgress = [&] {
    // Waits until the server has the upload request, so item 300 exists by then. The flag limits
    // this to one cancel, as more progress reports may follow.
    if (!cancelled && m_peer->Holding() > 0) {
      uploader.CancelUpload();
      cancelled = true;
    }
  };
  const std::string server = "https://127.0.0.1:" + std::to_string(m_peer->Port());
  uploader.StartUpload(server.c_str(), "dana", "good", 0, QVPath(m_video.c_str()));
  RunUntilReported(m_listener);
  // The outcome was reported while the request was still held: cancelling doesn't wait for the
  // server's answer.
  m_peer->Release();
  EXPECT_EQ(m_listener.outcome, "cancelled");
  EXPECT_EQ(Actions().back(), "sco-delete&sco-id=300");
}

TEST_F(AssemblonUploaderTest, DeletedUploaderGetsNoTick) {
  Listener listener;
  {
    // The uploader is destroyed before a message is pumped, so not one of its ticks has been
    // delivered yet.
    QVAssemblonUploader uploader(&listener, &m_handler, &m_debug);
    const std::string server = "https://127.0.0.1:" + std::to_string(m_peer->Port());
    uploader.StartUpload(server.c_str(), "dana", "good", 0, QVPath(m_video.c_str()));
  }
  // A timer longer than the uploader's 500 ms poll: a poll left armed would have come first
  // (and read the deleted uploader).
  bool ended = false;
  uint64_t sentinel = 0;
  // 1200 ms leaves room for two polls of 500 ms.
  ASSERT_TRUE(QVCreateUITimer(
      1200, &sentinel, [](uint64_t, void* flag) { *static_cast<bool*>(flag) = true; }, &ended));
  MSG msg;
  while (!ended && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  // The timer holds the address of a local variable, so it is stopped before the test returns.
  QVKillUITimer(sentinel);
  EXPECT_TRUE(listener.progress.empty());
  EXPECT_EQ(listener.outcome, "");
}

TEST_F(AssemblonUploaderTest, NoPasswordReachesTheLog) {
  // Set up before the first upload, so the successful run is captured along with the failing ones.
  qvtest::LogCapture log;
  const std::string https = "https://127.0.0.1:" + std::to_string(m_peer->Port());
  {
    QVAssemblonUploader uploader(&m_listener, &m_handler, &m_debug);
    uploader.StartUpload(https.c_str(), "dana", "Pa55-word", 0, QVPath(m_video.c_str()));
    RunUntilReported(m_listener);
  }
  // Failures log their requests: a certificate of another authority, then a refused port.
  setenv("TENAREC_SSL_CA_FILE", m_peer->OtherCAPath().c_str(), 1);
  for (const std::string& server : {https, std::string("https://127.0.0.1:1")}) {
    Listener listener;
    QVAssemblonUploader uploader(&listener, &m_handler, &m_debug);
    uploader.StartUpload(server.c_str(), "dana", "Pa55-word", 0, QVPath(m_video.c_str()));
    RunUntilReported(listener);
    // rfind with position 0 tests the beginning of the text; the reason itself is left open.
    EXPECT_EQ(listener.outcome.rfind("failed:", 0), 0u) << listener.outcome;
  }
  const std::string text = log.Text();
  // Shows that requests did reach the log; an empty log would pass the next check without proving
  // anything.
  EXPECT_NE(text.find("login"), std::string::npos) << text;
  // Looks for the first four characters, so a password that was cut short or had its dash escaped
  // is found too.
  EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
}

}  // namespace
