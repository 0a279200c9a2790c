// Entrance of a push graph for video: wraps the caller's frames (and mouse and control-key
// states) into samples stamped relative to the graph's first frame, and pushes them into
// its target on the caller's thread. Also records chapter marks in the meta information.
// Owned by its caller; driven by one thread at a time.
#pragma once

#include "IQVPushSampleSource.h"
#include "QVMediaFilterBase.h"
#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"
#include "QVUINTSize.h"

#include <cstdint>

class IQVMediaSample;
class IQVPushSampleTarget;
class QVCtrlKeyDataSample;
class QVMouseDataSample;
class QVVideoSample;

class QVMEDIAFRAMEWORK_EXPORT QVVideoSampler : public IQVPushSampleSource,
                                               public QVMediaFilterBase {
 public:
  QVVideoSampler(QVUINTSize frameSize, uint32_t bitsPerPixel);

  QVErrorCodeEnum PausePushing() override;
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) override;
  QVErrorCodeEnum DisconnectOut() override;
  ~QVVideoSampler() override;
  virtual QVErrorCodeEnum TerminatePushing();

  // Pushes a copy of the frame's bytes.
  QVErrorCodeEnum PushBitmap(unsigned char* buffer, uint32_t size, uint64_t time, bool keyFrame);
  // Pushes the caller's own sample, retimed in place; the caller keeps its reference.
  QVErrorCodeEnum PushBitmap(QVVideoSample* sample);
  // Side data on the video link, refused before the first frame. The sample must not be
  // null.
  QVErrorCodeEnum PushMouseData(QVMouseDataSample* sample);
  QVErrorCodeEnum PushCtrlKeyData(QVCtrlKeyDataSample* sample);
  // Records a chapter time unchanged. The encoder filter compares it with the rebased
  // sample times, so it counts from the graph's first frame.
  QVErrorCodeEnum AddChapter(uint64_t time);

 private:
  // Connected with a target and given meta information: 0, else 39.
  QVErrorCodeEnum CheckReadyToPush();
  // At the first frame: fixes the graph's origin and begins pushing.
  void StartVideoAt(uint64_t time);
  QVErrorCodeEnum PushSideData(IQVMediaSample* sample);

  bool m_videoStarted = false;
  bool m_connected = false;
  uint32_t m_bitsPerPixel;
  QVUINTSize m_frameSize;
  IQVPushSampleTarget* m_target = nullptr;
};
