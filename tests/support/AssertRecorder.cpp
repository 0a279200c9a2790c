/*
 * Puts its own handler in place of the current assertion handler, collects the reports under a
 * mutex, and gives the previous handler back when destroyed. Recorders that overlap must therefore
 * end in the reverse order of their making.
 */
#include "AssertRecorder.h"

namespace qvtest {

AssertRecorder::AssertRecorder() {
  m_previous = QVSetAssertReportHandler(
      [this](const std::string& condition, const std::string& file, int line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({condition, file, line});
      });
}

AssertRecorder::~AssertRecorder() { QVSetAssertReportHandler(std::move(m_previous)); }

// Returns a copy, which the caller can walk without the lock while reports still arrive.
std::vector<AssertReport> AssertRecorder::Reports() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reports;
}

size_t AssertRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reports.size();
}

bool AssertRecorder::Saw(const std::string& condition) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& report : m_reports) {
    if (report.condition == condition) {
      return true;
    }
  }
  return false;
}

}  // namespace qvtest
