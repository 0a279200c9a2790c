// A server on 127.0.0.1 (any free port) that accepts every connection, reads whatever it is
// sent and never answers: the peer a client's response time-out must end. A trickling one
// answers each whole request with 200 and a long body, then sends that body a byte every
// tenth of a second: alive enough for any low-speed limit, the peer only a deadline ends. A
// throttled one is a slow line: it reads all its connections together at a given rate, with
// small socket buffers so that the sender's system holds what it has not read (as a slow
// line's sender does), and answers each whole request with 200 and {"result":"success"}. Its
// connections are closed, and its thread ended, by the destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class SilentPeer {
 public:
  enum class Mode { kSilent, kTrickle, kThrottled };
  // `bytesPerSecond`: the throttled peer's reading rate, all connections together.
  explicit SilentPeer(Mode mode = Mode::kSilent, size_t bytesPerSecond = 0);
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port><path>".
  std::string URL(const std::string& path) const;
  // Connections accepted so far.
  size_t Accepted() const { return m_accepted.load(); }

 private:
  struct Connection;
  void Serve();
  // Reads what a connection sent, at most `most` bytes; in trickle and throttled modes
  // answers it once its request is whole. The bytes read; 0 once the client has closed it.
  size_t Take(Connection& connection, size_t most);
  static bool RequestIsWhole(const std::string& request);

  Mode m_mode;
  size_t m_bytesPerSecond;

  int m_listener = -1;
  int m_wake[2] = {-1, -1};  // written by the destructor to end Serve
  int m_port = 0;
  std::atomic<size_t> m_accepted{0};
  std::thread m_thread;
};

// Runs `request` (a client's call against `peer`) on a thread of its own and gives what it
// returned. Should it still run after `bound`, the test fails and the peer goes, closing its
// connections, so that the request ends and the test with it.
std::string RunBoundedAgainst(std::unique_ptr<SilentPeer>& peer,
                              const std::function<std::string()>& request,
                              std::chrono::seconds bound = std::chrono::seconds(30));

}  // namespace qvtest
