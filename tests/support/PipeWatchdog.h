// A named pipe (FIFO) for code that must never wait on one. Were the code to open it and
// wait, the watchdog opens the pipe's other end once its bound has passed, so the wait ends
// and the test fails (Waited()) instead of hanging.
#pragma once

#include "TestEnvironment.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

class PipeWatchdog {
 public:
  // The bound ends a wait well before the case's own watchdog would end the process.
  explicit PipeWatchdog(const std::filesystem::path& pipe,
                        std::chrono::seconds bound = CaseTimeout() / 3)
      : m_made(mkfifo(pipe.c_str(), 0600) == 0) {
    m_thread = std::thread([this, pipe, bound] {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_changed.wait_for(lock, bound, [this] { return m_ended; })) return;
      m_waited = true;
      lock.unlock();
      // Whoever waits to read sees a writer come and go: an empty read, and the wait ends.
      const int end = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (end >= 0) close(end);
    });
  }
  ~PipeWatchdog() { End(); }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  bool Made() const { return m_made; }
  // Ends the watch: whether anything waited on the pipe past the bound.
  bool Waited() {
    End();
    return m_waited;
  }

 private:
  void End() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  const bool m_made;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ended = false;
  bool m_waited = false;
  std::thread m_thread;
};

}  // namespace qvtest
