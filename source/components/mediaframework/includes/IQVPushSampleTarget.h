// The target side of a push link. BeginPushing comes once before the first sample, then
// PushSample per sample, and at the end EndPushing (normal end) or PushingTerminated
// (abort: the output is discarded). PushSample never takes the caller's reference: a
// target that keeps a sample beyond the call takes its own.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

class IQVMediaSample;
class IQVPushSampleSource;

class QVMEDIAFRAMEWORK_EXPORT IQVPushSampleTarget {
 public:
  virtual QVErrorCodeEnum BeginPushing() = 0;
  // A paused source asks whether it may push again.
  virtual unsigned char CanResume() { return false; }
  virtual QVErrorCodeEnum PushSample(IQVMediaSample* sample) = 0;
  virtual QVErrorCodeEnum SetDuration(uint64_t durationNS100) = 0;
  virtual QVErrorCodeEnum EndPushing() = 0;
  virtual QVErrorCodeEnum PushingTerminated() = 0;
  virtual unsigned char IsFull() = 0;
  virtual QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source) = 0;
  virtual QVErrorCodeEnum DisconnectIn() = 0;
  virtual ~IQVPushSampleTarget() = default;
};
