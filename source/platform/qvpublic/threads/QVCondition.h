// A condition to wait on while holding a QVMutex (taken exactly once by the waiter: the
// wait releases it once). Waits can wake without a notification, so waiters check what
// they wait for in a loop or use the predicate form.
#pragma once

#include "QVMutex.h"
#include "QVPublicExport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>

class QVPUBLIC_EXPORT QVCondition {
 public:
  QVCondition() = default;
  QVCondition(const QVCondition&) = delete;
  QVCondition& operator=(const QVCondition&) = delete;

  void Wait(QVMutex& mutex) { m_condition.wait(mutex); }
  // False when the time ran out before a notification.
  bool Wait(QVMutex& mutex, uint32_t timeoutMS) {
    return m_condition.wait_for(mutex, std::chrono::milliseconds(timeoutMS)) ==
           std::cv_status::no_timeout;
  }
  // Waits until `done()` holds or the time runs out; returns `done()`.
  template <class Predicate>
  bool Wait(QVMutex& mutex, uint32_t timeoutMS, Predicate done) {
    return m_condition.wait_for(mutex, std::chrono::milliseconds(timeoutMS), done);
  }

  void Signal() { m_condition.notify_one(); }
  void Broadcast() { m_condition.notify_all(); }

 private:
  std::condition_variable_any m_condition;
};
