// What the cloud service tests share: a recording IQVCloudCallback, an exception handler
// that fails the test, scripted job services in place of the real ones, a waiting helper,
// and a manager set up against a local stand-in of the cloud service with a project in its
// model.
#pragma once

#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/cloud/jobs/IQVTNCloudJobService.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"

#include "CloudTestPeer.h"
#include "FailOnCloudException.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVStringDictionary.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {

// True once the condition holds; false when a minute passes first (a guard, never a timing).
inline bool Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every notification, errors as {code, service kind}.
class CloudEventRecorder : public IQVCloudCallback {
 public:
  void OnCloudProjectAdded(const QVTNCloudProject&) override {}
  void OnCloudProjectUpdated(const QVTNCloudProject&) override {}
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob& job) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updatedJobs.push_back(job);
  }
  void OnCloudJobDeleted(const QVTNCloudJob& job) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deletedJobs.push_back(job.m_id.GetUTF8String());
  }
  void OnCloudError(const QVTNCloudError& error) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.emplace_back(error.m_errorCode, error.m_serviceKind);
  }

  std::vector<std::pair<int, int>> Errors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
  }
  std::vector<QVTNCloudJob> UpdatedJobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updatedJobs;
  }
  std::vector<std::string> DeletedJobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deletedJobs;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<int, int>> m_errors;
  std::vector<QVTNCloudJob> m_updatedJobs;
  std::vector<std::string> m_deletedJobs;
};

// What one scripted job service did and what the test lets it report.
struct FakeJob {
  QVTNCloudJobRequest request;  // as the service was made with it
  std::atomic<bool> done{false};
  std::atomic<bool> success{false};
  std::atomic<bool> audioUploaded{false};
  std::atomic<bool> stopped{false};
  std::atomic<bool> deleted{false};
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> starts;

  size_t Starts() {
    std::lock_guard<std::mutex> lock(mutex);
    return starts.size();
  }
  // Ends the running service as the test says.
  void Finish(bool succeeded) {
    success = succeeded;
    done = true;
  }
};

// Makes scripted job services and keeps each one's record, in the order they were made.
class FakeJobBoard {
 public:
  // Each start ends at once without success.
  std::atomic<bool> failEveryStart{false};

  QVTNCloudJobServiceFactory Factory();
  // The record of the index-th service made, once it has been started (null after a
  // minute).
  std::shared_ptr<FakeJob> WaitForJob(size_t index) {
    std::shared_ptr<FakeJob> job;
    Eventually([&] {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_jobs.size() > index && m_jobs[index]->Starts() > 0) job = m_jobs[index];
      return job != nullptr;
    });
    EXPECT_TRUE(job) << "no job service " << index << " was made";
    return job;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
  }

 private:
  friend class FakeJobService;
  std::mutex m_mutex;
  std::vector<std::shared_ptr<FakeJob>> m_jobs;
};

class FakeJobService : public IQVTNCloudJobService {
 public:
  FakeJobService(FakeJobBoard& board, const QVTNCloudJobRequest& request)
      : m_board(board), m_request(request), m_jobId("job-" + std::to_string(request.m_requestId)) {
    m_job->request = request;
    std::lock_guard<std::mutex> lock(board.m_mutex);
    board.m_jobs.push_back(m_job);
  }
  ~FakeJobService() override { m_job->deleted = true; }

  void StartService() override {
    m_job->success = false;
    m_job->done = m_board.failEveryStart.load();
    std::lock_guard<std::mutex> lock(m_job->mutex);
    m_job->starts.push_back(std::chrono::steady_clock::now());
  }
  void StopService(const bool&) override {
    m_job->stopped = true;
    m_job->done = true;
  }
  void Pause(const bool&) override {}
  void Resume() override {}
  void Join() override {}
  bool IsDone() const override { return m_job->done; }
  bool IsSuccess() const override { return m_job->success; }
  bool IsPaused() const override { return false; }
  const QVTNCloudJobRequest& GetJobRequest() const override { return m_request; }
  const QVString& GetJobId() const override { return m_jobId; }
  bool IsAudioUploaded() const override { return m_job->audioUploaded; }

 private:
  void Run() override {}

  FakeJobBoard& m_board;
  QVTNCloudJobRequest m_request;
  QVString m_jobId;
  std::shared_ptr<FakeJob> m_job = std::make_shared<FakeJob>();
};

inline QVTNCloudJobServiceFactory FakeJobBoard::Factory() {
  return [this](const QVTNCloudParams&, IQVCustomExceptionHandler&,
                const QVTNCloudJobRequest& request, QVTNCloudModelManager&) {
    return std::unique_ptr<IQVTNCloudJobService>(new FakeJobService(*this, request));
  };
}

// A manager against a local stand-in, with project "guid-g" (folder "Talk G", holding the
// three manifests a publish or caption run sends) in its model and scripted job services.
class CloudServicesTest : public TestHome {
 protected:
  void SetUp() override {
    QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
    m_params.m_serverHost = "127.0.0.1";
    m_params.m_serverPort = std::to_string(m_peer.Port());
    m_params.m_useHTTPS = true;
    m_params.m_caCertificatePath = QVPath(m_peer.CAPath().c_str());
    m_params.m_jobRequestQueueSleepTimeMS = 20;
    m_params.m_jobStatusPollTimeMS = 60000;
    m_manager.GetJobRequestService().SetJobServiceFactoryForTesting(m_board.Factory());
    std::filesystem::create_directories(Folder());
    for (const char* name : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
      WriteFileBytes(Folder() / name, std::string("<") + "m/>");
    }
    QVTNCloudProject project;
    project.m_path = Folder().c_str();
    project.m_name = "Talk G";
    project.m_guid = "guid-g";
    m_manager.GetModelManager().AddOrUpdateCloudProject(project);
  }
  void TearDown() override {
    m_manager.StopService(true);
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
  }

  std::filesystem::path Folder() const { return Home() / "Talk G"; }
  QVFile ProjectFolder() const { return QVFile(Folder().c_str()); }
  void Start() {
    m_manager.SetCloudParams(m_params);
    m_manager.Initialize();
    m_manager.StartService();
  }
  std::vector<QVTNCloudJobRequest> Requests(QVTNCloudJobTypeEnum type = kCloudJobTypeNone) {
    return m_manager.GetModelManager().GetAllCloudJobRequestsForProject("guid-g", type);
  }
  QVTNCloudJobRequest Request(uint32_t id) {
    for (const QVTNCloudJobRequest& r : Requests()) {
      if (r.m_requestId == id) return r;
    }
    ADD_FAILURE() << "no request " << id;
    return QVTNCloudJobRequest();
  }
  int QueuedStatus(uint32_t id) {
    for (const QVTNCloudJobRequest& r : m_manager.GetJobRequestService().GetQueuedRequests()) {
      if (r.m_requestId == id) return r.m_status;
    }
    return -1;
  }
  bool HasRequest(uint32_t id) {
    for (const QVTNCloudJobRequest& r : Requests()) {
      if (r.m_requestId == id) return true;
    }
    return false;
  }

  CloudTestPeer m_peer{TempDir() / "peer"};
  QVTNCloudParams m_params;
  CloudEventRecorder m_callback;
  FailOnCloudException m_handler;
  FakeJobBoard m_board;
  QVTNCloudManagerService m_manager{m_callback, m_handler};
};

}  // namespace qvtest
