// A server on 127.0.0.1 (any free port) that accepts every connection, reads whatever it is
// sent and never answers: the peer a client's response time-out must end. Its connections
// are closed, and its thread ended, by the destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port><path>".
  std::string URL(const std::string& path) const;
  // Connections accepted so far.
  size_t Accepted() const { return m_accepted.load(); }

 private:
  void Serve();

  int m_listener = -1;
  int m_wake[2] = {-1, -1};  // written by the destructor to end Serve
  int m_port = 0;
  std::atomic<size_t> m_accepted{0};
  std::thread m_thread;
};

}  // namespace qvtest
