// HMAC-SHA1, Base64 and the lock-table hooks of QVPublicUtils over OpenSSL 3.
#include "QVPublicUtils.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>

namespace {

// The two deleters let GetHMACSignature leave at any return without freeing by hand. The context
// is declared after the algorithm it was made from, so it is destroyed first.
struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextDeleter {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

}  // namespace

// `*digestLength` works both ways: on entry it is the room in `digest`, on success the number of
// bytes written. It keeps its old value on failure.
bool QVPublicUtils::GetHMACSignature(const void* data, size_t dataLength, const void* key,
                                     size_t keyLength, unsigned char* digest,
                                     unsigned int* digestLength) {
  const unsigned int kSHA1Length = 20;
  // A null pointer passes only together with a zero length, so empty data and an empty key are
  // accepted. The room is checked before any OpenSSL call.
  if (!digest || !digestLength || *digestLength < kSHA1Length || (!data && dataLength) ||
      (!key && keyLength)) {
    return false;
  }
  std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  // A failed fetch gives a null context here, so the one test below covers both failures.
  std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> context(mac ? EVP_MAC_CTX_new(mac.get())
                                                              : nullptr);
  if (!context) {
    return false;
  }
  // An array and not a literal, because the parameter constructor takes a non-const char pointer.
  // The length 0 passed with it makes OpenSSL measure the string itself.
  char digestName[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end()};
  // A zero-length key is legal for HMAC; OpenSSL wants a non-null pointer for it.
  static const unsigned char kEmpty[1] = {0};
  const auto* keyBytes = keyLength ? static_cast<const unsigned char*>(key) : kEmpty;
  size_t written = 0;
  if (EVP_MAC_init(context.get(), keyBytes, keyLength, params) != 1 ||
      EVP_MAC_update(context.get(), dataLength ? static_cast<const unsigned char*>(data) : kEmpty, dataLength) != 1 ||
      EVP_MAC_final(context.get(), digest, &written, *digestLength) != 1) {
    return false;
  }
  *digestLength = static_cast<unsigned int>(written);
  return true;
}

std::string QVPublicUtils::Base64_encode(const unsigned char* bytes, size_t length) {
  if (!bytes || length == 0) {
    return std::string();
  }
  // Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a
  // terminating NUL, hence the extra 1. For 4 bytes this is 4 * 2 + 1 = 9; the call returns 8 and
  // the resize drops the NUL.
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes,
                                      static_cast<int>(length));
  out.resize(written < 0 ? 0 : static_cast<size_t>(written));
  return out;
}

// The result is built aside and moved into `bytes` at the end, so a false return leaves `bytes`
// empty.
bool QVPublicUtils::Base64_decode(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) {
    return false;
  }
  // "TQ==" has a padding of 2, "TWE=" of 1. With "A===" the padding is still 2, so the loop below
  // meets the first '=' and refuses the text.
  const size_t padding = text.size() >= 2 && text.compare(text.size() - 2, 2, "==") == 0 ? 2
                         : !text.empty() && text.back() == '=' ? 1
                                                              : 0;
  // EVP_DecodeBlock skips leading blanks and takes '=' anywhere; only the strict form counts.
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') {
      return false;
    }
  }
  if (text.empty()) {
    return true;
  }
  std::string out(3 * (text.size() / 4), '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding as decoded zero bytes: "TQ==" returns 3, and taking off 2
  // leaves the single byte 'M'. The comparison keeps that subtraction from wrapping.
  if (written < 0 || static_cast<size_t>(written) < padding) {
    return false;
  }
  out.resize(static_cast<size_t>(written) - padding);
  bytes = std::move(out);
  return true;
}

// OpenSSL does its own locking since 1.1.0. This name and the one below remain as macros: the
// count is a constant, and setting the callback expands to nothing, which is why the parameter is
// cast to void.
int QVPublicUtils::GetOpenSSLLockCount() { return CRYPTO_num_locks(); }

void QVPublicUtils::SetOpenSSLLockingCallback(OpenSSLLockingFunction function) {
  (void)function;
  CRYPTO_set_locking_callback(function);
}
