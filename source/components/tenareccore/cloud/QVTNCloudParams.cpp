/*
 * Holds the cloud connection settings, with the production host as default, and a handshake result
 * that lapses with time. Setting it stamps an expiry; asking for it compares that with the current
 * ticks.
 */
#include "tenareccore/QVTNCloudParams.h"

#include "QVTime.h"

const char* const QVTNCloudParams::kProductionServerHost = "cloud.tenarec.invalid";
const char* const QVTNCloudParams::kStagingServerHost = "stage-cloud.tenarec.invalid";

QVTNCloudParams::QVTNCloudParams() : m_serverHost(kProductionServerHost) {}
QVTNCloudParams::QVTNCloudParams(const QVTNCloudParams& other) = default;
QVTNCloudParams& QVTNCloudParams::operator=(const QVTNCloudParams& other) = default;
QVTNCloudParams::~QVTNCloudParams() = default;

void QVTNCloudParams::SetIsHandShakeOkay(bool ok) {
  m_handShakeExpiry =
      ok ? static_cast<int64_t>(QVGetTickCountSinceAppStartTimeNS100()) + kHandShakeValidityNS100
         : 0;
  m_isHandShakeOkay = ok;
}

bool QVTNCloudParams::IsHandShakeOkay() const {
  const int64_t now = static_cast<int64_t>(QVGetTickCountSinceAppStartTimeNS100());
  // The limit itself counts as expired: expiry 500 at tick 500 gives 0 and clears the flag.
  if (m_handShakeExpiry.load() - now <= 0) m_isHandShakeOkay.store(false);
  return m_isHandShakeOkay.load();
}
