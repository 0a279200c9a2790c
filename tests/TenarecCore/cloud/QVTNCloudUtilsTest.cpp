// The cloud services' HTTP helpers against a local stand-in of the cloud service: headers,
// redacted logging, TLS, schemes, the libcurl callbacks and the job-request cache.
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "CloudTestPeer.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVStringDictionary.h"
#include "QVSystemUtils.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Exchange {
  int result = -1;
  std::string reply;
};

class CloudUtilsTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
  }
  void TearDown() override { QVTNCloudUtils::CurlCleanup(m_handle); }

  // One request set up the way the cloud services set theirs up: identification and extra
  // headers, debug, TLS, URL, response sink and an empty file body.
  Exchange Request(const std::string& url, const std::vector<QVString>& extraHeaders,
                   bool identify = true) {
    if (!m_handle) m_handle = curl_easy_init();
    std::vector<QVString> headers;
    if (identify) QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    curl_slist* list = nullptr;
    QVTNCloudUtils::CurlCreateHeaderList(headers, list, m_handle);
    QVTNCloudUtils::CurlAddDebugFunction(m_handle);
    QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(m_params, m_handle);
    curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
    QVTNCloudResponseSink sink;
    sink.m_interrupt = &m_interrupt;
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
    QVTNCloudFileBodySource body;
    body.m_interrupt = &m_interrupt;
    curl_easy_setopt(m_handle, CURLOPT_READDATA, &body);
    curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlFileReadCallback);
    Exchange exchange;
    exchange.result = QVTNCloudUtils::CurlPerform(m_handle, {&sink, &body});
    exchange.reply = sink.m_response;
    QVTNCloudUtils::CurlHeadersCleanup(list, m_handle);
    return exchange;
  }

  QVTNCloudParams m_params;
  std::atomic<bool> m_interrupt{false};
  CURL* m_handle = nullptr;
};

TEST_F(CloudUtilsTest, IdentificationHeadersEscapingAndSignature) {
  std::vector<QVString> headers;
  QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].GetUTF8String(), "machineGuid:" + QVSystemUtils::GetMachineGuid().GetUTF8String());
  EXPECT_EQ(headers[1].GetUTF8String(), "clientName:Reelmaker");
  EXPECT_EQ(headers[2].GetUTF8String(), "clientVersion:9.0.0.130");

  EXPECT_EQ(QVTNCloudUtils::Escape(QVString("a b/\xC3\xA9")).GetUTF8String(), "a%20b%2F%C3%A9");
  EXPECT_EQ(QVTNCloudUtils::ComputeAWSSignature(
                "PUT", "", "", "Tue, 27 Mar 2007 21:15:45 GMT", "",
                "/bkt/mg/pg/mt/a.wmv?partNumber=1&uploadId=U1", "SK")
                .GetUTF8String(),
            "DSxEzvYX7zgpmEo7k0Yv6t0VNe8=");

  EXPECT_EQ(QVTNCloudUtils::CloudJobTypeStringToEnum("CloudJobTypeSTT"), kCloudJobTypeSTT);
  EXPECT_EQ(QVTNCloudUtils::CloudJobTypeStringToEnum("cloudjobtypestt"), kCloudJobTypeUpload);
  EXPECT_EQ(QVTNCloudUtils::CloudJobStatusStringToEnum("CloudJobStatusCompleted"),
            kCloudJobStatusCompleted);
  EXPECT_EQ(QVTNCloudUtils::CloudJobStatusEnumToString(kCloudJobStatusNone).GetUTF8String(),
            "CloudJobStatusInQueue");
  EXPECT_EQ(QVTNCloudUtils::CloudJobTypeEnumToString(kCloudJobTypeNone).GetUTF8String(),
            "CloudJobTypeUpload");
}

// Bodies never reach the log, nor the values of headers that carry secrets; the headers
// themselves go out unchanged and in the order given.
TEST_F(CloudUtilsTest, LogRedactsBodiesAndSecretHeaders) {
  EXPECT_EQ(QVTNCloudUtils::DebugLogText(CURLINFO_DATA_OUT, "token=abc", 9),
            "CURL LOG - DATA_OUT::\n[DATA REDACTED]");
  qvtest::CloudTestPeer peer(TempDir() / "peer");
  m_params.m_caCertificatePath = peer.CAPath().c_str();
  qvtest::LogCapture log;
  const Exchange exchange =
      Request(peer.URL("/handshake"), {"Authorization: AWS AK:x", "youtubeSecretKey:refresh-1",
                                       "dropboxAccessKey:dbx-2", "Cookie: s=cookie-3",
                                       "x-session-token: tok-4", "projectName:Talk"});
  ASSERT_EQ(exchange.result, CURLE_OK);
  EXPECT_EQ(exchange.reply, "{\"result\":\"success\"}");
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(peer.Requests()[0].Header("Authorization"), "AWS AK:x");

  const std::string text = log.Text();
  for (const char* secret : {"AK:x", "refresh-1", "dbx-2", "cookie-3", "tok-4", "success"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " reached the log";
  }
  const size_t block = text.find("CURL LOG - HEADER_OUT::\nGET /handshake HTTP/1.1");
  ASSERT_NE(block, std::string::npos) << text;
  const size_t guid = text.find("\nmachineGuid:", block);
  const size_t name = text.find("\nclientName:Reelmaker", block);
  const size_t version = text.find("\nclientVersion:9.0.0.130", block);
  EXPECT_TRUE(guid < name && name < version) << text;
  EXPECT_NE(text.find("Authorization: [REDACTED]", block), std::string::npos);
  EXPECT_NE(text.find("youtubeSecretKey: [REDACTED]", block), std::string::npos);
  EXPECT_NE(text.find("projectName:Talk", block), std::string::npos);
  EXPECT_NE(text.find("CURL LOG - DATA_IN::\n[DATA REDACTED]"), std::string::npos);
}

// TLS peers are checked against the given CA, whatever scheme the settings choose, and no
// handle follows a redirect away from http and https.
TEST_F(CloudUtilsTest, TLSTrustsOnlyTheGivenCAAndRedirectsStayOnHTTP) {
  qvtest::CloudTestPeer peer(TempDir() / "peer");
  m_params.m_caCertificatePath = peer.CAPath().c_str();
  EXPECT_EQ(Request(peer.URL("/jobstatus"), {}).result, CURLE_OK);
  QVTNCloudUtils::CurlCleanup(m_handle);
  m_params.m_caCertificatePath = peer.OtherCAPath().c_str();
  EXPECT_EQ(Request(peer.URL("/jobstatus"), {}).result, CURLE_PEER_FAILED_VERIFICATION);
  QVTNCloudUtils::CurlCleanup(m_handle);
  m_params.m_useHTTPS = false;
  EXPECT_EQ(Request(peer.URL("/jobstatus"), {}).result, CURLE_PEER_FAILED_VERIFICATION);
  QVTNCloudUtils::CurlCleanup(m_handle);

  qvtest::CloudTestPeer plain(TempDir() / "plain", false);
  const fs::path local = TempDir() / "local.txt";
  qvtest::WriteFileBytes(local, "local secret");
  qvtest::CloudTestReply moved;
  moved.status = 302;
  moved.headers.insert({"Location", "file://" + local.string()});
  plain.Script("GET", "/handshake", moved);
  m_handle = curl_easy_init();
  curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
  const Exchange redirected = Request(plain.URL("/handshake"), {});
  EXPECT_EQ(redirected.result, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(redirected.reply.find("local secret"), std::string::npos);
}

// A handle used again after its header list was freed sends no header of that list.
TEST_F(CloudUtilsTest, ReusedHandleForgetsAFreedHeaderList) {
  qvtest::CloudTestPeer peer(TempDir() / "peer", false);
  ASSERT_EQ(Request(peer.URL("/first"), {"jobIDList:J1,J2"}).result, CURLE_OK);
  ASSERT_EQ(Request(peer.URL("/second"), {}, false).result, CURLE_OK);
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("jobIDList"), "J1,J2");
  EXPECT_EQ(requests[1].headers.count("jobIDList"), 0u);
  EXPECT_EQ(requests[1].headers.count("machineGuid"), 0u);
}

// The read callback seeks with the whole 64-bit offset, and opens nothing when it has
// nothing to send or is interrupted.
TEST_F(CloudUtilsTest, FileReadCallbackReadsPast4GiB) {
  const fs::path big = TempDir() / "sparse.bin";
  const uint64_t marks[] = {(1ull << 31) + 7, (1ull << 32) + 9};
  {
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);
    ASSERT_EQ(pwrite(fd, "MARK31", 6, static_cast<off_t>(marks[0])), 6);
    ASSERT_EQ(pwrite(fd, "MARK32", 6, static_cast<off_t>(marks[1])), 6);
    close(fd);
  }
  const char* expected[] = {"MARK31", "MARK32"};
  for (int i = 0; i < 2; ++i) {
    QVTNCloudFileBodySource source;
    source.m_file = QVFile(big.c_str());
    source.m_offset = marks[i];
    source.m_bytesLeft = 6;
    char buffer[16] = {0};
    EXPECT_EQ(QVTNCloudUtils::CurlFileReadCallback(buffer, 1, sizeof(buffer), &source), 6u);
    EXPECT_EQ(std::string(buffer, 6), expected[i]);
    EXPECT_EQ(source.m_offset, marks[i] + 6);
    EXPECT_EQ(source.m_bytesLeft, 0u);
  }
  QVTNCloudFileBodySource missing;
  missing.m_file = QVFile((TempDir() / "absent.bin").c_str());
  char buffer[4];
  EXPECT_EQ(QVTNCloudUtils::CurlFileReadCallback(buffer, 1, sizeof(buffer), &missing), 0u);
  missing.m_bytesLeft = 4;
  missing.m_interrupt = &m_interrupt;
  m_interrupt = true;
  EXPECT_EQ(QVTNCloudUtils::CurlFileReadCallback(buffer, 1, sizeof(buffer), &missing),
            static_cast<size_t>(CURL_READFUNC_ABORT));
  EXPECT_FALSE(missing.m_failure);
}

// Removes the file being uploaded once its first piece is read.
size_t ReadThenRemove(char* buffer, size_t size, size_t nmemb, void* source) {
  const size_t n = QVTNCloudUtils::CurlFileReadCallback(buffer, size, nmemb, source);
  fs::remove(static_cast<QVTNCloudFileBodySource*>(source)->m_file.GetPath().GetUTF8Path());
  return n;
}

// A file that disappears during an upload aborts the transfer; the error comes out of
// CurlPerform, after libcurl has returned.
TEST_F(CloudUtilsTest, FileRemovedMidUploadRaisesAfterTheTransfer) {
  qvtest::CloudTestPeer peer(TempDir() / "peer", false);
  const fs::path file = TempDir() / "upload.bin";
  qvtest::WriteFileBytes(file, std::string(512 * 1024, 'u'));
  m_handle = curl_easy_init();
  QVTNCloudFileBodySource source;
  source.m_file = QVFile(file.c_str());
  source.m_bytesLeft = fs::file_size(file);
  curl_easy_setopt(m_handle, CURLOPT_URL, peer.URL("/projectupload/upload/k").c_str());
  curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(m_handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.m_bytesLeft));
  curl_easy_setopt(m_handle, CURLOPT_UPLOAD_BUFFERSIZE, 16384L);
  curl_easy_setopt(m_handle, CURLOPT_READDATA, &source);
  curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, ReadThenRemove);
  EXPECT_TRUE(qvtest::RaisesKey([&] { QVTNCloudUtils::CurlPerform(m_handle, {&source}); },
                                "kQVErrorInternal"));
  EXPECT_LT(source.m_offset, 512u * 1024u);
}

TEST_F(CloudUtilsTest, JobRequestCacheHoldsNumberedCopies) {
  const fs::path folder = Home() / "Talk";
  fs::create_directories(folder);
  qvtest::WriteFileBytes(folder / "tnmanifest.xml", "<project/>");
  const QVFile projectFolder(folder.c_str());
  EXPECT_FALSE(QVTNCloudUtils::IsFileInJobRequestCache(projectFolder, "tnmanifest.xml", 12));
  EXPECT_TRUE(QVTNCloudUtils::CopyFileToJobRequestCache(projectFolder, "tnmanifest.xml", 12));
  EXPECT_EQ(qvtest::ReadFileBytes(folder / "job_requests" / "12_tnmanifest.xml"), "<project/>");
  EXPECT_TRUE(QVTNCloudUtils::IsFileInJobRequestCache(projectFolder, "tnmanifest.xml", 12));
  EXPECT_FALSE(QVTNCloudUtils::CopyFileToJobRequestCache(projectFolder, "missing.xml", 12));
  EXPECT_FALSE(fs::exists(folder / "job_requests" / "12_missing.xml"));
}

// A request's body and answer, step by step on a clock of the test's own: the body goes out
// at `bytesPerSecond` once the request is under way (after `connectMS`); once the server has
// it all, its answer comes after `answerAfterMS` (-1: never). The pace ends the request at
// `endsAtMS` (-1: never, for `watchMS`) with words starting `words`.
struct PaceCase {
  const char* name;
  uint32_t responseTimeoutMS;
  uint64_t bodyBytes;
  int64_t connectMS;
  uint64_t bytesPerSecond;
  int64_t answerAfterMS;
  int64_t watchMS;
  int64_t endsAtMS;
  const char* words;
};
QV_PRINT_CASE_NAME(PaceCase)

constexpr uint64_t kPart = 10u << 20;
const PaceCase kPaceCases[] = {
    // Sixteen parts of 10 MiB over 128 kbit/s: each goes out at 1 KiB/s for close to three
    // hours, far past what a deadline for one part alone would allow, and is never ended.
    {"a_part_sharing_a_slow_line_goes_on", 60000, kPart, 200, 1024, 300, 11000000, -1, ""},
    // A server that takes the body at ten bytes a second is ended a span after the start.
    {"a_body_below_the_floor_ends", 1000, 1 << 20, 200, 10, -1, 60000, 1200,
     "Less than 64 bytes of the upload of a.bin went out in 1 s: the line or the server is "
     "too slow."},
    // Taken whole at the first call under way (300 ms), then an answer that never ends: a
    // span after the body.
    {"an_answer_that_never_ends_ends_after_the_body", 1000, 1000, 200, 1 << 20, -1, 60000, 1300,
     "The server did not finish its answer to the upload of a.bin within 1 s after it was "
     "sent"},
    {"an_answer_in_time_is_not_ended", 1000, 1000, 200, 1 << 20, 900, 60000, -1, ""},
    // Connecting has its own limit: nothing is timed before the request is under way.
    {"a_long_connection_is_not_timed", 1000, 4096, 600000, 4096, 10, 700000, -1, ""},
    // A response time-out of 0 is none: a body that hardly moves and a server that never
    // answers are not ended.
    {"no_response_time_out_sets_no_limit", 0, 1 << 20, 200, 1, -1, 3600000, -1, ""},
};

class CloudBodyPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(CloudBodyPaceTest, EndsOnlyASlowBodyOrALateAnswer) {
  const PaceCase& row = GetParam();
  QVTNCloudBodyPace pace(nullptr, row.responseTimeoutMS, row.bodyBytes);
  const auto start = QVTNCloudBodyPace::Clock::now();
  int64_t takenAtMS = -1;
  int64_t endedAtMS = -1;
  // libcurl's progress calls come at least once a second; here every 100 ms.
  for (int64_t ms = 0; ms <= row.watchMS; ms += 100) {
    const bool underWay = ms >= row.connectMS;
    const uint64_t taken =
        underWay ? std::min<uint64_t>(row.bodyBytes,
                                      static_cast<uint64_t>(ms - row.connectMS) * row.bytesPerSecond / 1000)
                 : 0;
    if (taken == row.bodyBytes && takenAtMS < 0) takenAtMS = ms;
    if (takenAtMS >= 0 && row.answerAfterMS >= 0 && ms >= takenAtMS + row.answerAfterMS) break;
    if (!pace.Keep(underWay, taken, start + std::chrono::milliseconds(ms))) {
      endedAtMS = ms;
      break;
    }
  }
  EXPECT_EQ(endedAtMS, row.endsAtMS);
  EXPECT_EQ(pace.HasEnded(), row.endsAtMS >= 0);
  if (row.endsAtMS >= 0) {
    EXPECT_EQ(pace.TimedOutText("the upload of a.bin").rfind(row.words, 0), 0u)
        << pace.TimedOutText("the upload of a.bin");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CloudBodyPaceTest, ::testing::ValuesIn(kPaceCases),
                         qvtest::CaseName());

// A request whose body is small (an S3 completion) keeps an overall deadline, but a response
// time-out of 0 is none, also for it.
TEST(CloudDeadlineTest, NoResponseTimeOutMeansNoDeadline) {
  EXPECT_EQ(QVTNCloudUtils::TransferDeadlineMS(0, 1u << 30), 0u);
  EXPECT_EQ(QVTNCloudUtils::TransferDeadlineMS(1000, 16 * 1024), 2000u);
}

}  // namespace
