// Moving a project to the cloud against a local stand-in of the cloud service and its S3
// over TLS: ranged PUTs, S3 multipart uploads with version-2 signatures, and the upload,
// publish and speech-to-text jobs with the error records they leave.
#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartFileUploader.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/answers/QVTNCloudPublishResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudPublishService.h"
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudSTTService.h"
#include "tenareccore/cloud/jobs/QVTNCloudUploadService.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVTNCloudUploadFixture.h"

#include "CloudTestPeer.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "S3rverProcess.h"
#include "SilentPeer.h"
#include "TestHome.h"

#include "QVFileUtil.h"
#include "QVStringDictionary.h"
#include "QVSystemUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ErrorRow = qvtest::CloudErrorRow;
using ErrorRecorder = qvtest::CloudUploadEvents;
constexpr auto WriteFile = qvtest::WriteCloudTestFile;
constexpr auto Pattern = qvtest::CloudTestPattern;

// The manager is set up but its service is not started here. Tests build uploaders and job
// services themselves and run them with the manager's parameters and model. m_peer records what
// arrives, and m_errors collects the error records that the jobs leave through the manager.
class CloudUploadTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // The handshake request is reset through a static call, so its state belongs to no one manager
    // and could reach the next test; TearDown resets it again. S3 is enabled on the peer before
    // CloudTestParams reads the peer, and the parameters are in place before Initialize runs.
    QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
    m_peer.EnableS3(m_s3);
    m_manager.SetCloudParams(qvtest::CloudTestParams(m_peer));
    m_manager.Initialize();
    m_project = TempDir() / "project";
    fs::create_directories(m_project);
  }
  void TearDown() override { QVTNCloudManagerService::ResetHandshakeRequestForTesting(); }

  const QVTNCloudParams& Params() { return m_manager.GetCloudParams(); }
  // Changes the manager's own parameters in place, where a copy taken from Params() would leave
  // them as they were. RunJob hands Params() to the service it makes, so a test makes its changes
  // before that call.
  QVTNCloudParams& MutableParams() { return const_cast<QVTNCloudParams&>(m_manager.GetCloudParams()); }

  // The default id 7 matches the "7_" prefix of the cached manifests that CloudPublishTest writes,
  // so a request with another id would need files of its own. m_guid is read here, so a test that
  // wants another guid sets it before calling.
  QVTNCloudJobRequest Request(QVTNCloudJobTypeEnum type, uint32_t id = 7) {
    QVTNCloudJobRequest request;
    request.m_projectFolder = QVFile(QVPath(m_project.string()));
    request.m_projectGuid = m_guid;
    request.m_jobType = type;
    request.m_requestId = id;
    return request;
  }
  // Runs a job service once to its end.
  template <class Service>
  std::unique_ptr<Service> RunJob(const QVTNCloudJobRequest& request) {
    // The job runs on the service's own thread, and Join waits for it, so what the test reads
    // afterwards is final. IsDone is checked with EXPECT because gtest's ASSERT macros return
    // nothing and cannot be used in a function that returns a value.
    auto service = std::make_unique<Service>(Params(), m_handler, request, m_manager.GetModelManager());
    service->StartService();
    service->Join();
    EXPECT_TRUE(service->IsDone());
    return service;
  }
  std::vector<qvtest::CloudTestRequest> RequestsTo(const std::string& prefix) const {
    std::vector<qvtest::CloudTestRequest> found;
    for (const auto& request : m_peer.Requests()) {
      // rfind with position 0 can match only at the start, so this is a prefix test. Matches keep
      // the order in which the peer lists them, which tests of the sending order rely on.
      if (request.path.rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
  }
  // The key of a file in the cloud is machine guid, project guid and the path below the project
  // folder, joined by slashes: "mt/a.wmv" becomes "<machine
  // guid>/{0a1b2c3d-0000-4000-8000-00000000abcd}/mt/a.wmv". It follows m_guid as it stands at the
  // call.
  std::string KeyOf(const std::string& relative) const {
    return QVSystemUtils::GetMachineGuid().GetUTF8String() + "/" + m_guid + "/" + relative;
  }

  qvtest::CloudTestS3 m_s3;
  qvtest::CloudTestPeer m_peer{TempDir() / "peer"};
  // The recorder and the handler are declared before the manager that is constructed with them.
  // Members are destroyed in reverse order, so the manager goes first and both outlive it.
  ErrorRecorder m_errors;
  qvtest::FailOnCloudException m_handler;
  QVTNCloudManagerService m_manager{m_errors, m_handler};
  fs::path m_project;
  std::string m_guid = "{0a1b2c3d-0000-4000-8000-00000000abcd}";
  // Handed to the uploads as their stop flag. It is atomic because a test may set it while an
  // upload runs on another thread.
  std::atomic<bool> m_stop{false};
};

// In S3's version-2 scheme the signature is a Base64 HMAC-SHA1 over the exact text, so one changed
// byte gives another value. The header line brings its own newline, and the signed resource
// includes the partNumber and uploadId parameters.
TEST(CloudS3SignatureTest, PartUploadSignedWithAnAmzDateMatchesTheKnownValue) {
  EXPECT_EQ(QVTNCloudUtils::ComputeAWSSignature(
                "PUT", "", "", "", "x-amz-date:Tue, 27 Mar 2007 21:15:45 GMT\n",
                "/bkt/mg/pg/mt/a.wmv?partNumber=1&uploadId=U1", "SK")
                .GetUTF8String(),
            "u9stShCBYtMAenCKc66/ONwnhRI=");
}

TEST(CloudKeyTextTest, KeysAreEscapedPerSegmentAndGuidsChecked) {
  // Slashes stay as separators while the characters inside a segment are escaped: the space
  // becomes %20, # becomes %23 and ? becomes %3F. Left plain, # or ? would end the path of the URL
  // and cut the key short.
  EXPECT_EQ(QVTNCloudUtils::EscapeKeyPath("m/g/my talk #1.txt?x").GetUTF8String(),
            "m/g/my%20talk%20%231.txt%3Fx");
  // A segment that is just "." or ".." has its dots escaped too, since a client that normalises
  // paths would turn m/../g into g and address another key. The dot inside a name such as 1.txt
  // stays plain.
  EXPECT_EQ(QVTNCloudUtils::EscapeKeyPath("m/../g/./a").GetUTF8String(), "m/%2E%2E/g/%2E/a");
  EXPECT_TRUE(QVTNCloudUtils::IsValidProjectGuid("{0a1B-ff}"));
  EXPECT_TRUE(QVTNCloudUtils::IsValidProjectGuid("0a1b-ff"));
  // A guid is hex digits and hyphens, in either case, with or without braces. The refused ones are
  // empty, empty braces, a space, a path, a question mark and the letter g, which is no hex digit.
  // The guid becomes part of request paths such as /publish/<guid>, so these must not get through.
  for (const char* bad : {"", "{}", "0a 1b", "../x", "0a1b?", "g1"}) {
    EXPECT_FALSE(QVTNCloudUtils::IsValidProjectGuid(bad)) << bad;
  }
}

// A publish and a caption run read their replies alike, a zero byte in the text included.
TEST(CloudJobReplyTest, PublishAndCaptionReadersAgree) {
  using namespace std::string_literals;
  // The replies cover nested objects with a repeated jobId of another type, text after a zero
  // byte, a zero byte in front, and one inside a key. The s suffix keeps the full length; a plain
  // C string would end at its first zero.
  for (const std::string& reply :
       {R"({"b":{"jobId":"J2"},"a":[{"result":"success"}],"jobId":7})"s,
        "{\"result\":\"success\",\"jobId\":\"J1\"}\0tail"s, "\0{\"result\":\"x\"}"s,
        "{\"resu\0lt\":\"success\",\"jobId\":\"J1\"}"s}) {
    QVTNCloudPublishResultJSONParser publish;
    QVTNCloudSTTResultJSONParser stt;
    const bool publishRaised = qvtest::RaisesKey([&] { publish.Parse(reply); }, "kQVErrorInternal");
    const bool sttRaised = qvtest::RaisesKey([&] { stt.Parse(reply); }, "kQVErrorInternal");
    // The two readers are compared with each other and not with a fixed answer, so a change to one
    // has to be made in both. The values are compared even when Parse raised, so what a failed
    // parse leaves behind must agree too.
    EXPECT_EQ(publishRaised, sttRaised) << reply;
    EXPECT_EQ(publish.GetResult(), stt.GetResult()) << reply;
    EXPECT_EQ(publish.GetJobId(), stt.GetJobId()) << reply;
  }
}

TEST_F(CloudUploadTest, RangeUploadPoolHoldsAtMost128SlotsAndRefusesBadRanges) {
  qvtest::LogCapture log;
  QVTNCloudParams params = Params();
  // 128 is the largest pool: 129 is refused with the failed condition in the log, and 128 is
  // accepted. Slots count from 0, so 127 is the last one an upload may name, and 128 is refused
  // below.
  params.m_numUploadThreads = 129;
  EXPECT_TRUE(qvtest::RaisesKey([&] { QVHTTPUploadUtils::Initialize(params); }, "kQVErrorInternal"));
  EXPECT_TRUE(log.Contains("inCloudParams.m_numUploadThreads > MAX_UPLOAD_THREADS"));
  params.m_numUploadThreads = 128;
  QVHTTPUploadUtils::Initialize(params);

  WriteFile(m_project / "a.bin", "12345");
  const QVFile file(QVPath((m_project / "a.bin").string()));
  const QVString url(m_peer.URL("/put"));
  QVHTTPUploadUtils upload;
  // Each of the three calls has one bad argument: a missing file, a range that ends at 3 + 3 = 6
  // in a file of 5 bytes, and a slot past the pool. The arguments after the file are the offset
  // and the length, not an end position.
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { upload.UploadFileRangeToURL(QVFile("/no/such/file"), 0, 1, url, params, 127, {}, m_stop); },
      "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { upload.UploadFileRangeToURL(file, 3, 3, url, params, 127, {}, m_stop); },
      "kQVErrorInternal"));
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { upload.UploadFileRangeToURL(file, 0, 1, url, params, 128, {}, m_stop); },
      "kQVErrorInternal"));
  // With the stop flag already set, a valid range returns without raising and without sending. The
  // empty request list also shows that the three refused calls above reached no server.
  m_stop = true;
  upload.UploadFileRangeToURL(file, 0, 5, url, params, 127, {}, m_stop);
  EXPECT_TRUE(m_peer.Requests().empty());

  m_stop = false;
  // Offset 1 and length 3 of "12345" are the bytes "234". The flag has to be cleared first, or
  // this call would return without sending as the one before it did.
  upload.UploadFileRangeToURL(file, 1, 3, url, params, 127, {}, m_stop);
  ASSERT_EQ(m_peer.Requests().size(), 1u);
  EXPECT_EQ(m_peer.Requests()[0].body, "234");
  EXPECT_EQ(upload.GetResponseBody().GetUTF8String(), "{\"result\":\"success\"}");
  // The value keeps the carriage return from the CRLF that ends the header line, so a comparison
  // has to include it.
  EXPECT_EQ(upload.GetResponseHeader("Content-Type").GetUTF8String(), "application/json\r");
}

// A range is sent to a server that reads it and never answers: the response time-out (1 s
// here) ends the request with an error, where nothing else would.
TEST_F(CloudUploadTest, RangeUploadToASilentServerFailsAtTheResponseTimeOut) {
  qvtest::LogCapture log;
  qvtest::SilentPeer silent;
  QVTNCloudParams params = Params();
  params.m_responseTimeoutMS = 1000;
  params.m_numUploadThreads = 1;
  QVHTTPUploadUtils::Initialize(params);
  WriteFile(m_project / "a.bin", Pattern(300000));
  const QVFile file(QVPath((m_project / "a.bin").string()));
  QVHTTPUploadUtils upload;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] {
        upload.UploadFileRangeToURL(file, 0, 300000, QVString(silent.URL("/put")), params, 0, {},
                                    m_stop);
      },
      "kQVErrorInternal"));
  // One accepted connection means that the timed-out range was not tried again on a new one.
  EXPECT_EQ(silent.Accepted(), 1u);
  // A failure guard against a hang, not a timing: the time-out is a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // These are libcurl's own words for an expired time limit, so the test tells a time-out from
  // some other failure that would raise the same key.
  EXPECT_TRUE(log.Contains("Timeout was reached")) << log.Text().substr(0, 2000);
}

// A server that takes the range, answers 200 and then sends a byte every tenth of a second is
// never silent: once the range is sent, its answer has the response time-out (a second here)
// to end, and the upload fails in words.
TEST_F(CloudUploadTest, RangeUploadToATricklingServerFailsAtItsDeadline) {
  auto trickle = std::make_unique<qvtest::SilentPeer>(qvtest::SilentPeer::Mode::kTrickle);
  QVTNCloudParams params = Params();
  params.m_responseTimeoutMS = 1000;
  params.m_numUploadThreads = 1;
  QVHTTPUploadUtils::Initialize(params);
  WriteFile(m_project / "a.bin", Pattern(1000));
  const QVFile file(QVPath((m_project / "a.bin").string()));
  // The URL is taken before the run because RunBoundedAgainst is given the peer's owning pointer
  // and may leave it empty, as the check at the end allows for. The code that runs inside uses
  // just this copy.
  const QVString url(trickle->URL("/put"));
  const std::string text = qvtest::RunBoundedAgainst(trickle, [&] {
    QVHTTPUploadUtils upload;
    // The exception is turned into "reason: detail" so that the whole message can be compared. In
    // that text the 1000 ms time-out reads as "1 s", and the file appears by its name without its
    // folder.
    try {
      upload.UploadFileRangeToURL(file, 0, 1000, url, params, 0, {}, m_stop);
    } catch (const QVTNException& e) {
      return e.GetReason().GetUTF8String() + ": " + e.GetDetail().GetUTF8String();
    }
    return std::string("(uploaded)");
  });
  EXPECT_EQ(text,
            "kQVErrorInternal: The server did not finish its answer to the upload of a.bin "
            "within 1 s after it was sent: it is not answering, or too slowly.");
  if (trickle) {
    EXPECT_EQ(trickle->Accepted(), 1u);
  }
}

// Ranges sent together to a stand-in of a slow line, which takes `bytesPerSecond` of them in
// all: each range, `rangeBytes` long, ends as `outcome` ("success", or the failure's words).
struct SlowLineCase {
  const char* name;
  uint32_t responseTimeoutMS;
  int ranges;
  uint64_t rangeBytes;
  size_t bytesPerSecond;
  const char* outcome;
};
QV_PRINT_CASE_NAME(SlowLineCase)

const SlowLineCase kSlowLineCases[] = {
    // Four parts share 16 KiB/s: each moves at about 4 KiB/s for ten seconds or more, longer
    // than the response time-out and the range at 16 KiB/s (7 s), far slower than one part
    // alone would go; they keep moving, so every one arrives.
    {"parts_sharing_a_slow_line_all_arrive", 4000, 4, 48 * 1024, 16 * 1024, "success"},
    // A response time-out of 0 is none: a range far slower than 16 KiB/s still arrives.
    {"no_response_time_out_sets_no_limit", 0, 1, 40 * 1024, 8 * 1024, "success"},
    // A server that takes sixteen bytes a second, below any line's floor, ends the upload in
    // words a response time-out after it stops taking enough.
    {"a_server_taking_a_trickle_ends_it_in_words", 1000, 1, 4 << 20, 16,
     "kQVErrorInternal: Less than 64 bytes of the upload of a.bin went out in 1 s: the line or "
     "the server is too slow."},
};

class CloudSlowLineTest : public CloudUploadTest,
                          public ::testing::WithParamInterface<SlowLineCase> {};

// The times follow from the rows. Four ranges of 48 KiB are 192 KiB, which takes 12 s at 16 KiB/s,
// three times the 4 s time-out. One range of 40 KiB at 8 KiB/s takes 5 s. Four MiB at 16 bytes a
// second would take 262144 s, so that row can end in time just by the rule of 64 bytes per
// time-out.
TEST_P(CloudSlowLineTest, RangesThatMoveArriveAndATrickleEnds) {
  const SlowLineCase& row = GetParam();
  auto line = std::make_unique<qvtest::SilentPeer>(qvtest::SilentPeer::Mode::kThrottled,
                                                   row.bytesPerSecond);
  QVTNCloudParams params = Params();
  params.m_responseTimeoutMS = row.responseTimeoutMS;
  // One slot for each range, since range i uploads in slot i. The file is exactly as long as the
  // ranges together: with four of 49152 bytes, range 2 starts at 98304.
  params.m_numUploadThreads = static_cast<uint32_t>(row.ranges);
  QVHTTPUploadUtils::Initialize(params);
  WriteFile(m_project / "a.bin", Pattern(row.ranges * row.rangeBytes));
  const QVFile file(QVPath((m_project / "a.bin").string()));
  const QVString url(line->URL("/put"));
  const std::string outcomes = qvtest::RunBoundedAgainst(
      line,
      [&] {
        std::vector<std::future<std::string>> sends;
        for (int i = 0; i < row.ranges; ++i) {
          // std::launch::async starts a thread for each range; deferred tasks would run one after
          // another at get() and never share the line. i is captured by value because the loop
          // goes on changing it. Each task has its own QVHTTPUploadUtils, which holds the response
          // of its upload.
          sends.push_back(std::async(std::launch::async, [&, i] {
            QVHTTPUploadUtils upload;
            try {
              upload.UploadFileRangeToURL(file, i * row.rangeBytes, row.rangeBytes, url, params,
                                          i, {}, m_stop);
            } catch (const QVTNException& e) {
              // Caught inside the task, a failure becomes the outcome of that one range. Left to
              // the future, it would be thrown again at get() and hide the outcomes of the ranges
              // after it.
              return e.GetReason().GetUTF8String() + ": " + e.GetDetail().GetUTF8String();
            }
            return upload.GetResponseBody().GetUTF8String() == "{\"result\":\"success\"}"
                       ? std::string("success")
                       : "answered " + upload.GetResponseBody().GetUTF8String();
          }));
        }
        std::string all;
        // Outcomes are gathered in the order the ranges were started, whichever ends first, so the
        // text compared does not depend on timing.
        for (auto& send : sends) all += send.get() + "\n";
        return all;
      },
      std::chrono::seconds(120));
  std::string expected;
  for (int i = 0; i < row.ranges; ++i) expected += std::string(row.outcome) + "\n";
  EXPECT_EQ(outcomes, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CloudSlowLineTest, ::testing::ValuesIn(kSlowLineCases),
                         qvtest::CaseName());

// A reply far past any JSON or XML answer fails the request instead of being kept.
TEST_F(CloudUploadTest, OversizedReplyFailsRangeUploadAndMultipartInitiation) {
  qvtest::LogCapture log;
  // With the limit of 8388608 bytes that the log names below, this reply is 12582912 bytes, well
  // past it.
  const std::string huge(QVTNCloudResponseSink::kMaxBytes + (4u << 20), 'x');
  // The oversized reply goes to the range PUT and to the request that opens a multipart upload.
  // Returning nullopt leaves other requests to the peer's usual answers.
  m_peer.Respond([&](const qvtest::CloudTestRequest& request) -> std::optional<qvtest::CloudTestReply> {
    if (request.path == "/put" || request.target.find("?uploads") != std::string::npos) {
      return qvtest::CloudTestReply{200, huge, {}};
    }
    return std::nullopt;
  });
  QVTNCloudParams params = Params();
  params.m_numUploadThreads = 1;
  QVHTTPUploadUtils::Initialize(params);
  WriteFile(m_project / "a.wmv", Pattern((1 << 20) + 1));
  const QVFile file(QVPath((m_project / "a.wmv").string()));
  QVHTTPUploadUtils upload;
  EXPECT_TRUE(qvtest::RaisesKey(
      [&] { upload.UploadFileRangeToURL(file, 0, 5, QVString(m_peer.URL("/put")), params, 0, {}, m_stop); },
      "kQVErrorInternal"));
  // A refused reply leaves no body at all, not even the part that came before the limit.
  EXPECT_TRUE(upload.GetResponseBody().IsEmpty());

  QVTNCloudAWSMultipartFileUploader uploader(m_handler, params, m_stop, file, "k/a.wmv");
  // The multipart uploader reports this failure by returning false, while the range upload above
  // raises. Callers of the two have to check in different ways.
  EXPECT_FALSE(uploader.UploadFile());
  EXPECT_TRUE(log.Contains("reply refused, it is larger than 8388608 bytes"));
  EXPECT_TRUE(log.Contains("the reply is too large"));
  // The responder refers to huge, a local of this test, while the peer is a member of the fixture
  // and lives longer. Taking the responder away here keeps it from being called after huge is
  // gone.
  m_peer.Respond(nullptr);
}

TEST_F(CloudUploadTest, MultipartUploadSendsSignedPartsAndTheObjectEqualsTheFile) {
  // Two MiB and 5 bytes make three parts of 1 MiB, 1 MiB and 5 bytes. With the request that opens
  // the upload and the one that completes it, that gives the five requests counted below.
  const std::string bytes = Pattern((2 << 20) + 5);
  WriteFile(m_project / "mt" / "a b.wmv", bytes);
  const QVFile file(QVPath((m_project / "mt" / "a b.wmv").string()));
  QVTNCloudAWSMultipartFileUploader uploader(m_handler, Params(), m_stop, file, "m/g/mt/a b.wmv");
  EXPECT_TRUE(uploader.UploadFile());
  EXPECT_EQ(m_peer.S3Object("m/g/mt/a b.wmv"), bytes);

  std::vector<std::string> lines;
  for (const auto& request : m_peer.Requests()) {
    lines.push_back(request.method + " " + request.target);
    // S3 needs a Content-Length for a part, so chunked encoding must not appear. The time goes in
    // x-amz-date, which the signature covers, and Date is left out so that there are not two times
    // to disagree.
    EXPECT_EQ(request.Header("Transfer-Encoding"), "") << request.target;
    EXPECT_NE(request.Header("x-amz-date"), "");
    EXPECT_EQ(request.Header("Date"), "");
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "POST /bkt/m/g/mt/a%20b.wmv?uploads");
  EXPECT_EQ(lines[4], "POST /bkt/m/g/mt/a%20b.wmv?uploadId=U1");
  const auto requests = m_peer.Requests();
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
  // S3 takes an object's metadata when the multipart upload is opened, so the file's modification
  // time has to be sent with this request and not with the parts or the completion.
  EXPECT_EQ(requests[0].Header("x-amz-meta-file-mod-date"),
            std::to_string(QVFileUtil::GetFileModificationDate(file.GetPath()).GetTime()));
  // S3 wants the parts listed by rising part number, whatever order they finished in, each with
  // the ETag it answered for that part.
  EXPECT_EQ(requests[4].body,
            "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>e1</ETag></Part>"
            "<Part><PartNumber>2</PartNumber><ETag>e2</ETag></Part><Part><PartNumber>3"
            "</PartNumber><ETag>e3</ETag></Part></CompleteMultipartUpload>");
}

struct S3FaultCase {
  const char* name;
  void (*script)(qvtest::CloudTestS3&);
  bool expectResult;
  bool expectDelete;
  size_t expectInitiates;
};

// Opening the upload is tried ten times at most: nine empty ids still succeed on the tenth try,
// and ten end it. Part failures are counted over the whole upload: part 2 may fail nine times, but
// five failures of part 1 and five of part 2 make ten and end it. Each row that ends false expects
// one DELETE, and each that ends true expects none.
const S3FaultCase kS3FaultCases[] = {
    {"another_key_echoed", [](qvtest::CloudTestS3& s3) { s3.echoKey = "other"; }, false, true, 1},
    {"ten_empty_upload_ids", [](qvtest::CloudTestS3& s3) { s3.emptyUploadIds = 10; }, false, true, 10},
    {"nine_empty_upload_ids_then_one", [](qvtest::CloudTestS3& s3) { s3.emptyUploadIds = 9; }, true,
     false, 10},
    {"part_failing_nine_times", [](qvtest::CloudTestS3& s3) { s3.partFailures[2] = 9; }, true, false, 1},
    {"parts_failing_ten_times", [](qvtest::CloudTestS3& s3) {
       s3.partFailures[1] = 5;
       s3.partFailures[2] = 5;
     }, false, true, 1},
};

class CloudS3FaultTest : public CloudUploadTest, public ::testing::WithParamInterface<S3FaultCase> {};

TEST_P(CloudS3FaultTest, EndsInCompletionOrInAbortAndFalse) {
  GetParam().script(m_s3);
  // The fixture's SetUp has already enabled S3 with the default settings, so it is enabled again
  // once the script has changed them.
  m_peer.EnableS3(m_s3);
  // One byte over 1 MiB gives two parts, which the rows that make parts 1 and 2 fail depend on.
  WriteFile(m_project / "a.wmv", Pattern((1 << 20) + 1));
  QVTNCloudAWSMultipartFileUploader uploader(m_handler, Params(), m_stop,
                                             QVFile(QVPath((m_project / "a.wmv").string())), "k/a.wmv");
  EXPECT_EQ(uploader.UploadFile(), GetParam().expectResult);
  size_t initiates = 0;
  size_t deletes = 0;
  for (const auto& request : m_peer.Requests()) {
    // The comparison adds 0 or 1. "?uploads" matches just the opening request: a completion has
    // "?uploadId=" and a part has "?partNumber=".
    initiates += request.target.find("?uploads") != std::string::npos;
    deletes += request.method == "DELETE";
  }
  EXPECT_EQ(initiates, GetParam().expectInitiates);
  EXPECT_EQ(deletes, GetParam().expectDelete ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(S3Faults, CloudS3FaultTest, ::testing::ValuesIn(kS3FaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudUploadTest, WrongSecretRaisesCredentialsErrorAfterAnAbortRequest) {
  // The secret changes on the server's side while the uploader keeps its own, so the signatures no
  // longer match. Unlike the faults above, this one raises instead of returning false, and the
  // abort has been sent by then.
  m_s3.secretKey = "other";
  m_peer.EnableS3(m_s3);
  WriteFile(m_project / "a.wmv", Pattern(10));
  QVTNCloudAWSMultipartFileUploader uploader(m_handler, Params(), m_stop,
                                             QVFile(QVPath((m_project / "a.wmv").string())), "k/a.wmv");
  EXPECT_TRUE(qvtest::RaisesKey([&] { uploader.UploadFile(); }, "kAWSCredentialsInvalidError"));
  const auto requests = m_peer.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "DELETE");
}

// Against s3rver, a real S3 stand-in: the signature form the uploader sends is the one it
// checks, and a wrong secret is refused as S3 refuses it.
struct S3rverCase {
  // In the first row the same text serves as key id and as secret. The second row changes just the
  // secret, so the key id is still known to the server and it is the signature that fails.
  const char* name;
  const char* secret;
  bool expectStored;
};

const S3rverCase kS3rverCases[] = {
    {"its_key_pair_stores_the_file", qvtest::S3rverProcess::kKeyPair, true},
    {"wrong_secret_raises_the_credentials_error", "other", false},
};

class CloudS3rverTest : public CloudUploadTest, public ::testing::WithParamInterface<S3rverCase> {};

TEST_P(CloudS3rverTest, MultipartUploadInOneMiBParts) {
  // The server uses the peer's certificate and key for TLS. A port of 0 means that it did not
  // start, and the test stops there with the server's output, as nothing below could work.
  qvtest::S3rverProcess s3(TempDir(), m_peer.CertPath(), m_peer.KeyPath());
  ASSERT_GT(s3.Port(), 0) << s3.Output();
  // Replaces the texts the fixture took from the peer, in a fixed order: host and port, bucket,
  // key id, secret. This has to come before the uploader is made from Params().
  MutableParams().SetHandshakeTexts({QVString("127.0.0.1:" + std::to_string(s3.Port())), "bkt",
                                     qvtest::S3rverProcess::kKeyPair, GetParam().secret});
  const std::string bytes = Pattern((2 << 20) + 5);
  WriteFile(m_project / "mt" / "a b.wmv", bytes);
  QVTNCloudAWSMultipartFileUploader uploader(m_handler, Params(), m_stop,
                                             QVFile(QVPath((m_project / "mt" / "a b.wmv").string())),
                                             "m/g/mt/a b.wmv");
  if (GetParam().expectStored) {
    EXPECT_TRUE(uploader.UploadFile()) << s3.Output();
    // Comparing inside EXPECT_TRUE prints the server's output on a mismatch, not two megabytes of
    // file content.
    EXPECT_TRUE(s3.Object("m/g/mt/a b.wmv") == bytes) << s3.Output();
  } else {
    EXPECT_TRUE(qvtest::RaisesKey([&] { uploader.UploadFile(); }, "kAWSCredentialsInvalidError"));
    EXPECT_EQ(s3.Object("m/g/mt/a b.wmv"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(S3rver, CloudS3rverTest, ::testing::ValuesIn(kS3rverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudUploadTest, StopWhilePartsRunSendsNoCompletionAndNoAbort) {
  WriteFile(m_project / "a.wmv", Pattern((1 << 20) + 1));
  // Holding the replies to both parts keeps the upload unfinished until the test lets go, so the
  // stop is certain to come while parts are running.
  m_peer.Hold("PUT", "/bkt/k/a.wmv");
  // Starts as true so that the false expected below can come just from UploadFile. The test reads
  // it after join, when the other thread can no longer write to it.
  bool result = true;
  std::thread job([&] {
    QVTNCloudAWSMultipartFileUploader uploader(m_handler, Params(), m_stop,
                                               QVFile(QVPath((m_project / "a.wmv").string())), "k/a.wmv");
    result = uploader.UploadFile();
  });
  ASSERT_TRUE(m_peer.WaitForRequests(3));  // the initiate and both parts
  m_stop = true;
  // The join comes before the release, so the uploader has to end while its replies are still held
  // back. If it were released first, the parts could finish normally and the stop would go
  // untested.
  job.join();
  m_peer.Release();
  EXPECT_FALSE(result);
  for (const auto& request : m_peer.Requests()) {
    EXPECT_NE(request.method, "DELETE");
    // "?uploadId=" directly after the path marks the completion. The parts carry uploadId as a
    // later parameter, so they do not match.
    EXPECT_EQ(request.target.find("?uploadId="), std::string::npos) << request.target;
  }
}

TEST_F(CloudUploadTest, UploadJobTestsFirstAndSendsWhatTheServiceLacks) {
  WriteFile(m_project / "mt" / "a.wmv", "wmv");
  WriteFile(m_project / "notes.txt", "n");
  WriteFile(m_project / "my talk #1.txt", "talk");
  WriteFile(m_project / "tnmanifest.xml", "<x/>");
  WriteFile(m_project / "index.db", "db");
  WriteFile(m_project / "big.bin", Pattern((1 << 20) + 1));
  WriteFile(TempDir() / "outside.txt", "secret");
  // Both links point outside the project, one to a file and one to a folder. Neither may be
  // followed, or files from elsewhere on the machine would go to the cloud. The word "secret"
  // stands in just those outside files, so it is searched for in every request body below.
  fs::create_symlink(TempDir() / "outside.txt", m_project / "link.txt");
  WriteFile(TempDir() / "elsewhere" / "inner.txt", "secret");
  fs::create_directory_symlink(TempDir() / "elsewhere", m_project / "shared");
  qvtest::CloudTestReply test;
  // The answer says that notes.txt is already stored and mt/a.wmv is not, and says nothing about
  // "my talk #1.txt". A file without an answer counts as lacking, so both of the last two are sent
  // and notes.txt is not.
  test.body = R"({"result":"success","files":[{"key":")" + KeyOf("notes.txt") +
              R"(","value":true},{"key":")" + KeyOf("mt/a.wmv") + R"(","value":false}]})";
  m_peer.Script("POST", "/projectupload/projectuploadtest", test);

  auto service = RunJob<QVTNCloudUploadService>(Request(kCloudJobTypeUpload));
  EXPECT_TRUE(service->IsSuccess());
  EXPECT_TRUE(service->IsAudioUploaded());
  // An upload gets no job id from the cloud service; its id is the project guid.
  EXPECT_EQ(service->GetJobId().GetUTF8String(), m_guid);

  const auto tests = RequestsTo("/projectupload/projectuploadtest");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].Header("Transfer-Encoding"), "");
  EXPECT_EQ(tests[0].Header("Content-Type"), "text/plain");
  const QVTime mtime = QVFileUtil::GetFileModificationDate(QVPath((m_project / "notes.txt").string()));
  // The body has one line for each file: key, size in bytes and modification time, separated by
  // tabs. For notes.txt the size is 1. The time lets the service tell a changed file from one it
  // already has.
  EXPECT_NE(tests[0].body.find(KeyOf("notes.txt") + "\t1\t" + std::to_string(mtime.GetTime()) + "\n"),
            std::string::npos) << tests[0].body;
  EXPECT_EQ(tests[0].body.find("tnmanifest"), std::string::npos);
  EXPECT_EQ(tests[0].body.find("index.db"), std::string::npos);
  EXPECT_EQ(tests[0].body.find("link.txt"), std::string::npos);
  EXPECT_EQ(tests[0].body.find("inner.txt"), std::string::npos);

  std::vector<std::string> sent;
  for (const auto& put : RequestsTo("/projectupload/upload/")) {
    sent.push_back(put.Header("key"));
    // The peer gives path with its escapes decoded, so it equals the plain key even for the name
    // with spaces and a #. The target of a request, compared in the multipart test, keeps them.
    EXPECT_EQ(put.path, "/projectupload/upload/" + put.Header("key"));
    EXPECT_EQ(put.Header("fileSize"), std::to_string(put.body.size()));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{KeyOf("mt/a.wmv"), KeyOf("my talk #1.txt")}));
  // big.bin is one byte over 1 MiB and goes through S3, while the 3-byte .wmv goes by an ordinary
  // PUT, so it is not the extension that decides here.
  EXPECT_EQ(m_peer.S3Object(KeyOf("big.bin")), Pattern((1 << 20) + 1));
  for (const auto& request : m_peer.Requests()) EXPECT_EQ(request.body.find("secret"), std::string::npos);
  EXPECT_EQ(m_errors.Codes(), (std::vector<int>{kCloudErrorNone, kCloudErrorNone, kCloudErrorNone}));
}

TEST_F(CloudUploadTest, UploadJobWithAudioSendsCaptionsAndAudioOnly) {
  // With .wav files in the project the upload carries just what captions need: mt/x.wmv is left
  // out. The texts go first, Script.txt before ClosedCaption.txt, and then the audio by name.
  for (const char* name : {"ClosedCaption.txt", "Script.txt", "a.wav", "b.wav", "mt/x.wmv"}) {
    WriteFile(m_project / name, name);
  }
  auto service = RunJob<QVTNCloudUploadService>(Request(kCloudJobTypeUpload));
  EXPECT_TRUE(service->IsAudioUploaded());
  std::vector<std::string> sent;
  for (const auto& put : RequestsTo("/projectupload/upload/")) sent.push_back(put.Header("key"));
  EXPECT_EQ(sent, (std::vector<std::string>{KeyOf("Script.txt"), KeyOf("ClosedCaption.txt"),
                                            KeyOf("a.wav"), KeyOf("b.wav")}));
}

struct JobRefusalCase {
  const char* name;
  bool handshake;
  const char* guid;
  ErrorRow expect;
};

// The two records differ in what they name. Without a handshake there is no job type, just the
// handshake service, which tells the application to shake hands. A bad guid fails the upload job
// itself and names no service.
const JobRefusalCase kJobRefusalCases[] = {
    {"no_handshake", false, "{0a1b}", {kCloudJobTypeNone, kCloudJobTypeNone, kCloudErrorHandshakeNeeded,
                                       kCloudServiceHandshake}},
    {"guid_with_a_path", true, "0a1b/../../handshake", {kCloudJobTypeUpload, kCloudJobTypeNone,
                                                        kCloudErrorFailed, kCloudServiceNone}},
};

class CloudJobRefusalTest : public CloudUploadTest,
                            public ::testing::WithParamInterface<JobRefusalCase> {};

TEST_P(CloudJobRefusalTest, SendsNothingAndLeavesOneErrorRecord) {
  WriteFile(m_project / "a.txt", "a");
  // The guid and the handshake flag are both set before RunJob, because Request copies m_guid and
  // the service is given the parameters when it is made.
  if (!GetParam().handshake) MutableParams().SetIsHandShakeOkay(false);
  m_guid = GetParam().guid;
  auto service = RunJob<QVTNCloudUploadService>(Request(kCloudJobTypeUpload));
  EXPECT_FALSE(service->IsSuccess());
  EXPECT_TRUE(m_peer.Requests().empty());
  // The whole list is compared, so a second record for the same refusal would fail the test too.
  EXPECT_EQ(m_errors.Errors(), std::vector<ErrorRow>{GetParam().expect});
}

INSTANTIATE_TEST_SUITE_P(UploadRefusals, CloudJobRefusalTest, ::testing::ValuesIn(kJobRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CloudPublishTest : public CloudUploadTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it sets m_project. The cached copies are named by request
    // id and file name, and 7 is the id that Request gives by default; a publish sends these
    // copies.
    CloudUploadTest::SetUp();
    for (const char* name : {"7_tnmanifest.xml", "7_presenter_video.xml", "7_presentation_video.xml"}) {
      WriteFile(m_project / "job_requests" / name, name);
    }
  }
  QVTNCloudJobRequest PublishRequest() {
    QVTNCloudJobRequest request = Request(kCloudJobTypePublish);
    request.m_publishData.m_videoTitle = "T";
    request.m_publishData.m_emailAddress = "e@x";
    request.m_publishData.m_isVideoPrivate = true;
    return request;
  }
  std::string PublishPath() const { return "/publish/" + m_guid; }
};

TEST_F(CloudPublishTest, UploadsTheCachedManifestsThenAsksToPublish) {
  qvtest::LogCapture log;
  qvtest::CloudTestReply reply;
  reply.body = R"({"result":"success","jobId":"J1"})";
  m_peer.Script("POST", PublishPath(), reply);
  QVTNCloudJobRequest request = PublishRequest();
  // The title is sent as a header, where a line break would start a new header. The carriage
  // return and the line feed each become a space, which gives the two spaces expected below and no
  // X-Injected header.
  request.m_publishData.m_videoTitle = "T\r\nX-Injected: 1";
  // This secret has to reach the service in its header and still not show in the log; both are
  // checked at the end.
  request.m_publishData.m_dropboxSecret = "dbx-s3cret";
  auto service = RunJob<QVTNCloudPublishService>(request);
  EXPECT_TRUE(service->IsSuccess());
  EXPECT_EQ(service->GetJobId().GetUTF8String(), "J1");
  EXPECT_EQ(m_errors.Codes(), std::vector<int>{kCloudErrorNone});

  const auto requests = m_peer.Requests();
  // Three PUTs in a fixed order and then the publish request, which comes last because the service
  // works from the manifests sent before it. The options travel as headers, so its body is empty.
  ASSERT_EQ(requests.size(), 4u);
  const char* cached[] = {"7_tnmanifest.xml", "7_presenter_video.xml", "7_presentation_video.xml"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, "PUT");
    EXPECT_EQ(requests[i].Header("key"), KeyOf(std::string("job_requests/") + cached[i]));
  }
  const auto& publish = requests[3];
  EXPECT_EQ(publish.path, PublishPath());
  EXPECT_EQ(publish.Header("Content-Length"), "0");
  EXPECT_EQ(publish.Header("videoTitle"), "T  X-Injected: 1");
  EXPECT_EQ(publish.Header("X-Injected"), "");
  EXPECT_EQ(publish.Header("userEmail"), "e@x");
  EXPECT_EQ(publish.Header("isVideoPrivate"), "true");
  EXPECT_EQ(publish.Header("publishQuality"), "50");
  EXPECT_EQ(publish.Header("jobRequestId"), "7");
  // Options that were not set send no header at all. Counting shows this, while Header() gives an
  // empty text for a missing header and could not tell it from an empty one.
  EXPECT_EQ(publish.headers.count("youtubeAccessKey"), 0u);
  EXPECT_EQ(publish.headers.count("dropboxAccessKey"), 0u);
  EXPECT_EQ(publish.Header("dropboxSecretKey"), "dbx-s3cret");
  EXPECT_FALSE(log.Contains("dbx-s3cret"));
}

struct PublishOutcomeCase {
  const char* name;
  const char* reply;  // nullptr: the reply is held past the response time-out
  bool removeManifest;
  int expectCode;
  size_t expectPublishRequests;
};

// The code tells where a publish failed. A missing manifest or a reply that is no JSON gives
// kCloudErrorFailed, a readable reply without success gives kCloudErrorResultNotSuccess, and no
// reply in time gives kCloudErrorHTTPFailed. In the first row the publish request is never sent,
// so its count is 0.
const PublishOutcomeCase kPublishOutcomeCases[] = {
    {"missing_cached_manifest", R"({"result":"success"})", true, kCloudErrorFailed, 0},
    {"result_not_success", R"({"result":"x"})", false, kCloudErrorResultNotSuccess, 1},
    {"reply_no_json", "oops", false, kCloudErrorFailed, 1},
    {"no_reply_in_time", nullptr, false, kCloudErrorHTTPFailed, 1},
};

class CloudPublishOutcomeTest : public CloudPublishTest,
                                public ::testing::WithParamInterface<PublishOutcomeCase> {};

TEST_P(CloudPublishOutcomeTest, FailureLeavesItsErrorCode) {
  const PublishOutcomeCase& row = GetParam();
  if (row.removeManifest) fs::remove(m_project / "job_requests" / "7_presenter_video.xml");
  if (row.reply) {
    qvtest::CloudTestReply reply;
    reply.body = row.reply;
    m_peer.Script("POST", PublishPath(), reply);
  } else {
    m_peer.Hold("POST", PublishPath());
    // 300 ms is enough for the local peer to take the three manifests, and the held publish reply
    // then runs into it. The reply is let go just after the job has ended, so it cannot arrive in
    // time.
    MutableParams().m_responseTimeoutMS = 300;
  }
  auto service = RunJob<QVTNCloudPublishService>(PublishRequest());
  m_peer.Release();
  EXPECT_FALSE(service->IsSuccess());
  // There is one record for the whole job: the manifests that went up before the failure leave
  // none of their own.
  EXPECT_EQ(m_errors.Codes(), std::vector<int>{row.expectCode});
  EXPECT_EQ(RequestsTo("/publish/").size(), row.expectPublishRequests);
}

INSTANTIATE_TEST_SUITE_P(PublishOutcomes, CloudPublishOutcomeTest, ::testing::ValuesIn(kPublishOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudPublishTest, SpeechToTextSendsTheLanguageAndKeepsTheJobId) {
  qvtest::CloudTestReply reply;
  // The result and the job id sit inside an outer object, and the reader still has to find them
  // there.
  reply.body = R"({"outer":{"result":"success","jobId":"j-17"}})";
  m_peer.Script("POST", "/stt/" + m_guid, reply);
  QVTNCloudJobRequest request = Request(kCloudJobTypeSTT);
  request.m_sttData.m_language = "fr_FR";
  auto service = RunJob<QVTNCloudSTTService>(request);
  EXPECT_TRUE(service->IsSuccess());
  EXPECT_EQ(service->GetJobId().GetUTF8String(), "j-17");
  EXPECT_EQ(m_errors.Codes(), std::vector<int>{kCloudErrorNone});
  const auto stt = RequestsTo("/stt/");
  ASSERT_EQ(stt.size(), 1u);
  EXPECT_EQ(stt[0].Header("language"), "fr_FR");
  EXPECT_EQ(stt[0].Header("projectGuid"), m_guid);
  // A caption job sends the three cached manifests first, as a publish does.
  EXPECT_EQ(RequestsTo("/projectupload/upload/").size(), 3u);
  // Pausing a job that has already ended raises and leaves it not paused.
  EXPECT_TRUE(qvtest::RaisesKey([&] { service->Pause(true); }, "kQVErrorInternal"));
  EXPECT_FALSE(service->IsPaused());
}

TEST_F(CloudUploadTest, LogOfAnUploadHoldsNoSecretOrSignature) {
  qvtest::LogCapture log;
  // A file this large goes through S3, whose requests are the signed ones; a small one would leave
  // no signature to look for.
  WriteFile(m_project / "big.bin", Pattern((1 << 20) + 1));
  auto service = RunJob<QVTNCloudUploadService>(Request(kCloudJobTypeUpload));
  EXPECT_TRUE(service->IsSuccess());
  // Shows that sent headers are logged at all; without it, the checks below could pass on an empty
  // log.
  EXPECT_TRUE(log.Contains("HEADER_OUT"));
  for (const auto& request : m_peer.Requests()) {
    const std::string authorization = request.Header("Authorization");
    // Requests without the header are passed over, since an empty text would be found in any log.
    if (authorization.empty()) continue;
    // The signature is what follows the colon in the header. Were there no colon, find would
    // return npos, adding 1 would wrap to 0, and the whole header would be looked for.
    EXPECT_FALSE(log.Contains(authorization.substr(authorization.find(':') + 1)));
  }
}

}  // namespace
