// What the cloud upload tests share: a callback that records the errors and job updates the
// cloud model reports, an exception handler that fails the test, small files, and cloud
// parameters that point at a CloudTestPeer over TLS with a handshake already done.
#pragma once

#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"

#include "CloudTestPeer.h"
#include "FailOnCloudException.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

// {request type, job type, code, service kind} of each error the model reports.
using CloudErrorRow = std::array<int, 4>;

class CloudUploadEvents : public IQVCloudCallback {
 public:
  void OnCloudProjectAdded(const QVTNCloudProject&) override {}
  void OnCloudProjectUpdated(const QVTNCloudProject&) override {}
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob& job) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(job);
  }
  void OnCloudJobDeleted(const QVTNCloudJob&) override {}
  void OnCloudError(const QVTNCloudError& error) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.push_back({error.m_jobRequest.m_jobType, error.m_job.m_jobType, error.m_errorCode,
                        error.m_serviceKind});
  }
  std::vector<CloudErrorRow> Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const CloudErrorRow& row : Errors()) codes.push_back(row[2]);
    return codes;
  }
  // The jobs OnCloudJobUpdated was given, in order.
  std::vector<QVTNCloudJob> UpdatedJobs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs;
  }

 private:
  std::mutex m_mutex;
  std::vector<CloudErrorRow> m_errors;
  std::vector<QVTNCloudJob> m_jobs;
};

inline void WriteCloudTestFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ from part to part, so a part sent twice or out of place shows.
inline std::string CloudTestPattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return bytes;
}

// The peer as cloud service and S3 host (bucket "bkt", keys "AK"/"SK"), 1 MiB parts and
// threshold, a valid handshake.
inline QVTNCloudParams CloudTestParams(const CloudTestPeer& peer) {
  QVTNCloudParams params;
  params.m_serverHost = "127.0.0.1";
  params.m_serverPort = std::to_string(peer.Port());
  params.m_useHTTPS = true;
  params.m_caCertificatePath = QVPath(peer.CAPath().c_str());
  params.m_multipartUploadPartSizeInBytes = 1 << 20;
  params.m_multipartUploadThresholdInBytes = 1 << 20;
  params.m_isHandshakeDone = true;
  params.SetIsHandShakeOkay(true);
  params.SetHandshakeTexts(
      {QVString("127.0.0.1:" + std::to_string(peer.Port())), "bkt", "AK", "SK"});
  return params;
}

}  // namespace qvtest
