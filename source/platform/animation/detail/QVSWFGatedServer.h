// The web host's HTTP server: cpp-httplib's request handling behind a gate of its own.
// cpp-httplib gives each connection a worker from accept to close and reads each header
// line with its own time-out, so connections that send a header slowly, or nothing, hold
// every worker while the page's calls wait behind them. Here one thread waits for all
// connections at once (poll) until a connection has sent a whole request header; only then
// does a worker serve that request, and afterwards the connection goes back to the gate to
// wait for its next one. A connection must send its whole header within the header
// deadline of its first byte, and its first byte within the idle time. Requests that show
// one of the run's marks (its token, or the path of the page's own files) are served first,
// and those that do not never take more than `tokenlessWorkers` of the workers: the page's
// own calls and files always find a worker. Each
// connection holds a descriptor, so every place where connections that have not shown the
// token wait has a bound, and beyond it the one that has waited longest is closed: at most
// `maxWaiting` wait for a header (or a quarter of the process's file limit; after an answer
// a kept-alive connection waits here again; as many again may be accepted before the
// gate's next turn), and at most `maxQueued` whole headers wait for a worker (or a
// sixteenth of the file limit). Accepting so never runs out of descriptors. What has come
// of a header is read as a connection is accepted: the page's new connection shows its
// token before any bound counts it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvanimation {

class GatedServer : public httplib::Server {
 public:
  struct Limits {
    size_t workers = 32;
    size_t tokenlessWorkers = 16;
    size_t maxWaiting = 4096;
    size_t maxQueued = 256;
    size_t maxHeaderBytes = 64 * 1024;
    size_t requestsPerConnection = 100;
    std::chrono::milliseconds idle{5000};
    std::chrono::milliseconds headerDeadline{5000};
    std::chrono::milliseconds readTimeout{5000};
    std::chrono::milliseconds writeTimeout{5000};
  };

  // `marks`: a header holding one of these texts is served first (the routes still check
  // what they need).
  GatedServer(const Limits& limits, std::vector<std::string> marks);
  ~GatedServer() override;

  // Starts the gate and the workers; before the server listens.
  bool StartGate();
  // After the server stopped listening: closes every connection, ends the threads.
  void StopGate();

  // The socket of the connection whose request the calling thread serves; -1 elsewhere.
  static int CurrentSocket();

  struct Connection;

 private:
  bool process_and_close_socket(socket_t sock) override;

  void GateLoop();
  void WorkerLoop();
  void Admit(std::unique_ptr<Connection> connection);
  void Serve(std::unique_ptr<Connection> connection);
  void Close(std::unique_ptr<Connection> connection);
  void Wake();
  using Clock = std::chrono::steady_clock;
  // Reads what has come (never waits): a whole header goes on to Serve; a connection that
  // closed or whose header is too large is closed (and `connection` left empty).
  void ReadSome(std::unique_ptr<Connection>& connection, Clock::time_point now);
  // A connection whose buffered bytes hold a whole header goes to the workers.
  bool HasWholeHeader(const Connection& connection) const;
  // Takes out of `queue` its connections that have not shown the token beyond `bound` of
  // them, the first in the queue first (those that have waited longest), to be closed.
  template <class Queue>
  static std::vector<std::unique_ptr<Connection>> TakeExcess(Queue& queue, size_t bound);
  // Hands `connections` to the gate to close (under the lock); whether there were any.
  bool ToClose(std::vector<std::unique_ptr<Connection>> connections);

  const Limits m_limits;
  const std::vector<std::string> m_marks;
  int m_wake[2] = {-1, -1};  // written to wake the gate; closed (read end) never
  int m_stop[2] = {-1, -1};  // its write end closed when the gate stops: wakes every wait
  bool m_started = false;
  size_t m_maxWaiting = 0;  // the limit's, or less when the process may open fewer files
  size_t m_maxQueued = 0;   // likewise

  std::mutex m_mutex;
  std::condition_variable m_ready;
  bool m_stopping = false;
  std::deque<std::unique_ptr<Connection>> m_arrived;  // for the gate
  // Those a bound took, for the gate to close: closing costs the accepting thread no time.
  std::vector<std::unique_ptr<Connection>> m_closing;
  std::deque<std::unique_ptr<Connection>> m_withToken;
  std::deque<std::unique_ptr<Connection>> m_withoutToken;
  size_t m_tokenlessServing = 0;

  std::thread m_gate;
  std::vector<std::thread> m_workers;
};

}  // namespace qvanimation
