// One job-status reply that changes 1000 followed jobs, as the job-status service handles
// it (read, then every job copied into the model, each change stored), beside one write of
// that project's store in the same run. Prints the reply's time, the longest single hold of
// the followed-list lock, and the store write.
#include "QuietListeners.h"
#include "tenareccore/cloud/answers/QVTNCloudJobStatusResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudJobStatusService.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Builds a project of queued jobs and a JSON reply in step, so that entry i of both carries the id
// "job-i". The project goes into the model manager first, then the parsed reply goes through the
// job-status service, and the project is read back by its guid. That result feeds both the
// separately timed store write and the check behind the exit code.
const int kJobs = 1000;

using QuietCallback = qvtest::QuietCloudCallback;
using QuietHandler = qvtest::QuietExceptionHandler;

double MS(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/cloud_status_bench.XXXXXX";
  // mkdtemp fills in the X characters in place and returns the same buffer, so pattern has to live
  // as long as made, which is used again for the removal at the end.
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const std::filesystem::path folder = std::filesystem::path(made) / "Talk";
  std::filesystem::create_directories(folder);

  QuietCallback callback;
  QuietHandler handler;
  int status = 0;
  {
    // Lives in an inner block, so the manager is destroyed before the project's folder is removed,
    // and before the callback and handler it was given.
    QVTNCloudManagerService manager(callback, handler);
    QVTNCloudProject project;
    project.m_path = folder.c_str();
    project.m_name = "Talk";
    project.m_guid = "guid-bench";
    std::string reply = R"({"result":"success","jobs":[)";
    for (int i = 0; i < kJobs; ++i) {
      QVTNCloudJob job;
      job.m_id = QVString(("job-" + std::to_string(i)).c_str());
      job.m_jobRequestId = static_cast<uint32_t>(i + 1);
      job.m_status = kCloudJobStatusInQueue;
      job.m_jobType = kCloudJobTypeSTT;
      project.m_jobs.push_back(job);
      // A comma goes before every entry but the first. Status and progress both differ from what
      // the job above was given, so each entry carries a change.
      reply += std::string(i ? "," : "") + R"({"id":"job-)" + std::to_string(i) +
               R"(","jobStatus":"CloudJobStatusInProgress","jobType":"CloudJobTypeSTT",)"
               R"("progress":"40"})";
    }
    reply += "]}";
    manager.GetModelManager().AddOrUpdateCloudProject(project);
    QVTNCloudJobStatusService& statusService = manager.GetJobStatusService();
    statusService.TakeLongestListLockHoldNS();

    // The timed stretch covers parsing as well as the update; building the reply text stays
    // outside it.
    const auto start = std::chrono::steady_clock::now();
    QVTNCloudJobStatusResultJSONParser parser;
    parser.Parse(reply);
    statusService.UpdateCloudJobsFromFetchedJobs(parser.GetJobs());
    const auto replyTime = std::chrono::steady_clock::now() - start;
    // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
    const double longestHoldMS = statusService.TakeLongestListLockHoldNS() / 1e6;

    // Fetched between the two timed stretches, so the lookup counts in neither.
    const QVTNCloudProject changed = manager.GetModelManager().GetCloudProjectForGuid("guid-bench");
    const auto writeStart = std::chrono::steady_clock::now();
    QVTNCloudModelManager::WriteCloudData(changed);
    const auto writeTime = std::chrono::steady_clock::now() - writeStart;

    int updated = 0;
    for (const QVTNCloudJob& job : changed.m_jobs) updated += job.m_progress == 40 ? 1 : 0;
    // One job without the new progress is enough for exit code 1, but the figures are still
    // printed.
    if (updated != kJobs) status = 1;
    std::printf("cloud_status: one reply changing %d jobs %.1f ms, longest followed-list lock "
                "hold %.2f ms; one write of that store %.2f ms (%d jobs changed)\n",
                kJobs, MS(replyTime), longestHoldMS, MS(writeTime), updated);
  }
  std::filesystem::remove_all(made);
  return status;
}
