// The UI core's progress callback for long operations that hold the user-interface thread
// (an audio import, an audio extraction): it keeps the last value and, at each report,
// handles every waiting message of the thread so that windows and timers stay alive. It
// reports progress to nobody and never asks to cancel.
#pragma once

#include "TenarecUICoreExport.h"

#include "IQVGeneralProgressCallBack.h"

#include <cstdint>

class TENARECUICORE_EXPORT QVTNGeneralProgressCallBack : public IQVGeneralProgressCallBack {
 public:
  QVTNGeneralProgressCallBack() = default;
  QVTNGeneralProgressCallBack(const QVTNGeneralProgressCallBack& other) = default;
  ~QVTNGeneralProgressCallBack() override;

  void Start(const QVString& key, int32_t maximum, bool indeterminate) override;
  void Notify(const QVString& text, int32_t value) override;
  // Stores the value, then dispatches the calling thread's messages until its queue is
  // empty, those posted meanwhile included. A quit request it meets is posted again, with
  // its code, for the loop that owns the thread, and ends the dispatching.
  void SetProgress(int32_t progress) override;
  // A new QVTNGeneralProgressCallBack with this one's progress and cancel flag; the caller
  // owns it.
  IQVGeneralProgressCallBack* Clone() override;
  int32_t GetProgress() override;
  void NotifyFlag(const QVString& text, bool flag) override;
  void Reset() override;
  bool IsCancelled() override;
  // Not offered: reported, without effect.
  void Extension1() override;
  void Extension2() override;

 protected:
  int32_t m_progress = 0;
  bool m_cancelled = false;
};
