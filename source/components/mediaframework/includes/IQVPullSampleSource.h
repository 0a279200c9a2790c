// The source side of a pull link (the sample queue): the target pulls when it chooses.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

class IQVMediaSample;
class IQVPullSampleTarget;

class QVMEDIAFRAMEWORK_EXPORT IQVPullSampleSource {
 public:
  // The caller receives the source's reference and must Release it.
  virtual QVErrorCodeEnum PullSample(IQVMediaSample** sample) = 0;
  virtual unsigned char IsEmpty() = 0;
  virtual unsigned char IsEOF() = 0;
  virtual QVErrorCodeEnum ConnectOut(IQVPullSampleTarget* target) = 0;
  virtual QVErrorCodeEnum DisconnectOut() = 0;
  virtual ~IQVPullSampleSource() = default;
};
