// The cloud manager's life cycle and its handshake with a local stand-in of the cloud
// service over TLS: the request on the wire, what a reply leaves behind, the errors it
// records, the growing wait between refused attempts, and pausing a handshake in flight.
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/answers/QVTNCloudHandshakeResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"

#include "CloudTestPeer.h"
#include "ExpectKey.h"
#include "FailOnCloudException.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestHome.h"

#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps each error as {code, service kind}; the manager thread reports them.
class ErrorRecorder : public IQVCloudCallback {
 public:
  // The handshake tests look at errors only, so project and job notifications are dropped.
  void OnCloudProjectAdded(const QVTNCloudProject&) override {}
  void OnCloudProjectUpdated(const QVTNCloudProject&) override {}
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob&) override {}
  void OnCloudJobDeleted(const QVTNCloudJob&) override {}
  // Successful handshakes arrive here too, with kCloudErrorNone, so the list records every outcome
  // in order and not just failures.
  void OnCloudError(const QVTNCloudError& error) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.emplace_back(error.m_errorCode, error.m_serviceKind);
    m_changed.notify_all();
  }

  // The first `count` errors, once that many came (a minute guards against a hang).
  std::vector<std::pair<int, int>> WaitFor(size_t count) {
    // A unique_lock, because waiting has to release the mutex; otherwise OnCloudError could never
    // add the error that is waited for.
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first wait as well, so errors that came before this call
    // count and no wake-up is missed.
    const bool came =
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_errors.size() >= count; });
    EXPECT_TRUE(came) << "only " << m_errors.size() << " of " << count << " errors came";
    // The min keeps the copy inside the list after a timeout: with 1 error of 2 it returns that
    // one, and the caller's comparison fails instead of reading past the end.
    return std::vector<std::pair<int, int>>(m_errors.begin(),
                                            m_errors.begin() + std::min(count, m_errors.size()));
  }
  // A count for this moment only. It does not wait, so a zero means something only once the
  // manager can add nothing more.
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors.size();
  }

 private:
  // Guards m_errors, which the manager thread fills while the test thread reads it.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::pair<int, int>> m_errors;
};

// What an accepted handshake leaves in the recorder: no error code, but the handshake's service
// kind.
const std::pair<int, int> kHandshakeOkay{kCloudErrorNone, kCloudServiceHandshake};

// Runs a real manager thread against a peer on this machine. A test adjusts m_params and scripts
// the peer, calls Start, then asks for a handshake, and stops the manager before it reads the
// results.
class CloudManagerTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // This name is sent as the clientName header, which the accepted handshake test reads back.
    QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
    // The handshake request is static and belongs to no single manager, so one left by an earlier
    // test would make this test's manager send a handshake unasked. TearDown clears it again for
    // the next test.
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
    m_params.m_serverHost = "127.0.0.1";
    // The port is known only once the peer exists, so it is read from it here.
    m_params.m_serverPort = std::to_string(m_peer.Port());
    m_params.m_useHTTPS = true;
    // The peer's certificate comes from its own authority, so the client has to be told to accept
    // that one. The unrelated authority in the failure test shows that the check is made.
    m_params.m_caCertificatePath = QVPath(m_peer.CAPath().c_str());
    // Also the first wait after a refused handshake, which the retry test sees doubled from 20 ms.
    m_params.m_jobRequestQueueSleepTimeMS = 20;
  }
  void TearDown() override { QVTNCloudManagerService::ResetHandshakeRequestForTesting(); }

  // Hands the parameters over, initialises and starts the manager.
  void Start() {
    // The parameters go in before Initialize and the thread starts last, so the service begins
    // with the test's values. Changes to m_params therefore belong before this call.
    m_manager.SetCloudParams(m_params);
    m_manager.Initialize();
    m_manager.StartService();
  }
  std::vector<qvtest::CloudTestRequest> Handshakes() const {
    std::vector<qvtest::CloudTestRequest> handshakes;
    for (const auto& request : m_peer.Requests()) {
      // Matches the path without a server prefix. The test that sets m_serverPath to "api" reads
      // the peer's list directly instead.
      if (request.path == "/handshake") handshakes.push_back(request);
    }
    return handshakes;
  }

  qvtest::CloudTestPeer m_peer{TempDir() / "peer"};
  QVTNCloudParams m_params;
  ErrorRecorder m_errors;
  qvtest::FailOnCloudException m_handler;
  // Declared last because it is built from m_errors and m_handler. Members are destroyed in
  // reverse order, so the manager goes first, while the recorder, the handler and the peer still
  // exist.
  QVTNCloudManagerService m_manager{m_errors, m_handler};
};

TEST_F(CloudManagerTest, AcceptedHandshakeIsOneBareGetAndKeepsTheReplysValues) {
  qvtest::LogCapture log;
  // Written without a slash; the request path becomes "/api/handshake".
  m_params.m_serverPath = "api";
  qvtest::CloudTestReply reply;
  reply.body =
      R"({"result":"success","isHandshakeOkay":true,"multipartUploadHostURL":"127.0.0.1:9",)"
      R"("multipartUploadBucketName":"bkt","awsaccessKey":"AK","awssecretKey":"S3CRET-7f1c"})";
  m_peer.Script("GET", "/api/handshake", reply);
  Start();
  // Starting the manager alone makes no handshake good; the request below has to ask for one.
  EXPECT_FALSE(m_manager.GetCloudParams().IsHandShakeOkay());

  QVTNCloudManagerService::RequestHandshake();
  EXPECT_EQ(m_errors.WaitFor(1), (std::vector<std::pair<int, int>>{kHandshakeOkay}));
  m_manager.StopService(true);

  const auto requests = m_peer.Requests();
  // Exactly one request: after an accepted handshake there is no second attempt.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/handshake");
  EXPECT_EQ(requests[0].body, "");
  // A GET without a body sends no length header at all, whereas the status poll's empty POST sends
  // "0".
  EXPECT_EQ(requests[0].Header("Content-Length"), "");
  EXPECT_EQ(requests[0].Header("clientName"), "Reelmaker");
  EXPECT_NE(requests[0].Header("machineGuid"), "");
  EXPECT_NE(requests[0].Header("clientVersion"), "");

  const QVTNCloudParams& params = m_manager.GetCloudParams();
  const QVTNCloudParams::HandshakeTexts texts = params.GetHandshakeTexts();
  EXPECT_EQ(texts.m_multipartUploadHostURL.GetUTF8String(), "127.0.0.1:9");
  EXPECT_EQ(texts.m_multipartUploadBucketName.GetUTF8String(), "bkt");
  EXPECT_EQ(texts.m_awsAccessKey.GetUTF8String(), "AK");
  EXPECT_EQ(texts.m_awsSecretKey.GetUTF8String(), "S3CRET-7f1c");
  EXPECT_TRUE(params.m_isHandshakeDone.load());
  EXPECT_TRUE(params.IsHandShakeOkay());
  EXPECT_TRUE(m_manager.IsDone());
  // Shows that the log was really captured. Without this line, the missing secret below would
  // prove nothing.
  EXPECT_TRUE(log.Contains("QVTNCloudManagerService::Run"));
  // Looks for the start of the secret only, so that a shortened form in the log is caught too.
  EXPECT_FALSE(log.Contains("S3CRET"));
}

// A handshake that fails records its error and is tried again.
struct FailureCase {
  const char* name;
  // The first two kinds get a reply and fail on its content. The other two fail while connecting,
  // so the peer never sees a request from them.
  enum Peer { kRefuses, kAnswersNoJSON, kClosedPort, kUnrelatedCA } peer;
  int code;
};
QV_PRINT_CASE_NAME(FailureCase)
const FailureCase kFailureCases[] = {
    {"refused_result", FailureCase::kRefuses, kCloudErrorResultNotSuccess},
    {"reply_not_json", FailureCase::kAnswersNoJSON, kCloudErrorFailed},
    {"closed_port", FailureCase::kClosedPort, kCloudErrorHTTPFailed},
    {"certificate_of_unrelated_ca", FailureCase::kUnrelatedCA, kCloudErrorHTTPFailed},
};

class CloudHandshakeFailureTest : public CloudManagerTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

// Each row must record its error twice, which shows both the right code and that a failure does
// not end the attempts.
TEST_P(CloudHandshakeFailureTest, RecordsTheErrorAndTriesAgain) {
  const FailureCase& row = GetParam();
  qvtest::CloudTestReply reply;
  reply.body = row.peer == FailureCase::kAnswersNoJSON ? "oops" : R"({"result":"denied"})";
  m_peer.Script("GET", "/handshake", reply);
  if (row.peer == FailureCase::kUnrelatedCA) {
    // The peer's certificate does not lead to this authority, so the TLS connection is refused and
    // counts as an HTTP failure.
    m_params.m_caCertificatePath = QVPath(m_peer.OtherCAPath().c_str());
  }
  if (row.peer == FailureCase::kClosedPort) {
    int closedPort = 0;
    {
      // This second peer exists only to obtain a port number. It is destroyed at the closing
      // brace, so nothing listens on that port when the manager connects.
      qvtest::CloudTestPeer gone(TempDir() / "gone");
      closedPort = gone.Port();
    }
    m_params.m_serverPort = std::to_string(closedPort);
  }
  Start();
  QVTNCloudManagerService::RequestHandshake();

  const std::pair<int, int> error{row.code, kCloudServiceHandshake};
  EXPECT_EQ(m_errors.WaitFor(2), (std::vector<std::pair<int, int>>{error, error}));
  m_manager.StopService(true);
  EXPECT_FALSE(m_manager.GetCloudParams().IsHandShakeOkay());
  EXPECT_FALSE(m_manager.GetCloudParams().m_isHandshakeDone.load());
  // Only these rows reach the peer. At least two requests are asked for rather than exactly two,
  // since a third may go out before the stop.
  if (row.peer == FailureCase::kRefuses || row.peer == FailureCase::kAnswersNoJSON) {
    EXPECT_GE(Handshakes().size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, CloudHandshakeFailureTest, ::testing::ValuesIn(kFailureCases),
                         qvtest::CaseName());

TEST_F(CloudManagerTest, RefusedHandshakesWaitTwiceAsLongEachTimeUpToTheCap) {
  qvtest::CloudTestReply reply;
  reply.body = R"({"result":"denied"})";
  m_peer.Script("GET", "/handshake", reply);
  // Lets the wait double three times from 20 ms before it stays level.
  m_manager.SetHandshakeRetryCapMSForTesting(160);
  Start();
  QVTNCloudManagerService::RequestHandshake();
  // Seven requests give the six gaps that are compared below.
  ASSERT_TRUE(m_peer.WaitForRequests(7));
  m_manager.StopService(true);

  const auto handshakes = Handshakes();
  // 20 is the queue's sleep time from SetUp. It doubles to 40, 80 and 160, and the next value,
  // 320, is held at the cap of 160.
  const long kLeastGapsMS[] = {20, 40, 80, 160, 160, 160};
  for (size_t i = 0; i < 6; ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
        handshakes[i + 1].arrival - handshakes[i].arrival);
    // Only a lower bound is checked, because a busy machine can lengthen a gap but must not
    // shorten it.
    EXPECT_GE(gap.count(), kLeastGapsMS[i]) << "between attempts " << i << " and " << i + 1;
  }
}

TEST_F(CloudManagerTest, PauseAbortsAHandshakeInFlightAndResumeAsksAgain) {
  // The peer takes the request but keeps back its reply, so the manager is caught in the middle of
  // the transfer.
  m_peer.Hold("GET", "/handshake");
  Start();
  QVTNCloudManagerService::RequestHandshake();
  ASSERT_TRUE(m_peer.WaitForRequests(1));

  m_manager.Pause(true);
  EXPECT_TRUE(m_manager.IsPaused());
  // The reply is still held when Pause(true) returns, so the pause cut the transfer short rather
  // than letting it finish.
  EXPECT_EQ(m_peer.Holding(), 1u) << "the pause waited for the held reply";
  EXPECT_EQ(m_errors.Count(), 0u) << "an aborted handshake records nothing";

  // Released before Resume, so that the repeated handshake gets its answer. Nothing is scripted,
  // and the peer's standard reply is an accepted one.
  m_peer.Release();
  m_manager.Resume();
  ASSERT_TRUE(m_peer.WaitForRequests(2));
  // The first recorded outcome is the success, so the aborted attempt left none even after the
  // resume.
  EXPECT_EQ(m_errors.WaitFor(1), (std::vector<std::pair<int, int>>{kHandshakeOkay}));
  EXPECT_FALSE(m_manager.IsPaused());
  EXPECT_EQ(Handshakes().size(), 2u);
}

TEST_F(CloudManagerTest, NonWaitingStopAndSecondInitializeAreInternalErrors) {
  qvtest::LogCapture log;
  Start();
  // Stopping without waiting is refused and leaves the manager running, which is why a proper stop
  // still follows below.
  QV_EXPECT_KEY(m_manager.StopService(false), "kQVErrorInternal");
  // The second call finds the state of the first still in place; the log line checked next comes
  // from that.
  QV_EXPECT_KEY(m_manager.Initialize(), "kQVErrorInternal");
  EXPECT_TRUE(log.Contains("m_pCurl not freed."));
  m_manager.StopService(true);
  EXPECT_TRUE(m_manager.IsDone());
  // No handshake was asked for, so a started manager on its own sends nothing.
  EXPECT_TRUE(m_peer.Requests().empty());
}

}  // namespace

namespace {

// What the handshake reader takes from a reply.
struct ReplyCase {
  const char* name;
  // A std::string, since the last row has a zero byte inside. Its length of 27 is 19 characters of
  // JSON, the zero byte and the 7 letters of "garbage"; a plain C string would lose the end.
  std::string reply;
  const char* result;
  // Only a JSON true counts: the row with the number 1 expects false.
  bool okay;
  // True unless the reply says otherwise, so only the "flat" row, which sends false, expects
  // false.
  bool serviceEnabled;
  const char* host;
  const char* secret;
};
QV_PRINT_CASE_NAME(ReplyCase)
const ReplyCase kReplyCases[] = {
    {"flat", R"({"result":"success","isHandshakeOkay":true,"isServiceEnabled":false,)"
             R"("multipartUploadHostURL":"h","awssecretKey":"s"})",
     "success", true, false, "h", "s"},
    {"absent_keys_keep_defaults", R"({"result":"success"})", "success", false, true, "", ""},
    {"nested_one_object_deeper", R"({"result":"success","inner":{"isHandshakeOkay":true,)"
                                 R"("multipartUploadHostURL":"h"}})",
     "success", true, true, "h", ""},
    // "z" is visited after the top-level "multipartUploadHostURL"; arrays are passed over.
    {"last_visited_wins_arrays_skipped",
     R"({"multipartUploadHostURL":"first","z":{"multipartUploadHostURL":"last"},)"
     R"("list":[{"result":"success"}],"isHandshakeOkay":1})",
     "", false, true, "last", ""},
    {"ends_at_first_zero_byte", std::string("{\"result\":\"denied\"}\0garbage", 27), "denied",
     false, true, "", ""},
};

class HandshakeReplyTest : public qvtest::TestHome,
                           public ::testing::WithParamInterface<ReplyCase> {};

// Objects are searched at depth, arrays are not: in "last_visited_wins_arrays_skipped" the nested
// host replaces "first", while the "success" inside the list leaves the result empty.
TEST_P(HandshakeReplyTest, ReadsTheKnownMembers) {
  const ReplyCase& row = GetParam();
  QVTNCloudHandshakeResultJSONParser parser;
  parser.Parse(row.reply);
  EXPECT_EQ(parser.GetResult().GetUTF8String(), row.result);
  EXPECT_EQ(parser.IsHandshakeOkay(), row.okay);
  EXPECT_EQ(parser.GetParams().m_isServiceEnabled.load(), row.serviceEnabled);
  // No row sends a value for this, so its default of true has to survive every parse.
  EXPECT_TRUE(parser.GetParams().m_isMultipartUpload.load());
  const QVTNCloudParams::HandshakeTexts texts = parser.GetParams().GetHandshakeTexts();
  EXPECT_EQ(texts.m_multipartUploadHostURL.GetUTF8String(), row.host);
  EXPECT_EQ(texts.m_awsSecretKey.GetUTF8String(), row.secret);
}

INSTANTIATE_TEST_SUITE_P(Replies, HandshakeReplyTest, ::testing::ValuesIn(kReplyCases),
                         qvtest::CaseName());

TEST(HandshakeReplyTextTest, TextThatIsNoJSONIsAnInternalError) {
  QVTNCloudHandshakeResultJSONParser parser;
  QV_EXPECT_KEY(parser.Parse("oops"), "kQVErrorInternal");
}

}  // namespace
