// One video frame: packed rows of width × bits-per-pixel / 8 bytes, no row padding.
#pragma once

#include "IQVMediaSample.h"
#include "QVMediaFrameworkExport.h"

#include "QVUINTSize.h"

#include <cstdint>

enum QVVideoSampleType : int32_t {
  kQVVideoSampleUncompressed = 1,
};

class QVMEDIAFRAMEWORK_EXPORT QVVideoSample : public IQVMediaSample {
 public:
  QVVideoSample(unsigned char* buffer, uint32_t size, uint64_t time, QVUINTSize frameSize,
                uint32_t bitsPerPixel, bool keyFrame, bool takeOver);
  // Adopts the bitmap; a refused bitmap (not taken over, or null) leaves the sample
  // without data.
  QVVideoSample(QVBitmapData* bitmap, uint32_t size, uint64_t time, QVUINTSize frameSize,
                uint32_t bitsPerPixel, bool keyFrame, bool takeOver);

  virtual QVVideoSampleType GetVideoType();
  virtual QVErrorCodeEnum SetVideoType(QVVideoSampleType type);
  virtual QVUINTSize GetVideoSize();
  virtual uint32_t GetBitsPerPixel();

 protected:
  ~QVVideoSample() override;

 private:
  void CommonInit(QVUINTSize frameSize, uint32_t bitsPerPixel, bool keyFrame);

  QVVideoSampleType m_videoType = kQVVideoSampleUncompressed;
  uint8_t m_bitsPerPixel = 0;  // 8 bits wide: a value of 256 reads back as 0
  QVUINTSize m_frameSize;
};
