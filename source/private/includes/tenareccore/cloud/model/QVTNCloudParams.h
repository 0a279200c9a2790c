// Configuration of the cloud services and the state the handshake brings back. The project
// context holds one filled from the settings; in cloud-client mode the cloud manager keeps
// a copy that its threads read while the handshake updates it.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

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
  // The flag, cleared first when the handshake has expired. Safe to call from any thread:
  // flag and expiry change together, so a check racing a new handshake never clears the
  // new one's flag.
  bool IsHandShakeOkay() const;

  // The texts a handshake brings back, which S3 requests use together.
  struct HandshakeTexts {
    QVString m_multipartUploadHostURL;
    QVString m_multipartUploadBucketName;
    QVString m_awsAccessKey;
    QVString m_awsSecretKey;
  };
  // Replaces the four texts at once (the handshake) / reads them as one consistent
  // snapshot (a request never pairs an old key with a new secret).
  void SetHandshakeTexts(const HandshakeTexts& texts);
  HandshakeTexts GetHandshakeTexts() const;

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

  // A text that several threads may read and write: every read is a copy taken under the
  // text's own lock.
  class SharedText {
   public:
    SharedText() = default;
    SharedText(const QVString& value) : m_value(value) {}  // NOLINT: assigned like a QVString
    SharedText(const char* value) : m_value(value) {}     // NOLINT
    SharedText(const SharedText& other) : m_value(other.load()) {}
    SharedText& operator=(const SharedText& other) {
      store(other.load());
      return *this;
    }
    SharedText& operator=(const QVString& value) {
      store(value);
      return *this;
    }
    SharedText& operator=(const char* value) {
      store(QVString(value));
      return *this;
    }
    operator QVString() const { return load(); }  // NOLINT
    QVString load() const {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_value;
    }
    void store(const QVString& value) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_value = value;
    }

   private:
    mutable std::mutex m_mutex;
    QVString m_value;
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
  // The handshake members change on the manager thread while cloud threads read them.
  Shared<bool> m_isServiceEnabled = true;
  Shared<bool> m_isHandshakeDone = false;
  Shared<bool> m_isMultipartUpload = true;
  uint32_t m_numUploadThreads = 17;
  SharedText m_multipartUploadHostURL;
  uint64_t m_multipartUploadPartSizeInBytes = 10485760;
  SharedText m_multipartUploadBucketName;
  uint64_t m_multipartUploadThresholdInBytes = 1048576;
  SharedText m_awsAccessKey;
  SharedText m_awsSecretKey;
  uint32_t m_publishQuality = 50;
  // Cleared by the constant IsHandShakeOkay once expired, possibly on several threads.
  Shared<bool> m_isHandShakeOkay = false;
  Shared<int64_t> m_handShakeExpiry = 0;  // 100-ns ticks since the application started

 private:
  // Orders the handshake's multi-member changes and reads; a copy gets a lock of its own.
  struct HandshakeLock {
    HandshakeLock() = default;
    HandshakeLock(const HandshakeLock&) {}
    HandshakeLock& operator=(const HandshakeLock&) { return *this; }
    mutable std::mutex mutex;
  };
  HandshakeLock m_handshakeLock;
};
