// The cloud manager's request operations and the job-request dispatcher over scripted job
// services: which request waits for which, what a finished service leaves behind, pausing
// a running upload, and the growing wait before a failing job service starts again.
#include "tenareccore/cloud/jobs/QVTNCloudJobRequestService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"

#include "CloudServicesFixture.h"
#include "ExpectKey.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvtest::Eventually;

QVTNCloudSTTRequestData French() {
  QVTNCloudSTTRequestData data;
  data.m_language = "fr_FR";
  return data;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using CloudRequestTest = qvtest::CloudServicesTest;

TEST_F(CloudRequestTest, UploadWhileTheProjectsUploadRunsDependsOnIt) {
  Start();
  m_manager.Pause(true);
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  EXPECT_EQ(m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder()), a)
      << "an upload not started yet is reused";
  m_manager.Resume();
  const auto upload = m_board.WaitForJob(0);
  ASSERT_TRUE(upload);
  // The queued copy changes last, after the model and its store.
  ASSERT_TRUE(Eventually([&] { return QueuedStatus(a) == kCloudJobRequestStatusStarted; }));

  const uint32_t b = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  EXPECT_NE(b, a);
  EXPECT_EQ(Request(b).m_dependsOn, std::vector<uint32_t>{a});
  EXPECT_EQ(Request(b).m_jobType, kCloudJobTypeUpload);
}

TEST_F(CloudRequestTest, CaptionRunCopiesTheManifestsAndReplacesTheEarlierRun) {
  const uint32_t u = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const uint32_t earlier = m_manager.STTRequest("guid-g", ProjectFolder(), {u}, French());
  QVTNCloudJobRequest finished = Request(earlier);
  m_manager.GetModelManager().AddCloudJobFromJobRequest("s1", finished);
  m_manager.GetModelManager().AddCloudJobFromJobRequest("s2", finished);

  const uint32_t id = m_manager.STTRequest("guid-g", ProjectFolder(), {u}, French());
  for (const char* name : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    EXPECT_TRUE(fs::exists(Folder() / "job_requests" / (std::to_string(id) + "_" + name))) << name;
  }
  const auto captions = Requests(kCloudJobTypeSTT);
  ASSERT_EQ(captions.size(), 1u) << "the caption run not started yet is gone";
  EXPECT_EQ(captions[0].m_requestId, id);
  EXPECT_EQ(captions[0].m_dependsOn, std::vector<uint32_t>{u});
  EXPECT_EQ(captions[0].m_sttData.m_language, QVString("fr_FR"));
  EXPECT_EQ(m_callback.DeletedJobs(), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_TRUE(m_manager.GetModelManager().GetAllCloudJobsForProject("guid-g", kCloudJobTypeSTT).empty());
  const auto queued = m_manager.GetJobRequestService().GetAllJobRequestsOfType(kCloudJobTypeSTT, "guid-g");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].m_requestId, id);
}

TEST_F(CloudRequestTest, CaptionRunWithoutAVideoManifestIsRefusedAndLeavesNoTrace) {
  fs::remove(Folder() / "presenter_video.xml");
  const auto before = FolderEntries(Folder());
  QV_EXPECT_KEY(m_manager.STTRequest("guid-g", ProjectFolder(), {}, French()), "kQVErrorInternal");
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(m_manager.GetJobRequestService().GetQueuedRequests().empty());
  EXPECT_EQ(FolderEntries(Folder()), before);
}

using CloudDispatcherTest = qvtest::CloudServicesTest;

TEST_F(CloudDispatcherTest, EmptyQueueWaitsWithoutPollingAndAPushWakesIt) {
  qvtest::LogCapture log;
  qvtest::CloudTestReply refusal;
  refusal.body = R"({"result":"denied"})";
  m_peer.Script("GET", "/handshake", refusal);
  m_manager.SetHandshakeRetryCapMSForTesting(160);
  Start();
  // The refused handshakes serve as a clock: five attempts take at least 300 ms, fifteen
  // of the dispatcher's 20 ms sleeps had it been polling.
  QVTNCloudManagerService::RequestHandshake();
  ASSERT_TRUE(m_peer.WaitForRequests(5));
  EXPECT_EQ(Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices"), 1u);

  m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  ASSERT_TRUE(m_board.WaitForJob(0));
}

TEST_F(CloudDispatcherTest, PublishStartsOnlyAfterItsUploadSucceededAndThenIsFollowed) {
  qvtest::LogCapture log;
  Start();
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const uint32_t b =
      m_manager.PublishRequest("guid-g", "Talk G", ProjectFolder(), {a}, QVTNCloudPublishRequestData());
  const auto upload = m_board.WaitForJob(0);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->request.m_requestId, a);
  // Several turns of the publish while the upload runs.
  ASSERT_TRUE(Eventually([&] {
    return Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices") >= 6;
  }));
  EXPECT_EQ(m_board.Count(), 1u);
  EXPECT_EQ(Request(b).m_status, kCloudJobRequestStatusNotStarted);

  upload->Finish(true);
  const auto publish = m_board.WaitForJob(1);
  ASSERT_TRUE(publish);
  EXPECT_EQ(publish->request.m_requestId, b);
  EXPECT_EQ(publish->request.m_jobType, kCloudJobTypePublish);
  EXPECT_FALSE(HasRequest(a));
  EXPECT_TRUE(upload->deleted);

  publish->Finish(true);
  ASSERT_TRUE(Eventually([&] { return m_manager.GetJobRequestService().GetQueuedRequests().empty(); }));
  EXPECT_FALSE(HasRequest(b));
  const auto jobs = m_manager.GetModelManager().GetAllCloudJobsForProject("guid-g", kCloudJobTypeNone);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].m_id, QVString("job-" + std::to_string(b)));
  EXPECT_EQ(jobs[0].m_jobType, kCloudJobTypePublish);
  const auto followed = m_manager.GetJobStatusService().GetCloudJobs();
  ASSERT_EQ(followed.size(), 1u);
  EXPECT_EQ(followed[0].m_id, jobs[0].m_id);
}

TEST_F(CloudDispatcherTest, CaptionRunStartsOnceItsRunningUploadHasSentTheAudio) {
  qvtest::LogCapture log;
  Start();
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const auto upload = m_board.WaitForJob(0);
  ASSERT_TRUE(upload);
  const uint32_t s = m_manager.STTRequest("guid-g", ProjectFolder(), {a}, French());
  const size_t passes = Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices");
  ASSERT_TRUE(Eventually([&] {
    return Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices") >= passes + 6;
  }));
  EXPECT_EQ(m_board.Count(), 1u) << "no caption run before the audio is sent";

  upload->audioUploaded = true;
  const auto captions = m_board.WaitForJob(1);
  ASSERT_TRUE(captions);
  EXPECT_EQ(captions->request.m_requestId, s);
  EXPECT_FALSE(upload->done) << "the upload still runs";
}

TEST_F(CloudDispatcherTest, PauseStopsARunningUploadAndResumeStartsANewOne) {
  Start();
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const auto first = m_board.WaitForJob(0);
  ASSERT_TRUE(first);
  ASSERT_TRUE(Eventually([&] { return QueuedStatus(a) == kCloudJobRequestStatusStarted; }));

  m_manager.Pause(true);
  EXPECT_TRUE(m_manager.GetJobRequestService().IsPaused());
  EXPECT_TRUE(first->stopped);
  EXPECT_EQ(Request(a).m_status, kCloudJobRequestStatusNotStarted);
  const auto queued = m_manager.GetJobRequestService().GetAllJobRequestsOfType(kCloudJobTypeUpload, "guid-g");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].m_status, kCloudJobRequestStatusNotStarted);

  m_manager.Resume();
  const auto second = m_board.WaitForJob(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->request.m_requestId, a);
  EXPECT_EQ(second->Starts(), 1u);
  ASSERT_TRUE(Eventually([&] { return first->deleted.load(); })) << "the stopped one is cleaned up";
}

// Holds the dispatcher at its first take of a request `picks` chooses, just after the take
// and before it acts on the request, until the test lets it go on (or the holder ends). The
// hook keeps the state alive: the dispatcher may call it after the case's body has ended.
class HeldTake {
 public:
  HeldTake(QVTNCloudJobRequestService& service,
           std::function<bool(const QVTNCloudJobRequest&)> picks) {
    service.SetTakenHookForTesting([state = m_state, picks](const QVTNCloudJobRequest& request) {
      if (!picks(request)) return;
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->held) return;
      state->held = true;
      state->changed.notify_all();
      state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state->let; });
    });
  }
  ~HeldTake() { Let(); }
  HeldTake(const HeldTake&) = delete;
  HeldTake& operator=(const HeldTake&) = delete;

  // False when a minute passes first.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_state->held; });
  }
  void Let() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->let = true;
    m_state->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool let = false;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Another thread wakes the dispatcher (a caption request pauses and resumes it right after
// the upload it waits for is asked) just as the dispatcher takes the upload from its queue:
// the upload stays queued once, and one job service sends it.
TEST_F(CloudDispatcherTest, AWakeUpWhileTheUploadIsTakenLeavesItQueuedOnceAndStartedOnce) {
  qvtest::LogCapture log;
  QVTNCloudJobRequestService& service = m_manager.GetJobRequestService();
  HeldTake take(service, [](const QVTNCloudJobRequest& r) { return r.m_jobType == kCloudJobTypeUpload; });
  Start();
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  ASSERT_TRUE(take.WaitHeld());
  service.Pause(false, false);
  service.Resume();
  take.Let();

  const auto upload = m_board.WaitForJob(0);
  ASSERT_TRUE(upload);
  // Several more turns of the upload while it runs.
  const size_t passes = Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices");
  ASSERT_TRUE(Eventually([&] {
    return Occurrences(log.Text(), "QVTNCloudJobRequestService::CleanupCloudJobServices") >= passes + 6;
  }));
  EXPECT_EQ(m_board.Count(), 1u) << "the upload's job service was made more than once";
  EXPECT_EQ(upload->Starts(), 1u);
  const auto queued = service.GetAllJobRequestsOfType(kCloudJobTypeUpload, "guid-g");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].m_requestId, a);
  EXPECT_EQ(queued[0].m_status, kCloudJobRequestStatusStarted);
}

// A recording pauses the cloud services without waiting just as the dispatcher takes the
// running upload: the pause stops that upload, and the dispatcher, holding a copy that still
// says "started", goes on by what the queue says now and runs the upload again after Resume.
TEST_F(CloudDispatcherTest, APauseWhileTheRunningUploadIsTakenStopsItAndResumeRunsItAgain) {
  QVTNCloudJobRequestService& service = m_manager.GetJobRequestService();
  HeldTake take(service, [](const QVTNCloudJobRequest& r) {
    return r.m_status == kCloudJobRequestStatusStarted;
  });
  Start();
  const uint32_t a = m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const auto first = m_board.WaitForJob(0);
  ASSERT_TRUE(first);
  ASSERT_TRUE(take.WaitHeld());
  m_manager.Pause(false);
  EXPECT_TRUE(first->stopped);
  take.Let();
  ASSERT_TRUE(Eventually([&] { return service.IsPaused() || service.IsDone(); }));
  ASSERT_FALSE(service.IsDone()) << "the dispatcher ended";
  EXPECT_EQ(m_board.Count(), 1u) << "an upload was started while pausing";
  EXPECT_EQ(QueuedStatus(a), kCloudJobRequestStatusNotStarted);

  m_manager.Resume();
  const auto second = m_board.WaitForJob(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->request.m_requestId, a);
}

// A job service that fails again and again is started again at its next turn the first
// time, then after waits that double (from the 20 ms queue sleep) up to the cap; Resume
// starts the count afresh.
TEST_F(CloudDispatcherTest, FailingJobServiceRestartsAfterDoublingWaitsUpToTheCap) {
  qvtest::LogCapture log;
  m_board.failEveryStart = true;
  m_manager.GetJobRequestService().SetJobRestartCapMSForTesting(160);
  Start();
  m_manager.UploadRequest("guid-g", "Talk G", ProjectFolder());
  const auto upload = m_board.WaitForJob(0);
  ASSERT_TRUE(upload);
  ASSERT_TRUE(Eventually([&] { return upload->Starts() >= 6; }));
  std::vector<std::chrono::steady_clock::time_point> starts;
  {
    std::lock_guard<std::mutex> lock(upload->mutex);
    starts = upload->starts;
  }
  // Each failure is seen at least one 20 ms sleep after its start.
  const long kLeastGapsMS[] = {20, 20 + 40, 20 + 80, 20 + 160, 20 + 160};
  for (size_t i = 0; i < 5; ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(starts[i + 1] - starts[i]);
    EXPECT_GE(gap.count(), kLeastGapsMS[i]) << "between starts " << i << " and " << i + 1;
  }
  EXPECT_EQ(Occurrences(log.Text(), "(failure 1 in a row)"), 1u);

  m_manager.Pause(true);
  m_manager.Resume();
  const size_t before = upload->Starts();
  ASSERT_TRUE(Eventually([&] { return upload->Starts() >= before + 1; }));
  EXPECT_EQ(Occurrences(log.Text(), "(failure 1 in a row)"), 2u);
  EXPECT_EQ(m_board.Count(), 1u) << "a failed upload is started again, not made again";
}

}  // namespace
