#include "CloudTestPeer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace qvtest {
namespace {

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
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by the issuer (itself when null).
Cert MakeCert(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              long serial) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file && PEM_write_X509(file, cert) == 1, "write certificate");
  std::fclose(file);
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  std::fclose(file);
}

}  // namespace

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
    CloudTestRequest seen{request.method, request.path, {}, request.body,
                          std::chrono::steady_clock::now(), request.target, {}};
    for (const auto& header : request.headers) seen.headers.insert(header);
    for (const auto& part : request.files) {
      seen.formParts[part.first] = {part.second.filename, part.second.content};
    }
    const std::string key = request.method + " " + request.path;
    CloudTestReply reply;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_requests.push_back(seen);
      m_changed.notify_all();
      if (m_held[key]) {
        ++m_holding;
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return !m_held[key]; });
        --m_holding;
      }
      const auto scripted = m_script.find(key);
      if (scripted != m_script.end()) reply = scripted->second;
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
  m_port = m_server->server->bind_to_any_port("127.0.0.1");
  Check(m_port > 0, "bind");
  m_server->thread = std::thread([this] {
    m_server->server->listen_after_bind();
    m_server->ended = true;
  });
}

CloudTestPeer::~CloudTestPeer() {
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

void CloudTestPeer::Script(const std::string& method, const std::string& path,
                           const CloudTestReply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script[method + " " + path] = reply;
}

std::string CloudTestPeer::URL(const std::string& path) const {
  return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

bool CloudTestPeer::WaitForRequests(size_t count) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::minutes(1),
                            [&] { return m_requests.size() >= count; });
}

void CloudTestPeer::Hold(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held[method + " " + path] = true;
}

void CloudTestPeer::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held.clear();
  m_changed.notify_all();
}

size_t CloudTestPeer::Holding() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holding;
}

std::vector<CloudTestRequest> CloudTestPeer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

}  // namespace qvtest
