// The target side of a pull link (the pull-to-push filter).
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

class IQVPullSampleSource;

class QVMEDIAFRAMEWORK_EXPORT IQVPullSampleTarget {
 public:
  // The source tells the puller that the stream was aborted.
  virtual QVErrorCodeEnum TerminatePulling() = 0;
  virtual QVErrorCodeEnum SetDuration(uint64_t durationNS100) = 0;
  virtual QVErrorCodeEnum ConnectIn(IQVPullSampleSource* source) = 0;
  virtual QVErrorCodeEnum DisconnectIn() = 0;
  virtual ~IQVPullSampleTarget() = default;
};
