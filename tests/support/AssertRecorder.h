// Records the foundation's assertion reports for as long as it lives, so a test can check
// that a condition was reported (and nothing was printed).
#pragma once

#include "QVAssert.h"

#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

struct AssertReport {
  std::string condition;
  std::string file;
  int line = 0;
};

class AssertRecorder {
 public:
  AssertRecorder();
  ~AssertRecorder();
  AssertRecorder(const AssertRecorder&) = delete;
  AssertRecorder& operator=(const AssertRecorder&) = delete;

  std::vector<AssertReport> Reports() const;
  size_t Count() const;
  bool Saw(const std::string& condition) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<AssertReport> m_reports;
  QVAssertReportHandler m_previous;
};

}  // namespace qvtest
