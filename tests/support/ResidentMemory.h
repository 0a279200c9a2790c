// This process's resident memory as the kernel counts it (/proc/self/status), in KiB: now
// (VmRSS) and at its peak (VmHWM), which a test can set back to now before the work it
// bounds. Header-only.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace qvtest {

// The value of a "<field>: <n> kB" line of /proc/self/status, -1 when there is none.
inline long ProcessStatusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

inline long ResidentKB() { return ProcessStatusKB("VmRSS"); }
inline long PeakResidentKB() { return ProcessStatusKB("VmHWM"); }

// Sets the peak back to the resident memory of now; false when the kernel refuses.
inline bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace qvtest
