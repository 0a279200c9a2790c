// Progress and cancellation of a long operation that runs on the caller's thread (audio
// extraction, imports). The operation calls Reset, then Start, then for each step
// IsCancelled and SetProgress. The caller owns the object.
#pragma once

#include "QVString.h"

class IQVGeneralProgressCallBack {
 public:
  virtual ~IQVGeneralProgressCallBack() = default;
  // `titleKey` is a string-dictionary key naming the operation.
  virtual void Start(const QVString& titleKey, int maximum, bool flag) = 0;
  virtual void Notify(const QVString& text, int value) = 0;
  virtual void SetProgress(int progress) = 0;
  virtual IQVGeneralProgressCallBack* Clone() = 0;
  virtual int GetProgress() = 0;
  virtual void NotifyFlag(const QVString& text, bool flag) = 0;
  virtual void Reset() = 0;
  virtual bool IsCancelled() = 0;
  virtual void Extension1() = 0;
  virtual void Extension2() = 0;
};
