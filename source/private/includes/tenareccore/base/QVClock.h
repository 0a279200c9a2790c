// A stopwatch in 100-ns ticks: times a recording, stamps tracker events, drives playback.
// One thread starts and ends it; any thread may read it, so its state and times are
// atomics.
#pragma once

#include "TenarecCoreExport.h"

#include "QVStateMachine.h"

#include <atomic>
#include <cstdint>

class TENARECCORE_EXPORT QVClock {
 public:
  enum State { kStopped = 0, kRunning = 1 };

  QVClock();
  virtual ~QVClock();
  QVClock(const QVClock&) = delete;
  QVClock& operator=(const QVClock&) = delete;

  // Starts counting from 0 (also when already running).
  void Start();
  // Freezes the reading until the next Start.
  void End();
  // Ticks since Start: up to now while running, up to End after it; 0 if never started.
  uint64_t GetClockTime() const;

 private:
  QVStateMachine m_state{kStopped};
  std::atomic<uint64_t> m_startTime{0};
  std::atomic<uint64_t> m_stopTime{0};
};
