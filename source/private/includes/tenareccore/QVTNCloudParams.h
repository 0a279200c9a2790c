// Configuration of the cloud services and the state the handshake brings back. The project
// context holds one filled from the settings; in cloud-client mode the cloud manager keeps
// a copy that its threads read while the handshake updates it.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>

class TENARECCORE_EXPORT QVTNCloudParams {
 public:
  // Host names of the cloud service; the settings choose staging with "stage". Both are
  // placeholders under the reserved ".invalid" domain, so nothing is sent to a real host
  // until an installation names its service.
  static const char* const kProductionServerHost;
  static const char* const kStagingServerHost;
  // How long a handshake stays good: 48 hours in 100-ns ticks of application run time.
  static const int64_t kHandShakeValidityNS100 = 1728000000000LL;

  QVTNCloudParams();
  QVTNCloudParams(const QVTNCloudParams& other);
  QVTNCloudParams& operator=(const QVTNCloudParams& other);
  ~QVTNCloudParams();

  // Stores the flag; a good handshake is valid for 48 hours from now, a bad one expires at 0.
  void SetIsHandShakeOkay(bool ok);
  // The flag, cleared first when the handshake has expired. Safe to call from any thread.
  bool IsHandShakeOkay() const;

  // A value that several threads may read and write, yet copies with the record.
  template <class T>
  class Shared {
   public:
    Shared(T value) : m_value(value) {}  // NOLINT: assigned like the plain value
    Shared(const Shared& other) : m_value(other.load()) {}
    Shared& operator=(const Shared& other) {
      store(other.load());
      return *this;
    }
    Shared& operator=(T value) {
      store(value);
      return *this;
    }
    operator T() const { return load(); }  // NOLINT
    T load() const { return m_value.load(std::memory_order_acquire); }
    void store(T value) const { m_value.store(value, std::memory_order_release); }

   private:
    mutable std::atomic<T> m_value;
  };

  bool m_isCloudEnabled = true;
  QVString m_serverHost;
  QVString m_serverPort = "443";
  QVString m_serverPath;  // when set, "/" and this follow host:port in every URL
  QVString m_proxy;
  uint32_t m_connectionTimeoutMS = 0;  // 0: the HTTP library's own
  uint32_t m_responseTimeoutMS = 60000;
  uint32_t m_waitForResumeTimeMS = 500;
  uint32_t m_jobRequestQueueSleepTimeMS = 2000;
  uint32_t m_jobStatusPollTimeMS = 5000;
  uint32_t m_publishRequestRetryTimeMS = 2000;
  uint32_t m_publishRequestTimeoutMS = 1000000000;
  uint32_t m_uploadRequestRetryTimeMS = 2000;
  uint32_t m_uploadRequestTimeoutMS = 1000000000;
  uint32_t m_sttRequestRetryTimeMS = 2000;
  uint32_t m_sttRequestTimeoutMS = 1000000000;
  bool m_useHTTPS = true;
  QVPath m_caCertificatePath;
  bool m_isServiceEnabled = true;
  bool m_isHandshakeDone = false;
  bool m_isMultipartUpload = true;
  uint32_t m_numUploadThreads = 17;
  QVString m_multipartUploadHostURL;
  uint64_t m_multipartUploadPartSizeInBytes = 10485760;
  QVString m_multipartUploadBucketName;
  uint64_t m_multipartUploadThresholdInBytes = 1048576;
  QVString m_awsAccessKey;
  QVString m_awsSecretKey;
  uint32_t m_publishQuality = 50;
  // Cleared by the constant IsHandShakeOkay once expired, possibly on several threads.
  Shared<bool> m_isHandShakeOkay = false;
  Shared<int64_t> m_handShakeExpiry = 0;  // 100-ns ticks since the application started
};
