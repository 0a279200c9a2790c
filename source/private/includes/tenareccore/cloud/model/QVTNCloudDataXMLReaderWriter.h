// A project's store file "cloud_data.xml": its cloud jobs and job requests, written whole
// whenever the cloud model changes the project and read when a project is loaded. Built on
// the stack for one read or one write; every read and write in the process takes one lock.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"

#include <vector>

class TENARECCORE_EXPORT QVTNCloudDataXMLReaderWriter {
 public:
  static const char* const kFileName;            // "cloud_data.xml"
  static const char* const kUnreadableFileName;  // where a damaged store is set aside

  QVTNCloudDataXMLReaderWriter(const QVFile& projectFolder, const std::vector<QVTNCloudJob>& jobs,
                               const std::vector<QVTNCloudJobRequest>& requests);
  explicit QVTNCloudDataXMLReaderWriter(const QVFile& projectFolder);
  virtual ~QVTNCloudDataXMLReaderWriter();
  QVTNCloudDataXMLReaderWriter(const QVTNCloudDataXMLReaderWriter&) = delete;
  QVTNCloudDataXMLReaderWriter& operator=(const QVTNCloudDataXMLReaderWriter&) = delete;

  // Root "jobs", a "job" per job, then a "jobRequest" per request (publish data for
  // publish requests, "language" for speech-to-text ones). The Dropbox and YouTube tokens
  // are stored encrypted for this user (Base64, the attribute's name as key text). A job of
  // type upload, or a file that cannot be written, raises "kQVErrorInternal" and leaves the
  // earlier file as it was.
  void Write();
  // Replaces both lists by the file's content; no file gives empty lists. Upload requests
  // are passed over; each request read takes a request id from the process-wide counter,
  // keeps its stored id, and belongs to the folder holding the store, whatever folder the
  // file names. A token that does not decrypt reads empty (logged). A file that does not
  // parse reports "QVTNCloudDataXMLReaderWriter::Read, Parsing XML failed" and raises
  // "kQVErrorInternal", with both lists empty.
  void Read();

  const std::vector<QVTNCloudJob>& GetJobs() const { return m_jobs; }
  const std::vector<QVTNCloudJobRequest>& GetJobRequests() const { return m_jobRequests; }
  std::vector<QVTNCloudJob>& Jobs() { return m_jobs; }
  std::vector<QVTNCloudJobRequest>& JobRequests() { return m_jobRequests; }

 private:
  QVFile m_projectFolder;
  std::vector<QVTNCloudJob> m_jobs;
  std::vector<QVTNCloudJobRequest> m_jobRequests;
};
