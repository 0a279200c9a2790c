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
#include <set>
#include <string>
#include <vector>

namespace qvtest {

struct CloudTestRequest {
  std::string method;
  std::string path;    // percent-decoded
  std::string target;  // as sent: path and query, still encoded
  std::multimap<std::string, std::string> headers;  // sorted by name (cpp-httplib's order)
  std::string body;
  std::chrono::steady_clock::time_point arrival;
  // Parts of a multipart form, by name: file name and content.
  std::map<std::string, std::pair<std::string, std::string>> formParts;

  std::string Header(const std::string& name) const;
};

struct CloudTestReply {
  int status = 200;
  std::string body = "{\"result\":\"success\"}";
  std::multimap<std::string, std::string> headers;
};

// The peer's S3: path-style "/<bucket>/<key>" multipart uploads (initiate, parts, complete,
// abort) with version-2 signatures checked in the form the client sends: an empty Date line
// and the x-amz headers, "x-amz-date" among them. A bad signature or another access key is
// answered with S3's Error document; so are the faults a test scripts.
struct CloudTestS3 {
  std::string bucket = "bkt";
  std::string accessKey = "AK";
  std::string secretKey = "SK";
  std::string echoKey;                // when set, initiate answers with this Key
  int emptyUploadIds = 0;             // so many initiates answer an empty UploadId
  std::map<int, int> partFailures;    // part number -> failures still to answer
  std::string credentialsCode;        // when set, every S3 request is refused with it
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
  // The peer's own certificate (for IP 127.0.0.1, signed by the test CA) and its key.
  std::filesystem::path CertPath() const { return m_caPath.parent_path() / "peer-cert.pem"; }
  std::filesystem::path KeyPath() const { return m_caPath.parent_path() / "peer-key.pem"; }

  // The body of an accepted handshake that names this peer as the S3 host, with the bucket
  // and keys of CloudTestS3's defaults.
  std::string AcceptedHandshake() const;
  // The reply to an upload test ("/projectupload/projectuploadtest"): for each key the
  // request lists (one a line, the key before a tab), whether `held` holds it.
  static CloudTestReply UploadTestReply(const std::string& requestBody,
                                        const std::set<std::string>& held);

  std::vector<CloudTestRequest> Requests() const;
  // Waits until `count` requests have arrived; false when a minute passes first (a failure
  // guard, never a timing).
  bool WaitForRequests(size_t count) const;

  // Replies to "METHOD path" wait until Release (or the peer's end, or a minute); with
  // `targetPart`, only those whose target (path and query as sent) contains it.
  void Hold(const std::string& method, const std::string& path,
            const std::string& targetPart = std::string());
  // Replies to every request whose target (path and query) holds `piece` wait likewise.
  void HoldTarget(const std::string& piece);
  void Release();
  // Requests being held right now.
  size_t Holding() const;

  // Answers S3 requests under "/<bucket>/" from now on.
  void EnableS3(const CloudTestS3& s3);
  // A completed object's bytes; empty when there is none.
  std::string S3Object(const std::string& key) const;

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
  std::map<std::string, std::string> m_held;  // "METHOD path" -> its target part
  bool IsHeld(const std::string& key, const std::string& target) const;  // under m_mutex
  std::vector<std::string> m_heldTargets;
  size_t m_holding = 0;
  std::vector<CloudTestRequest> m_requests;
  bool m_s3Enabled = false;
  CloudTestS3 m_s3;
  int m_s3Uploads = 0;
  std::map<std::string, std::map<int, std::string>> m_s3Parts;  // upload id -> parts
  std::map<std::string, std::string> m_s3Objects;
  CloudTestReply S3Reply(const CloudTestRequest& request);  // under m_mutex
  std::unique_ptr<Server> m_server;
};

}  // namespace qvtest
