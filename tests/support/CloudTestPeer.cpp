#include "CloudTestPeer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qvtest {
namespace {

// These deleters let unique_ptr free OpenSSL's objects, also when a failed Check throws halfway
// through.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("CloudTestPeer: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // X509_add_ext appends a copy (-1 means at the end), so the original still has to be freed here.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by the issuer (itself when null).
Cert MakeCert(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              long serial) {
  Cert cert(X509_new());
  // The field counts from zero: 2 means version 3, the version that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until a day from now, so a small clock difference does not make it not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // A self-signed certificate takes its issuer name from its own subject, which must be filled in
  // by now.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The "hash" is computed from the public key, so the key must be set before this.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // URL() uses the numeric address, which clients check against an IP entry here rather than
    // against the common name.
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // The signature covers all fields, so signing comes last. X509_sign returns the signature's
  // length, or 0 when it fails.
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file && PEM_write_X509(file, cert) == 1, "write certificate");
  std::fclose(file);
}

// No cipher and no passphrase: the server can load the file without asking for one.
void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  std::fclose(file);
}

}  // namespace

// A missing header reads the same as an empty one; S3Reply counts on this for the blank lines of
// its string to sign.
std::string CloudTestRequest::Header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

struct CloudTestPeer::Server {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> ended{false};  // listening has returned
};

CloudTestPeer::CloudTestPeer(const std::filesystem::path& folder, bool tls)
    : m_tls(tls), m_server(std::make_unique<Server>()) {
  // The second authority signs nothing of the server's, so a client that trusts it alone has no
  // chain to the peer. All files are written without TLS too.
  std::filesystem::create_directories(folder);
  m_caPath = folder / "test-ca.pem";
  m_otherCAPath = folder / "other-ca.pem";
  const Key caKey = NewKey();
  const Cert ca = MakeCert(caKey.get(), "Tenarec Test CA", nullptr, nullptr, true, 1);
  const Key otherKey = NewKey();
  const Cert other = MakeCert(otherKey.get(), "Unrelated Test CA", nullptr, nullptr, true, 2);
  const Key serverKey = NewKey();
  const Cert serverCert = MakeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false, 3);
  WriteCert(m_caPath, ca.get());
  WriteCert(m_otherCAPath, other.get());
  const std::filesystem::path certPath = folder / "peer-cert.pem";
  const std::filesystem::path keyPath = folder / "peer-key.pem";
  WriteCert(certPath, serverCert.get());
  WriteKey(keyPath, serverKey.get());

  if (tls) {
    m_server->server = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
  } else {
    m_server->server = std::make_unique<httplib::Server>();
  }
  Check(m_server->server->is_valid(), "server");
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    CloudTestRequest seen{request.method, request.path, request.target, {}, request.body,
                          std::chrono::steady_clock::now(), {}};
    for (const auto& header : request.headers) seen.headers.insert(header);
    for (const auto& part : request.files) {
      seen.formParts[part.first] = {part.second.filename, part.second.content};
    }
    const std::string key = request.method + " " + request.path;
    CloudTestReply reply;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Recorded before any hold, so WaitForRequests can report a request that is still waiting
      // for its answer.
      m_requests.push_back(seen);
      m_changed.notify_all();
      if (IsHeld(key, request.target)) {
        ++m_holding;
        // Waiting gives up the mutex, so the test can call Release and other requests can proceed.
        // After a minute the request is answered anyway, and a forgotten Release cannot block it
        // for ever.
        m_changed.wait_for(lock, std::chrono::minutes(1),
                           [&] { return !IsHeld(key, request.target); });
        --m_holding;
      }
      // The script's key has no query, and a scripted reply keeps the request away from the S3
      // imitation.
      const auto scripted = m_script.find(key);
      if (scripted != m_script.end()) {
        reply = scripted->second;
      } else if (m_s3Enabled && request.path.rfind("/" + m_s3.bucket + "/", 0) == 0) {
        reply = S3Reply(seen);
      }
      // The responder comes last and can replace a reply already chosen, but what S3Reply stored
      // by then remains; no answer keeps the earlier reply. It runs with m_mutex held, so it must
      // not call methods of the peer that lock, such as Requests.
      if (m_responder) {
        if (std::optional<CloudTestReply> answer = m_responder(seen)) reply = *answer;
      }
    }
    response.status = reply.status;
    for (const auto& header : reply.headers) response.set_header(header.first, header.second);
    response.set_content(reply.body, "application/json");
  };
  // One request per connection: a kept-alive connection would hold stop() for its time-out.
  m_server->server->set_keep_alive_max_count(1);
  const std::string pattern = R"(/.*)";
  m_server->server->Get(pattern, handle);
  m_server->server->Post(pattern, handle);
  m_server->server->Put(pattern, handle);
  m_server->server->Delete(pattern, handle);
  // Any free port will do, and it is known before the constructor returns, so URL() works at once.
  m_port = m_server->server->bind_to_any_port("127.0.0.1");
  Check(m_port > 0, "bind");
  // Started after the last Check: a throwing constructor runs no destructor, and destroying a
  // thread that was not joined ends the program.
  m_server->thread = std::thread([this] {
    m_server->server->listen_after_bind();
    m_server->ended = true;
  });
}

CloudTestPeer::~CloudTestPeer() {
  // A held request would otherwise keep its server thread, and so the join below, waiting for up
  // to a minute.
  Release();
  // stop() does nothing before the server runs, and the listening would then go on for ever.
  while (!m_server->server->is_running() && !m_server->ended) std::this_thread::yield();
  m_server->server->stop();
  if (m_server->thread.joinable()) m_server->thread.join();
}

void CloudTestPeer::Respond(Responder responder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_responder = std::move(responder);
}

// A second reply for the same method and path replaces the first, and it serves every matching
// request, not just the next.
void CloudTestPeer::Script(const std::string& method, const std::string& path,
                           const CloudTestReply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script[method + " " + path] = reply;
}

std::string CloudTestPeer::URL(const std::string& path) const {
  return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string CloudTestPeer::AcceptedHandshake() const {
  // These are the defaults of CloudTestS3, not what EnableS3 was given; a test that changes bucket
  // or keys there needs its own handshake.
  const CloudTestS3 s3;
  return R"({"result":"success","isHandshakeOkay":true,"isMultipartUpload":true,)"
         R"("multipartUploadHostURL":"127.0.0.1:)" + std::to_string(m_port) +
         R"(","multipartUploadBucketName":")" + s3.bucket + R"(","awsaccessKey":")" +
         s3.accessKey + R"(","awssecretKey":")" + s3.secretKey + R"("})";
}

CloudTestReply CloudTestPeer::UploadTestReply(const std::string& requestBody,
                                              const std::set<std::string>& held) {
  std::istringstream lines(requestBody);
  std::string line;
  std::string files;
  while (std::getline(lines, line)) {
    // The key is the text before the tab, or the whole line without one. With "a" held, the lines
    // "a\t5" and "b\t7" give a true and b false.
    const std::string key = line.substr(0, line.find('\t'));
    files += std::string(files.empty() ? "" : ",") + "{\"key\":\"" + key + "\",\"value\":" +
             (held.count(key) ? "true" : "false") + "}";
  }
  CloudTestReply reply;
  reply.body = "{\"result\":\"success\",\"files\":[" + files + "]}";
  return reply;
}

// Counts all requests since the peer was made, not just new ones; false means that a minute passed
// first.
bool CloudTestPeer::WaitForRequests(size_t count) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::minutes(1),
                            [&] { return m_requests.size() >= count; });
}

void CloudTestPeer::Hold(const std::string& method, const std::string& path,
                         const std::string& targetPart) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // One part is kept for each method and path, so a second call replaces the first. An empty part
  // matches every target.
  m_held[method + " " + path] = targetPart;
}

// The caller must hold m_mutex. The handler does, also inside its wait, so locking here would
// block it on itself.
bool CloudTestPeer::IsHeld(const std::string& key, const std::string& target) const {
  const auto held = m_held.find(key);
  if (held != m_held.end() && target.find(held->second) != std::string::npos) return true;
  for (const std::string& piece : m_heldTargets) {
    if (target.find(piece) != std::string::npos) return true;
  }
  return false;
}

void CloudTestPeer::HoldTarget(const std::string& piece) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Unlike Hold, this applies to every method and path, and the pieces add up.
  m_heldTargets.push_back(piece);
}

void CloudTestPeer::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The holds must go before the wake-up, since a waiting handler asks IsHeld again and would go
  // back to sleep.
  m_held.clear();
  m_heldTargets.clear();
  m_changed.notify_all();
}

size_t CloudTestPeer::Holding() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holding;
}

namespace {

std::string Hmac1Base64(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  // SHA-1 gives 20 bytes: 4 * (22 / 3) = 28 characters, plus one for the zero that EVP_EncodeBlock
  // adds. Its result leaves that zero out, so the resize drops it.
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), digest,
                                      static_cast<int>(length));
  text.resize(static_cast<size_t>(written));
  return text;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

CloudTestReply S3Error(const std::string& code) {
  CloudTestReply reply;
  reply.status = 403;
  reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code +
               "</Code><Message>m</Message></Error>";
  return reply;
}

}  // namespace

// Runs with m_mutex held, as it changes the uploads and the failure counters. The signature is
// checked before anything is stored, so a refused request leaves no trace here.
CloudTestReply CloudTestPeer::S3Reply(const CloudTestRequest& request) {
  if (!m_s3.credentialsCode.empty()) return S3Error(m_s3.credentialsCode);
  // Version-2 string to sign: the Date line stays empty when x-amz-date is given.
  std::map<std::string, std::string> amz;
  // The map puts the headers in order of their lower-case names, the order in which they are
  // signed.
  for (const auto& header : request.headers) {
    const std::string name = Lower(header.first);
    if (name.rfind("x-amz-", 0) == 0) amz[name] = header.second;
  }
  std::string toSign = request.method + "\n" + request.Header("Content-MD5") + "\n" +
                       request.Header("Content-Type") + "\n" +
                       (amz.count("x-amz-date") ? std::string() : request.Header("Date")) + "\n";
  for (const auto& header : amz) toSign += header.first + ":" + header.second + "\n";
  toSign += request.target;
  const std::string expected =
      "AWS " + m_s3.accessKey + ":" + Hmac1Base64(m_s3.secretKey, toSign);
  const std::string authorization = request.Header("Authorization");
  // The access key is compared first, so that an unknown key and a wrong secret give different
  // error codes.
  if (authorization.rfind("AWS " + m_s3.accessKey + ":", 0) != 0) {
    return S3Error("InvalidAccessKeyId");
  }
  if (authorization != expected) return S3Error("SignatureDoesNotMatch");

  // Skips both slashes around the bucket: with bucket "b", "/b/dir/x" gives "dir/x". The handler
  // has already checked this prefix.
  const std::string key = request.path.substr(m_s3.bucket.size() + 2);
  const size_t query = request.target.find('?');
  const std::string sub = query == std::string::npos ? "" : request.target.substr(query + 1);
  const auto param = [&](const std::string& name) {
    // The added "&" makes the name match only at the start of a parameter, and shifts the text by
    // one, so `at` is the name's own place in `sub`. For uploadId in "partNumber=2&uploadId=U1",
    // `at` is 13 and the value starts at 13 + 8 + 1 = 22.
    const size_t at = ("&" + sub).find("&" + name + "=");
    if (at == std::string::npos) return std::string();
    const size_t start = at + name.size() + 1;
    return sub.substr(start, sub.find('&', start) - start);
  };
  CloudTestReply reply;
  reply.body.clear();
  if (request.method == "POST" && sub == "uploads") {
    std::string id;
    // While the counter lasts, the answer succeeds but carries an empty id, and no upload is
    // opened.
    if (m_s3.emptyUploadIds > 0) {
      --m_s3.emptyUploadIds;
    } else {
      id = "U" + std::to_string(++m_s3Uploads);
      m_s3Parts[id];
    }
    reply.body = "<InitiateMultipartUploadResult><Bucket>" + m_s3.bucket + "</Bucket><Key>" +
                 (m_s3.echoKey.empty() ? key : m_s3.echoKey) + "</Key><UploadId>" + id +
                 "</UploadId></InitiateMultipartUploadResult>";
  } else if (request.method == "PUT" && !param("partNumber").empty()) {
    const int part = std::stoi(param("partNumber"));
    // A count of 2 fails the part's first two tries with status 500 and stores the third; a part
    // without a count starts at 0 and succeeds at once.
    int& failures = m_s3.partFailures[part];
    if (failures > 0) {
      --failures;
      reply.status = 500;
      reply.body = "<Error><Code>InternalError</Code><Message>m</Message></Error>";
    } else {
      m_s3Parts[param("uploadId")][part] = request.body;
      reply.headers.emplace("ETag", "\"e" + std::to_string(part) + "\"");
    }
  } else if (request.method == "POST" && !param("uploadId").empty()) {
    std::string object;
    // The part list in the request's body is not read: whatever was stored under the id is joined,
    // and an unknown id makes an empty object.
    for (const auto& part : m_s3Parts[param("uploadId")]) object += part.second;
    m_s3Objects[key] = object;
    reply.body = "<CompleteMultipartUploadResult/>";
  } else if (request.method == "DELETE") {
    // An unknown or missing id erases nothing and still gets 204.
    m_s3Parts.erase(param("uploadId"));
    reply.status = 204;
  }
  return reply;
}

void CloudTestPeer::EnableS3(const CloudTestS3& s3) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_s3Enabled = true;
  // Replaces the settings and their remaining failure counts, but keeps uploads and objects
  // already stored.
  m_s3 = s3;
}

// Finds completed uploads only; a missing object reads the same as an empty one.
std::string CloudTestPeer::S3Object(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_s3Objects.find(key);
  return it == m_s3Objects.end() ? std::string() : it->second;
}

std::vector<CloudTestRequest> CloudTestPeer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

}  // namespace qvtest
