// The sharing code's HTTP client against a local TLS peer: PUT bodies, statuses, progress,
// aborts, unreachable hosts, certificate checks, schemes, a server that never answers, a
// reply too large and percent-encoding.
#include "QVTNCurlInterface.h"

#include "CloudTestPeer.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "SilentPeer.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVTNException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class CurlInterfaceTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "peer");
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
  }

  std::string MakeFile(const std::string& name, size_t size) {
    const std::string path = (TempDir() / name).string();
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>('a' + i % 26));
    return path;
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
};

TEST_F(CurlInterfaceTest, PutWithoutFileSendsAnEmptyBodyAndCallsNoListener) {
  QVTNCurlInterface curl(false);
  int calls = 0;
  int status = 0;
  const std::vector<QVString> headers = {"Content-Range: bytes */*"};
  m_peer->Script("PUT", "/up", {200, "fine", {}});
  EXPECT_EQ(curl.Put(m_peer->URL("/up").c_str(), QVString(),
                     [&](int) { return ++calls, true; }, &headers, &status, false)
                .GetUTF8String(),
            "fine");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(m_peer->Requests().size(), 1u);
  const qvtest::CloudTestRequest request = m_peer->Requests()[0];
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.Header("Content-Length"), "0");
  EXPECT_EQ(request.Header("Content-Range"), "bytes */*");
  EXPECT_EQ(request.Header("User-Agent"), "curl/7.26.0 (Orvane Dolvera Reelmaker 9.0.0.130)");
}

TEST_F(CurlInterfaceTest, PutSendsTheFileAndReportsProgressWithinBounds) {
  const std::string path = MakeFile("talk.mp4", 70000);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QVTNCurlInterface curl(false);
  std::vector<int> seen;
  curl.Put(m_peer->URL("/up").c_str(), path.c_str(),
           [&](int percent) { return seen.push_back(percent), true; }, nullptr, nullptr, false);
  ASSERT_EQ(m_peer->Requests().size(), 1u);
  EXPECT_EQ(m_peer->Requests()[0].body, bytes);
  EXPECT_EQ(m_peer->Requests()[0].Header("Content-Length"), "70000");
  // libcurl's first calls come before the totals are known.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  for (int percent : seen) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  }
}

TEST_F(CurlInterfaceTest, ListenerAnsweringFalseAbortsTheUpload) {
  const std::string path = MakeFile("talk.mp4", 2000);
  QVTNCurlInterface curl(false);
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] {
        curl.Put(m_peer->URL("/up").c_str(), path.c_str(), [](int) { return false; }, nullptr,
                 nullptr, false);
      },
      "kQVTNCurlErrorUploadAborted"));
}

TEST_F(CurlInterfaceTest, StatusesAndHeaders) {
  QVTNCurlInterface curl(false);
  m_peer->Script("PUT", "/resume", {308, "", {{"Range", "bytes=0-1999"}}});
  m_peer->Script("PUT", "/gone", {404, "missing", {}});
  int status = 0;
  const QVString text =
      curl.Put(m_peer->URL("/resume").c_str(), QVString(), {}, nullptr, &status, true);
  EXPECT_EQ(status, 308);
  EXPECT_EQ(text.GetUTF8String().rfind("HTTP/1.1 308", 0), 0u) << text.GetUTF8String();
  EXPECT_NE(text.GetUTF8String().find("Range: bytes=0-1999"), std::string::npos);
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { curl.Put(m_peer->URL("/gone").c_str(), QVString(), {}, nullptr, nullptr, false); },
      "kQVTNCurlError"));
  // The object is usable again after a failure; an empty body gives an empty text.
  m_peer->Script("PUT", "/empty", {200, "", {}});
  EXPECT_TRUE(curl.Put(m_peer->URL("/empty").c_str(), QVString(), {}, nullptr, nullptr, false)
                  .IsEmpty());
}

// A port nobody listens on: bound, then closed.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

struct CurlFailureCase {
  const char* name;
  const char* key;
  const char* logged;  // a line the failure logs, or null
};
const CurlFailureCase kCurlFailureCases[] = {
    {"refused_port", "kQVTNCurlErrorInvalidServer", nullptr},
    {"certificate_of_another_ca", "kQVTNCurlError", nullptr},
    {"file_scheme", "kQVTNCurlError", nullptr},
    {"missing_body_file", "kQVTNCurlVideoUploadFailed", nullptr},
    // A server that takes the body and never answers: the response time-out (shortened to
    // a second by the installation) ends the request.
    {"silent_server", "kQVTNCurlError", "Timeout was reached"},
    // A reply past any answer the services give is refused as it arrives, not gathered.
    {"oversized_reply", "kQVTNCurlError", "reply refused, it is larger than 8388608 bytes"},
};

class CurlInterfaceFailureTest : public CurlInterfaceTest,
                                 public ::testing::WithParamInterface<CurlFailureCase> {};

TEST_P(CurlInterfaceFailureTest, RaisesItsKey) {
  const std::string name = GetParam().name;
  std::string url = m_peer->URL("/up");
  std::string body;
  const std::string target = (TempDir() / "target.txt").string();
  if (name == "refused_port") url = "https://127.0.0.1:" + std::to_string(FreePort()) + "/up";
  if (name == "certificate_of_another_ca") {
    setenv("TENAREC_SSL_CA_FILE", m_peer->OtherCAPath().c_str(), 1);
  }
  if (name == "file_scheme") {
    std::ofstream(target) << "keep";
    url = "file://" + target;
    body = MakeFile("talk.mp4", 100);
  }
  if (name == "missing_body_file") body = (TempDir() / "none.mp4").string();
  qvtest::LogCapture log;
  std::unique_ptr<qvtest::SilentPeer> silent;
  if (name == "silent_server") {
    qvtest::WriteFileBytes(ResourcesDir() / "installation.ini", "SHARE_RESPONSE_TIMEOUT_MS = 1000\n");
    silent = std::make_unique<qvtest::SilentPeer>();
    url = silent->URL("/up");
    body = MakeFile("talk.mp4", 300000);
  }
  if (name == "oversized_reply") {
    m_peer->Script("PUT", "/up", {200, std::string(QVTNCurlResponse::kMaxBytes + 1, 'x'), {}});
  }
  QVTNCurlInterface curl(false);
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { curl.Put(url.c_str(), body.c_str(), {}, nullptr, nullptr, false); },
      GetParam().key));
  if (GetParam().logged) {
    EXPECT_TRUE(log.Contains(GetParam().logged)) << GetParam().logged;
  }
  if (name == "file_scheme") {
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
  }
  if (name != "refused_port" && name != "missing_body_file" && name != "oversized_reply") {
    EXPECT_TRUE(m_peer->Requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CurlInterfaceFailureTest, ::testing::ValuesIn(kCurlFailureCases),
                         qvtest::CaseName());

// A server that takes the video, answers 200 and then sends a byte every tenth of a second
// satisfies any low-speed limit: once the body is sent, the answer has the response time-out
// (a second here) to end, and the failure says so in words.
TEST_F(CurlInterfaceTest, PutToATricklingServerFailsAtItsDeadline) {
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini", "SHARE_RESPONSE_TIMEOUT_MS = 1000\n");
  auto trickle = std::make_unique<qvtest::SilentPeer>(qvtest::SilentPeer::Mode::kTrickle);
  const std::string url = trickle->URL("/up");
  const std::string body = MakeFile("talk.mp4", 1000);
  const std::string text = qvtest::RunBoundedAgainst(trickle, [&] {
    QVTNCurlInterface curl(false);
    try {
      curl.Put(url.c_str(), body.c_str(), {}, nullptr, nullptr, false);
    } catch (const QVTNException& e) {
      return e.GetReason().GetUTF8String() + ": " + e.GetDetail().GetUTF8String();
    }
    return std::string("(sent)");
  });
  EXPECT_EQ(text,
            "kQVTNCurlError: The server did not finish its answer to the request within 1 s "
            "after it was sent: it is not answering, or too slowly.");
}

// A video sent over a line that takes 4 KiB a second moves for sixteen seconds or more,
// longer than the response time-out (10 s): it keeps moving, so it arrives. The guard asks
// for 640 bytes in any 10 s, which the line gives many times over however late its peer
// reads on a machine loaded many times over its cores; a 4 s time-out (256 bytes in any
// 4 s) was met alone but not beside a load of about 70 on 8 cores.
TEST_F(CurlInterfaceTest, PutOverASlowLineArrivesWhileItMoves) {
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         "SHARE_RESPONSE_TIMEOUT_MS = 10000\n");
  auto line = std::make_unique<qvtest::SilentPeer>(qvtest::SilentPeer::Mode::kThrottled, 4096);
  const std::string url = line->URL("/up");
  const std::string body = MakeFile("talk.mp4", 64 * 1024);
  const std::string text = qvtest::RunBoundedAgainst(
      line,
      [&] {
        QVTNCurlInterface curl(false);
        try {
          return curl.Put(url.c_str(), body.c_str(), {}, nullptr, nullptr, false).GetUTF8String();
        } catch (const QVTNException& e) {
          return e.GetReason().GetUTF8String() + ": " + e.GetDetail().GetUTF8String();
        }
      },
      std::chrono::seconds(120));
  EXPECT_EQ(text, "{\"result\":\"success\"}");
}

// libcurl hands a reply over in pieces of any size. Gathered one byte at a time, the largest
// reply allowed is kept whole and the next byte refused; a buffer grown by each piece would
// be copied once per piece, and this case would not end.
TEST(CurlInterfaceReplyTest, TheLargestReplyInOneBytePiecesIsKeptWholeAndOneMoreRefused) {
  QVTNCurlResponse response;
  size_t accepted = 0;
  for (size_t i = 0; i < QVTNCurlResponse::kMaxBytes; ++i) {
    const char byte = static_cast<char>('a' + i % 26);
    accepted += QVTNCurlInterface::WriteCallback(&byte, 1, 1, &response);
  }
  EXPECT_EQ(accepted, QVTNCurlResponse::kMaxBytes);
  EXPECT_FALSE(response.tooLarge);
  const char more = 'z';
  EXPECT_EQ(QVTNCurlInterface::WriteCallback(&more, 1, 1, &response), 0u);
  EXPECT_TRUE(response.tooLarge);
  ASSERT_EQ(response.bytes.size(), QVTNCurlResponse::kMaxBytes);
  EXPECT_EQ(response.bytes.compare(0, 27, "abcdefghijklmnopqrstuvwxyza"), 0);
}

TEST(CurlInterfaceEscapeTest, EncodesAllButUnreservedBytes) {
  EXPECT_EQ(QVTNCurlInterface::Escape("a b/é-._~,").GetUTF8String(), "a%20b%2F%C3%A9-._~%2C");
  EXPECT_EQ(QVTNCurlInterface::Escape("").GetUTF8String(), "");
}

}  // namespace
