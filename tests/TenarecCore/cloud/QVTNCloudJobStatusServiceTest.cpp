// The job-status poll against a local stand-in of the cloud service, and the cloud reply
// readers (status, speech-to-text, default).
#include "tenareccore/cloud/answers/QVTNCloudDefaultResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudJobStatusResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobStatusService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"
// With the default reply reader above: both headers name the default result, which must be
// defined once for a file to include the two.
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "CloudServicesFixture.h"
#include "ExpectKey.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qvtest::Eventually;

// Builds a job still waiting in the queue, so the poll has something to ask about and a later
// status can be told from this starting one. Both jobs made here share request id 3, so only m_id
// tells them apart.
QVTNCloudJob FollowedJob(const char* id) {
  QVTNCloudJob job;
  job.m_id = id;
  job.m_jobRequestId = 3;
  job.m_status = kCloudJobStatusInQueue;
  job.m_jobType = kCloudJobTypeSTT;
  return job;
}

class CloudJobStatusTest : public qvtest::CloudServicesTest {
 protected:
  void SetUp() override {
    // Runs first, so that the values below are laid over what the base fixture prepares.
    CloudServicesTest::SetUp();
    m_params.m_jobStatusPollTimeMS = 20;
    // Marks a handshake as already made, so that a poll needs none first. The "no_handshake" row
    // takes back only this flag.
    m_params.m_isHandshakeDone = true;
    m_params.SetIsHandShakeOkay(true);
  }
  // Project "guid-g" again, now with jobs a1 and b2, which the poll then follows.
  void FollowA1AndB2() {
    // Taken as a copy before the deletion, since the same record goes back in with its new jobs.
    QVTNCloudProject project = m_manager.GetModelManager().GetCloudProjectForGuid("guid-g");
    m_manager.GetModelManager().DeleteCloudProject(project, true);
    project.m_jobs = {FollowedJob("a1"), FollowedJob("b2")};
    m_manager.GetModelManager().AddOrUpdateCloudProject(project);
  }
  // Keeps the order in which the peer lists its requests, so polls[0] in the test below is the
  // first poll. The path must match exactly.
  std::vector<qvtest::CloudTestRequest> Requests(const std::string& path) const {
    std::vector<qvtest::CloudTestRequest> found;
    for (const auto& request : m_peer.Requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }
  QVTNCloudJob StoredJob(const char* id) {
    // The jobs are of type STT and the lookup names kCloudJobTypeNone, so the tests also rely on
    // that value not filtering them out.
    for (const QVTNCloudJob& job :
         m_manager.GetModelManager().GetAllCloudJobsForProject("guid-g", kCloudJobTypeNone)) {
      if (job.m_id == QVString(id)) return job;
    }
    // Records a failure without ending the test. The default job returned next has status
    // kCloudJobStatusNone, so it cannot pass for a queued one.
    ADD_FAILURE() << "no job " << id;
    return QVTNCloudJob();
  }
};

TEST_F(CloudJobStatusTest, NoFollowedJobNoRequest) {
  qvtest::CloudTestReply refusal;
  refusal.body = R"({"result":"denied"})";
  m_peer.Script("GET", "/handshake", refusal);
  // Stops the wait between refused attempts from growing beyond 20 ms, so the five attempts come
  // quickly.
  m_manager.SetHandshakeRetryCapMSForTesting(20);
  Start();
  // Refused handshakes as a clock: five attempts, at least four of the 20 ms poll intervals.
  QVTNCloudManagerService::RequestHandshake();
  ASSERT_TRUE(m_peer.WaitForRequests(5));
  EXPECT_TRUE(Requests("/jobstatus").empty());
  // A poll that failed before it reached the peer would leave no request there, so the recorded
  // errors are checked as well.
  for (const auto& error : m_callback.Errors()) EXPECT_NE(error.second, kCloudServiceJobStatus);
}

struct StatusCase {
  const char* name;
  bool handshake;
  const char* reply;
  // The {code, service kind} pair the test waits for. A good poll is also reported this way, with
  // kCloudErrorNone. The completed job's own failure comes with kCloudServiceNone, unlike the
  // failure of a whole reply, which carries kCloudServiceJobStatus.
  std::pair<int, int> error;
  int a1Status;
  int a1Progress;
  // How many job notifications are expected: 1 where the reply changes a1, 0 where it is refused
  // or no poll is sent. No reply names b2, so it adds nothing.
  size_t jobUpdates;
  // Counts from the two jobs a1 and b2. A completed a1 is dropped, which leaves 1, even though it
  // ended with an error.
  size_t followedAfter;
};
QV_PRINT_CASE_NAME(StatusCase)
const StatusCase kStatusCases[] = {
    {"in_progress", true,
     R"({"result":"success","jobs":[{"id":"a1","jobStatus":"CloudJobStatusInProgress",)"
     R"("jobType":"CloudJobTypeSTT","progress":"40"}]})",
     {kCloudErrorNone, kCloudServiceJobStatus}, kCloudJobStatusInProgress, 40, 1, 2},
    {"result_not_success", true,
     R"({"result":"nope","jobs":[{"id":"a1","jobStatus":"CloudJobStatusInProgress",)"
     R"("jobType":"CloudJobTypeSTT","progress":"40"}]})",
     {kCloudErrorResultNotSuccess, kCloudServiceJobStatus}, kCloudJobStatusInQueue, 0, 0, 2},
    {"completed_with_error_is_no_longer_followed", true,
     R"({"result":"success","jobs":[{"id":"a1","jobStatus":"CloudJobStatusCompleted",)"
     R"("jobType":"CloudJobTypeSTT","errorMessageId":"E42"}]})",
     {kCloudErrorFailed, kCloudServiceNone}, kCloudJobStatusCompleted, 0, 1, 1},
    {"no_handshake", false, R"({"result":"success"})",
     {kCloudErrorHandshakeNeeded, kCloudServiceHandshake}, kCloudJobStatusInQueue, 0, 0, 2},
};

class CloudJobStatusPollTest : public CloudJobStatusTest,
                               public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CloudJobStatusPollTest, OneRequestForTheFollowedJobsAndWhatItsReplyChanges) {
  const StatusCase& row = GetParam();
  // Only the done flag is cleared and the okay flag from SetUp stays set, so the row shows that
  // the first alone holds the poll back.
  if (!row.handshake) m_params.m_isHandshakeDone = false;
  qvtest::CloudTestReply reply;
  reply.body = row.reply;
  m_peer.Script("POST", "/jobstatus", reply);
  // The jobs are in place before the service starts, so that the first poll already carries both
  // ids.
  FollowA1AndB2();
  Start();
  ASSERT_TRUE(Eventually([&] {
    // Searches the whole list, since other errors may be recorded before the expected one.
    const auto errors = m_callback.Errors();
    return std::find(errors.begin(), errors.end(), row.error) != errors.end();
  }));
  if (!row.handshake) {
    // The error and the handshake request are separate events. Stopping after the first alone
    // could end the service before the request is on the wire.
    ASSERT_TRUE(Eventually([&] { return !Requests("/handshake").empty(); }));
  }
  // Ends the service before the checks, so that no further poll changes the jobs or counts while
  // they are read.
  m_manager.StopService(true);

  const auto polls = Requests("/jobstatus");
  if (row.handshake) {
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls[0].method, "POST");
    EXPECT_EQ(polls[0].Header("Content-Length"), "0");
    // The ids travel in a header, joined by a comma without a space and in the project's job
    // order. The body stays empty, hence the explicit length of 0.
    EXPECT_EQ(polls[0].Header("jobIDList"), "a1,b2");
    EXPECT_EQ(polls[0].body, "");
    EXPECT_NE(polls[0].Header("machineGuid"), "");
  } else {
    EXPECT_TRUE(polls.empty());
  }
  const QVTNCloudJob a1 = StoredJob("a1");
  EXPECT_EQ(a1.m_status, row.a1Status);
  EXPECT_EQ(a1.m_progress, row.a1Progress);
  // A followed job that the reply leaves out keeps its status.
  EXPECT_EQ(StoredJob("b2").m_status, kCloudJobStatusInQueue);
  // Polling goes on every 20 ms until the stop, so a reply may be applied more than once. The
  // count of 1 then also means that unchanged values are not announced again.
  EXPECT_EQ(m_callback.UpdatedJobs().size(), row.jobUpdates);
  EXPECT_EQ(m_manager.GetJobStatusService().GetCloudJobs().size(), row.followedAfter);
}

INSTANTIATE_TEST_SUITE_P(Replies, CloudJobStatusPollTest, ::testing::ValuesIn(kStatusCases),
                         qvtest::CaseName());

// What the status reader takes from a reply: one job per array element, string values only.
struct ReaderCase {
  const char* name;
  const char* reply;
  const char* result;
  std::vector<std::pair<std::string, int>> jobs;  // id and progress of each job read
  // Compared only when a job was read, so the 0 in the row without jobs is never looked at.
  int firstType;
};
QV_PRINT_CASE_NAME(ReaderCase)
const ReaderCase kReaderCases[] = {
    {"progress_as_number_is_passed_over",
     R"({"result":"success","jobs":[{"id":"a1","progress":40,"jobType":"CloudJobTypePublish"}]})",
     "success", {{"a1", 0}}, kCloudJobTypePublish},
    {"missing_type_reads_as_upload", R"({"jobs":[{"id":"a1","progress":"7"}]})", "", {{"a1", 7}},
     kCloudJobTypeUpload},
    {"every_element_is_a_job", R"({"a":[1,{"id":"x"}],"id":"outside","result":"success"})",
     "success", {{"", 0}, {"x", 0}}, kCloudJobTypeUpload},
    {"nested_result_counts", R"({"inner":{"result":"success"}})", "success", {}, 0},
};

class StatusReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// In "every_element_is_a_job" the bare 1 gives a job with an empty id and the object gives "x",
// while the id "outside" is ignored because it is in no array. The text "7" is read as progress 7,
// but the number 40 leaves progress at 0.
TEST_P(StatusReaderTest, ReadsJobsFromArrayElements) {
  const ReaderCase& row = GetParam();
  QVTNCloudJobStatusResultJSONParser parser;
  parser.Parse(row.reply);
  EXPECT_EQ(parser.GetResult().GetUTF8String(), row.result);
  std::vector<std::pair<std::string, int>> jobs;
  // Gathers the pairs in one list, so that a single comparison covers the number of jobs, their
  // order and their values.
  for (const QVTNCloudJob& job : parser.GetJobs()) jobs.emplace_back(job.m_id.GetUTF8String(), job.m_progress);
  EXPECT_EQ(jobs, row.jobs);
  if (!parser.GetJobs().empty()) {
    EXPECT_EQ(parser.GetJobs()[0].m_jobType, row.firstType);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, StatusReaderTest, ::testing::ValuesIn(kReaderCases),
                         qvtest::CaseName());

TEST(CloudReplyReadersTest, SpeechToTextAndDefaultReaders) {
  QVTNCloudSTTResultJSONParser stt;
  // The job id sits in an object inside an array, while the result is at the top level; this
  // reader must find both.
  stt.Parse(R"({"data":[{"jobId":"J7"}],"result":"success"})");
  EXPECT_EQ(stt.GetResult().GetUTF8String(), "success");
  EXPECT_EQ(stt.GetJobId().GetUTF8String(), "J7");

  QVTNCloudDefaultResultJSONParser top;
  top.Parse(R"({"inner":{"result":"success"}})");
  EXPECT_EQ(top.GetResult().m_result.GetUTF8String(), "") << "only the top level counts";
  top.Parse(R"({"result":"success"})");
  EXPECT_EQ(top.GetResult().m_result.GetUTF8String(), "success");
  // The same reader has just held "success", so the empty result shows that a reply without one
  // also clears the earlier value.
  top.Parse(R"([1,2])");
  EXPECT_EQ(top.GetResult().m_result.GetUTF8String(), "");
}

// Each reader is a fresh temporary, so no earlier reply can influence the error.
TEST(CloudReplyReadersTest, TextThatIsNoJSONIsAnInternalErrorForEach) {
  QV_EXPECT_KEY(QVTNCloudJobStatusResultJSONParser().Parse("{oops"), "kQVErrorInternal");
  QV_EXPECT_KEY(QVTNCloudSTTResultJSONParser().Parse("{oops"), "kQVErrorInternal");
  QV_EXPECT_KEY(QVTNCloudDefaultResultJSONParser().Parse("{oops"), "kQVErrorInternal");
}

}  // namespace
