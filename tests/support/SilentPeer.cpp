#include "SilentPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

namespace {
// Ten bytes a second: alive by any low-speed limit a client sets, however short its window.
constexpr int kByteEveryMS = 100;
}  // namespace

struct SilentPeer::Connection {
  int fd = -1;
  std::string request;
  bool continued = false;  // "100 Continue" sent
  bool answered = false;
};

SilentPeer::SilentPeer(Mode mode, size_t bytesPerSecond)
    : m_mode(mode), m_bytesPerSecond(bytesPerSecond) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_mode == Mode::kThrottled && m_listener >= 0) {
    // Accepted connections keep it: the window closes once this little is unread.
    const int small = 4096;
    setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(m_listener, 16) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(m_wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("SilentPeer: no listening socket on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
}

SilentPeer::~SilentPeer() {
  const char byte = 0;
  (void)!write(m_wake[1], &byte, 1);
  m_thread.join();
  close(m_wake[0]);
  close(m_wake[1]);
  close(m_listener);
}

std::string SilentPeer::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool SilentPeer::RequestIsWhole(const std::string& request) {
  const size_t headersEnd = request.find("\r\n\r\n");
  if (headersEnd == std::string::npos) return false;
  std::string headers = request.substr(0, headersEnd);
  std::transform(headers.begin(), headers.end(), headers.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t body = request.size() - headersEnd - 4;
  if (headers.find("transfer-encoding: chunked") != std::string::npos) {
    return request.size() >= 5 && request.compare(request.size() - 5, 5, "0\r\n\r\n") == 0 &&
           body >= 5;
  }
  const size_t length = headers.find("content-length:");
  if (length == std::string::npos) return true;
  return body >= std::stoul(headers.substr(length + 15));
}

size_t SilentPeer::Take(Connection& connection, size_t most) {
  char bytes[65536];
  const ssize_t got = read(connection.fd, bytes, std::min(sizeof(bytes), most));
  if (got <= 0) return 0;
  const size_t taken = static_cast<size_t>(got);
  if (m_mode == Mode::kSilent || connection.answered) return taken;
  connection.request.append(bytes, static_cast<size_t>(got));
  std::string headers = connection.request.substr(0, connection.request.find("\r\n\r\n"));
  std::transform(headers.begin(), headers.end(), headers.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!connection.continued && headers.size() < connection.request.size() &&
      headers.find("expect: 100-continue") != std::string::npos) {
    // The body comes at once rather than after the client's wait for this answer.
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    (void)!write(connection.fd, kContinue, sizeof(kContinue) - 1);
    connection.continued = true;
  }
  if (!RequestIsWhole(connection.request)) return taken;
  static const char kTrickleAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
  static const char kSuccess[] =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n"
      "{\"result\":\"success\"}";
  if (m_mode == Mode::kTrickle) {
    (void)!write(connection.fd, kTrickleAnswer, sizeof(kTrickleAnswer) - 1);
  } else {
    (void)!write(connection.fd, kSuccess, sizeof(kSuccess) - 1);
  }
  connection.answered = true;
  return taken;
}

void SilentPeer::Serve() {
  std::vector<Connection> connections;
  const auto nextByte = [] {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kByteEveryMS);
  };
  auto byteDue = nextByte();
  // The throttled peer's allowance: it grows with the time gone, at most a tenth of a
  // second's worth kept, so the rate holds over any span. It reads a chunk at a time (a tenth
  // of a second's worth, 2 KiB at most), from its connections in turn, as a line shares its
  // rate; smaller reads would keep the system from opening the sender's window again.
  const bool throttled = m_mode == Mode::kThrottled;
  const double chunk = std::max(1.0, std::min(static_cast<double>(m_bytesPerSecond) / 10, 2048.0));
  double allowance = 0;
  auto refilled = std::chrono::steady_clock::now();
  size_t turn = 0;
  while (true) {
    if (throttled) {
      const auto now = std::chrono::steady_clock::now();
      allowance = std::min(std::max(chunk, static_cast<double>(m_bytesPerSecond) / 10),
                           allowance + std::chrono::duration<double>(now - refilled).count() *
                                           static_cast<double>(m_bytesPerSecond));
      refilled = now;
    }
    // Without a chunk's allowance the connections are not watched: their bytes wait in the
    // system.
    const bool reading = !throttled || allowance >= chunk;
    std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
    for (const Connection& connection : connections) {
      watched.push_back({connection.fd, static_cast<short>(reading ? POLLIN : 0), 0});
    }
    int waitMS = -1;
    if (throttled) waitMS = 10;
    if (m_mode == Mode::kTrickle) {
      waitMS = static_cast<int>(std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(byteDue -
                                                                   std::chrono::steady_clock::now())
                 .count()));
    }
    if (poll(watched.data(), watched.size(), waitMS) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) break;
    if (watched[1].revents & POLLIN) {
      const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        connections.push_back({connection, {}, false, false});
        ++m_accepted;
      }
    }
    // The throttled peer reads one connection this turn, the next ready one after the last.
    // Only the connections watched this turn: one accepted just now has no poll entry yet.
    const size_t watchedCount = watched.size() - 2;
    size_t only = SIZE_MAX;
    if (throttled && reading && watchedCount > 0) {
      for (size_t k = 0; k < watchedCount && only == SIZE_MAX; ++k) {
        const size_t i = (turn + k) % watchedCount;
        if (watched[i + 2].revents != 0) only = i;
      }
      if (only != SIZE_MAX) turn = only + 1;
    }
    for (size_t i = 0; i + 2 < watched.size(); ++i) {
      if (watched[i + 2].revents == 0 || (throttled && i != only)) continue;
      // Whatever the client sends is read; a closed connection is forgotten.
      const size_t taken = Take(connections[i], throttled ? static_cast<size_t>(chunk) : SIZE_MAX);
      if (throttled) allowance -= static_cast<double>(taken);
      if (taken == 0) {
        close(connections[i].fd);
        connections[i].fd = -1;
      }
    }
    if (m_mode == Mode::kTrickle && std::chrono::steady_clock::now() >= byteDue) {
      for (const Connection& connection : connections) {
        if (connection.fd >= 0 && connection.answered) {
          (void)!send(connection.fd, "x", 1, MSG_NOSIGNAL);
        }
      }
      byteDue = nextByte();
    }
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const Connection& entry) { return entry.fd < 0; }),
                      connections.end());
  }
  for (const Connection& connection : connections) close(connection.fd);
}

std::string RunBoundedAgainst(std::unique_ptr<SilentPeer>& peer,
                              const std::function<std::string()>& request,
                              std::chrono::seconds bound) {
  std::future<std::string> result = std::async(std::launch::async, request);
  if (result.wait_for(bound) != std::future_status::ready) {
    ADD_FAILURE() << "the request was still running after " << bound.count() << " s";
    peer.reset();
  }
  return result.get();
}

}  // namespace qvtest
