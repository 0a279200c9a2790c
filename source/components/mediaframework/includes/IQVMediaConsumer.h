// A work item of the consumer thread: run a slice of work now, say when it is done and how
// long the thread may sleep before it wants to run again. Not deleted through this
// interface.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVErrorCodeEnum.h"

#include <cstdint>

class QVMEDIAFRAMEWORK_EXPORT IQVMediaConsumer {
 public:
  static constexpr int32_t MAX_WAIT_DURATION_MS = 10000;

  virtual QVErrorCodeEnum Run() = 0;
  virtual unsigned char IsDone() = 0;
  virtual int32_t CanWaitForMS() = 0;

 protected:
  ~IQVMediaConsumer() = default;
};
