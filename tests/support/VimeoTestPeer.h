// A local stand-in of Vimeo's OAuth and REST calls over TLS (a CloudTestPeer underneath):
// request token, access token for one PIN, the token check, quota, ticket, the streaming
// PUT and its range check, completion, video info and the metadata calls. Every OAuth call
// must carry a valid HMAC-SHA1 signature made with the consumer secret and the token's
// secret; one that does not is answered 401 and counted. Calls can be made to fail.
#pragma once

#include "CloudTestPeer.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// Whether `signature` (base64) signs the request: `method`, the address without query
// (`baseURI`) and every parameter but oauth_signature, decoded.
bool OAuthSignatureMatches(const std::string& method, const std::string& baseURI,
                           const std::multimap<std::string, std::string>& parameters,
                           const std::string& consumerSecret, const std::string& tokenSecret,
                           const std::string& signature);

class VimeoTestPeer {
 public:
  explicit VimeoTestPeer(const std::filesystem::path& folder);
  // A request still held when the peer ends is answered without this object.
  ~VimeoTestPeer() { m_peer.Respond(nullptr); }
  VimeoTestPeer(const VimeoTestPeer&) = delete;
  VimeoTestPeer& operator=(const VimeoTestPeer&) = delete;

  CloudTestPeer& Peer() { return m_peer; }
  // "https://127.0.0.1:<port>": the API base the uploader is given.
  std::string Base() const { return m_peer.URL(""); }

  // Before the calls start.
  std::string consumerKey = "ck";
  std::string consumerSecret = "cs";
  std::string pin = "4711";
  std::string permission = "delete";
  std::string endpoint;                 // the ticket's; "<base>/up/T1" when empty
  std::string freeBytes = "100000000";
  std::string hdQuota = "1";
  std::set<std::string> failing;        // REST methods answered stat="fail"
  int rangeStatus = 308;
  int rangeShortBy = 0;                 // bytes missing from the range the check reports

  // What arrived: "request_token", "authorize", "access_token", the REST method names,
  // "PUT" and "PUT range", in order.
  std::vector<std::string> Calls() const;
  // The last call of a REST method's parameters, as sent (still encoded).
  std::map<std::string, std::string> Parameters(const std::string& method) const;
  std::string PutBody() const;
  int BadSignatures() const;

 private:
  std::optional<CloudTestReply> Answer(const CloudTestRequest& request);

  CloudTestPeer m_peer;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::map<std::string, std::map<std::string, std::string>> m_parameters;
  std::string m_putBody;
  int m_badSignatures = 0;
};

}  // namespace qvtest
