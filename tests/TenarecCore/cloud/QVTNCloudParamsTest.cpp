// The cloud records: defaults, copies, and how long a handshake stays good.
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"

#include "QVTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A clock the test moves by hand, behind QVGetTickCountSinceAppStartTimeNS100.
class ManualClock {
 public:
  // Installs a function that holds this object's address, so the clock must outlive every time
  // query made in the test. The tests declare it first for that reason.
  explicit ManualClock(uint64_t start) : m_now(start) {
    QVTime::SetClockForTesting([this] { return m_now.load(); });
  }
  // An empty function takes the manual clock out again, so that later tests do not call into a
  // destroyed object.
  ~ManualClock() { QVTime::SetClockForTesting({}); }
  void Advance(uint64_t ticks) { m_now += ticks; }

 private:
  // Atomic because the checking threads read it through the installed function.
  std::atomic<uint64_t> m_now;
};

// Pins the values a fresh record starts with. A changed default shows up here before it alters
// timing or uploads elsewhere.
TEST(QVTNCloudParamsTest, Defaults) {
  const QVTNCloudParams params;
  EXPECT_TRUE(params.m_isCloudEnabled);
  EXPECT_EQ(params.m_serverHost, QVString("cloud.tenarec.invalid"));
  EXPECT_EQ(QVString(QVTNCloudParams::kStagingServerHost), QVString("stage-cloud.tenarec.invalid"));
  EXPECT_EQ(params.m_serverPort, QVString("443"));
  EXPECT_TRUE(params.m_serverPath.IsEmpty());
  EXPECT_TRUE(params.m_proxy.IsEmpty());
  EXPECT_EQ(params.m_connectionTimeoutMS, 0u);
  EXPECT_EQ(params.m_responseTimeoutMS, 60000u);
  EXPECT_EQ(params.m_waitForResumeTimeMS, 500u);
  EXPECT_EQ(params.m_jobRequestQueueSleepTimeMS, 2000u);
  EXPECT_EQ(params.m_jobStatusPollTimeMS, 5000u);
  EXPECT_EQ(params.m_publishRequestRetryTimeMS, 2000u);
  EXPECT_EQ(params.m_uploadRequestRetryTimeMS, 2000u);
  EXPECT_EQ(params.m_sttRequestRetryTimeMS, 2000u);
  // A thousand million milliseconds is about eleven and a half days, so these requests in effect
  // wait for as long as the work takes.
  EXPECT_EQ(params.m_publishRequestTimeoutMS, 1000000000u);
  EXPECT_EQ(params.m_uploadRequestTimeoutMS, 1000000000u);
  EXPECT_EQ(params.m_sttRequestTimeoutMS, 1000000000u);
  EXPECT_TRUE(params.m_useHTTPS);
  EXPECT_TRUE(params.m_caCertificatePath.IsEmpty());
  // On by default, so a handshake reply that does not mention the service leaves it enabled.
  EXPECT_TRUE(params.m_isServiceEnabled);
  EXPECT_FALSE(params.m_isHandshakeDone);
  EXPECT_TRUE(params.m_isMultipartUpload);
  EXPECT_EQ(params.m_numUploadThreads, 17u);
  // 10 x 1024 x 1024 bytes, ten times the threshold on the next line.
  EXPECT_EQ(params.m_multipartUploadPartSizeInBytes, 10485760u);
  EXPECT_EQ(params.m_multipartUploadThresholdInBytes, 1048576u);
  EXPECT_EQ(params.m_publishQuality, 50u);
  // The stored flag and expiry are checked apart from the call below, which works its answer out
  // from them and the clock.
  EXPECT_FALSE(params.m_isHandShakeOkay);
  EXPECT_EQ(params.m_handShakeExpiry, 0);
  EXPECT_FALSE(params.IsHandShakeOkay());
  // Makes sure that the staging host never becomes the default by accident.
  EXPECT_NE(QVString(QVTNCloudParams::kStagingServerHost), params.m_serverHost);
}

TEST(QVTNCloudParamsTest, HandshakeIsGoodForFortyEightHoursOfRunTime) {
  ManualClock clock(1000);
  QVTNCloudParams params;
  params.SetIsHandShakeOkay(true);
  // The expiry is the time of the call plus the validity, in ticks of 100 ns. Using the constant
  // keeps the test right if the length changes.
  EXPECT_EQ(params.m_handShakeExpiry, 1000 + QVTNCloudParams::kHandShakeValidityNS100);
  EXPECT_TRUE(params.IsHandShakeOkay());

  // One tick short of the expiry, the last moment at which the handshake still counts.
  clock.Advance(QVTNCloudParams::kHandShakeValidityNS100 - 1);
  EXPECT_TRUE(params.IsHandShakeOkay());

  clock.Advance(1);  // exactly at the expiry
  // The expiry itself is already too late. The check does more than answer: it also clears the
  // stored flag, and it can do so on a const record, so a check counts as a write when threads
  // share one.
  EXPECT_FALSE(params.IsHandShakeOkay());
  EXPECT_FALSE(params.m_isHandShakeOkay) << "the flag stays cleared";
}

TEST(QVTNCloudParamsTest, FailedHandshakeExpiresAtZero) {
  ManualClock clock(5000);
  QVTNCloudParams params;
  params.SetIsHandShakeOkay(true);
  // Set after a good handshake, so the test shows that a failure withdraws the earlier validity
  // and does not just leave the defaults alone.
  params.SetIsHandShakeOkay(false);
  EXPECT_EQ(params.m_handShakeExpiry, 0);
  EXPECT_FALSE(params.IsHandShakeOkay());
}

TEST(QVTNCloudParamsTest, CopyCarriesTheHandshakeMembers) {
  ManualClock clock(1);
  QVTNCloudParams params;
  params.m_isHandshakeDone = true;
  params.m_awsAccessKey = "AKIA-TEST";
  params.m_awsSecretKey = "secret";
  params.m_multipartUploadBucketName = "bucket";
  params.m_multipartUploadHostURL = "s3.local";
  // Set to the opposite of its default, so that a copy that forgot this member would be noticed.
  params.m_isMultipartUpload = false;
  params.SetIsHandShakeOkay(true);

  QVTNCloudParams copied(params);
  QVTNCloudParams assigned;
  // Copy construction and assignment are separate paths, and a member could be carried by one and
  // missed by the other. A new handshake member should be added to the checks below.
  assigned = params;
  for (const QVTNCloudParams* copy : {&copied, &assigned}) {
    EXPECT_TRUE(copy->m_isHandshakeDone);
    EXPECT_EQ(copy->m_awsAccessKey.load(), QVString("AKIA-TEST"));
    EXPECT_EQ(copy->m_awsSecretKey.load(), QVString("secret"));
    EXPECT_EQ(copy->m_multipartUploadBucketName.load(), QVString("bucket"));
    EXPECT_EQ(copy->m_multipartUploadHostURL.load(), QVString("s3.local"));
    EXPECT_FALSE(copy->m_isMultipartUpload);
    EXPECT_EQ(copy->m_handShakeExpiry, params.m_handShakeExpiry);
    // The copied expiry is still ahead of the clock, so the copy is good on its own without a new
    // handshake.
    EXPECT_TRUE(copy->IsHandShakeOkay());
  }
}

// Cloud threads check the handshake concurrently while it expires; under the sanitizers
// (and ThreadSanitizer) this must be free of data races.
TEST(QVTNCloudParamsTest, ConcurrentChecksAtExpiryAgree) {
  ManualClock clock(10);
  QVTNCloudParams params;
  params.SetIsHandShakeOkay(true);
  // The handshake has expired before the first thread starts, so every one of the 4 x 100 checks
  // has to say no, whichever thread clears the flag.
  clock.Advance(QVTNCloudParams::kHandShakeValidityNS100);
  std::vector<std::thread> threads;
  std::atomic<int> okay{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // Adds 1 for each true answer. The counter is atomic because all four threads add to it.
      for (int n = 0; n < 100; ++n) okay += params.IsHandShakeOkay();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(okay, 0);
}

// Pollers check an expired handshake while the handshake stores a new one: a check that
// saw the old expiry must not clear the new flag afterwards.
TEST(QVTNCloudParamsTest, HandshakeSetWhilePollersRunIsNeverLost) {
  ManualClock clock(10);
  QVTNCloudParams params;
  // The harmful interleaving is a narrow one, so it is given many chances. Each round starts from
  // a newly set and then expired handshake.
  for (int round = 0; round < 200; ++round) {
    params.SetIsHandShakeOkay(true);
    clock.Advance(QVTNCloudParams::kHandShakeValidityNS100);  // expired
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 4; ++i) {
      pollers.emplace_back([&] {
        // Tells the main thread that this poller is running.
        ++started;
        while (!stop.load()) {
          params.IsHandShakeOkay();
        }
      });
    }
    // Waits for all four pollers, so that the new handshake is stored while checks are under way
    // and not before them.
    while (started.load() < 4) {
      std::this_thread::yield();
    }
    // The expiry is computed from the clock as already advanced, and nothing moves the clock again
    // this round, so a false answer at the end can only mean that the flag was lost.
    params.SetIsHandShakeOkay(true);
    for (int n = 0; n < 50; ++n) {
      params.IsHandShakeOkay();
    }
    stop = true;
    for (std::thread& t : pollers) t.join();
    // Checked after the pollers have ended. A wrongly cleared flag stays cleared, so this one look
    // finds a loss from any point in the round.
    ASSERT_TRUE(params.IsHandShakeOkay()) << "round " << round;
  }
}

// The S3 texts change together: a reader's snapshot is always one handshake's set.
TEST(QVTNCloudParamsTest, HandshakeTextsAreReadAsOneSnapshot) {
  QVTNCloudParams params;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 0; !stop.load(); ++n) {
      // The tag alternates between 0 and 1, so consecutive sets differ in all four texts and a
      // mixture of two shows at once.
      const QVString tag = QVString().AppendNumber(n % 2);
      // The order is host, bucket, access key, secret key; the checks below depend on it.
      params.SetHandshakeTexts({"host" + tag, "bucket" + tag, "key" + tag, "secret" + tag});
    }
  });
  for (int n = 0; n < 2000; ++n) {
    const QVTNCloudParams::HandshakeTexts texts = params.GetHandshakeTexts();
    const std::string host = texts.m_multipartUploadHostURL.GetUTF8String();
    if (host.empty()) {
      continue;  // before the first handshake
    }
    // Drops the four letters of "host" and leaves the digit: "host1" gives "1", and the other
    // texts must then be "bucket1", "key1" and "secret1".
    const std::string tag = host.substr(4);
    ASSERT_EQ(texts.m_multipartUploadBucketName.GetUTF8String(), "bucket" + tag);
    ASSERT_EQ(texts.m_awsAccessKey.GetUTF8String(), "key" + tag);
    ASSERT_EQ(texts.m_awsSecretKey.GetUTF8String(), "secret" + tag);
    params.m_awsAccessKey.load();  // a single member reads safely on its own too
  }
  stop = true;
  // The writer has to be finished first. Otherwise it could change the texts between the copy and
  // the comparison.
  writer.join();
  const QVTNCloudParams copy(params);
  EXPECT_EQ(copy.GetHandshakeTexts().m_awsSecretKey, params.m_awsSecretKey.load());
}

TEST(QVTNCloudRecordsTest, DefaultsOfProjectJobRequestAndError) {
  const QVTNCloudProject project;
  EXPECT_TRUE(project.m_path.IsEmpty());
  EXPECT_TRUE(project.m_name.IsEmpty());
  EXPECT_TRUE(project.m_guid.IsEmpty());
  EXPECT_EQ(project.m_durationSec, 0u);
  EXPECT_EQ(project.m_sortKey, 0u);
  EXPECT_TRUE(project.m_jobs.empty());
  EXPECT_TRUE(project.m_jobRequests.empty());

  const QVTNCloudJob job;
  EXPECT_TRUE(job.m_id.IsEmpty());
  EXPECT_EQ(job.m_jobRequestId, 0u);
  EXPECT_EQ(job.m_status, kCloudJobStatusNone);
  EXPECT_EQ(job.m_jobType, kCloudJobTypeNone);
  EXPECT_EQ(job.m_progress, 0);

  const QVTNCloudJobRequest request;
  EXPECT_TRUE(request.m_projectFolder.IsEmpty());
  EXPECT_EQ(request.m_jobType, kCloudJobTypeNone);
  // A request starts as not started, while a job starts with no status at all.
  EXPECT_EQ(request.m_status, kCloudJobRequestStatusNotStarted);
  EXPECT_TRUE(request.m_dependsOn.empty());
  // Every request carries both the publishing and the speech-to-text data, whatever its type, so
  // both need usable defaults.
  EXPECT_FALSE(request.m_publishData.m_isVideoPrivate);
  EXPECT_TRUE(request.m_sttData.m_language.IsEmpty());
  EXPECT_EQ(request.m_requestId, 0u);

  const QVTNCloudError error;
  EXPECT_EQ(error.m_errorCode, kCloudErrorNone);
  EXPECT_EQ(error.m_serviceKind, kCloudServiceNone);
  // An error holds a job and a request by value. The type kCloudJobTypeNone marks them as not
  // filled in.
  EXPECT_EQ(error.m_job.m_jobType, kCloudJobTypeNone);
  EXPECT_EQ(error.m_jobRequest.m_jobType, kCloudJobTypeNone);
}

// Fills the nested lists and data blocks, since those are the parts that a shallow or incomplete
// assignment would lose.
TEST(QVTNCloudRecordsTest, ProjectCopyKeepsItsJobsAndRequests) {
  QVTNCloudProject project;
  project.m_path = "/p/talk";
  project.m_name = "talk";
  project.m_guid = "{guid}";
  project.m_durationSec = 42;
  project.m_sortKey = 7;
  QVTNCloudJob job;
  job.m_id = "job-1";
  job.m_status = kCloudJobStatusCompleted;
  job.m_sttOutput = "caption";
  project.m_jobs.push_back(job);
  QVTNCloudJobRequest request;
  request.m_projectFolder = QVFile("/p/talk");
  request.m_jobType = kCloudJobTypeSTT;
  request.m_dependsOn = {3, 4};
  request.m_publishData.m_videoTitle = "Title";
  request.m_sttData.m_language = "de_DE";
  request.m_requestId = 5;
  project.m_jobRequests.push_back(request);

  QVTNCloudProject copy;
  // Assigns to an existing record, so this exercises assignment and not copy construction.
  copy = project;
  EXPECT_EQ(copy.m_path, QVString("/p/talk"));
  EXPECT_EQ(copy.m_name, QVString("talk"));
  EXPECT_EQ(copy.m_guid, QVString("{guid}"));
  EXPECT_EQ(copy.m_durationSec, 42u);
  EXPECT_EQ(copy.m_sortKey, 7u);
  // Ends the test if the list has the wrong size, so that the indexing below stays inside it.
  ASSERT_EQ(copy.m_jobs.size(), 1u);
  EXPECT_EQ(copy.m_jobs[0].m_id, QVString("job-1"));
  EXPECT_EQ(copy.m_jobs[0].m_status, kCloudJobStatusCompleted);
  EXPECT_EQ(copy.m_jobs[0].m_sttOutput, QVString("caption"));
  ASSERT_EQ(copy.m_jobRequests.size(), 1u);
  const QVTNCloudJobRequest& r = copy.m_jobRequests[0];
  EXPECT_EQ(r.m_projectFolder, QVFile("/p/talk"));
  EXPECT_EQ(r.m_jobType, kCloudJobTypeSTT);
  EXPECT_EQ(r.m_dependsOn, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(r.m_publishData.m_videoTitle, QVString("Title"));
  EXPECT_EQ(r.m_sttData.m_language, QVString("de_DE"));
  EXPECT_EQ(r.m_requestId, 5u);
}

}  // namespace
