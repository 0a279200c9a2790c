// Holds a QVMutex for the life of a scope.
#pragma once

#include "QVMutex.h"

class QVLock {
 public:
  explicit QVLock(QVMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~QVLock() { m_mutex.Unlock(); }
  QVLock(const QVLock&) = delete;
  QVLock& operator=(const QVLock&) = delete;

 private:
  QVMutex& m_mutex;
};
