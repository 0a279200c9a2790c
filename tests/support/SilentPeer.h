// A server on 127.0.0.1 (any free port) that accepts every connection, reads whatever it is
// sent and never answers: the peer a client's response time-out must end. A trickling one
// answers each whole request with 200 and a long body, then sends that body a byte every
// tenth of a second: alive enough for any low-speed limit, the peer only a deadline ends. Its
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
  enum class Mode { kSilent, kTrickle };
  explicit SilentPeer(Mode mode = Mode::kSilent);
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
  // Reads what a connection sent; in trickle mode answers it once its request is whole.
  // False once the client has closed it.
  bool Take(Connection& connection);
  static bool RequestIsWhole(const std::string& request);

  Mode m_mode;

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
