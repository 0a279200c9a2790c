// The gate in front of cpp-httplib's request handling (detail/QVSWFGatedServer.h).
#include "detail/QVSWFGatedServer.h"

#include "QVLogger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvanimation {

using Clock = std::chrono::steady_clock;

struct GatedServer::Connection {
  explicit Connection(int socket) : fd(socket) {}
  int fd;
  std::string buffered;  // read from the socket, not yet taken by a request
  size_t served = 0;
  Clock::time_point since;     // when it began to wait in the gate
  Clock::time_point deadline;  // for its first byte, then for its whole header
  bool started = false;        // a byte of the next header has arrived
  bool shownToken = false;     // one of its requests held a mark of the run: the page's own
};

namespace {

thread_local int tCurrentSocket = -1;

// Waits until `fd` is ready for `events` or the time is up; false (nothing ready) when the
// time is up or `stopFd` became readable (the server stops).
bool WaitFor(int fd, short events, int stopFd, std::chrono::milliseconds timeout,
             short* revents = nullptr) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = poll(fds, 2, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return false;
    if (revents) *revents = fds[0].revents;
    return fds[0].revents != 0;
  }
}

// One connection's request as cpp-httplib reads and answers it: first the bytes the gate
// has read (the whole header, perhaps more), then the socket, each read and write within
// its time-out.
class GateStream : public httplib::Stream {
 public:
  GateStream(GatedServer::Connection& connection, int stopFd, const GatedServer::Limits& limits)
      : m_connection(connection), m_stopFd(stopFd), m_limits(limits) {}

  bool is_readable() const override {
    return m_offset < m_connection.buffered.size() ||
           WaitFor(m_connection.fd, POLLIN, m_stopFd, m_limits.readTimeout);
  }

  // Also false once the other side has closed: a stream that only waits to send (the
  // page's events) learns that its reader has gone.
  bool is_writable() const override {
    short revents = 0;
    return WaitFor(m_connection.fd, POLLOUT | POLLRDHUP, m_stopFd, m_limits.writeTimeout,
                   &revents) &&
           (revents & (POLLERR | POLLHUP | POLLRDHUP)) == 0;
  }

  ssize_t read(char* ptr, size_t size) override {
    std::string& buffered = m_connection.buffered;
    if (m_offset >= buffered.size()) {
      buffered.clear();
      m_offset = 0;
      if (!WaitFor(m_connection.fd, POLLIN, m_stopFd, m_limits.readTimeout)) return -1;
      char chunk[4096];
      const ssize_t got = recv(m_connection.fd, chunk, sizeof(chunk), 0);
      if (got <= 0) return got;
      buffered.assign(chunk, static_cast<size_t>(got));
    }
    const size_t taken = std::min(size, buffered.size() - m_offset);
    std::memcpy(ptr, buffered.data() + m_offset, taken);
    m_offset += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!WaitFor(m_connection.fd, POLLOUT, m_stopFd, m_limits.writeTimeout)) return -1;
    return send(m_connection.fd, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(getsockname, ip, port);
  }
  socket_t socket() const override { return m_connection.fd; }

  // What the request left unread stays for the next one.
  void KeepUnread() { m_connection.buffered.erase(0, m_offset); m_offset = 0; }

 private:
  template <class Get>
  void Address(Get get, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    char text[INET_ADDRSTRLEN] = "";
    if (get(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET) {
      inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
      port = ntohs(address.sin_port);
    }
    ip = text;
  }

  GatedServer::Connection& m_connection;
  size_t m_offset = 0;
  const int m_stopFd;
  const GatedServer::Limits& m_limits;
};

// cpp-httplib hands each accepted socket over at once: the gate takes it from there.
class InlineQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

GatedServer::GatedServer(const Limits& limits, std::vector<std::string> marks)
    : m_limits(limits), m_marks(std::move(marks)) {
  new_task_queue = [] { return new InlineQueue; };
}

GatedServer::~GatedServer() { StopGate(); }

int GatedServer::CurrentSocket() { return tCurrentSocket; }

bool GatedServer::StartGate() {
  // Waiting connections hold a descriptor each: a quarter of what the process may open at
  // most, so that accepting never fails for want of one (the page's next connection would
  // wait behind the rest).
  // Those whose header waits for a worker, a sixteenth.
  rlimit files{};
  m_maxWaiting = m_limits.maxWaiting;
  m_maxQueued = m_limits.maxQueued;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    m_maxWaiting = std::min<size_t>(m_maxWaiting, std::max<size_t>(64, files.rlim_cur / 4));
    m_maxQueued = std::min<size_t>(m_maxQueued, std::max<size_t>(16, files.rlim_cur / 16));
  }
  // cpp-httplib listens with a backlog of 5: a burst of connections would have the page's
  // next connection wait for the system's retry (a second and more).
  ::listen(svr_sock_, SOMAXCONN);
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (pipe2(m_stop, O_CLOEXEC) != 0) return false;
  m_started = true;
  m_gate = std::thread([this] { GateLoop(); });
  for (size_t i = 0; i < m_limits.workers; ++i) {
    m_workers.emplace_back([this] { WorkerLoop(); });
  }
  return true;
}

void GatedServer::StopGate() {
  if (!m_started) return;
  m_started = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_all();
  Wake();
  close(m_stop[1]);
  m_gate.join();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto* queue : {&m_withToken, &m_withoutToken}) {
    for (auto& connection : *queue) close(connection->fd);
    queue->clear();
  }
  for (auto& connection : m_arrived) close(connection->fd);
  m_arrived.clear();
  for (auto& connection : m_closing) close(connection->fd);
  m_closing.clear();
  for (const int fd : {m_wake[0], m_wake[1], m_stop[0]}) close(fd);
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  auto connection = std::make_unique<Connection>(sock);
  connection->since = Clock::now();
  connection->deadline = connection->since + m_limits.idle;
  // A connection's header has mostly come by the time it is accepted: read here, the
  // page's new connection shows its token before it waits anywhere a bound may close it
  // (in a flood the gate may be slower than accepting).
  ReadSome(connection, connection->since);
  if (connection) Admit(std::move(connection));
  return true;
}

void GatedServer::Admit(std::unique_ptr<Connection> connection) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stopping) {
      // Those that arrived before were announced already: accepting a burst stays quick,
      // so the listen queue seldom overflows (a connection it drops waits a second).
      wake = m_arrived.empty() && m_closing.empty();
      m_arrived.push_back(std::move(connection));
      // The gate takes them all at its next turn; a burst before it comes stays bounded.
      ToClose(TakeExcess(m_arrived, m_maxWaiting));
    }
  }
  if (connection) {
    Close(std::move(connection));
    return;
  }
  if (wake) Wake();
}

void GatedServer::Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
}

void GatedServer::Close(std::unique_ptr<Connection> connection) {
  shutdown(connection->fd, SHUT_RDWR);
  close(connection->fd);
}

bool GatedServer::HasWholeHeader(const Connection& connection) const {
  return connection.buffered.find("\r\n\r\n") != std::string::npos;
}

bool GatedServer::ToClose(std::vector<std::unique_ptr<Connection>> connections) {
  for (auto& connection : connections) m_closing.push_back(std::move(connection));
  return !connections.empty();
}

template <class Queue>
std::vector<std::unique_ptr<GatedServer::Connection>> GatedServer::TakeExcess(Queue& queue,
                                                                           size_t bound) {
  std::vector<std::unique_ptr<Connection>> taken;
  if (queue.size() <= bound) return taken;
  const auto untokened = static_cast<size_t>(std::count_if(
      queue.begin(), queue.end(), [](const auto& connection) { return !connection->shownToken; }));
  if (untokened <= bound) return taken;
  size_t excess = untokened - bound;
  for (auto& connection : queue) {
    if (excess == 0) break;
    if (!connection->shownToken) {
      taken.push_back(std::move(connection));
      --excess;
    }
  }
  queue.erase(std::remove(queue.begin(), queue.end(), nullptr), queue.end());
  return taken;
}

void GatedServer::Serve(std::unique_ptr<Connection> connection) {
  const std::string& buffered = connection->buffered;
  const std::string header = buffered.substr(0, buffered.find("\r\n\r\n"));
  const bool withToken = std::any_of(m_marks.begin(), m_marks.end(), [&](const std::string& mark) {
    return !mark.empty() && header.find(mark) != std::string::npos;
  });
  connection->shownToken = connection->shownToken || withToken;
  bool workerMayTakeIt = true;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
      workerMayTakeIt = false;
    } else if (withToken) {
      m_withToken.push_back(std::move(connection));
    } else {
      m_withoutToken.push_back(std::move(connection));
      wake = m_arrived.empty() && m_closing.empty();
      wake = ToClose(TakeExcess(m_withoutToken, m_maxQueued)) && wake;
      // With every worker for them busy, the one that ends its request takes the next.
      workerMayTakeIt = m_tokenlessServing < m_limits.tokenlessWorkers;
    }
  }
  if (connection) Close(std::move(connection));
  if (wake) Wake();
  if (workerMayTakeIt) m_ready.notify_one();
}

void GatedServer::ReadSome(std::unique_ptr<Connection>& connection, Clock::time_point now) {
  char chunk[4096];
  const ssize_t got = recv(connection->fd, chunk, sizeof(chunk), MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    Close(std::move(connection));
    return;
  }
  if (!connection->started) {
    connection->started = true;
    connection->deadline = now + m_limits.headerDeadline;
  }
  connection->buffered.append(chunk, static_cast<size_t>(got));
  if (HasWholeHeader(*connection)) {
    Serve(std::move(connection));
  } else if (connection->buffered.size() > m_limits.maxHeaderBytes) {
    QV_LOG("web movie: closed a connection whose request header passed %zu bytes",
           m_limits.maxHeaderBytes);
    Close(std::move(connection));
  }
}

void GatedServer::GateLoop() {
  std::vector<std::unique_ptr<Connection>> waiting;
  std::vector<pollfd> fds;
  for (;;) {
    const size_t firstNew = waiting.size();
    std::vector<std::unique_ptr<Connection>> closing;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) break;
      for (auto& connection : m_arrived) waiting.push_back(std::move(connection));
      m_arrived.clear();
      closing.swap(m_closing);
    }
    for (auto& connection : closing) Close(std::move(connection));
    // Those just accepted have mostly sent their header already: it is read before any
    // bound counts them, so the page's new connection shows its token (and a flood's
    // connections go to their own queue) at once.
    const auto accepted = Clock::now();
    for (size_t i = firstNew; i < waiting.size(); ++i) ReadSome(waiting[i], accepted);
    waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
    // Bytes already read may hold the next request whole (pipelined after the last one).
    for (auto& connection : waiting) {
      if (HasWholeHeader(*connection)) Serve(std::move(connection));
    }
    waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
    // Over the limit, those that have waited longest go.
    if (waiting.size() > m_maxWaiting) {
      std::sort(waiting.begin(), waiting.end(),
                [](const auto& a, const auto& b) { return a->since < b->since; });
      for (auto& closed : TakeExcess(waiting, m_maxWaiting)) Close(std::move(closed));
    }
    auto now = Clock::now();
    auto next = now + std::chrono::seconds(1);
    for (auto& connection : waiting) {
      if (connection->deadline <= now) {
        Close(std::move(connection));
      } else {
        next = std::min(next, connection->deadline);
      }
    }
    waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());

    fds.assign(1, pollfd{m_wake[0], POLLIN, 0});
    for (const auto& connection : waiting) fds.push_back(pollfd{connection->fd, POLLIN, 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()) + 1);
    if (ready < 0 && errno != EINTR) {
      QV_LOG("web movie: the connection gate's poll failed (%d)", errno);
      break;
    }
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      char drained[64];
      while (read(m_wake[0], drained, sizeof(drained)) > 0) {
      }
    }
    now = Clock::now();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents != 0) ReadSome(waiting[i - 1], now);
    }
    waiting.erase(std::remove(waiting.begin(), waiting.end(), nullptr), waiting.end());
  }
  for (auto& connection : waiting) Close(std::move(connection));
}

void GatedServer::WorkerLoop() {
  for (;;) {
    std::unique_ptr<Connection> connection;
    bool tokenless = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_ready.wait(lock, [&] {
        return m_stopping || !m_withToken.empty() ||
               (!m_withoutToken.empty() && m_tokenlessServing < m_limits.tokenlessWorkers);
      });
      if (m_stopping) return;
      if (!m_withToken.empty()) {
        connection = std::move(m_withToken.front());
        m_withToken.pop_front();
      } else {
        connection = std::move(m_withoutToken.front());
        m_withoutToken.pop_front();
        tokenless = true;
        ++m_tokenlessServing;
      }
    }
    GateStream stream(*connection, m_stop[0], m_limits);
    bool closed = false;
    tCurrentSocket = connection->fd;
    const bool served = process_request(
        stream, connection->served + 1 >= m_limits.requestsPerConnection, closed, nullptr);
    tCurrentSocket = -1;
    ++connection->served;
    stream.KeepUnread();
    if (tokenless) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_tokenlessServing;
      }
      m_ready.notify_one();
    }
    if (!served || closed) {
      Close(std::move(connection));
      continue;
    }
    connection->since = Clock::now();
    connection->started = !connection->buffered.empty();
    connection->deadline =
        connection->since + (connection->started ? m_limits.headerDeadline : m_limits.idle);
    Admit(std::move(connection));
  }
}

}  // namespace qvanimation
