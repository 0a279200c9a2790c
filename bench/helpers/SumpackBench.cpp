// The stream writer over one 256 MiB file beside OpenSSL's MD4 (its legacy provider) alone
// over the same bytes in memory: the writer reads, frames, digests and writes them, the
// reference only digests. Target: at most 1.5 times the reference. Prints one line.
#include "Sumpack.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 256u << 20;
constexpr int kRuns = 5;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Files in memory where there is a memory file system, so that the disk is not measured.
fs::path WorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                               : fs::path(tmp && *tmp ? tmp : "/tmp");
  fs::path folder = base / ("sumpack-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

}  // namespace

int main() {
  std::vector<unsigned char> bytes(kFileSize);
  uint32_t x = 2463534242u;
  for (unsigned char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  const fs::path folder = WorkFolder();
  const fs::path source = folder / "source.bin";
  const fs::path output = folder / "stream.bin";
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  EVP_MD* md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);
  if (!legacy || !md4) {
    std::fprintf(stderr, "OpenSSL's legacy MD4 is not available\n");
    return 1;
  }

  std::u16string record = u'\0' + source.u16string();
  const char16_t* list[] = {record.c_str(), nullptr};
  double sumpackBest = 1e9;
  double md4Best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (const char* failure = SumpackDoMatch(nullptr, nullptr, list, output.c_str(), 0)) {
      std::fprintf(stderr, "SumpackDoMatch: %s\n", failure);
      return 1;
    }
    sumpackBest = std::min(sumpackBest, Seconds(std::chrono::steady_clock::now() - start));

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    start = std::chrono::steady_clock::now();
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, md4, nullptr);
    md4Best = std::min(md4Best, Seconds(std::chrono::steady_clock::now() - start));
  }
  fs::remove_all(folder);
  EVP_MD_free(md4);
  OSSL_PROVIDER_unload(legacy);

  const double mib = static_cast<double>(kFileSize) / (1 << 20);
  std::printf("Sumpack 256 MiB: %.3f s (%.0f MiB/s); OpenSSL legacy MD4 alone: %.3f s (%.0f MiB/s); "
              "ratio %.2f (target <= 1.50), best of %d\n",
              sumpackBest, mib / sumpackBest, md4Best, mib / md4Best, sumpackBest / md4Best, kRuns);
  return 0;
}
