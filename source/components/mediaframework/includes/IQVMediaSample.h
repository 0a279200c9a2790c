// The unit that travels through a filter graph: one video frame, PCM block, mouse-cursor
// state or control-key state, stamped in 100-ns units. Samples live on the heap with a
// reference count (guarded by the sample's own mutex); the last Release deletes them.
#pragma once

#include "QVErrorCodeEnum.h"
#include "QVMediaFrameworkExport.h"
#include "QVMutex.h"

#include <cstdint>

class QVBitmapData;

enum QVMediaSampleTypeEnum : int32_t {
  kQVMediaSampleVideo = 0,
  kQVMediaSampleAudio = 1,
  kQVMediaSampleMouseData = 2,
  kQVMediaSampleCtrlKeyData = 3,
};

class QVMEDIAFRAMEWORK_EXPORT IQVMediaSample {
 public:
  explicit IQVMediaSample(QVMediaSampleTypeEnum type);
  IQVMediaSample(const IQVMediaSample&) = delete;
  IQVMediaSample& operator=(const IQVMediaSample&) = delete;

  virtual QVMediaSampleTypeEnum GetType();
  // The held bitmap's bytes when there is one, else the raw buffer (null when the sample
  // could not allocate it).
  virtual unsigned char* GetSampleBuffer();
  virtual uint32_t GetSampleSize();
  virtual uint64_t GetSampleTime();
  virtual QVErrorCodeEnum SetSampleTime(uint64_t time);
  virtual bool GetIsKeyFrame();
  virtual QVErrorCodeEnum SetKeyFrame(bool keyFrame);

  void AddRef();
  // Deletes the sample when this was the last reference; the caller must not touch it
  // afterwards.
  void Release();

  int32_t GetRefCountForTesting();

 protected:
  virtual ~IQVMediaSample();

  // Raw form: adopts `buffer` (takeOver), copies `size` bytes from it, or allocates `size`
  // uninitialised bytes when it is null. An allocation failure leaves no buffer.
  QVErrorCodeEnum SetInitializationParams(unsigned char* buffer, uint32_t size, uint64_t time,
                                          bool takeOver);
  // Bitmap form: adopts the bitmap; only taking it over is supported.
  QVErrorCodeEnum SetInitializationParams(QVBitmapData* bitmap, uint32_t size, uint64_t time,
                                          bool takeOver);

  bool m_isKeyFrame = false;
  unsigned char* m_buffer = nullptr;
  uint32_t m_size = 0;
  uint64_t m_time = 0;

 private:
  bool DecRef();
  void CommonInit(uint32_t size, uint64_t time);

  QVMutex m_mutex;  // guards the reference count only
  int32_t m_refCount = 0;
  QVMediaSampleTypeEnum m_type;
  QVBitmapData* m_bitmap = nullptr;
};
