// The thread that decodes ahead for a decoder in preview mode. The decoder owns it,
// starts it on entering preview mode and stops and joins it on leaving.
#pragma once

#include "QVCondition.h"
#include "QVMutex.h"
#include "QVWorkerThread.h"

class QVMediaDecoder;

class QVMediaDecoderPreviewThread : public QVWorkerThread {
 public:
  explicit QVMediaDecoderPreviewThread(QVMediaDecoder& decoder);
  ~QVMediaDecoderPreviewThread() override;

  // Wakes the thread to look for work; with `stop`, makes it end. A stop stays set: a
  // later wake-up without it cannot undo the end of preview mode.
  void WakeUp(bool stop);

 protected:
  void run() override;

 private:
  QVMediaDecoder& m_decoder;
  QVCondition m_condition;
  QVMutex m_mutex;
  bool m_stop = false;    // guarded by m_mutex
  bool m_wakeUp = false;  // guarded by m_mutex: a wake-up came since the last look for work
};
