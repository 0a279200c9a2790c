// A push filter of the transcoding graph: re-times video frames from the source frame rate
// to the target rate by pushing a frame once per output slot that falls in its interval
// (repeating it, or dropping it when no slot does). Works on the pushing thread.
#pragma once

#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVMutex.h"

#include <cstdint>
#include <memory>

namespace qvmedia_detail {
class QVFilterLinks;
}

class QVMEDIAFRAMEWORK_EXPORT QVFrameRateChanger : public IQVPushSampleSource,
                                                   public IQVPushSampleTarget,
                                                   public QVMediaFilterBase {
 public:
  // Rates must lie above 0 and at most 50; otherwise the filter is invalid and refuses
  // every frame with 39.
  QVFrameRateChanger(double sourceFPS, double targetFPS);
  ~QVFrameRateChanger() override;

  // Source side.
  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;
  virtual QVErrorCodeEnum ResumePushing();

  // Target side.
  QVErrorCodeEnum BeginPushing() override;
  QVErrorCodeEnum PushSample(IQVMediaSample* sample) override;
  QVErrorCodeEnum SetDuration(uint64_t durationNS100) override;
  QVErrorCodeEnum EndPushing() override;
  QVErrorCodeEnum PushingTerminated() override;
  unsigned char IsFull() override;
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) override;
  QVErrorCodeEnum DisconnectIn() override;

  bool IsValid() const { return m_valid; }

 private:
  double m_sourceFPS = 0.0;
  double m_targetFPS = 0.0;
  bool m_valid = false;
  uint64_t m_sourceFrameDuration = 0;
  uint64_t m_targetFrameDuration = 0;
  uint64_t m_nextOutputTime = 0;
  std::unique_ptr<qvmedia_detail::QVFilterLinks> m_links;
  QVMutex m_lock;
};
