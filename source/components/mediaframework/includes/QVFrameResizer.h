// A push filter of the transcoding graph: crops each video frame to a rectangle and scales
// it to the output size. A frame that already has that size and needs no crop is passed on
// as it is. Works on the pushing thread; misuse is reported through assertions.
#pragma once

#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVIntRect.h"
#include "QVMutex.h"
#include "QVUINTSize.h"

#include <cstdint>
#include <memory>

namespace qvmedia_detail {
class QVFilterLinks;
}

class QVMEDIAFRAMEWORK_EXPORT QVFrameResizer : public IQVPushSampleSource,
                                               public IQVPushSampleTarget,
                                               public QVMediaFilterBase {
 public:
  // Sizes outside 1 to 3200 make the filter invalid; it then refuses every frame with 39.
  // A crop rectangle with a negative left or top or no width or height is not used.
  QVFrameResizer(int outputWidth, int outputHeight, QVIntRect crop);
  ~QVFrameResizer() override;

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
  // Copies the region's rows out of a packed frame into `destination`, packed.
  QVErrorCodeEnum CopyImageRegion(const unsigned char* source, int sourceSize,
                                  QVUINTSize sourceFrameSize, unsigned char* destination,
                                  int destinationSize, QVIntRect region, int bytesPerPixel);
  // The crop rectangle cut to a frame of this size; false when none applies to it.
  bool CropRegionFor(QVUINTSize frameSize, QVIntRect& region) const;

  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  QVIntRect m_crop;
  bool m_valid = false;
  bool m_cropValid = false;
  std::unique_ptr<qvmedia_detail::QVFilterLinks> m_links;
  QVMutex m_lock;
};
