/*
 * Holds the server settings together with the outcome of the last handshake. One mutex covers the
 * handshake flag, its expiry and the four texts, so readers see values that belong together.
 */
#include "tenareccore/cloud/model/QVTNCloudParams.h"

#include "QVTime.h"

const char* const QVTNCloudParams::kProductionServerHost = "cloud.tenarec.invalid";
const char* const QVTNCloudParams::kStagingServerHost = "stage-cloud.tenarec.invalid";

QVTNCloudParams::QVTNCloudParams() : m_serverHost(kProductionServerHost) {}
QVTNCloudParams::QVTNCloudParams(const QVTNCloudParams& other) = default;
QVTNCloudParams& QVTNCloudParams::operator=(const QVTNCloudParams& other) = default;
QVTNCloudParams::~QVTNCloudParams() = default;

void QVTNCloudParams::SetIsHandShakeOkay(bool ok) {
  std::lock_guard<std::mutex> lock(m_handshakeLock.mutex);
  // An unsuccessful handshake gets expiry 0, which IsHandShakeOkay treats as already past.
  m_handShakeExpiry =
      ok ? static_cast<int64_t>(QVGetTickCountSinceAppStartTimeNS100()) + kHandShakeValidityNS100
         : 0;
  m_isHandShakeOkay = ok;
}

bool QVTNCloudParams::IsHandShakeOkay() const {
  std::lock_guard<std::mutex> lock(m_handshakeLock.mutex);
  const int64_t now = static_cast<int64_t>(QVGetTickCountSinceAppStartTimeNS100());
  // The flag lapses here, on reading, without a timer. Reaching the expiry exactly counts as
  // expired.
  if (m_handShakeExpiry.load() - now <= 0) {
    m_isHandShakeOkay.store(false);
  }
  return m_isHandShakeOkay.load();
}

// The four texts change under one lock, so GetHandshakeTexts cannot pair the bucket of one
// handshake with the keys of another.
void QVTNCloudParams::SetHandshakeTexts(const HandshakeTexts& texts) {
  std::lock_guard<std::mutex> lock(m_handshakeLock.mutex);
  m_multipartUploadHostURL = texts.m_multipartUploadHostURL;
  m_multipartUploadBucketName = texts.m_multipartUploadBucketName;
  m_awsAccessKey = texts.m_awsAccessKey;
  m_awsSecretKey = texts.m_awsSecretKey;
}

QVTNCloudParams::HandshakeTexts QVTNCloudParams::GetHandshakeTexts() const {
  std::lock_guard<std::mutex> lock(m_handshakeLock.mutex);
  return {m_multipartUploadHostURL.load(), m_multipartUploadBucketName.load(),
          m_awsAccessKey.load(), m_awsSecretKey.load()};
}
