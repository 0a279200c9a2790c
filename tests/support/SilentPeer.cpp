#include "SilentPeer.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

SilentPeer::SilentPeer() {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

void SilentPeer::Serve() {
  std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
  char discard[65536];
  while (true) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) break;
    if (watched[1].revents & POLLIN) {
      const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        watched.push_back({connection, POLLIN, 0});
        ++m_accepted;
      }
    }
    for (size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      // Whatever the client sends is read and dropped; a closed connection is forgotten.
      if (read(watched[i].fd, discard, sizeof(discard)) <= 0) {
        close(watched[i].fd);
        watched[i].fd = -1;
      }
    }
    watched.erase(std::remove_if(watched.begin(), watched.end(),
                                 [](const pollfd& entry) { return entry.fd < 0; }),
                  watched.end());
    for (pollfd& entry : watched) entry.revents = 0;
  }
  for (size_t i = 2; i < watched.size(); ++i) close(watched[i].fd);
}

}  // namespace qvtest
