// The source side of a push link: it calls PushSample on its target on its own thread.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

class IQVPushSampleTarget;

class QVMEDIAFRAMEWORK_EXPORT IQVPushSampleSource {
 public:
  // A target that cannot take more asks its source to stop pushing for now.
  virtual QVErrorCodeEnum PausePushing() = 0;
  virtual QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target) = 0;
  virtual QVErrorCodeEnum DisconnectOut() = 0;
  virtual ~IQVPushSampleSource() = default;
};
