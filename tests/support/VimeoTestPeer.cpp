/*
 * Answers HTTP requests in place of the video service, so a test can drive an uploader through its
 * whole exchange and then look at what arrived. The constructor registers Answer with the peer
 * underneath, and each request then passes through it: PUTs are handled first and unsigned, while
 * other requests have their query split, decoded and checked against the signature before the path
 * or REST method name picks the reply. Answer holds the mutex for the whole request, and the
 * accessors copy under the same mutex, so a test can read while requests are still coming in.
 */
#include "VimeoTestPeer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qvtest {
namespace {

// RFC 3986 unreserved characters stay, every other byte becomes %XX.
std::string Encode(const std::string& text) {
  // Taking the bytes as unsigned char keeps c >> 4 within 0 to 15 and the isalnum argument in its
  // allowed range. A '/' (0x2F) gives "%2F"; the digits are upper case, which matters because the
  // signature is computed over this text.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Undoes %XX only when two hex digits follow; any other '%' is copied as it stands. A '+' also
// stays a plus, it does not become a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
        std::isxdigit(text[i + 2])) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Base64(const unsigned char* bytes, size_t size) {
  // Four characters for every started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. A 20-byte SHA-1 digest needs 4 * 7 + 1 = 29; the returned length is
  // 28, and the resize drops the NUL.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes,
                                     static_cast<int>(size));
  out.resize(static_cast<size_t>(length));
  return out;
}

// The query's pieces as sent (still encoded), in order.
std::vector<std::pair<std::string, std::string>> QueryPieces(const std::string& target) {
  std::vector<std::pair<std::string, std::string>> pieces;
  const size_t mark = target.find('?');
  if (mark == std::string::npos) return pieces;
  const std::string query = target.substr(mark + 1);
  size_t start = 0;
  // Each pass takes the text up to the next '&' or the end. The last piece sets start to size + 1,
  // which ends the loop. Empty pieces, as in "a=1&&b=2", are skipped.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    if (!piece.empty()) {
      // Splits at the first '=', so later ones stay in the value; a piece without one becomes a
      // name with an empty value.
      const size_t equals = piece.find('=');
      pieces.emplace_back(piece.substr(0, equals),
                          equals == std::string::npos ? "" : piece.substr(equals + 1));
    }
    start = end + 1;
  }
  return pieces;
}

}  // namespace

bool OAuthSignatureMatches(const std::string& method, const std::string& baseURI,
                           const std::multimap<std::string, std::string>& parameters,
                           const std::string& consumerSecret, const std::string& tokenSecret,
                           const std::string& signature) {
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& parameter : parameters) {
    encoded.emplace_back(Encode(parameter.first), Encode(parameter.second));
  }
  // The order is that of the encoded text, by name and then by value, so sorting has to come after
  // encoding. Repeated names are kept, as each one is part of what was signed.
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& parameter : encoded) {
    if (!normalized.empty()) normalized += '&';
    normalized += parameter.first + "=" + parameter.second;
  }
  // The normalized parameters are encoded a second time here: a space in a value is "%20" in
  // normalized and "%2520" in the base string, and the separators become "%3D" and "%26".
  const std::string base = method + "&" + Encode(baseURI) + "&" + Encode(normalized);
  // The '&' is part of the key even when there is no token secret yet, as in the request for the
  // first token.
  const std::string key = Encode(consumerSecret) + "&" + Encode(tokenSecret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &length);
  return Base64(digest, length) == signature;
}

VimeoTestPeer::VimeoTestPeer(const std::filesystem::path& folder) : m_peer(folder) {
  // The callback keeps this object's address, which is why the class cannot be copied and why its
  // destructor takes the callback away again.
  m_peer.Respond([this](const CloudTestRequest& request) { return Answer(request); });
}

std::vector<std::string> VimeoTestPeer::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::map<std::string, std::string> VimeoTestPeer::Parameters(const std::string& method) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_parameters.find(method);
  return found == m_parameters.end() ? std::map<std::string, std::string>() : found->second;
}

std::string VimeoTestPeer::PutBody() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_putBody;
}

int VimeoTestPeer::BadSignatures() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_badSignatures;
}

std::optional<CloudTestReply> VimeoTestPeer::Answer(const CloudTestRequest& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CloudTestReply reply;
  reply.body.clear();
  // PUTs return before the signature check, so they never count as badly signed.
  if (request.method == "PUT") {
    if (request.Header("Content-Range") == "bytes */*") {
      m_calls.push_back("PUT range");
      reply.status = rangeStatus;
      // The range names the last byte held, not the count: a stored body of 10 bytes reports 9, or
      // 6 with rangeShortBy at 3, which looks to the uploader like an incomplete upload.
      const long last = static_cast<long>(m_putBody.size()) - 1 - rangeShortBy;
      reply.headers.emplace("Range", "bytes=0-" + std::to_string(last));
    } else {
      m_calls.push_back("PUT");
      // Replaces the earlier body, so PutBody and the range check refer to the latest upload.
      m_putBody = request.body;
    }
    return reply;
  }

  // Every other call is a signed GET.
  std::multimap<std::string, std::string> parameters;
  std::map<std::string, std::string> sent;
  std::string signature;
  for (const auto& piece : QueryPieces(request.target)) {
    // The signature cannot cover itself, so it is kept out of both maps.
    if (piece.first == "oauth_signature") {
      signature = Decode(piece.second);
      continue;
    }
    // The signature check encodes the parameters itself and so needs them decoded, while the test
    // gets them as they arrived. With a repeated name the multimap keeps both values and sent
    // keeps the last.
    parameters.emplace(Decode(piece.first), Decode(piece.second));
    sent[piece.first] = piece.second;
  }
  const auto token = parameters.find("oauth_token");
  const std::string tokenKey = token == parameters.end() ? std::string() : token->second;
  // Token to token secret, matching the pairs handed out below. The empty entry serves calls that
  // carry no oauth_token.
  const std::map<std::string, std::string> secrets = {{"", ""}, {"RT", "RTS"}, {"AT", "ATS"}};
  const auto consumer = parameters.find("oauth_consumer_key");
  const auto method = parameters.find("oauth_signature_method");
  // The order matters: the count and end() tests guard the at() call and the iterators that come
  // after them.
  const bool signedWell =
      secrets.count(tokenKey) && consumer != parameters.end() && consumer->second == consumerKey &&
      method != parameters.end() && method->second == "HMAC-SHA1" &&
      OAuthSignatureMatches(request.method, m_peer.URL(request.path), parameters, consumerSecret,
                            secrets.at(tokenKey), signature);
  if (!signedWell) {
    // A refused request is counted here but does not appear in Calls(), since names are recorded
    // only after this check.
    ++m_badSignatures;
    reply.status = 401;
    return reply;
  }

  if (request.path == "/oauth/request_token") {
    m_calls.push_back("request_token");
    reply.body = "oauth_token=RT&oauth_token_secret=RTS&oauth_callback_confirmed=true";
    return reply;
  }
  if (request.path == "/oauth/authorize") {
    m_calls.push_back("authorize");
    return reply;
  }
  if (request.path == "/oauth/access_token") {
    m_calls.push_back("access_token");
    const auto verifier = parameters.find("oauth_verifier");
    // Only the request token together with the expected PIN is exchanged. The attempt is already
    // recorded by then, so a test also sees the refused ones.
    if (tokenKey != "RT" || verifier == parameters.end() || verifier->second != pin) {
      reply.status = 401;
      return reply;
    }
    reply.body = "oauth_token=AT&oauth_token_secret=ATS";
    return reply;
  }
  const std::string name = sent.count("method") ? sent["method"] : std::string();
  m_calls.push_back(name);
  m_parameters[name] = sent;
  auto rsp = [&](const std::string& inner) {
    reply.body = "<rsp stat=\"ok\">" + inner + "</rsp>";
    return reply;
  };
  // REST methods need the access token; the request token is refused even when correctly signed.
  // The refusal is told in the XML body, and the HTTP status stays as it was.
  if (tokenKey != "AT" || failing.count(name)) {
    reply.body = "<rsp stat=\"fail\"><err code=\"401\" msg=\"refused\"/></rsp>";
    return reply;
  }
  if (name == "vimeo.oauth.checkAccessToken") {
    return rsp("<oauth><permission>" + permission +
               "</permission><user id=\"1\" display_name=\"Dana\"/></oauth>");
  }
  if (name == "vimeo.videos.upload.getQuota") {
    return rsp("<user><upload_space free=\"" + freeBytes + "\" max=\"100000000\"/><hd_quota>" +
               hdQuota + "</hd_quota><sd_quota>1</sd_quota></user>");
  }
  if (name == "vimeo.videos.upload.getTicket") {
    const std::string address = endpoint.empty() ? m_peer.URL("/up/T1") : endpoint;
    return rsp("<ticket id=\"T1\" endpoint=\"" + address + "\" max_file_size=\"1000000000\"/>");
  }
  if (name == "vimeo.videos.upload.complete") return rsp("<ticket id=\"T1\" video_id=\"V1\"/>");
  if (name == "vimeo.videos.getInfo") {
    return rsp("<video><urls><url type=\"video\">https://vimeo.test/V1</url></urls></video>");
  }
  // Methods without a reply of their own succeed with an empty <rsp>, and a test checks them
  // through Calls() and Parameters().
  return rsp("");
}

}  // namespace qvtest
