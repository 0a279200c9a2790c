// The device log of this platform: the imaging, media and display devices through the
// device setup layer and their driver keys.
#pragma once

#include "tenareccore/base/QVTNLogger.h"

class WQVTNLogger : public QVTNLogger {
 public:
  void LogDeviceInfo() override;
};
