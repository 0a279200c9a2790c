/*
 * Holds the bytes, time and key-frame flag of one media sample and deletes itself when its last
 * reference is released. The constructor counts one reference for the creator, and further holders
 * pair AddRef with Release. The bytes sit in m_buffer or m_bitmap, each filled by its own
 * SetInitializationParams, and a bitmap takes precedence when read. The mutex guards the count
 * alone.
 */
#include "IQVMediaSample.h"

#include "QVBitmapData.h"

#include "QVAssert.h"
#include "QVLock.h"

#include <cstring>
#include <new>

IQVMediaSample::IQVMediaSample(QVMediaSampleTypeEnum type) : m_type(type) {
  QVLock lock(m_mutex);
  ++m_refCount;
}

IQVMediaSample::~IQVMediaSample() {
  delete m_bitmap;
  delete[] m_buffer;
}

QVMediaSampleTypeEnum IQVMediaSample::GetType() { return m_type; }

unsigned char* IQVMediaSample::GetSampleBuffer() {
  return m_bitmap != nullptr ? m_bitmap->GetDataBuffer() : m_buffer;
}

uint32_t IQVMediaSample::GetSampleSize() { return m_size; }

uint64_t IQVMediaSample::GetSampleTime() { return m_time; }

QVErrorCodeEnum IQVMediaSample::SetSampleTime(uint64_t time) {
  m_time = time;
  return kQVErrSuccess;
}

bool IQVMediaSample::GetIsKeyFrame() { return m_isKeyFrame; }

QVErrorCodeEnum IQVMediaSample::SetKeyFrame(bool keyFrame) {
  m_isKeyFrame = keyFrame;
  return kQVErrSuccess;
}

void IQVMediaSample::AddRef() {
  QVLock lock(m_mutex);
  ++m_refCount;
}

// The deletion waits until the lock's scope has closed, because the mutex is a member and would
// otherwise be unlocked after its destruction.
void IQVMediaSample::Release() {
  int32_t remaining;
  {
    QVLock lock(m_mutex);
    remaining = --m_refCount;
  }
  if (remaining <= 0) {
    delete this;
  }
}

// Does not delete the sample; false tells the caller that no references are left.
bool IQVMediaSample::DecRef() {
  QVLock lock(m_mutex);
  return --m_refCount > 0;
}

int32_t IQVMediaSample::GetRefCountForTesting() {
  QVLock lock(m_mutex);
  return m_refCount;
}

void IQVMediaSample::CommonInit(uint32_t size, uint64_t time) {
  m_size = size;
  m_time = time;
}

// A buffer taken over must come from new[], since delete[] frees it. Otherwise `size` bytes are
// copied and the caller keeps its own; a null buffer leaves the new bytes unset.
QVErrorCodeEnum IQVMediaSample::SetInitializationParams(unsigned char* buffer, uint32_t size,
                                                        uint64_t time, bool takeOver) {
  delete[] m_buffer;
  m_buffer = nullptr;
  if (buffer != nullptr && takeOver) {
    m_buffer = buffer;
  } else {
    m_buffer = new (std::nothrow) unsigned char[size];
    if (m_buffer != nullptr && buffer != nullptr && size > 0) {
      std::memcpy(m_buffer, buffer, size);
    }
  }
  CommonInit(size, time);
  return kQVErrSuccess;
}

// The bitmap changes owner only on success; after kQVErrFailed it still belongs to the caller.
QVErrorCodeEnum IQVMediaSample::SetInitializationParams(QVBitmapData* bitmap, uint32_t size,
                                                        uint64_t time, bool takeOver) {
  if (!takeOver) {
    QV_ASSERT_FAILED("takeOverBuffer not supported");
    return kQVErrFailed;
  }
  if (bitmap == nullptr) {
    QV_ASSERT_FAILED("! pBitmapData");
    return kQVErrFailed;
  }
  delete m_bitmap;
  m_bitmap = bitmap;
  CommonInit(size, time);
  return kQVErrSuccess;
}
