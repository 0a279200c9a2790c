#include "tenareccore/base/QVClock.h"

#include "QVTime.h"

QVClock::QVClock() = default;
QVClock::~QVClock() = default;

void QVClock::Start() {
  const uint64_t now = QVTime::CurrentTime().GetTime();
  m_state.Set(kRunning);
  m_startTime.store(now);
  m_stopTime.store(now);
}

void QVClock::End() {
  m_stopTime.store(QVTime::CurrentTime().GetTime());
  m_state.Set(kStopped);
}

uint64_t QVClock::GetClockTime() const {
  const uint64_t start = m_startTime.load();
  const uint64_t end = m_state.Get() == kRunning ? QVTime::CurrentTime().GetTime()
                                                 : m_stopTime.load();
  // A reading taken while another thread restarts the clock may see the new start with
  // the old end; it reads 0 then rather than wrapping around.
  return end > start ? end - start : 0;
}
