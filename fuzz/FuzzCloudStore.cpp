// A project's cloud store ("cloud_data.xml") as the cloud model reads it: a damaged file
// raises "kQVErrorInternal" or reads into jobs and requests that belong to the folder
// holding it, the file is never changed, and what was read writes and reads back the same.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/cloud/model/QVTNCloudDataXMLReaderWriter.h"

#include "QVFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Input and rewritten copy get separate folders, so writing the copy later can't alter the file
// under test. Both are made once here because WriteBytes opens a file but creates no folder for
// it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  std::filesystem::create_directories(qvfuzz::WorkFolder() + "/store");
  std::filesystem::create_directories(qvfuzz::WorkFolder() + "/copy");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = qvfuzz::WorkFolder() + "/store";
  const std::string path = folder + "/cloud_data.xml";
  qvfuzz::WriteBytes(path, data, size);
  // Taken after the input is written and before the reader exists, so a file the reader adds or
  // removes shows up as a difference.
  const std::string before = qvfuzz::ListFolder(folder);

  QVTNCloudDataXMLReaderWriter reader{QVFile(QVString(folder.c_str()))};
  const bool refused = qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { reader.Read(); });
  // Checked before the refusal is looked at, so the rule holds for refused and accepted input
  // alike.
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size) ||
      qvfuzz::ListFolder(folder) != before) {
    qvfuzz::Fail("reading the store changed its folder");
  }
  if (refused) {
    // A load that raises halfway must not leave the records it had already gathered.
    if (!reader.GetJobs().empty() || !reader.GetJobRequests().empty()) {
      qvfuzz::Fail("a refused store left records");
    }
    return 0;
  }
  for (const QVTNCloudJobRequest& request : reader.GetJobRequests()) {
    if (request.m_projectFolder != QVFile(QVString(folder.c_str()))) {
      qvfuzz::Fail("a request read from the store names another folder");
    }
    if (request.m_jobType == kCloudJobTypeUpload) qvfuzz::Fail("an upload request was read");
  }
  // Jobs of type upload cannot be written; everything else must come back as read.
  for (const QVTNCloudJob& job : reader.GetJobs()) {
    // One upload job ends the run here, after the checks above but before the round trip.
    if (job.m_jobType == kCloudJobTypeUpload) return 0;
  }
  const std::string copy = qvfuzz::WorkFolder() + "/copy";
  QVTNCloudDataXMLReaderWriter(QVFile(QVString(copy.c_str())), reader.GetJobs(),
                               reader.GetJobRequests())
      .Write();
  QVTNCloudDataXMLReaderWriter again{QVFile(QVString(copy.c_str()))};
  // Neither this read nor the write before it is wrapped in LoadExpectingKeys: the records have
  // already been accepted, so an exception here escapes and counts as a finding.
  again.Read();
  // The counts are compared first because the loops below index both lists by the length of the
  // second one.
  if (again.GetJobs().size() != reader.GetJobs().size() ||
      again.GetJobRequests().size() != reader.GetJobRequests().size()) {
    qvfuzz::Fail("the store did not read back what was written");
  }
  for (size_t i = 0; i < again.GetJobs().size(); ++i) {
    const QVTNCloudJob& a = again.GetJobs()[i];
    const QVTNCloudJob& b = reader.GetJobs()[i];
    // Jobs are paired by position, so records that come back in another order fail as well as
    // changed ones.
    if (a.m_id != b.m_id || a.m_jobRequestId != b.m_jobRequestId || a.m_status != b.m_status ||
        a.m_jobType != b.m_jobType || a.m_progress != b.m_progress || a.m_result != b.m_result) {
      qvfuzz::Fail("a job did not read back as written");
    }
  }
  for (size_t i = 0; i < again.GetJobRequests().size(); ++i) {
    const QVTNCloudJobRequest& a = again.GetJobRequests()[i];
    const QVTNCloudJobRequest& b = reader.GetJobRequests()[i];
    // The project folder is left out of this comparison: a request names the folder it was read
    // from, which is "store" for one reader and "copy" for the other.
    if (a.m_requestId != b.m_requestId || a.m_jobType != b.m_jobType ||
        a.m_projectGuid != b.m_projectGuid ||
        a.m_publishData.m_youtubeRefresh != b.m_publishData.m_youtubeRefresh ||
        a.m_sttData.m_language != b.m_sttData.m_language) {
      qvfuzz::Fail("a request did not read back as written");
    }
  }
  return 0;
}
