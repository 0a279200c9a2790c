// The small-integer life-cycle state of an object, checked on each call. A failed check
// is reported through QVAssertFailed, naming the caller's file and line, and gives false;
// the caller decides whether to go on or to throw.
#pragma once

#include "QVPublicExport.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <vector>

class QVPUBLIC_EXPORT QVStateMachine {
 public:
  explicit QVStateMachine(int initialState) : m_state(initialState) {}

  int Get() const { return m_state.load(); }
  void Set(int state) { m_state.store(state); }

  bool Validate(int expected, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) const;
  // True when the state is any of `allowed`.
  bool Validate(std::initializer_list<int> allowed, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) const;
  bool Validate(const std::vector<int>& allowed, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) const;

 private:
  bool Check(const int* allowed, size_t count, const char* file, int line) const;

  // Read by other threads (a worker polls the state the UI thread sets).
  std::atomic<int> m_state;
};
