// QVSystemUtils over libsodium: random GUIDs, and XChaCha20-Poly1305 encryption under a
// per-user key with the caller's key text as associated data.
#include "QVSystemUtils.h"

#include "QVFaultInjection.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVMemoryStream.h"
#include "detail/QVFileSystem.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Blob layout: magic, nonce, ciphertext with its tag. The magic is part of the associated
// data, so a blob of another format version can never decrypt as this one.
const char kMagic[4] = {'Q', 'V', 'E', '1'};
const size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
const size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
const size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

bool SodiumReady() { return sodium_init() >= 0; }

void LogProblem(const char* what, const std::string& path) {
  QV_LOG("QVSystemUtils: %s '%s'", what, path.c_str());
}

enum class KeyFile { kRead, kMissing, kEmpty, kUnusable };

// Reads the user key. A key file that others could read, or of the wrong size, is
// refused rather than trusted; an empty one (left by a crash while it was being made)
// never encrypted anything.
KeyFile ReadUserKeyFile(const std::string& path, unsigned char* key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return errno == ENOENT ? KeyFile::kMissing : KeyFile::kUnusable;
  }
  struct stat info {};
  const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    (info.st_mode & 077) == 0 && info.st_uid == ::geteuid();
  KeyFile result = KeyFile::kUnusable;
  if (ours && info.st_size == 0) {
    result = KeyFile::kEmpty;
  } else if (ours && static_cast<size_t>(info.st_size) == kKeyBytes &&
             ::read(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes)) {
    result = KeyFile::kRead;
  }
  ::close(fd);
  if (result != KeyFile::kRead) {
    LogProblem("unusable user key file", path);
  }
  return result;
}

bool ReadUserKey(const std::string& path, unsigned char* key) {
  return ReadUserKeyFile(path, key) == KeyFile::kRead;
}

// Holds an exclusive lock on a folder (threads and processes alike) while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
  }
  ~FolderLock() {
    if (m_fd >= 0) {
      ::close(m_fd);  // releases the lock
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool IsLocked() const { return m_locked; }

 private:
  int m_fd;
  bool m_locked = false;
};

// A new key in a private temporary file beside the key file, durable before anyone can
// see it; "" on failure.
std::string WriteNewKeyBeside(const std::string& path, unsigned char* key) {
  int fd = -1;
  const std::string temp = QVTakeUniqueName(
      [&path](int) { return QVHiddenSiblingName(path, ".new"); },
      [&fd](const std::string& name) {
        fd = QVCreateFileExclusive(name, 0600);
        return fd >= 0 ? 0 : errno;
      },
      16);
  if (temp.empty()) {
    return temp;
  }
  randombytes_buf(key, kKeyBytes);
  const bool ok =
      ::write(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    return std::string();
  }
  return temp;
}

// Creates the user key when there is none. The key appears whole or not at all: it is
// written to a temporary file and linked into place only if no key is there yet; a caller
// that finds one already there (another thread or process was first) uses that key. The
// folder lock lets an empty key file be replaced without replacing someone's new key.
bool CreateUserKey(const std::string& path, unsigned char* key) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (std::filesystem::create_directories(folder, ec)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  const FolderLock lock(folder.string());
  if (!lock.IsLocked()) {
    LogProblem("cannot lock the folder of user key file", path);
    return false;
  }
  const KeyFile existing = ReadUserKeyFile(path, key);
  if (existing == KeyFile::kRead) {
    return true;
  }
  if (existing == KeyFile::kUnusable) {
    return false;
  }
  const std::string temp = WriteNewKeyBeside(path, key);
  if (temp.empty()) {
    LogProblem("cannot write user key file", path);
    return false;
  }
  const bool placed = existing == KeyFile::kEmpty
                          ? ::rename(temp.c_str(), path.c_str()) == 0
                          : ::link(temp.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(temp.c_str());
  if (placed) {
    QVSyncFolderOf(path);
    return true;
  }
  // A key appeared without taking the lock: use it.
  return error == EEXIST && ReadUserKey(path, key);
}

std::vector<unsigned char> AssociatedData(const std::string& keyUTF8) {
  std::vector<unsigned char> data(kMagic, kMagic + sizeof(kMagic));
  data.insert(data.end(), keyUTF8.begin(), keyUTF8.end());
  return data;
}

QVString GuidText(const unsigned char* bytes) {
  char text[37];
  std::snprintf(text, sizeof(text),
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return QVString(text);
}

// The system's machine id (systemd's, else D-Bus's): 32 hex digits; empty when none.
std::string ReadSystemMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    FILE* file = std::fopen(path, "re");
    if (!file) continue;
    char line[64] = {0};
    const bool read = std::fgets(line, sizeof(line), file) != nullptr;
    std::fclose(file);
    std::string id = read ? std::string(line) : std::string();
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.size() >= 16) return id;
  }
  return std::string();
}

// A random GUID kept in the user's config folder, made once; a concurrent first use by
// another process wins through O_EXCL and is read back.
QVString StoredRandomMachineGuid() {
  const QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kUserAppData).Append("tenarec");
  std::error_code error;
  std::filesystem::create_directories(folder.GetUTF8Path(), error);
  const std::string path = QVPath(folder).Append("machine-guid").GetUTF8Path();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      char text[37] = {0};
      const ssize_t n = read(fd, text, 36);
      close(fd);
      if (n == 36) return QVString(text);
    }
    const QVString fresh = QVSystemUtils::CreateGUID();
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) continue;  // another process made it first: read its GUID
    const std::string utf8 = fresh.GetUTF8String();
    const bool written = write(out, utf8.data(), utf8.size()) == static_cast<ssize_t>(utf8.size());
    const bool durable = fsync(out) == 0;
    close(out);
    if (written && durable) return fresh;
    LogProblem("cannot write the machine GUID", path);
    unlink(path.c_str());
    return fresh;
  }
  LogProblem("cannot read or make the machine GUID", path);
  return QVSystemUtils::CreateGUID();
}

}  // namespace

QVString QVSystemUtils::GetMachineGuid() {
  const std::string id = ReadSystemMachineId();
  if (id.empty() || !SodiumReady()) return StoredRandomMachineGuid();
  // Keyed so that the GUID cannot be matched with the id other programs report.
  static const char kKey[] = "tenarec machine guid, version 1";
  unsigned char hash[16];
  crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(id.data()),
                     id.size(), reinterpret_cast<const unsigned char*>(kKey), sizeof(kKey) - 1);
  return GuidText(hash);
}

QVString QVSystemUtils::CreateGUID() {
  unsigned char bytes[16];
  if (SodiumReady()) {
    randombytes_buf(bytes, sizeof(bytes));
  } else {
    std::memset(bytes, 0, sizeof(bytes));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidText(bytes);
}

QVPath QVSystemUtils::GetUserCredentialKeyPath() {
  return QVGetKnownFolderPath(QVKnownFolder::kUserAppData).Append("tenarec").Append("credentials.key");
}

bool QVSystemUtils::EncryptStringUsingSystemCredentials(const QVString& text,
                                                        const std::string& keyUTF8,
                                                        IQVStream** stream) {
  if (!stream) {
    return false;
  }
  *stream = nullptr;
  const std::string path = GetUserCredentialKeyPath().GetUTF8Path();
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kEncrypt, path) || !SodiumReady()) {
    return false;
  }
  unsigned char key[kKeyBytes];
  if (!ReadUserKey(path, key) && !CreateUserKey(path, key)) {
    return false;
  }
  const std::string plain = text.GetUTF8String();
  const std::vector<unsigned char> ad = AssociatedData(keyUTF8);
  std::string blob(kMagic, sizeof(kMagic));
  blob.resize(sizeof(kMagic) + kNonceBytes + plain.size() + kTagBytes);
  auto* nonce = reinterpret_cast<unsigned char*>(&blob[sizeof(kMagic)]);
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long cipherLength = 0;
  const int result = crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceBytes, &cipherLength, reinterpret_cast<const unsigned char*>(plain.data()),
      plain.size(), ad.data(), ad.size(), nullptr, nonce, key);
  sodium_memzero(key, sizeof(key));
  if (result != 0) {
    return false;
  }
  *stream = new QVMemoryStream(std::move(blob));
  return true;
}

bool QVSystemUtils::DecryptStringUsingSystemCredentials(IQVStream* stream,
                                                        const std::string& keyUTF8,
                                                        QVString& text) {
  text = QVString();
  const std::string path = GetUserCredentialKeyPath().GetUTF8Path();
  if (!stream || !stream->CanRead() ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kDecrypt, path) || !SodiumReady()) {
    return false;
  }
  const uint64_t remaining = stream->GetSize() - stream->GetPosition();
  if (remaining < sizeof(kMagic) + kNonceBytes + kTagBytes || remaining > (64u << 20)) {
    return false;
  }
  std::vector<unsigned char> blob(static_cast<size_t>(remaining));
  if (stream->Read(blob.data(), blob.size()) != blob.size() ||
      std::memcmp(blob.data(), kMagic, sizeof(kMagic)) != 0) {
    return false;
  }
  unsigned char key[kKeyBytes];
  if (!ReadUserKey(path, key)) {
    return false;
  }
  const unsigned char* nonce = blob.data() + sizeof(kMagic);
  const unsigned char* cipher = nonce + kNonceBytes;
  const size_t cipherLength = blob.size() - sizeof(kMagic) - kNonceBytes;
  std::string plain(cipherLength - kTagBytes, '\0');
  unsigned long long plainLength = 0;
  const std::vector<unsigned char> ad = AssociatedData(keyUTF8);
  const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, cipher, cipherLength,
      ad.data(), ad.size(), nonce, key);
  sodium_memzero(key, sizeof(key));
  if (result != 0) {
    return false;
  }
  plain.resize(static_cast<size_t>(plainLength));
  text = QVString(plain);
  sodium_memzero(plain.data(), plain.size());
  return true;
}
