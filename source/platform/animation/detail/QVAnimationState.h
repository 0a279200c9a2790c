// The animation layer's process-wide test state and its thread check.
#pragma once

#include <string>

namespace qvanimation {

// Logs the call when the log is on and tells whether it must fail.
bool ShouldFail(const std::string& operation);
void LogCall(const std::string& line);
// Reports an assertion when the caller is not on the user-interface thread.
void AssertUIThread(const char* operation);

}  // namespace qvanimation
