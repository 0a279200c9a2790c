// A mutex that the owning thread may take again (as a Windows critical section allows).
#pragma once

#include "QVPublicExport.h"

#include <mutex>

class QVPUBLIC_EXPORT QVMutex {
 public:
  QVMutex() = default;
  QVMutex(const QVMutex&) = delete;
  QVMutex& operator=(const QVMutex&) = delete;

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  bool TryLock() { return m_mutex.try_lock(); }

  // BasicLockable, so the standard wait functions can release and retake it.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
