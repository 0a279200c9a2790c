/*
 * Wraps one video frame as a media sample. Both constructors first store the frame's format
 * through CommonInit, then give the pixels, size and time to SetInitializationParams, differing
 * only in whether the pixels come as raw bytes or as a bitmap. A sample starts out as
 * uncompressed; SetVideoType relabels it without touching the data.
 */
#include "QVVideoSample.h"

QVVideoSample::QVVideoSample(unsigned char* buffer, uint32_t size, uint64_t time,
                             QVUINTSize frameSize, uint32_t bitsPerPixel, bool keyFrame,
                             bool takeOver)
    : IQVMediaSample(kQVMediaSampleVideo) {
  CommonInit(frameSize, bitsPerPixel, keyFrame);
  SetInitializationParams(buffer, size, time, takeOver);
}

QVVideoSample::QVVideoSample(QVBitmapData* bitmap, uint32_t size, uint64_t time,
                             QVUINTSize frameSize, uint32_t bitsPerPixel, bool keyFrame,
                             bool takeOver)
    : IQVMediaSample(kQVMediaSampleVideo) {
  CommonInit(frameSize, bitsPerPixel, keyFrame);
  SetInitializationParams(bitmap, size, time, takeOver);
}

QVVideoSample::~QVVideoSample() = default;

void QVVideoSample::CommonInit(QVUINTSize frameSize, uint32_t bitsPerPixel, bool keyFrame) {
  m_videoType = kQVVideoSampleUncompressed;
  m_frameSize = frameSize;
  // Kept in eight bits, so a depth has to stay below 256 to survive: 24 and 32 do.
  m_bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  m_isKeyFrame = keyFrame;
}

QVVideoSampleType QVVideoSample::GetVideoType() { return m_videoType; }

QVErrorCodeEnum QVVideoSample::SetVideoType(QVVideoSampleType type) {
  m_videoType = type;
  return kQVErrSuccess;
}

QVUINTSize QVVideoSample::GetVideoSize() { return m_frameSize; }

uint32_t QVVideoSample::GetBitsPerPixel() { return m_bitsPerPixel; }
