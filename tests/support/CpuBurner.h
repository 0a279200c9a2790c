// A busy machine for tests that must keep time under load: one spinning thread for every
// core, stopped when the burner goes out of scope or after `limit` at the latest.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qvtest {

class CpuBurner {
 public:
  explicit CpuBurner(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      m_threads.emplace_back([this, until] {
        volatile unsigned long spin = 0;
        while (!m_stop.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < until) {
          for (int k = 0; k < 100000; ++k) spin = spin + 1;
        }
      });
    }
  }
  ~CpuBurner() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
  }
  CpuBurner(const CpuBurner&) = delete;
  CpuBurner& operator=(const CpuBurner&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

}  // namespace qvtest
