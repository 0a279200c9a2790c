// A local stand-in of the cloud service for tests: an HTTP server on 127.0.0.1 (any free
// port), TLS by default with a certificate for IP 127.0.0.1 from a test CA made at start,
// plus an unrelated CA to be refused with. It records every request (method, path, headers,
// body with chunking undone, time of arrival) and answers from a script: a reply per
// "METHOD path", else 200 with {"result":"success"}. A held "METHOD path" keeps its replies
// back until released, so a test can act while a request is in flight. Started by the
// constructor, stopped by the destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct CloudTestRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // sorted by name (cpp-httplib's order)
  std::string body;
  std::chrono::steady_clock::time_point arrival;
  std::string target;  // path and query as sent
  // Parts of a multipart form, by name: file name and content.
  std::map<std::string, std::pair<std::string, std::string>> formParts;

  std::string Header(const std::string& name) const;
};

struct CloudTestReply {
  int status = 200;
  std::string body = "{\"result\":\"success\"}";
  std::multimap<std::string, std::string> headers;
};

class CloudTestPeer {
 public:
  // `folder` receives the PEM files.
  explicit CloudTestPeer(const std::filesystem::path& folder, bool tls = true);
  ~CloudTestPeer();
  CloudTestPeer(const CloudTestPeer&) = delete;
  CloudTestPeer& operator=(const CloudTestPeer&) = delete;

  void Script(const std::string& method, const std::string& path, const CloudTestReply& reply);

  // Consulted before the script for every request; a reply it gives is sent as it is.
  using Responder = std::function<std::optional<CloudTestReply>(const CloudTestRequest&)>;
  void Respond(Responder responder);

  int Port() const { return m_port; }
  // "https://127.0.0.1:<port><path>" (http without TLS).
  std::string URL(const std::string& path) const;
  const std::filesystem::path& CAPath() const { return m_caPath; }
  const std::filesystem::path& OtherCAPath() const { return m_otherCAPath; }

  std::vector<CloudTestRequest> Requests() const;
  // Waits until `count` requests have arrived; false when a minute passes first (a failure
  // guard, never a timing).
  bool WaitForRequests(size_t count) const;

  // Replies to "METHOD path" wait until Release (or the peer's end, or a minute).
  void Hold(const std::string& method, const std::string& path);
  void Release();
  // Requests being held right now.
  size_t Holding() const;

 private:
  struct Server;
  bool m_tls;
  std::filesystem::path m_caPath;
  std::filesystem::path m_otherCAPath;
  int m_port = 0;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;  // a request arrived, or holds were released
  std::map<std::string, CloudTestReply> m_script;
  Responder m_responder;
  std::map<std::string, bool> m_held;
  size_t m_holding = 0;
  std::vector<CloudTestRequest> m_requests;
  std::unique_ptr<Server> m_server;
};

}  // namespace qvtest
