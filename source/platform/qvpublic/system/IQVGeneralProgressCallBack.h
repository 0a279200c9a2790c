// Progress of a long operation that runs on the caller's thread (an audio import, an audio
// extraction): the operation reports a value and asks whether it should stop.
#pragma once

#include "QVString.h"

#include <cstdint>

class IQVGeneralProgressCallBack {
 public:
  virtual ~IQVGeneralProgressCallBack() = default;

  virtual void Start(const QVString& key, int32_t maximum, bool indeterminate) = 0;
  virtual void Notify(const QVString& text, int32_t value) = 0;
  virtual void SetProgress(int32_t progress) = 0;
  virtual IQVGeneralProgressCallBack* Clone() = 0;
  virtual int32_t GetProgress() = 0;
  virtual void NotifyFlag(const QVString& text, bool flag) = 0;
  virtual void Reset() = 0;
  virtual bool IsCancelled() = 0;
  virtual void Extension1() = 0;
  virtual void Extension2() = 0;
};
