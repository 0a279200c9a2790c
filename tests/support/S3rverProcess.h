// s3rver, the S3 stand-in pinned in tools/package.json (installed by scripts/install-deps.sh),
// run for one test: on 127.0.0.1 at a free port, over TLS with the key and certificate given
// (a CloudTestPeer's, which its test CA signs), with one bucket and its data in a folder of
// the test. It takes the key pair "S3RVER"/"S3RVER". Stopped by its process id at the end.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace qvtest {

class S3rverProcess {
 public:
  static constexpr const char* kKeyPair = "S3RVER";

  S3rverProcess(const std::filesystem::path& folder, const std::filesystem::path& certPath,
                const std::filesystem::path& keyPath, const std::string& bucket = "bkt");
  ~S3rverProcess();
  S3rverProcess(const S3rverProcess&) = delete;
  S3rverProcess& operator=(const S3rverProcess&) = delete;

  // 0 when it did not start; Output() then says why.
  int Port() const { return m_port; }
  std::string Output() const;
  // A stored object's bytes as s3rver keeps them on disk; empty when there is none.
  std::string Object(const std::string& key) const;
  // Where s3rver keeps a stored object's bytes.
  std::filesystem::path ObjectPath(const std::string& key) const {
    return m_folder / m_bucket / (key + "._S3rver_object");
  }

 private:
  std::filesystem::path m_folder;
  std::string m_bucket;
  pid_t m_pid = -1;
  int m_port = 0;
  std::thread m_reader;  // drains the output so s3rver never blocks on a full pipe
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_output;
  bool m_ended = false;
};

}  // namespace qvtest
