/*
 * Tests the current state against one or more permitted values. The three Validate overloads
 * reduce their argument to a pointer and a count for Check, which does the comparing and builds
 * the failure text.
 */
#include "QVStateMachine.h"

#include "QVAssert.h"

#include <string>

bool QVStateMachine::Validate(int expected, const char* file, int line) const {
  return Check(&expected, 1, file, line);
}

bool QVStateMachine::Validate(std::initializer_list<int> allowed, const char* file,
                              int line) const {
  return Check(allowed.begin(), allowed.size(), file, line);
}

bool QVStateMachine::Validate(const std::vector<int>& allowed, const char* file, int line) const {
  return Check(allowed.data(), allowed.size(), file, line);
}

bool QVStateMachine::Check(const int* allowed, size_t count, const char* file, int line) const {
  // Read once, so the comparison and the message use the same value even if another thread calls
  // Set meanwhile.
  const int state = Get();
  for (size_t i = 0; i < count; ++i) {
    if (allowed[i] == state) {
      return true;
    }
  }
  // State 3 against 1 and 2 reads "state 3 not in {1, 2}"; an empty list always fails.
  std::string text = "QVStateMachine::Validate: state " + std::to_string(state) + " not in {";
  for (size_t i = 0; i < count; ++i) {
    text += (i ? ", " : "") + std::to_string(allowed[i]);
  }
  text += "}";
  QVAssertFailed(text.c_str(), file, line);
  return false;
}
