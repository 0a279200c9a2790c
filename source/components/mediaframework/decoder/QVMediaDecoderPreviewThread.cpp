#include "QVMediaDecoderPreviewThread.h"

#include "QVMediaDecoder.h"

#include "QVExceptionUtils.h"
#include "QVLock.h"

#include <cstdint>

QVMediaDecoderPreviewThread::QVMediaDecoderPreviewThread(QVMediaDecoder& decoder)
    : QVWorkerThread(kQVThreadPriorityHighest), m_decoder(decoder) {}

QVMediaDecoderPreviewThread::~QVMediaDecoderPreviewThread() = default;

void QVMediaDecoderPreviewThread::WakeUp(bool stop) {
  QVLock lock(m_mutex);
  if (stop) {
    m_stop = true;
  }
  m_wakeUp = true;
  m_condition.Broadcast();
}

// The thread's own lock is never held while it calls into the decoder: requests wake the
// thread while they hold the decoder's lock, so holding both here in the other order
// could deadlock. The wake-up flag keeps a wake-up that arrives between the look for work
// and the wait from being lost. Exceptions leave run() and are reported by the base.
void QVMediaDecoderPreviewThread::run() {
  QVExceptionUtils::InstallExceptionHandler();
  for (;;) {
    {
      QVLock lock(m_mutex);
      if (m_stop) {
        return;
      }
      m_wakeUp = false;
    }
    unsigned char* buffer = nullptr;
    uint32_t size = 0;
    int64_t frame = -1;
    if (m_decoder.GetNextPreviewThreadData(buffer, size, frame)) {
      m_decoder.GetVideoDataForFrameFromPreviewThread(buffer, static_cast<int32_t>(size), frame,
                                                      false);
      continue;
    }
    QVLock lock(m_mutex);
    while (!m_stop && !m_wakeUp) {
      m_condition.Wait(m_mutex);
    }
  }
}
