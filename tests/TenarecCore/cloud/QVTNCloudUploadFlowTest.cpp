// Uploads, captions and publishes through the cloud manager as the application drives them:
// the job-request service makes the real job services, the job-status service follows the
// jobs they leave, and a stop or pause part-way leaves the project as it was and a later
// run that sends only what the cloud service still lacks.
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/cloud/model/QVTNCloudPublishRequestData.h"
#include "tenareccore/cloud/model/QVTNCloudSTTRequestData.h"

#include "QVTNCloudUploadFixture.h"

#include "CloudTestPeer.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVStringDictionary.h"
#include "QVSystemUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUploadTestPath = "/projectupload/projectuploadtest";
const char* const kUploadPath = "/projectupload/upload/";

class CloudUploadFlowTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    QVStringDictionary::GetStringDictionary()->RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
    m_projects = Home() / "projects";
    m_project = m_projects / "Talk";
    qvtest::WriteCloudTestFile(m_project / "tnmanifest.xml",
                               "<lecture_data guid=\"" + m_guid + "\" duration=\"4000\"/>");
    qvtest::WriteCloudTestFile(m_project / "presenter_video.xml", "<presenter/>");
    qvtest::WriteCloudTestFile(m_project / "presentation_video.xml", "<presentation/>");
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "peer");
    m_peer->Respond([this](const qvtest::CloudTestRequest& request) { return Answer(request); });
  }
  void TearDown() override {
    m_manager.reset();
    m_peer.reset();
    QVTNCloudManagerService::ResetHandshakeRequestForTesting();
  }

  // Starts a manager as the application does: parameters, Initialize, the projects folder
  // loaded with the requests its stores hold, StartService. Passes are a few ms apart.
  void StartManager(bool handshakeDone = true) {
    m_manager = std::make_unique<QVTNCloudManagerService>(m_events, m_handler);
    QVTNCloudParams params = qvtest::CloudTestParams(*m_peer);
    if (!handshakeDone) {
      params.m_isHandshakeDone = false;
      params.SetIsHandShakeOkay(false);
    }
    params.m_jobRequestQueueSleepTimeMS = 5;
    params.m_jobStatusPollTimeMS = 10;
    params.m_waitForResumeTimeMS = 5;
    m_manager->SetCloudParams(params);
    m_manager->Initialize();
    m_manager->LoadProjects(QVFile(QVPath(m_projects.string())));
    m_manager->StartService();
  }
  QVFile Folder() const { return QVFile(QVPath(m_project.string())); }
  uint32_t Upload() { return m_manager->UploadRequest(m_guid, "Talk", Folder()); }

  std::string KeyOf(const std::string& relative) const {
    return QVSystemUtils::GetMachineGuid().GetUTF8String() + "/" + m_guid + "/" + relative;
  }

  // A cloud service that keeps what it is sent: each finished upload PUT stores its key, and
  // the upload test answers true for the stored keys. While m_dropUploads is set a reply
  // released late (the client gave up on it) stores nothing.
  std::optional<qvtest::CloudTestReply> Answer(const qvtest::CloudTestRequest& request) {
    std::lock_guard<std::mutex> lock(m_storedMutex);
    if (request.method == "PUT" && request.path.rfind(kUploadPath, 0) == 0) {
      if (!m_dropUploads) m_stored.insert(request.Header("key"));
      return std::nullopt;
    }
    if (request.method != "POST" || request.path != kUploadTestPath) return std::nullopt;
    return qvtest::CloudTestPeer::UploadTestReply(request.body, m_stored);
  }

  // Polls the condition; false when 20 s pass first (a failure guard, not a timing: the local
  // peer answers at once). Shorter than the case's 60 s limit, so a condition that never
  // comes true fails its own assertion, with what it prints, instead of ending as hung.
  template <class Condition>
  static bool Eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool Holding() const { return Eventually([this] { return m_peer->Holding() == 1; }); }

  QVTNCloudProject ModelProject() const {
    return m_manager->GetModelManager().GetCloudProjectForGuid(m_guid);
  }
  // The project's cloud store as written (reading it back drops upload requests, which are
  // made afresh from the folder).
  std::string Store() const { return qvtest::ReadFileBytes(m_project / "cloud_data.xml"); }
  static std::string StoredRequest(int type, uint32_t id) {
    return "type=\"" + std::to_string(type) + "\" requestID=\"" + std::to_string(id) + "\"";
  }
  // No request left, in the model nor in the store (written after the model changes).
  bool Settled() const {
    return ModelProject().m_jobRequests.empty() && Store().find("<jobRequest") == std::string::npos;
  }
  // "METHOD path" of every request from the index on.
  std::vector<std::string> Lines(size_t from = 0) const {
    std::vector<std::string> lines;
    const auto requests = m_peer->Requests();
    for (size_t i = from; i < requests.size(); ++i) {
      lines.push_back(requests[i].method + " " + requests[i].path);
    }
    return lines;
  }
  // Keys of the project's own files uploaded from the request index on.
  std::vector<std::string> ProjectFilePuts(size_t from) const {
    std::vector<std::string> keys;
    const auto requests = m_peer->Requests();
    for (size_t i = from; i < requests.size(); ++i) {
      const std::string key = requests[i].Header("key");
      if (requests[i].path.rfind(kUploadPath, 0) == 0 && key.find("/job_requests/") == std::string::npos) {
        keys.push_back(key);
      }
    }
    return keys;
  }
  // Every file of the project by its path below the folder, but the cloud store and the
  // job-request cache, which the cloud code keeps there.
  std::map<std::string, std::string> ProjectFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_project)) {
      const std::string relative = fs::relative(entry.path(), m_project).string();
      if (relative == "cloud_data.xml" || relative.rfind("job_requests", 0) == 0) continue;
      files[relative] = entry.is_regular_file() ? qvtest::ReadFileBytes(entry.path()) : "<folder>";
    }
    return files;
  }

  qvtest::CloudUploadEvents m_events;
  qvtest::FailOnCloudException m_handler;
  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  std::unique_ptr<QVTNCloudManagerService> m_manager;
  fs::path m_projects;
  fs::path m_project;
  std::string m_guid = "{0a1b2c3d-0000-4000-8000-00000000abcd}";
  std::mutex m_storedMutex;
  std::set<std::string> m_stored;
  bool m_dropUploads = false;  // under m_storedMutex
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

TEST_F(CloudUploadFlowTest, UploadThenCaptionsReachThePeerInOrderAndTheCaptionTextReachesTheUI) {
  qvtest::WriteCloudTestFile(m_project / "a.wav", "RIFF");
  qvtest::WriteCloudTestFile(m_project / "mt" / "x.wmv", "wmv");
  qvtest::CloudTestReply stt;
  stt.body = R"({"result":"success","jobId":"j-17"})";
  m_peer->Script("POST", "/stt/" + m_guid, stt);
  qvtest::CloudTestReply status;
  status.body = R"({"result":"success","jobs":[{"id":"j-17","jobStatus":"CloudJobStatusCompleted",)"
                R"("jobType":"CloudJobTypeSTT","sttOutput":"Hello there."}]})";
  m_peer->Script("POST", "/jobstatus", status);

  StartManager();
  const uint32_t upload = Upload();
  QVTNCloudSTTRequestData language;
  language.m_language = "fr_FR";
  m_manager->STTRequest(m_guid, Folder(), {upload}, language);

  ASSERT_TRUE(Eventually([this] {
    for (const QVTNCloudJob& job : m_events.UpdatedJobs()) {
      if (job.m_status == kCloudJobStatusCompleted) return true;
    }
    return false;
  }));
  const QVTNCloudJob completed = m_events.UpdatedJobs().back();
  EXPECT_EQ(completed.m_id.GetUTF8String(), "j-17");
  EXPECT_EQ(completed.m_jobType, kCloudJobTypeSTT);
  EXPECT_EQ(completed.m_sttOutput.GetUTF8String(), "Hello there.");

  const std::vector<std::string> lines = Lines();
  const size_t test = IndexOf(lines, std::string("POST ") + kUploadTestPath);
  const size_t audio = IndexOf(lines, "PUT " + std::string(kUploadPath) + KeyOf("a.wav"));
  const size_t captions = IndexOf(lines, "POST /stt/" + m_guid);
  const size_t poll = IndexOf(lines, "POST /jobstatus");
  EXPECT_LT(test, audio);
  EXPECT_LT(audio, captions);
  EXPECT_LT(captions, poll);
  EXPECT_LT(poll, lines.size());
  EXPECT_EQ(ProjectFilePuts(0), std::vector<std::string>{KeyOf("a.wav")});
  EXPECT_EQ(m_peer->Requests()[captions].Header("language"), "fr_FR");
  EXPECT_TRUE(Eventually([this] { return Settled(); }));
}

// The application's first upload: no handshake yet, so the upload's first run fails and
// asks for one; once the service has shaken hands, the same request runs again and sends
// the project.
TEST_F(CloudUploadFlowTest, AFirstUploadBeforeAnyHandshakeRunsAgainOnceHandsAreShaken) {
  qvtest::WriteCloudTestFile(m_project / "a.wav", "RIFF");
  qvtest::CloudTestReply handshake;
  handshake.body = m_peer->AcceptedHandshake();
  m_peer->Script("GET", "/handshake", handshake);
  StartManager(false);
  Upload();
  ASSERT_TRUE(Eventually([this] { return Settled(); })) << Store();
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.front(), "GET /handshake");
  EXPECT_EQ(ProjectFilePuts(0), std::vector<std::string>{KeyOf("a.wav")});
}

// How an upload is interrupted: the application stopping the cloud services (they start
// again with the next launch), a recording pausing them (they resume in the same run), or
// the cloud service going away (the application is launched again once it is back).
enum class Interruption { kStop, kPause, kServiceGone };

struct InterruptCase {
  const char* name;
  Interruption interruption;
  int expectStatus;  // the request's in the model once interrupted
};
QV_PRINT_CASE_NAME(InterruptCase)

const InterruptCase kInterruptCases[] = {
    {"stop_then_next_launch", Interruption::kStop, kCloudJobRequestStatusStarted},
    {"pause_then_resume", Interruption::kPause, kCloudJobRequestStatusNotStarted},
    {"service_gone_then_next_launch", Interruption::kServiceGone, kCloudJobRequestStatusStarted},
};

class CloudUploadInterruptTest : public CloudUploadFlowTest,
                                 public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CloudUploadInterruptTest, DuringTheThirdFileThenTheRestIsSentAndTheProjectIsUnchanged) {
  const InterruptCase& row = GetParam();
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"}) {
    qvtest::WriteCloudTestFile(m_project / name, std::string(name) + " bytes");
  }
  const auto before = ProjectFiles();
  m_peer->Hold("PUT", kUploadPath + KeyOf("3.txt"));
  StartManager();
  const uint32_t upload = Upload();
  ASSERT_TRUE(Holding());
  {
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_dropUploads = true;
  }
  if (row.interruption == Interruption::kPause) {
    m_manager->Pause(true);
  } else if (row.interruption == Interruption::kStop) {
    m_manager->StopService(true);
  }
  EXPECT_EQ(ProjectFilePuts(0), (std::vector<std::string>{KeyOf("1.txt"), KeyOf("2.txt"),
                                                          KeyOf("3.txt")}));
  size_t resumedFrom = m_peer->Requests().size();
  if (row.interruption == Interruption::kServiceGone) {
    m_peer.reset();  // the held reply goes out as the peer ends; the next file finds no one
    ASSERT_TRUE(Eventually([this] {
      const auto codes = m_events.Codes();
      return std::count(codes.begin(), codes.end(), kCloudErrorFailed) > 0;
    }));
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "peer");
    m_peer->Respond([this](const qvtest::CloudTestRequest& request) { return Answer(request); });
    resumedFrom = 0;
  }
  EXPECT_NE(Store().find(StoredRequest(kCloudJobTypeUpload, upload)), std::string::npos) << Store();
  const auto requests = ModelProject().m_jobRequests;
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].m_status, row.expectStatus);
  m_peer->Release();
  // The peer answers a held request in the same step as it stops holding it.
  ASSERT_TRUE(Eventually([this] { return m_peer->Holding() == 0; }));
  {
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_dropUploads = false;
  }

  if (row.interruption == Interruption::kPause) {
    m_manager->Resume();
  } else {
    m_manager.reset();
    StartManager();  // the stored upload is dropped; the application asks again
    Upload();
  }
  ASSERT_TRUE(Eventually([this] {
    std::lock_guard<std::mutex> lock(m_storedMutex);
    return m_stored.size() == 4;
  }));
  ASSERT_TRUE(Eventually([this] { return Settled(); })) << Store();
  EXPECT_EQ(Lines(resumedFrom).front(), std::string("POST ") + kUploadTestPath);
  EXPECT_EQ(ProjectFilePuts(resumedFrom),
            (std::vector<std::string>{KeyOf("3.txt"), KeyOf("4.txt")}));
  EXPECT_EQ(ProjectFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, CloudUploadInterruptTest,
                         ::testing::ValuesIn(kInterruptCases), qvtest::CaseName());

TEST_F(CloudUploadFlowTest, StopDuringPublishThenTheNextLaunchUploadsAndPublishesOnce) {
  qvtest::WriteCloudTestFile(m_project / "1.txt", "one");
  const auto before = ProjectFiles();
  qvtest::CloudTestReply published;
  published.body = R"({"result":"success","jobId":"J1"})";
  m_peer->Script("POST", "/publish/" + m_guid, published);
  m_peer->Hold("POST", "/publish/" + m_guid);
  StartManager();
  QVTNCloudPublishRequestData options;
  options.m_videoTitle = "T";
  const uint32_t publish = m_manager->PublishRequest(m_guid, "Talk", Folder(), {}, options);
  ASSERT_TRUE(Holding());
  m_manager->StopService(true);
  EXPECT_NE(Store().find(StoredRequest(kCloudJobTypePublish, publish)), std::string::npos) << Store();
  m_peer->Release();

  const size_t relaunchedFrom = m_peer->Requests().size();
  m_manager.reset();
  StartManager();
  ASSERT_TRUE(Eventually([this] { return Settled() && !ModelProject().m_jobs.empty(); }))
      << Store();
  EXPECT_EQ(ModelProject().m_jobs[0].m_id.GetUTF8String(), "J1");
  const std::vector<std::string> lines = Lines(relaunchedFrom);
  const size_t uploaded = IndexOf(lines, "PUT " + std::string(kUploadPath) + KeyOf("1.txt"));
  const size_t posted = IndexOf(lines, "POST /publish/" + m_guid);
  EXPECT_LT(uploaded, posted);
  EXPECT_LT(posted, lines.size());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /publish/" + m_guid), 1);
  EXPECT_EQ(m_peer->Requests()[relaunchedFrom + posted].Header("videoTitle"), "T");
  EXPECT_EQ(ProjectFiles(), before);
}

}  // namespace
